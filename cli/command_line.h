#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "reader_operations.h"

namespace cardwedge::cli {

// What the command line of cardwedge-cli asks for.
struct CommandLine {
  enum class Action { kRead, kDetect, kListPorts, kShowPort, kStorePort, kHelp, kVersion };
  Action action = Action::kHelp;
  std::string text;                         // read: the port text; port: the text to store
  bool verbose = false;                     // detect: tell each port's outcome
  ReplyWait replyWait = ReplyWait::kFixed;  // read: kEarly with --early-replies
};

// A command line that asks for nothing sensible; the message says what is wrong.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The arguments after the program's name. An option is never taken for a text: --help (-h) and
// --version answer where they stand, after a command too; "--" ends the options, so that a text
// may start with "-"; any other argument starting with "-" that the command does not know is
// refused. The text after --port is taken as it stands, a leading "-" included.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace cardwedge::cli
