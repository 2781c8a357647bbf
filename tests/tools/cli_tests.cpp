// The words of a wrong command line (lib/cli/cli.h) for every way getopt_long can refuse
// one, in-process on an option table like flicmake's, whose long names share prefixes; and
// the numbers options take.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/cli/cli.h"

namespace {

TEST(CommandLine, NamesWhatIsWrong) {
  static const option longOptions[] = {
      {"fit", required_argument, nullptr, 'F'},    {"fps", required_argument, nullptr, 'P'},
      {"output", required_argument, nullptr, 'o'}, {"quiet", no_argument, nullptr, 'q'},
      {"no-fit", no_argument, nullptr, 256},       {nullptr, 0, nullptr, 0}};
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-x"}, "unknown option -x"},
      {{"-qx", "a"}, "unknown option -x"},       // inside a group
      {{"-xq", "a"}, "unknown option -x"},       // first of a group
      {{"--quiet", "-x"}, "unknown option -x"},  // after a long option
      {{"--bogus=1"}, "unknown option --bogus"},
      {{"a", "--bogus", "b"}, "unknown option --bogus"},
      {{"--f", "1"}, "ambiguous option --f (--fit, --fps)"},
      {{"-o"}, "-o needs a value"},
      {{"-qo"}, "-o needs a value"},
      {{"--output"}, "--output needs a value"},
      {{"--out"}, "--out needs a value"},
      {{"--quiet=yes"}, "--quiet takes no value"},
      {{"--no-fit=1"}, "--no-fit takes no value"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = {"tool"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.message);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    optind = 0;  // glibc: start afresh
    opterr = 0;
    std::string message;
    for (int r; message.empty() && (r = getopt_long(static_cast<int>(words.size()), argv.data(),
                                                    ":qo:", longOptions, nullptr)) != -1;) {
      if (r == '?' || r == ':') message = cli::OptionError(r, argv.data(), longOptions);
    }
    EXPECT_EQ(message, c.message);
  }
}

// Numbers are plain decimal digits (a fraction only where asked for); strtod's other forms
// (signs, exponents, hex, spaces, "inf") are refused, and so is one too large to be finite.
TEST(CommandLine, ReadsNumbersAsOptionsTakeThem) {
  const std::string huge(400, '9');
  const struct {
    const char* text;
    bool fraction;
    std::optional<double> value;
  } cases[] = {
      {"0", false, 0},     {"611310", false, 611310},
      {"007", false, 7},   {"4294967295", false, 4294967295.0},
      {"0.5", true, 0.5},  {".5", true, 0.5},
      {"5.", true, 5},     {"0.5", false, {}},
      {"", false, {}},     {".", true, {}},
      {"1.2.3", true, {}}, {"-5", false, {}},
      {"+5", false, {}},   {"1e3", true, {}},
      {"0x10", false, {}}, {" 5", false, {}},
      {"5 ", false, {}},   {"inf", true, {}},
      {"nan", true, {}},   {huge.c_str(), false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cli::Number(c.text, c.fraction), c.value);
  }
  EXPECT_EQ(cli::ValueError("--fps", "a number from 0.01 to 100", "abc"),
            "--fps takes a number from 0.01 to 100, not 'abc'");
}

}  // namespace
