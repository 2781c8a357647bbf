// The words of a wrong command line (lib/cli/cli.h) for every way getopt_long can refuse
// one, in-process on an option table like flicmake's, whose long names share prefixes.
#include <gtest/gtest.h>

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

}  // namespace
