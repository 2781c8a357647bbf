// The host's DOS clock (VGA_CLOCK=dos) against a real DOS, for the DOSBox test:
//
//   pacing_check SHOWS.TXT CAPTURE
//
// SHOWS.TXT is PACING.COM's record of the DOS player's showings in DOSBox (the BIOS tick
// count and the DOS time of each); CAPTURE the host player's display capture of the same
// animation with VGA_CLOCK=dos. Checked: the host turns every recorded tick count into the
// time DOS gave for it; both show the same number of pictures; and the intervals between
// showings, in ticks, are the same on both sides (on the host as a rule: a busy machine
// makes some showings late, which is not the clock's doing). The player's rule makes each
// interval of a speed of 70 ms two ticks, except where the minute changes between two
// readings (only seconds and hundredths are compared, so a frame is due at once then):
// such an interval may be one tick. Prints the figures; status 0 when all hold, 1 otherwise.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/dos_time.h"

namespace {

struct DosShowing {
  uint32_t ticks;
  int hour, minute, second, hundredths;
};

std::string Histogram(const std::map<long, int>& h) {
  std::string s;
  for (const auto& [ticks, n] : h)
    s += (s.empty() ? "" : ", ") + std::to_string(n) + " of " + std::to_string(ticks);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pacing_check SHOWS.TXT CAPTURE\n");
    return 2;
  }
  std::vector<DosShowing> dos;
  {
    std::ifstream in(argv[1]);
    DosShowing s{};
    while (in >> s.ticks >> s.hour >> s.minute >> s.second >> s.hundredths) dos.push_back(s);
  }
  std::vector<long> host;  // milliseconds
  {
    std::ifstream in(argv[2]);
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      long ms = 0;
      std::string event;
      if (words >> ms >> event && event == "show") host.push_back(ms);
    }
  }
  bool ok = true;
  auto fail = [&ok](const std::string& what) {
    std::printf("FAIL: %s\n", what.c_str());
    ok = false;
  };

  bool converted = true;
  for (const DosShowing& s : dos) {
    const dos::TimeOfDay t = dostime::TimeOfTicks(s.ticks);
    if (t.hour != s.hour || t.minute != s.minute || t.second != s.second ||
        t.hundredths != s.hundredths) {
      char text[120];
      std::snprintf(text, sizeof text,
                    "tick count %u: DOS gave %d:%02d:%02d.%02d, the host %d:%02d:%02d.%02d",
                    s.ticks, s.hour, s.minute, s.second, s.hundredths, t.hour, t.minute, t.second,
                    t.hundredths);
      fail(text);
      converted = false;
      break;
    }
  }
  if (dos.size() < 2 || dos.size() != host.size()) {
    fail("showings: " + std::to_string(dos.size()) + " in DOSBox, " + std::to_string(host.size()) +
         " on the host");
  }

  const double msPerTick = 1000.0 * dostime::TimerDivisor / dostime::TimerHz;
  std::map<long, int> dosIntervals, hostIntervals;
  int dosMinuteChanges = 0;
  long dosTicks = 0, hostTicks = 0;
  for (size_t i = 1; i < dos.size(); ++i) {
    long d = static_cast<long>(dos[i].ticks) - static_cast<long>(dos[i - 1].ticks);
    if (d < 0) d += dostime::TicksPerDay;
    const bool minute = dos[i].minute != dos[i - 1].minute;
    dosMinuteChanges += minute;
    ++dosIntervals[d];
    dosTicks += d;
    if (d != 2 && !(minute && d == 1))
      fail("DOSBox interval " + std::to_string(i) + ": " + std::to_string(d) + " ticks");
  }
  // The host's showings in ticks. Each follows the start of a tick by a moment, or by more
  // where the machine was busy: the tick of a showing is counted from the phase that most
  // showings follow (the densest 5 ms of the tick), so that such delays below a tick do
  // not move a showing into the next tick.
  std::vector<double> since;
  for (long ms : host) since.push_back(static_cast<double>(ms - host.front()));
  double phase = 0;
  int most = -1;
  for (double a : since) {
    const double p = std::fmod(a, msPerTick);
    int n = 0;
    for (double b : since) n += std::fmod(b - p + 10 * msPerTick, msPerTick) < 5;
    if (n > most) {
      most = n;
      phase = p;
    }
  }
  auto tickOf = [&](double a) {
    return static_cast<long>(std::floor((a - phase + 1) / msPerTick));
  };
  // A busy machine can make the host late, never early: an interval longer than two ticks
  // is the machine's (the next showing is timed from the late one, as the player's rule
  // says), one shorter is the clock's. So the host's intervals must be two ticks as a rule
  // (the median), none below two but where a minute changed, and none below one.
  int hostShort = 0, hostLate = 0;
  std::vector<long> hostTicksEach;
  for (size_t i = 1; i < host.size(); ++i) {
    const long d = tickOf(since[i]) - tickOf(since[i - 1]);
    ++hostIntervals[d];
    hostTicks += d;
    hostTicksEach.push_back(d);
    if (d == 1) {
      ++hostShort;
    } else if (d > 2) {
      ++hostLate;
    } else if (d != 2) {
      fail("host interval " + std::to_string(i) + ": " + std::to_string(host[i] - host[i - 1]) +
           " ms, " + std::to_string(d) + " ticks");
    }
  }
  // A minute changes at most once in each started minute of the host's run.
  const long hostMinutes = host.empty() ? 0 : (host.back() - host.front()) / 60000 + 1;
  if (hostShort > hostMinutes)
    fail(std::to_string(hostShort) + " short intervals on the host in a run of " +
         std::to_string(hostMinutes) + " started minutes");
  if (!hostTicksEach.empty()) {
    std::vector<long> sorted = hostTicksEach;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const long median = sorted[sorted.size() / 2];
    if (median != 2)
      fail("the host's intervals are " + std::to_string(median) + " ticks as a rule");
  }

  std::printf("showings: %zu in DOSBox, %zu on the host\n", dos.size(), host.size());
  std::printf(
      "DOSBox intervals in ticks: %s (%d minute changes); first to last %ld ticks, %.2f s\n",
      Histogram(dosIntervals).c_str(), dosMinuteChanges, dosTicks, dosTicks * msPerTick / 1000);
  std::printf(
      "host intervals in ticks:   %s; first to last %ld ticks, %.2f s (%.2f s measured; %d of "
      "%zu showings within 5 ms of a tick's start; %d late, by the machine)\n",
      Histogram(hostIntervals).c_str(), hostTicks, hostTicks * msPerTick / 1000,
      host.empty() ? 0.0 : (host.back() - host.front()) / 1000.0, most, host.size(), hostLate);
  std::printf("tick counts turned into DOS times: %zu, %s\n", dos.size(),
              converted ? "all as DOS gave them" : "not all as DOS gave them");
  return ok ? 0 : 1;
}
