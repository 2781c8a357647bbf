// cli: how every program of the project reads its command line, and the one helper they
// share for it. Each program parses with glibc's getopt_long, opterr set to 0 and an
// option string that begins with ':', and follows these conventions:
//
//   Options    --opt=value and --opt value; -j4 and -j 4; short options grouped (-qo out);
//              a long option abbreviated while the abbreviation is unique; options and
//              operands in any order; "--" ends the options; "-" is an operand (standard
//              input or output).
//   --help     (and -h) the usage, what the program does, its options, "Exit status:"
//              and, where it reads any, "Environment:", on standard output; status 0.
//              The text is laid out for help2man, which makes the man pages from it: the
//              first line "Usage: PROGRAM ...", more forms as "  or:  PROGRAM ...", option
//              lines "  -x, --long=VALUE  text" (two spaces before the text), sections
//              headed by a line "Name:" at the left margin.
//   --version  "PROGRAM VERSION" in one line on standard output (VGAPLAYER_VERSION, the
//              project's version); status 0.
//   A wrong command line: "PROGRAM: WHAT" on standard error, then the usage there
//              (its Usage lines, or all of --help's text), nothing on standard output,
//              status 2. WHAT names the fault in these words:
//                unknown option -x / unknown option --bogus
//                ambiguous option --f (--fit, --fps)
//                -o needs a value / --png needs a value
//                --info takes no value
//                --bench takes a number of passes from 1 to 1,000,000, not x
//                  (a value error: the option, what it takes, and the value given)
//                no FILE given / one FILE only, not also b.flc
//                --frames goes with --info only / only one of --png, --info, ...
//   A file the program cannot take: "PROGRAM: FILE: REASON" in one line on standard
//              error; status 1.
//   Status     0 done; 1 a file could not be taken or made (for a check: the answer is
//              no); 2 a wrong command line (and for the players: no display); 3 an
//              internal error.
#ifndef LIB_CLI_H
#define LIB_CLI_H

#include <getopt.h>

#include <string>

namespace cli {

// WHAT for a result ':' or '?' of getopt_long, called just before with longOptions (the
// table it was given, ending in a zero entry) on argv: "unknown option -x", "unknown
// option --bogus", "ambiguous option --f (--fit, --fps)", "-o needs a value", "--png
// needs a value", "--info takes no value". Reads optind and optopt, so it must come before
// the next call.
std::string OptionError(int result, char* const* argv, const option* longOptions);

}  // namespace cli

#endif
