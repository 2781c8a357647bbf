// The host display, clock and keyboard, run on SDL's headless video drivers (dummy unless
// SDL_VIDEODRIVER names another, such as offscreen).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos.h"
#include "platform/host/display.h"
#include "platform/host/dos_time.h"
#include "platform/video.h"

namespace {

std::string CapturePath() {
  static const std::string path = [] {
    // Set before the first capture line; death-test children inherit the parent's file.
    setenv("VGA_CAPTURE", ("/tmp/sdl_display_tests_" + std::to_string(getpid()) + ".log").c_str(),
           0);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    return std::string(std::getenv("VGA_CAPTURE"));
  }();
  return path;
}
const std::string capturePath = CapturePath();

// The parent process removes the capture file that it and its death-test children wrote.
class RemoveCaptureFile : public testing::Environment {
 public:
  void TearDown() override { std::remove(capturePath.c_str()); }
};
testing::Environment* const removeCaptureFile =
    testing::AddGlobalTestEnvironment(new RemoveCaptureFile);

// The capture lines written since the last call.
std::vector<std::string> NewCaptureLines() {
  static std::streamoff seen = 0;
  std::ifstream in(capturePath);
  in.seekg(seen);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  in.clear();
  seen = in.tellg();
  return lines;
}

// The event of a capture line, without its time stamp.
std::string Event(const std::string& line) { return line.substr(line.find(' ') + 1); }

void OpenFreshWindow() {
  bios::SetVideoMode(bios::ModeVga256);
  sdlport::DiscardKeys();
  NewCaptureLines();
}

void SetDac(uint16_t first, std::vector<uint8_t> rgb) {
  bios::SetDacBlock(first, static_cast<uint16_t>(rgb.size() / 3),
                    FarFromNear(rgb.data(), static_cast<uint16_t>(rgb.size())));
}

void Push(const SDL_Event& e) { ASSERT_EQ(SDL_PushEvent(const_cast<SDL_Event*>(&e)), 1); }

SDL_Event KeyEvent(SDL_Keycode sym, uint16_t mod = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event TextEvent(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
  return e;
}

int HundredthsOfDay(const dos::TimeOfDay& t) {
  return ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

double CpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TEST(SdlDisplay, ModesOpenAndCloseTheWindowAndMode13ClearsTheScreen) {
  OpenFreshWindow();
  ASSERT_TRUE(sdlport::WindowOpen());
  FarPtr vram = vga::VideoMemory();
  FarFill(vram, 0x5A, vga::ScreenBytes);
  SetDac(0, {63, 63, 63, 10, 20, 30});

  bios::SetVideoMode(bios::ModeVga256);  // again, with the window already open
  EXPECT_TRUE(sdlport::WindowOpen());
  for (uint16_t i = 0; i < vga::ScreenBytes; i += 97) ASSERT_EQ(FarGet8(FarAdd(vram, i)), 0) << i;
  for (int i = 0; i < hosted::DacBytes; ++i) ASSERT_EQ(hosted::DacValues()[i], 0) << i;
  EXPECT_EQ(sdlport::ColourTable()[1], 0xFF000000u);

  bios::SetVideoMode(bios::ModeText);
  EXPECT_FALSE(sdlport::WindowOpen());
  bios::SetVideoMode(bios::ModeText);  // nothing to close
  EXPECT_FALSE(sdlport::WindowOpen());

  const std::vector<std::string> lines = NewCaptureLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(Event(lines[0]), "mode 13");
  EXPECT_EQ(Event(lines[1]), "mode 3");
  EXPECT_EQ(Event(lines[2]), "mode 3");
}

TEST(SdlDisplay, DacTakesSixBitValuesAndExpandsThemToEightBits) {
  OpenFreshWindow();
  SetDac(0, {0, 0, 0, 63, 63, 63, 1, 2, 3, 32, 16, 8, 0xFF, 0x40, 0x81});
  SetDac(255, {63, 0, 0, 0, 63, 0});  // runs past the last register into register 0
  const struct {
    int reg;
    uint32_t argb;
  } cases[] = {
      {0, 0xFF00FF00u},  // written by the wrap
      {1, 0xFFFFFFFFu},   {2, 0xFF04080Cu},
      {3, 0xFF824120u},   {4, 0xFFFF0004u},  // high bits are dropped: 63, 0, 1
      {5, 0xFF000000u},                      // untouched
      {255, 0xFFFF0000u},
  };
  for (const auto& c : cases) EXPECT_EQ(sdlport::ColourTable()[c.reg], c.argb) << c.reg;
  EXPECT_EQ(hosted::DacValues()[12], 63);
  EXPECT_EQ(hosted::DacValues()[13], 0);
  EXPECT_EQ(hosted::DacValues()[14], 1);
}

// Four quadrants of colours whose channels all differ; their colours as the window shows
// them.
const uint32_t Quadrant[4] = {0xFFFF8204u, 0xFF08FFA2u, 0xFF2041FFu, 0xFFCB1479u};
void DrawQuadrants() {
  SetDac(1, {63, 32, 1, 2, 63, 40, 8, 16, 63, 50, 5, 30});
  FarPtr vram = vga::VideoMemory();
  for (uint16_t y = 0; y < 200; ++y)
    for (uint16_t x = 0; x < 320; ++x)
      FarSet8(FarAdd(vram, static_cast<uint16_t>(y * 320 + x)),
              static_cast<uint8_t>(1 + (x >= 160) + 2 * (y >= 100)));
  vga::PictureWritten();
}

TEST(SdlDisplay, WindowShowsThePictureSharplyIn4To3Letterboxed) {
  OpenFreshWindow();
  SDL_SetWindowFullscreen(sdlport::Window(), 0);
  DrawQuadrants();
  const uint32_t* quadrant = Quadrant;

  // Bars at the sides, then above and below; neither size is a whole multiple of 320 x 200.
  const struct {
    int width, height;
    SDL_Rect picture;
  } cases[] = {{960, 600, {80, 0, 800, 600}}, {900, 720, {0, 22, 900, 675}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    SDL_SetWindowSize(sdlport::Window(), c.width, c.height);
    dos::GetTime();  // handles the resize
    std::vector<uint32_t> out;
    int w = 0, h = 0;
    ASSERT_TRUE(sdlport::ReadOutput(&out, &w, &h));
    ASSERT_EQ(w, c.width);
    ASSERT_EQ(h, c.height);
    auto at = [&](int x, int y) { return out[static_cast<size_t>(y) * w + x]; };
    const SDL_Rect& p = c.picture;
    const int left = p.x, right = p.x + p.w - 1, top = p.y, bottom = p.y + p.h - 1;
    const int midX = p.x + p.w / 2, midY = p.y + p.h / 2;
    if (left > 0) {
      for (int y : {0, midY, h - 1}) {
        EXPECT_EQ(at(0, y), 0xFF000000u);
        EXPECT_EQ(at(left - 1, y), 0xFF000000u);
        EXPECT_EQ(at(right + 1, y), 0xFF000000u);
        EXPECT_EQ(at(w - 1, y), 0xFF000000u);
      }
    }
    if (top > 0) {
      for (int x : {0, midX, w - 1}) {
        EXPECT_EQ(at(x, 0), 0xFF000000u);
        EXPECT_EQ(at(x, top - 1), 0xFF000000u);
        EXPECT_EQ(at(x, bottom + 1), 0xFF000000u);
        EXPECT_EQ(at(x, h - 1), 0xFF000000u);
      }
    }
    EXPECT_EQ(at(left, top), quadrant[0]);
    EXPECT_EQ(at(right, top), quadrant[1]);
    EXPECT_EQ(at(left, bottom), quadrant[2]);
    EXPECT_EQ(at(right, bottom), quadrant[3]);
    // Sharp: crossing the middle at most one pixel blends the two colours.
    int blended = 0;
    for (int x = left; x <= right; ++x)
      blended += at(x, top + p.h / 4) != quadrant[0] && at(x, top + p.h / 4) != quadrant[1];
    EXPECT_LE(blended, 1);
    blended = 0;
    for (int y = top; y <= bottom; ++y)
      blended += at(left + p.w / 4, y) != quadrant[0] && at(left + p.w / 4, y) != quadrant[2];
    EXPECT_LE(blended, 1);
  }
}

TEST(SdlDisplay, ScalingAndShapeFollowTheEnvironment) {
  const struct {
    const char *scale, *aspect;
    int width, height;  // the window; 0: as it opens
    SDL_Rect picture;
    bool blends;  // pixels of mixed colours where the quadrants meet
  } cases[] = {
      {"sharp", "off", 0, 0, {0, 0, 960, 600}, false},  // opens in the picture's own shape
      {"", "off", 960, 720, {0, 60, 960, 600}, false},
      {"integer", "", 1000, 800, {20, 40, 960, 720}, false},  // a whole multiple of 320 x 240
      {"INTEGER", "OFF", 1000, 700, {20, 50, 960, 600}, false},
      {"smooth", "on", 900, 720, {0, 22, 900, 675}, true},
      {"round", "sideways", 900, 720, {0, 22, 900, 675}, false},  // not read: the defaults
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("VGA_SCALE=") + c.scale + " VGA_ASPECT=" + c.aspect);
    setenv("VGA_SCALE", c.scale, 1);
    setenv("VGA_ASPECT", c.aspect, 1);
    bios::SetVideoMode(bios::ModeText);  // the settings are read as the window opens
    testing::internal::CaptureStderr();
    OpenFreshWindow();
    const std::string err = testing::internal::GetCapturedStderr();
    if (std::string(c.scale) == "round") {
      EXPECT_EQ(err,
                "VGA_SCALE: cannot read \"round\"; using sharp\n"
                "VGA_ASPECT: cannot read \"sideways\"; using on\n");
    } else {
      EXPECT_EQ(err, "");
    }
    if (c.width > 0) {
      SDL_SetWindowSize(sdlport::Window(), c.width, c.height);
      dos::GetTime();  // handles the resize
    }
    DrawQuadrants();
    std::vector<uint32_t> out;
    int w = 0, h = 0;
    ASSERT_TRUE(sdlport::ReadOutput(&out, &w, &h));
    const SDL_Rect& p = c.picture;
    if (c.width == 0) {
      EXPECT_EQ(w, p.w);
      EXPECT_EQ(h, p.h);
    }
    auto at = [&](int x, int y) { return out[static_cast<size_t>(y) * w + x]; };
    int mixed = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool inside = x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h;
        const uint32_t v = at(x, y);
        if (!inside) {
          ASSERT_EQ(v, 0xFF000000u) << x << ", " << y;
          continue;
        }
        const int q = (x >= p.x + p.w / 2) + 2 * (y >= p.y + p.h / 2);
        if (v != Quadrant[q]) ++mixed;
      }
    }
    if (c.blends) {
      EXPECT_GT(mixed, p.w + p.h);  // more than one line of mixed pixels each way
    } else {
      EXPECT_LE(mixed, p.w + p.h);  // sharp: at most one each way
    }
    if (SDL_strcasecmp(c.scale, "integer") == 0) {
      EXPECT_EQ(mixed, 0);  // nothing blended
    }
  }
  unsetenv("VGA_SCALE");
  unsetenv("VGA_ASPECT");
  bios::SetVideoMode(bios::ModeText);
}

// Ctrl+F5: the screen as an indexed PNG in the current folder, under the next free number
// after the highest there, never over a file; the key does not reach the key queue.
TEST(SdlDisplay, CtrlF5WritesTheScreenAsAnIndexedPng) {
  char folder[] = "/tmp/sdl_display_shots_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(folder), 0);
  { std::ofstream("shot0002.png") << "kept"; }

  OpenFreshWindow();
  std::vector<uint8_t> palette(768);
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>((i * 7 + i / 3) & 0x3F);
  SetDac(0, palette);
  FarPtr vram = vga::VideoMemory();
  for (uint16_t i = 0; i < vga::ScreenBytes; ++i)
    FarSet8(FarAdd(vram, i), static_cast<uint8_t>(i * 13 + i / 320));
  vga::PictureWritten();
  SDL_Event repeated = KeyEvent(SDLK_F5, KMOD_RCTRL);
  repeated.key.repeat = 1;  // a held key takes one picture
  testing::internal::CaptureStderr();
  for (const SDL_Event& e :
       {KeyEvent(SDLK_F5, KMOD_LCTRL), repeated, KeyEvent(SDLK_F5, KMOD_RCTRL)})
    Push(e);
  sdlport::HandleEvents(0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(sdlport::KeyWaiting());

  const std::vector<uint8_t> png = [] {
    std::ifstream in("shot0003.png", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  std::ifstream kept("shot0002.png");
  const std::string keptText((std::istreambuf_iterator<char>(kept)), {});
  const bool fourth = access("shot0004.png", F_OK) == 0, fifth = access("shot0005.png", F_OK) == 0;
  ASSERT_EQ(system(("rm -rf '" + std::string(folder) + "'").c_str()), 0);
  ASSERT_EQ(chdir(previous), 0);

  EXPECT_EQ(err,
            "display_tests: screenshot shot0003.png\ndisplay_tests: screenshot shot0004.png\n");
  EXPECT_EQ(keptText, "kept");
  EXPECT_TRUE(fourth);
  EXPECT_FALSE(fifth);
  ASSERT_GT(png.size(), 8u);
  // The chunks, read here without the library that wrote them.
  std::vector<uint8_t> ihdr, plte, idat;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t n = uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 |
                       uint32_t{png[at + 2]} << 8 | png[at + 3];
    const std::string type(png.begin() + at + 4, png.begin() + at + 8);
    std::vector<uint8_t>* to = type == "IHDR"   ? &ihdr
                               : type == "PLTE" ? &plte
                               : type == "IDAT" ? &idat
                                                : nullptr;
    if (to != nullptr) to->insert(to->end(), png.begin() + at + 8, png.begin() + at + 8 + n);
    at += 12 + n;
  }
  EXPECT_EQ(ihdr, (std::vector<uint8_t>{0, 0, 1, 64, 0, 0, 0, 200, 8, 3, 0, 0, 0}));
  ASSERT_EQ(plte.size(), 768u);
  for (int i = 0; i < 768; ++i)
    ASSERT_EQ(plte[i], static_cast<uint8_t>((palette[i] << 2) | (palette[i] >> 4))) << i;
  std::vector<uint8_t> rows(200 * 321);
  uLongf size = rows.size();
  ASSERT_EQ(uncompress(rows.data(), &size, idat.data(), idat.size()), Z_OK);
  ASSERT_EQ(size, rows.size());
  for (int y = 0; y < 200; ++y) {
    ASSERT_EQ(rows[static_cast<size_t>(y) * 321], 0) << "row " << y << ": filtered";
    for (int x = 0; x < 320; ++x) {
      ASSERT_EQ(rows[static_cast<size_t>(y) * 321 + 1 + x],
                FarGet8(FarAdd(vram, static_cast<uint16_t>(y * 320 + x))))
          << x << ", " << y;
    }
  }
}

TEST(SdlDisplay, CaptureLinesCarryTimeAndHashesOfPictureAndDac) {
  OpenFreshWindow();
  vga::PictureWritten();  // the black screen of a fresh mode 13h
  std::vector<uint8_t> palette(768);
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(((i * 5) & 0xFF) | 0xC0);
  SetDac(0, palette);
  FarPtr vram = vga::VideoMemory();
  for (uint16_t i = 0; i < vga::ScreenBytes; ++i)
    FarSet8(FarAdd(vram, i), static_cast<uint8_t>(i * 7 + i / 320));
  vga::PictureWritten();
  bios::SetVideoMode(bios::ModeText);
  vga::PictureWritten();  // in text mode too

  const std::vector<std::string> lines = NewCaptureLines();
  ASSERT_EQ(lines.size(), 4u);
  const std::regex format("(0|[1-9][0-9]*) (show [0-9a-f]{16} [0-9a-f]{16}|mode 3)");
  unsigned long long previous = 0;
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::regex_match(line, format)) << line;
    const unsigned long long ms = std::stoull(line);
    EXPECT_GE(ms, previous);
    previous = ms;
  }
  EXPECT_EQ(Event(lines[0]), "show dd14fcc6528cab25 9fa9e040e0eedf25");
  EXPECT_EQ(Event(lines[1]), "show dd4fcb496e1dcca5 8a61211a5c7eb825");
  EXPECT_EQ(Event(lines[3]), "show dd4fcb496e1dcca5 8a61211a5c7eb825");
}

TEST(SdlDisplay, KeysAreQueuedAsDosReadsThem) {
  OpenFreshWindow();
  for (const SDL_Event& e : {
           KeyEvent(SDLK_RETURN), KeyEvent(SDLK_ESCAPE), KeyEvent(SDLK_TAB),
           KeyEvent(SDLK_BACKSPACE), KeyEvent(SDLK_UP), KeyEvent(SDLK_F1),
           KeyEvent(SDLK_c, KMOD_LCTRL), KeyEvent(SDLK_KP_8),  // Num Lock off: an arrow
           KeyEvent(SDLK_KP_8, KMOD_NUM),                      // Num Lock on: the text gives '8'
           KeyEvent(SDLK_LSHIFT), KeyEvent(SDLK_a),            // nothing: text brings letters
           TextEvent("a"), TextEvent(" "), TextEvent("\xc3\xa9Z"), KeyEvent(SDLK_RETURN, KMOD_LALT),
           KeyEvent(SDLK_KP_ENTER, KMOD_RALT),  // full screen
       })
    Push(e);
  sdlport::HandleEvents(0);
  const uint8_t expected[] = {13, 27, 9, 8, 0, 0x48, 0, 0x3B, 3, 0, 0x48, 'a', ' ', '?', 'Z'};
  for (uint8_t want : expected) EXPECT_EQ(dos::ReadKey(), want);
  EXPECT_FALSE(sdlport::KeyWaiting());
  // Both Alt+Enter presses were taken by the window; each switched full screen over.
  EXPECT_EQ(SDL_GetWindowFlags(sdlport::Window()) & SDL_WINDOW_FULLSCREEN, 0u);
  Push(KeyEvent(SDLK_RETURN, KMOD_LALT));
  sdlport::HandleEvents(0);
  EXPECT_NE(SDL_GetWindowFlags(sdlport::Window()) & SDL_WINDOW_FULLSCREEN, 0u);
  EXPECT_FALSE(sdlport::KeyWaiting());
  SDL_SetWindowFullscreen(sdlport::Window(), 0);

  // One capture line per key taken: a key without a character is one key in two reads.
  std::vector<std::string> lines = NewCaptureLines();
  size_t keyLines = 0;
  for (const std::string& line : lines) keyLines += Event(line) == "key";
  EXPECT_EQ(keyLines, 12u);
}

TEST(SdlDisplay, KeyQueueKeepsTheOldestKeysAndDropsTheRest) {
  OpenFreshWindow();
  for (char c = 'a'; c < 'a' + sdlport::KeyQueueSize + 5; ++c)
    Push(TextEvent(std::string(1, c).c_str()));
  sdlport::HandleEvents(0);
  for (int i = 0; i < sdlport::KeyQueueSize; ++i) EXPECT_EQ(dos::ReadKey(), 'a' + i);
  EXPECT_FALSE(sdlport::KeyWaiting());
  // Room again after reading.
  Push(TextEvent("x"));
  sdlport::HandleEvents(0);
  EXPECT_EQ(dos::ReadKey(), 'x');
}

TEST(SdlDisplay, TextModeReadsQueuedKeysThenStandardInputAndGivesZeroAtItsEnd) {
  OpenFreshWindow();
  Push(TextEvent("q"));
  sdlport::HandleEvents(0);
  bios::SetVideoMode(bios::ModeText);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int savedStdin = dup(STDIN_FILENO);
  dup2(fds[0], STDIN_FILENO);
  close(fds[0]);
  ASSERT_EQ(write(fds[1], "k", 1), 1);
  close(fds[1]);
  const uint8_t first = dos::ReadKey();
  const uint8_t second = dos::ReadKey();
  const uint8_t atEnd = dos::ReadKey();
  dup2(savedStdin, STDIN_FILENO);
  close(savedStdin);
  EXPECT_EQ(first, 'q');  // typed while the window was open
  EXPECT_EQ(second, 'k');
  EXPECT_EQ(atEnd, 0);
}

TEST(SdlDisplay, ClockStepsByHundredthsWithoutKeepingTheCpuBusy) {
  for (bool window : {true, false}) {
    SCOPED_TRACE(window ? "window open" : "text mode");
    bios::SetVideoMode(window ? bios::ModeVga256 : bios::ModeText);
    const double cpuBefore = CpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    int previous = HundredthsOfDay(dos::GetTime());
    for (int i = 0; i < 50; ++i) {
      const int now = HundredthsOfDay(dos::GetTime());
      const int step = (now - previous + 8640000) % 8640000;  // across midnight too
      ASSERT_GE(step, 1) << i;
      ASSERT_LT(step, 6000) << i;
      previous = now;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    EXPECT_LT(CpuSeconds() - cpuBefore, wall / 2);

    // A reading after a pause is the time of now, not of the boundary after the last one.
    const int before = HundredthsOfDay(dos::GetTime());
    std::this_thread::sleep_for(std::chrono::milliseconds(35));
    const int after = HundredthsOfDay(dos::GetTime());
    EXPECT_GE((after - before + 8640000) % 8640000, 3);
  }
}

// The DOS clock's arithmetic at its edges; dos.player.pacing compares it with a real DOS.
TEST(DosTime, TicksBecomeTheTimesDosGives) {
  const struct {
    uint32_t ticks;
    int hour, minute, second, hundredths;
  } cases[] = {
      {0, 0, 0, 0, 0},     {1, 0, 0, 0, 5},        {2, 0, 0, 0, 10},  // steps of 5 or 6
      {3, 0, 0, 0, 16},    {18, 0, 0, 0, 98},      {19, 0, 0, 1, 4},           {1092, 0, 0, 59, 97},
      {1093, 0, 1, 0, 3},  // the first of a minute
      {65544, 1, 0, 0, 3}, {65543, 0, 59, 59, 98}, {0x1800AF, 23, 59, 59, 94},  // the last of a day
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ticks);
    const dos::TimeOfDay t = dostime::TimeOfTicks(c.ticks);
    EXPECT_EQ(t.hour, c.hour);
    EXPECT_EQ(t.minute, c.minute);
    EXPECT_EQ(t.second, c.second);
    EXPECT_EQ(t.hundredths, c.hundredths);
    // Each count begins at TickStart, not a nanosecond earlier.
    const int64_t start = dostime::TickStart(c.ticks);
    EXPECT_EQ(dostime::TicksAt(start), c.ticks);
    if (c.ticks > 0) {
      EXPECT_EQ(dostime::TicksAt(start - 1), c.ticks - 1);
    }
  }
  EXPECT_EQ(dostime::TickStart(1), 54925402);                    // 65,536 / 1,193,182 s, rounded up
  EXPECT_EQ(dostime::TicksAt(86400LL * 1000000000), 0x1800AFu);  // never 0x1800B0
}

class SdlDisplayDeathTest : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SdlDisplayDeathTest, ClosingTheWindowEndsTheProgramWithStatusZero) {
  const auto closeWith = [](bool quit) {
    bios::SetVideoMode(bios::ModeVga256);
    SDL_Event e{};
    if (quit) {
      e.type = SDL_QUIT;
    } else {
      e.type = SDL_WINDOWEVENT;
      e.window.event = SDL_WINDOWEVENT_CLOSE;
      e.window.windowID = SDL_GetWindowID(sdlport::Window());
    }
    SDL_PushEvent(&e);
    dos::ReadKey();
    std::exit(99);
  };
  EXPECT_EXIT(closeWith(true), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(closeWith(false), testing::ExitedWithCode(0), "");
}

TEST_F(SdlDisplayDeathTest, ADriverThatCannotStartIsReportedInOneLineWithStatusTwo) {
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
        bios::SetVideoMode(bios::ModeVga256);
      },
      testing::ExitedWithCode(2), "^display_tests: no display: .+\n$");
}

// VGA_CLOCK=dos: readings change once a BIOS tick, by 5 or 6 hundredths, 54.9 ms apart,
// and waiting for them keeps the processor idle. In a process of its own, as the setting
// is read at the first reading.
TEST_F(SdlDisplayDeathTest, DosClockStepsWithTheBiosTicks) {
  EXPECT_EXIT(
      {
        setenv("VGA_CLOCK", "dos", 1);
        bios::SetVideoMode(bios::ModeVga256);
        const double cpuBefore = CpuSeconds();
        int previous = HundredthsOfDay(dos::GetTime());
        auto changed = std::chrono::steady_clock::now();
        std::vector<double> gaps;
        for (int i = 0; i < 12; ++i) {
          const int now = HundredthsOfDay(dos::GetTime());
          const auto at = std::chrono::steady_clock::now();
          const int step = (now - previous + 8640000) % 8640000;
          if (step != 5 && step != 6) {
            std::fprintf(stderr, "a step of %d hundredths\n", step);
            std::exit(1);
          }
          if (i > 0)
            gaps.push_back(std::chrono::duration<double, std::milli>(at - changed).count());
          previous = now;
          changed = at;
        }
        std::sort(gaps.begin(), gaps.end());
        const double median = gaps[gaps.size() / 2];
        const double cpu = CpuSeconds() - cpuBefore;
        std::fprintf(stderr, "median %.1f ms, cpu %.3f s\n", median, cpu);
        std::exit(median > 50 && median < 60 && cpu < 0.3 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(SdlDisplayDeathTest, ScheduledKeyEndsTheWaitForAKey) {
  EXPECT_EXIT(
      {
        const uint64_t due = sdlport::MillisSinceStart() + 300;
        setenv("VGA_KEYS", std::to_string(due).c_str(), 1);
        bios::SetVideoMode(bios::ModeVga256);
        const uint8_t key = dos::ReadKey();
        std::exit(sdlport::MillisSinceStart() >= due ? key : 1);
      },
      testing::ExitedWithCode(' '), "");
}

}  // namespace
