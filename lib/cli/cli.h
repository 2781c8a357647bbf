// cli: how every program of the project reads its command line, and the helpers they
// share for it (NextOption: glibc's getopt_long with the conventions' --help, --version and
// refusals). The conventions:
//
//   Options    --opt=value and --opt value; -j4 and -j 4; short options grouped (-qo out);
//              a long option abbreviated while the abbreviation is unique; options and
//              operands in any order; "--" ends the options; "-" is an operand (standard
//              input or output).
//   --help     (and -h) the usage, what the program does, its options, "Exit status:"
//              and, where it reads any, "Environment:", on standard output; status 0.
//              The text is laid out for help2man, which makes the man pages from it
//              (cmake/manpage.cmake): the first line "Usage: PROGRAM ...", more forms as
//              "  or:  PROGRAM ...", option lines "  -x, --long=VALUE  text" (two spaces
//              or more before the text, which may go on in lines indented further; the
//              bash completion reads VALUE: DIR, FILE, OUT or a list a|b|c), sections
//              headed by a line "Options:", "Exit status:", "Environment:", "Examples:"
//              at the left margin; lines of 78 columns at most (the man page's stay
//              within 80).
//   --version  "PROGRAM VERSION" in one line on standard output (VGAPLAYER_VERSION, the
//              project's version); status 0.
//   A wrong command line: "PROGRAM: WHAT" on standard error, then the usage there
//              (its Usage lines, perhaps with a line such as "(flicmake --help lists the
//              options)"), nothing on standard output, status 2 (UsageError). WHAT
//              names the fault in these words:
//                unknown option -x / unknown option --bogus
//                ambiguous option --f (--fit, --fps)
//                -o needs a value / --png needs a value
//                --info takes no value
//                --bench takes a number of passes from 1 to 1,000,000, not 'x'
//                  (a value error, ValueError: the option, what it takes, and the
//                  value given in quotes; numbers are read by Number)
//                no FILE given / one FILE only, not also b.flc
//                --frames goes with --info only / only one of --png, --info, ...
//   A file the program cannot take: "PROGRAM: FILE: REASON" in one line on standard
//              error; status 1.
//   Standard output that cannot be written (a full disk, a closed descriptor): every
//              program checks it before it ends (FinishOutput), says "PROGRAM: standard
//              output: REASON" on standard error and ends with status 1, not 0.
//   Status     0 done; 1 a file could not be taken or made (for a check: the answer is
//              no); 2 a wrong command line (and for the players: no display); 3 an
//              internal error.
#ifndef LIB_CLI_CLI_H
#define LIB_CLI_CLI_H

#include <getopt.h>

#include <optional>
#include <string>

namespace cli {

// The entries every program's table of long options ends with: --help (the value 'h', as
// -h) and --version, then the zero entry.
constexpr int VersionOption = 0x100;
constexpr option HelpEntry{"help", no_argument, nullptr, 'h'};
constexpr option VersionEntry{"version", no_argument, nullptr, VersionOption};
constexpr option EndEntry{nullptr, 0, nullptr, 0};

struct Program {
  const char* name;
  const char* usage;        // the Usage lines, each ending in a newline
  void (*printHelp)();      // --help's text on standard output
  void (*end)(int status);  // how the program ends (it must not return); null: std::exit
};

// The next option of argv by the conventions: getopt_long with opterr 0 and ':' then 'h'
// before shortOptions; --help (-h) prints the help and --version "NAME VERSION", each
// ending the program with status 0; an option getopt_long refuses ends it as UsageError
// does, with OptionError's words. Returns the value of every other option, -1 after the
// last (the operands then start at optind).
int NextOption(const Program& program, int argc, char** argv, const char* shortOptions,
               const option* longOptions);

// The status for a program to end with once it has written all it writes to standard
// output: status, or 1 in place of 0 when that could not all be written (a full disk, a
// closed or broken descriptor), which one line "NAME: standard output: REASON" on standard
// error then says. A closed standard output that nothing was written to is no failure.
// Only the first call checks; every program calls it just before it ends (NextOption and
// UsageError do, as does Program::end's caller here).
int FinishOutput(const char* name, int status);

// Writes text to standard output, keeping the reason of a failure for FinishOutput: for a
// text that may be larger than the stream's buffer, which the stream writes past it and
// forgets once the write has failed.
void Write(const std::string& text);

// "NAME: message", then the usage, on standard error; ends the program with status 2.
[[noreturn]] void UsageError(const Program& program, const std::string& message);

// A number as options take them: decimal digits, with a fraction after a point where
// fraction is true ("12", "0.5", ".5", "5."); nothing for any other text (empty, a sign,
// an exponent, spaces, "inf", hex).
std::optional<double> Number(const char* text, bool fraction);

// The words for a value an option does not take: "OPTION takes TAKES, not 'VALUE'", as in
// "--fps takes a number of frames a second from 0.01 to 100, not 'abc'".
std::string ValueError(const std::string& option, const std::string& takes,
                       const std::string& value);

// The words for a result ':' or '?' of getopt_long, called just before with longOptions
// on argv: "unknown option -x", "unknown option --bogus", "ambiguous option --f (--fit,
// --fps)", "-o needs a value", "--png needs a value", "--info takes no value". Reads
// optind and optopt, so it must come before the next call.
std::string OptionError(int result, char* const* argv, const option* longOptions);

}  // namespace cli

#endif
