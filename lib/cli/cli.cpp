#include "lib/cli/cli.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace cli {

namespace {

// The long options whose name is name or begins with it; the one of exactly that name
// alone when there is one (getopt_long takes it so).
std::vector<const option*> Matches(const std::string& name, const option* longOptions) {
  std::vector<const option*> found;
  for (const option* o = longOptions; o != nullptr && o->name != nullptr; ++o) {
    if (name == o->name) return {o};
    if (std::strncmp(o->name, name.c_str(), name.size()) == 0) found.push_back(o);
  }
  return found;
}

}  // namespace

std::string OptionError(int result, char* const* argv, const option* longOptions) {
  // getopt_long has moved optind past a long option it could not take, and past a short
  // one only when it ended its word: the word before optind is the long option when it
  // begins with "--" and names an option of that value (or none, optopt 0). A short
  // option's value is never a long option's own that is missing from the short ones.
  const char* word = optind > 0 ? argv[optind - 1] : "";
  std::string name;
  bool isLong = false;
  if (std::strncmp(word, "--", 2) == 0) {
    name = word;
    name = name.substr(0, name.find('='));
    if (optopt == 0) {
      isLong = true;
    } else {
      for (const option* o : Matches(name.substr(2), longOptions)) isLong |= o->val == optopt;
    }
  }
  if (!isLong) {
    name = std::string("-") + static_cast<char>(optopt);
    if (result == ':') return name + " needs a value";
    return "unknown option " + name;
  }
  if (result == ':') return name + " needs a value";
  if (optopt != 0) return name + " takes no value";
  const std::vector<const option*> found = Matches(name.substr(2), longOptions);
  if (found.size() > 1) {
    std::string names;
    for (const option* o : found) names += (names.empty() ? "--" : ", --") + std::string(o->name);
    return "ambiguous option " + name + " (" + names + ")";
  }
  return "unknown option " + name;
}

std::optional<double> Number(const char* text, bool fraction) {
  size_t digits = 0, points = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (std::isdigit(static_cast<unsigned char>(*c))) {
      ++digits;
    } else if (*c == '.' && fraction && points == 0) {
      ++points;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  const double v = std::strtod(text, nullptr);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::string ValueError(const std::string& option, const std::string& takes,
                       const std::string& value) {
  return option + " takes " + takes + ", not '" + value + "'";
}

namespace {

int outputError = 0;  // the reason of a failed Write

}  // namespace

void Write(const std::string& text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && outputError == 0) {
    outputError = errno;
  }
}

int FinishOutput(const char* name, int status) {
  static bool checked = false;
  if (checked) return status;
  checked = true;
  // A flush with nothing to write succeeds even on a closed descriptor. glibc keeps what
  // it could not write, so the flush tries again and sets errno; an earlier failure whose
  // bytes are gone has no reason left to give.
  const bool failedBefore = std::ferror(stdout) != 0;
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno != 0 ? errno : outputError;
  if (!failedBefore && flushed) return status;
  std::fprintf(stderr, "%s: standard output: %s\n", name,
               error != 0 ? std::strerror(error) : "write error");
  return status == 0 ? 1 : status;
}

namespace {

[[noreturn]] void End(const Program& program, int status) {
  status = FinishOutput(program.name, status);
  std::fflush(nullptr);
  if (program.end != nullptr) program.end(status);
  std::exit(status);
}

}  // namespace

void UsageError(const Program& program, const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n%s", program.name, message.c_str(), program.usage);
  End(program, 2);
}

int NextOption(const Program& program, int argc, char** argv, const char* shortOptions,
               const option* longOptions) {
  const std::string options = std::string(":h") + shortOptions;
  opterr = 0;
  const int c = getopt_long(argc, argv, options.c_str(), longOptions, nullptr);
  switch (c) {
    case 'h':
      program.printHelp();
      End(program, 0);
    case VersionOption:
      std::printf("%s %s\n", program.name, VGAPLAYER_VERSION);
      End(program, 0);
    case ':':
    case '?':
      UsageError(program, OptionError(c, argv, longOptions));
    default:
      return c;
  }
}

}  // namespace cli
