// error: how the host libraries say that something failed. A call that can fail returns an
// Error: nothing (status 0), or a message of one line and the exit status that a program
// would end with for it. The libraries never print, exit or throw; the program that calls
// them says the message (with its own name before it) and ends with the status.
//
//   `if (lib::Error e = Step()) return e;`
//
// The statuses are those of every program of the project (lib/cli/cli.h):
//   1  a file could not be taken or made (an input, an output, a length)
//   2  a wrong command line (or settings that cannot go together)
//   3  an internal error: something the program checks of itself did not hold
#ifndef LIB_ERROR_ERROR_H
#define LIB_ERROR_ERROR_H

#include <string>
#include <utility>

namespace lib {

constexpr int StatusFailed = 1;
constexpr int StatusUsage = 2;
constexpr int StatusInternal = 3;

struct Error {
  int status = 0;
  std::string message;  // "what: reason", without the program's name

  explicit operator bool() const { return status != 0; }
};

inline Error Failed(std::string message) { return Error{StatusFailed, std::move(message)}; }
inline Error Usage(std::string message) { return Error{StatusUsage, std::move(message)}; }
inline Error Internal(std::string message) {
  return Error{StatusInternal, "internal error: " + std::move(message)};
}

}  // namespace lib

#endif
