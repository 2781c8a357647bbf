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

// The mean squared error of got against want (RGB pictures of width x height), and the
// SSIM of their luma in 8 x 8 windows, 4 pixels apart.
void Compare(const Bytes& want, const Bytes& got, uint16_t width, uint16_t height, double* squared,
             double* ssim) {
  const size_t n = size_t{width} * height;
  double sum = 0;
  for (size_t k = 0; k < want.size(); ++k) {
    const double d = static_cast<double>(want[k]) - got[k];
    sum += d * d;
  }
  *squared = sum / want.size();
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

Error MeasureQuality(const Work& work, size_t inputFrames, double inputPeriod, const Plan& plan,
                     const Bytes& file, uint16_t width, uint16_t height, const InputPass& input,
                     Quality* quality) {
  const size_t n = size_t{width} * height;
  std::vector<double> squared(inputFrames), ssim(inputFrames);
  Phase progress(work, "measuring the quality", inputFrames);
  // The frame of the file shown at the time of input frame i.
  auto shownAt = [&](size_t i) {
    return std::min(plan.frames.size() - 1,
                    static_cast<size_t>(i * inputPeriod / plan.period + 1e-9));
  };
  FrameQueue queue(2 * size_t{work.threads} + 2);
  std::thread reader([&] {
    Error e = input([&](size_t, const Bytes& rgb) -> Error {
      if (!queue.Push(rgb)) return Error{StatusInternal, ""};  // (the measure has ended)
      return {};
    });
    queue.Close(std::move(e));
  });
  // Each input frame measured by a task, a few at a time.
  Tasks tasks(work.threads);
  const size_t most = 4 * size_t{work.threads};
  size_t next = 0, running = 0;
  bool ended = false;  // the input ended before its last frame
  try {
    flicinspect::Analyse(file, [&](const flicinspect::FrameInfo& info, const FlicAnimation& a) {
      const size_t j = info.number - 1;
      if (ended || next >= inputFrames || shownAt(next) != j) return;
      auto shown = std::make_shared<Bytes>(n * 3);
      {
        Bytes pixels(a.PictureBytes());
        FarCopyToNear(pixels.data(), a.frameBuffer, static_cast<uint16_t>(pixels.size()));
        for (size_t p = 0; p < n; ++p) {
          for (int c = 0; c < 3; ++c)
            (*shown)[3 * p + c] = vga_colour::Level8(a.palette[3 * pixels[p] + c]);
        }
      }
      for (; next < inputFrames && shownAt(next) == j; ++next) {
        auto want = std::make_shared<Bytes>();
        if (!queue.Pop(want.get())) {
          ended = true;
          return;
        }
        if (running == most) {
          tasks.Wait();
          running = 0;
        }
        const size_t i = next;
        tasks.Run([&, i, want, shown] {
          Compare(*want, *shown, width, height, &squared[i], &ssim[i]);
          progress.Step();
        });
        ++running;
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
  const double mse = sum / std::max<size_t>(1, inputFrames);
  q.psnr = Psnr(mse);
  q.worstPsnr = Psnr(worst);
  *quality = q;
  return {};
}

}  // namespace flicmake
