// The keyboard of the host port: a queue like the BIOS keyboard buffer, filled from the
// window's key events, and the DOS key read (07h) on top of it.
//
// Keys that give a character are queued with it: printable ones as the window's text
// input delivers them (characters outside ASCII as '?'), Enter, Escape, Backspace and Tab
// and Ctrl with a letter from the key press. Keys without a character (arrows, the
// editing block, function keys, the keypad without Num Lock) are queued as 0 and their
// BIOS scan code, which the key read returns in two calls, as DOS does. Modifier keys
// alone queue nothing.
//
// While no window is open (text mode) the key read takes keys still queued first, then
// reads one byte from standard input without echo (a terminal is switched to raw input
// for the read); at the end of the input, or when it cannot be read, it returns 0 at
// once so that a run without input does not hang.
#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display.h"
#include "platform/dos.h"

namespace sdlport {
namespace {

struct Key {
  uint8_t ascii, scan;
};

Key queue[KeyQueueSize];
int head, count;

bool TakeKey(Key* key) {
  if (count == 0) return false;
  *key = queue[head];
  head = (head + 1) % KeyQueueSize;
  --count;
  return true;
}

struct ExtendedKey {
  SDL_Keycode sym;
  uint8_t scan;
};
constexpr ExtendedKey ExtendedKeys[] = {
    {SDLK_F1, 0x3B},     {SDLK_F2, 0x3C},     {SDLK_F3, 0x3D},     {SDLK_F4, 0x3E},
    {SDLK_F5, 0x3F},     {SDLK_F6, 0x40},     {SDLK_F7, 0x41},     {SDLK_F8, 0x42},
    {SDLK_F9, 0x43},     {SDLK_F10, 0x44},    {SDLK_F11, 0x85},    {SDLK_F12, 0x86},
    {SDLK_HOME, 0x47},   {SDLK_UP, 0x48},     {SDLK_PAGEUP, 0x49}, {SDLK_LEFT, 0x4B},
    {SDLK_RIGHT, 0x4D},  {SDLK_END, 0x4F},    {SDLK_DOWN, 0x50},   {SDLK_PAGEDOWN, 0x51},
    {SDLK_INSERT, 0x52}, {SDLK_DELETE, 0x53},
};
// The keypad's keys without Num Lock: the editing keys of the same scan codes.
constexpr ExtendedKey KeypadKeys[] = {
    {SDLK_KP_7, 0x47}, {SDLK_KP_8, 0x48},      {SDLK_KP_9, 0x49}, {SDLK_KP_4, 0x4B},
    {SDLK_KP_6, 0x4D}, {SDLK_KP_1, 0x4F},      {SDLK_KP_2, 0x50}, {SDLK_KP_3, 0x51},
    {SDLK_KP_0, 0x52}, {SDLK_KP_PERIOD, 0x53},
};

template <size_t N>
bool Extended(const ExtendedKey (&table)[N], SDL_Keycode sym) {
  for (const ExtendedKey& k : table) {
    if (k.sym == sym) {
      QueueKey(0, k.scan);
      return true;
    }
  }
  return false;
}

// Scan codes of the letters a to z, by keyboard row.
constexpr uint8_t LetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                    0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                    0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// VGA_KEYS: the keys with their times, in order, and the next one not yet queued. An entry
// is MS (Space) or MS:KEY, KEY a character or one of the names below.
struct ScheduledKey {
  int64_t time;
  Key key;
};
struct Schedule {
  std::vector<ScheduledKey> keys;
  size_t next = 0;
};

struct NamedKey {
  const char* name;
  Key key;
};
constexpr NamedKey NamedKeys[] = {
    {"space", {' ', 0x39}}, {"enter", {13, 0x1C}}, {"esc", {27, 0x01}},      {"left", {0, 0x4B}},
    {"right", {0, 0x4D}},   {"up", {0, 0x48}},     {"down", {0, 0x50}},      {"f11", {0, 0x85}},
    {"home", {0, 0x47}},    {"end", {0, 0x4F}},    {"backspace", {8, 0x0E}},
};

// The key an entry names; false for none.
bool KeyNamed(const std::string& name, Key* key) {
  for (const NamedKey& k : NamedKeys) {
    if (name == k.name) {
      *key = k.key;
      return true;
    }
  }
  if (name.size() != 1 || name[0] < ' ' || name[0] > '~') return false;
  const char c = name[0];
  const int letter = c >= 'a' && c <= 'z' ? c - 'a' : c >= 'A' && c <= 'Z' ? c - 'A' : -1;
  *key = Key{static_cast<uint8_t>(c), letter >= 0 ? LetterScan[letter] : uint8_t{0}};
  return true;
}

Schedule& ScheduledKeys() {
  static Schedule schedule = [] {
    Schedule s;
    const char* text = std::getenv("VGA_KEYS");
    while (text != nullptr && *text != '\0') {
      const char* comma = std::strchr(text, ',');
      const std::string entry(text, comma != nullptr ? comma : text + std::strlen(text));
      text = comma != nullptr ? comma + 1 : nullptr;
      char* end;
      const long long t = std::strtoll(entry.c_str(), &end, 10);
      Key key{' ', 0x39};
      if (end == entry.c_str() || t < 0 ||
          (*end != '\0' && (*end != ':' || !KeyNamed(end + 1, &key)))) {
        std::fprintf(stderr, "VGA_KEYS: cannot read \"%s\"; left out\n", entry.c_str());
        continue;
      }
      s.keys.push_back(ScheduledKey{t, key});
    }
    std::stable_sort(s.keys.begin(), s.keys.end(),
                     [](const ScheduledKey& a, const ScheduledKey& b) { return a.time < b.time; });
    return s;
  }();
  return schedule;
}

// Reads one byte of standard input, waiting up to timeoutMs (-1: without end). Returns
// the byte, -1 when the time ran out, -2 at the end of the input or on an error.
int ReadInputByte(int timeoutMs) {
  termios saved;
  const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);  // TCSANOW keeps the keys typed ahead
  }
  int result = -2;
  for (;;) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&p, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      result = -1;
      break;
    }
    if (ready < 0 || (p.revents & POLLNVAL) != 0) break;
    unsigned char byte;
    const ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n == 1) result = byte;
    break;
  }
  if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return result;
}

// The scan code that the second read of a key without a character returns.
bool secondReadDue;
uint8_t secondRead;

}  // namespace

void QueueKey(uint8_t ascii, uint8_t scan) {
  if (count == KeyQueueSize) return;
  queue[(head + count) % KeyQueueSize] = Key{ascii, scan};
  ++count;
}

bool KeyWaiting() { return count > 0; }

void DiscardKeys() {
  head = count = 0;
  secondReadDue = false;
}

void KeyDown(const SDL_KeyboardEvent& key) {
  const SDL_Keycode sym = key.keysym.sym;
  const uint16_t mod = key.keysym.mod;
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return QueueKey(13, 0x1C);
    case SDLK_ESCAPE:
      return QueueKey(27, 0x01);
    case SDLK_BACKSPACE:
      return QueueKey(8, 0x0E);
    case SDLK_TAB:
      return (mod & KMOD_SHIFT) != 0 ? QueueKey(0, 0x0F) : QueueKey(9, 0x0F);
    default:
      break;
  }
  if (sym >= SDLK_a && sym <= SDLK_z && (mod & KMOD_CTRL) != 0 && (mod & KMOD_ALT) == 0) {
    // The window gives no text for these: Ctrl+A is 1 ... Ctrl+Z is 26.
    return QueueKey(static_cast<uint8_t>(sym - SDLK_a + 1), LetterScan[sym - SDLK_a]);
  }
  if (Extended(ExtendedKeys, sym)) return;
  if ((mod & KMOD_NUM) == 0) Extended(KeypadKeys, sym);
}

void TextInput(const char* utf8) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p != 0; ++p) {
    if (*p < 0x80) {
      QueueKey(*p, 0);
    } else if (*p >= 0xC0) {  // the first byte of a character outside ASCII
      QueueKey('?', 0);
    }
  }
}

void QueueScheduledKeys() {
  Schedule& s = ScheduledKeys();
  if (s.next == s.keys.size()) return;
  const int64_t now = static_cast<int64_t>(MillisSinceStart());
  while (s.next < s.keys.size() && s.keys[s.next].time <= now) {
    QueueKey(s.keys[s.next].key.ascii, s.keys[s.next].key.scan);
    ++s.next;
  }
}

int64_t MillisToScheduledKey() {
  Schedule& s = ScheduledKeys();
  if (s.next == s.keys.size()) return -1;
  return std::max<int64_t>(0, s.keys[s.next].time - static_cast<int64_t>(MillisSinceStart()));
}

}  // namespace sdlport

namespace dos {

uint8_t ReadKey() {
  using namespace sdlport;
  if (secondReadDue) {
    secondReadDue = false;
    return secondRead;
  }
  constexpr int WaitSliceMs = 500;  // the wait is resumed after each slice
  for (;;) {
    QueueScheduledKeys();
    Key key;
    if (TakeKey(&key)) {
      hosted::Capture("key");
      if (key.ascii == 0) {
        secondReadDue = true;
        secondRead = key.scan;
      }
      return key.ascii;
    }
    const int64_t untilKey = MillisToScheduledKey();
    if (WindowOpen()) {
      HandleEvents(untilKey >= 0 && untilKey < WaitSliceMs ? static_cast<int>(untilKey) + 1
                                                           : WaitSliceMs);
      continue;
    }
    const int byte = ReadInputByte(untilKey >= 0 ? static_cast<int>(untilKey) + 1 : -1);
    if (byte == -2) return 0;
    if (byte >= 0) {
      hosted::Capture("key");
      return static_cast<uint8_t>(byte);
    }
  }
}

}  // namespace dos
