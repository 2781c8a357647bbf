// Fault injection for tests: per point a count of calls, a countdown to one failing call
// and a flag that fails them all.
#include "fault_injection.h"

#include <stdint.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fault {
namespace {

// Must equal the number of Point's enumerators, as Of() indexes with their values and checks no
// bounds.
constexpr int PointCount = 7;

struct Arming {
  uint32_t calls;
  uint32_t countdown;  // 0: no single call armed
  bool all;
};

// Plain zero-filled storage: usable from any constructor that runs before main.
Arming points[PointCount];
bool environmentRead;

// Same order as Point's enumerators: the index ParseEntry finds here selects the element that Of()
// returns for that point.
const char* const pointNames[PointCount] = {"allocate", "reallocate", "move", "free",
                                            "delete",   "faralloc",   "read"};

Arming& Of(Point p) { return points[static_cast<int>(p)]; }

bool ParseEntry(const std::string& entry) {
  const size_t colon = entry.find(':');
  if (colon == std::string::npos) return false;
  const std::string name = entry.substr(0, colon);
  const std::string count = entry.substr(colon + 1);
  int index = 0;
  while (index < PointCount && name != pointNames[index]) ++index;
  if (index == PointCount || count.empty()) return false;
  if (count == "all") {
    points[index].all = true;
    return true;
  }
  char* end = nullptr;
  const unsigned long n = std::strtoul(count.c_str(), &end, 10);
  // "3x" leaves end at the x; a leading minus is refused because strtoul would wrap the value, and
  // 0 because it means disarmed.
  if (*end != '\0' || count[0] == '-' || n == 0 || n > UINT32_MAX) return false;
  points[index].countdown = static_cast<uint32_t>(n);
  return true;
}

void ReadEnvironmentOnce() {
  if (environmentRead) return;
  // Set before the lookup, so an unset variable is not looked up again either.
  environmentRead = true;
  const char* value = std::getenv("VGA_FAULT");
  if (value == nullptr) return;
  const std::string list(value);
  size_t start = 0;
  // For "a,b" start goes 0, 2, 4 and stops past size 3; a trailing comma only yields an empty
  // entry, which is skipped.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const std::string entry = list.substr(start, comma - start);
    if (!entry.empty() && !ParseEntry(entry))
      std::fprintf(stderr, "VGA_FAULT: ignoring \"%s\"\n", entry.c_str());
    start = comma + 1;
  }
}

}  // namespace

void FailCall(Point p, uint32_t n) {
  // Read first, or a later first read could overwrite the countdown set here.
  ReadEnvironmentOnce();
  Of(p).countdown = n;
}

void FailAll(Point p, bool on) {
  ReadEnvironmentOnce();
  Of(p).all = on;
}

void Reset() {
  ReadEnvironmentOnce();
  std::memset(points, 0, sizeof points);
}

uint32_t Calls(Point p) {
  ReadEnvironmentOnce();
  return Of(p).calls;
}

bool Hit(Point p) {
  ReadEnvironmentOnce();
  Arming& a = Of(p);
  ++a.calls;
  bool fails = a.all;
  // Armed with 3, it goes 2, 1, 0 and the third call fails; the test for 0 then keeps it from
  // wrapping. It also runs down while all is set.
  if (a.countdown != 0 && --a.countdown == 0) fails = true;
  return fails;
}

}  // namespace fault
