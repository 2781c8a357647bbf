#include "lib/flicmake/quality.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "flic/flic_animation.h"
#include "lib/flicinspect/flicinspect.h"
#include "lib/flicmake/parallel.h"
#include "lib/flicmake/progress.h"

namespace flicmake {

double Psnr(double meanSquaredError) {
  return meanSquaredError > 0 ? 10 * std::log10(255.0 * 255.0 / meanSquaredError) : INFINITY;
}

namespace {

// The mean squared error of two RGB pictures.
double MeanSquared(const Bytes& a, const Bytes& b) {
  double sum = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    const double d = static_cast<double>(a[k]) - b[k];
    sum += d * d;
  }
  return sum / static_cast<double>(std::max<size_t>(1, a.size()));
}

// The mean squared error of got against want (RGB pictures of width x height), and the
// SSIM of their luma in 8 x 8 windows, 4 pixels apart.
void Compare(const Bytes& want, const Bytes& got, uint16_t width, uint16_t height, double* squared,
             double* ssim) {
  const size_t n = size_t{width} * height;
  *squared = MeanSquared(want, got);
  std::vector<double> ya(n), yb(n);
  for (size_t p = 0; p < n; ++p) {
    ya[p] = 0.299 * want[3 * p] + 0.587 * want[3 * p + 1] + 0.114 * want[3 * p + 2];
    yb[p] = 0.299 * got[3 * p] + 0.587 * got[3 * p + 1] + 0.114 * got[3 * p + 2];
  }
  const double c1 = 6.5025, c2 = 58.5225;  // (0.01 x 255)^2, (0.03 x 255)^2
  const int w = std::min<int>(8, width), h = std::min<int>(8, height);
  double total = 0;
  size_t windows = 0;
  for (int y = 0; y + h <= height; y += 4) {
    for (int x = 0; x + w <= width; x += 4) {
      double ma = 0, mb = 0, va = 0, vb = 0, cov = 0;
      for (int v = 0; v < h; ++v) {
        for (int u = 0; u < w; ++u) {
          const size_t p = size_t(y + v) * width + x + u;
          ma += ya[p];
          mb += yb[p];
        }
      }
      const double count = double(w) * h;
      ma /= count;
      mb /= count;
      for (int v = 0; v < h; ++v) {
        for (int u = 0; u < w; ++u) {
          const size_t p = size_t(y + v) * width + x + u;
          va += (ya[p] - ma) * (ya[p] - ma);
          vb += (yb[p] - mb) * (yb[p] - mb);
          cov += (ya[p] - ma) * (yb[p] - mb);
        }
      }
      va /= count - 1 > 0 ? count - 1 : 1;
      vb /= count - 1 > 0 ? count - 1 : 1;
      cov /= count - 1 > 0 ? count - 1 : 1;
      total += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
      ++windows;
      if (x + w == width) break;
    }
    if (y + h == height) break;
  }
  *ssim = windows > 0 ? total / windows : 1;
}

// Input frames handed from the thread that reads them to the one that measures them, at
// most capacity at a time.
class FrameQueue {
 public:
  explicit FrameQueue(size_t capacity) : capacity_(capacity) {}

  // Waits for room; false once the queue is closed.
  bool Push(Bytes frame) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return closed_ || frames_.size() < capacity_; });
    if (closed_) return false;
    frames_.push_back(std::move(frame));
    changed_.notify_all();
    return true;
  }
  // Waits for a frame; false when the queue is closed and empty.
  bool Pop(Bytes* frame) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return closed_ || !frames_.empty(); });
    if (frames_.empty()) return false;
    *frame = std::move(frames_.front());
    frames_.pop_front();
    changed_.notify_all();
    return true;
  }
  // No more frames: the reader's error (none: the input ended), or the measure's end.
  void Close(Error error = {}) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!closed_) error_ = std::move(error);
    closed_ = true;
    changed_.notify_all();
  }
  Error error() {
    std::lock_guard<std::mutex> hold(lock_);
    return error_;
  }

 private:
  const size_t capacity_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Bytes> frames_;
  bool closed_ = false;
  Error error_;
};

}  // namespace

Error MeasureQuality(const Work& work, const Clock& clock, const Plan& plan, const Bytes& file,
                     const std::vector<uint64_t>& shown, uint16_t width, uint16_t height,
                     const InputPass& input, Quality* quality) {
  const size_t n = size_t{width} * height;
  const size_t inputFrames = clock.size(), frames = plan.frames.size();
  if (inputFrames == 0 || frames == 0 || shown.size() != frames) {
    return Internal("the quality is measured of no frames");
  }
  // The pictures: the frames of the file where the picture on the screen changes.
  std::vector<size_t> pictures{0}, pictureOf(frames, 0);
  for (size_t j = 1; j < frames; ++j) {
    if (shown[j] != shown[j - 1]) pictures.push_back(j);
    pictureOf[j] = pictures.size() - 1;
  }
  const size_t count = pictures.size();
  // Each picture is measured against the input frames whose time its showing overlaps
  // ([first, end) of them; after the input's end, the last one); each input frame against
  // the picture on the screen at its time (onScreen). An input frame is measured once every
  // picture it is compared with has been decoded (needs: the last of them), and a picture
  // is let go once the last input frame compared with it (lastUser) has been.
  std::vector<size_t> first(count), end(count), lastUser(count, 0);
  std::vector<size_t> onScreen(inputFrames), needs(inputFrames, 0);
  for (size_t k = 0; k < count; ++k) {
    const double from = plan.ShownAt(pictures[k]);
    const double to = k + 1 < count ? plan.ShownAt(pictures[k + 1]) : INFINITY;
    size_t i = clock.DueAt(from);
    if (i < inputFrames && clock.starts[i] + clock.Lasts(i) <= from + 1e-6) ++i;
    size_t e = i;
    while (e < inputFrames && clock.starts[e] < to - 1e-6) ++e;
    if (i >= e) {
      i = inputFrames - 1;
      e = inputFrames;
    }
    first[k] = i;
    end[k] = e;
    for (size_t m = i; m < e; ++m) needs[m] = std::max(needs[m], k);
    lastUser[k] = e - 1;
  }
  for (size_t i = 0; i < inputFrames; ++i) {
    onScreen[i] = pictureOf[plan.FrameAt(clock.starts[i])];
    needs[i] = std::max(needs[i], onScreen[i]);
    lastUser[onScreen[i]] = std::max(lastUser[onScreen[i]], i);
  }

  std::vector<double> squared(inputFrames), ssim(inputFrames), closest(count, INFINITY);
  std::mutex closestLock;
  Phase progress(work, "measuring the quality", inputFrames);
  FrameQueue queue(2 * size_t{work.threads} + 2);
  std::thread reader([&] {
    Error e = input([&](size_t, const Bytes& rgb) -> Error {
      if (!queue.Push(rgb)) return Error{StatusInternal, ""};  // (the measure has ended)
      return {};
    });
    queue.Close(std::move(e));
  });
  // The pictures decoded and not yet let go.
  std::vector<std::shared_ptr<const Bytes>> live(count);
  size_t decoded = 0, letGo = 0, next = 0;
  bool ended = false;  // the input ended before its last frame
  try {
    Tasks tasks(work.threads, 4 * size_t{work.threads});
    flicinspect::Analyse(file, [&](const flicinspect::FrameInfo& info, const FlicAnimation& a) {
      const size_t j = info.number - 1;
      if (ended || decoded == count || pictures[decoded] != j) return;
      auto rgb = std::make_shared<Bytes>(n * 3);
      Bytes pixels(a.PictureBytes());
      FarCopyToNear(pixels.data(), a.frameBuffer, static_cast<uint16_t>(pixels.size()));
      ShownRgb(pixels.data(), n, a.palette, rgb->data());
      live[decoded++] = std::move(rgb);
      for (; next < inputFrames && needs[next] < decoded; ++next) {
        auto want = std::make_shared<Bytes>();
        if (!queue.Pop(want.get())) {
          ended = true;
          return;
        }
        const size_t i = next;
        // (the pictures compared with it: the one on the screen, and those whose showing
        // overlaps its time)
        std::vector<std::pair<size_t, std::shared_ptr<const Bytes>>> with;
        for (size_t k = onScreen[i]; k < decoded && first[k] <= i; ++k) {
          if (i < end[k]) with.emplace_back(k, live[k]);
        }
        for (size_t k = onScreen[i]; k-- > 0 && end[k] > i;) {
          if (first[k] <= i) with.emplace_back(k, live[k]);
        }
        auto screen = live[onScreen[i]];
        tasks.Run([&, i, want, screen, with] {
          Compare(*want, *screen, width, height, &squared[i], &ssim[i]);
          for (const auto& [k, picture] : with) {
            const double s = k == onScreen[i] ? squared[i] : MeanSquared(*want, *picture);
            std::lock_guard<std::mutex> hold(closestLock);
            closest[k] = std::min(closest[k], s);
          }
          progress.Step();
        });
        while (letGo < decoded && lastUser[letGo] <= i) live[letGo++].reset();
      }
    });
    tasks.Wait();
  } catch (...) {
    queue.Close();
    reader.join();
    throw;
  }
  queue.Close();
  reader.join();
  if (Error e = queue.error(); e && !e.message.empty()) return e;
  if (next < inputFrames) {
    return Failed("the input ended after " + Count(next, "frame", "frames") + " when read again, " +
                  "not " + Grouped(inputFrames) + ": it changed while flicmake read it");
  }
  Quality q;
  double sum = 0, worst = 0, structure = 0;
  for (size_t i = 0; i < inputFrames; ++i) {
    sum += squared[i];
    worst = std::max(worst, squared[i]);
    structure += ssim[i];
  }
  q.ssim = structure / std::max<size_t>(1, inputFrames);
  q.psnr = Psnr(sum / std::max<size_t>(1, inputFrames));
  q.worstPsnr = Psnr(worst);
  double pictureSum = 0, pictureWorst = 0;
  for (double c : closest) {
    pictureSum += c;
    pictureWorst = std::max(pictureWorst, c);
  }
  q.pictures = count;
  q.picturePsnr = Psnr(pictureSum / static_cast<double>(count));
  q.worstPicturePsnr = Psnr(pictureWorst);
  *quality = q;
  return {};
}

}  // namespace flicmake
