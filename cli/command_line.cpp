/*
 * Turns the arguments into one CommandLine: a leading command word is taken off first, a loop
 * sorts the rest into options and texts, and the texts are then checked against the command to
 * pick the action. Whatever does not fit is thrown as a UsageError, so no half-checked result is
 * returned.
 */
#include "command_line.h"

namespace cardwedge::cli {
namespace {

// "-" alone is a text, as for most tools.
bool LooksLikeOption(const std::string& arg) {
  return arg.size() > 1 && arg[0] == '-';
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  std::size_t next = 0;
  std::string command;
  // An empty first argument is consumed here yet leaves command empty, so it passes the name check
  // and is refused after the loop.
  if (!args.empty() && !LooksLikeOption(args[0])) command = args[next++];
  if (!command.empty() && command != "read" && command != "detect" && command != "ports" &&
      command != "port") {
    throw UsageError("unknown command '" + command + "'");
  }

  CommandLine line;
  bool portGiven = false;
  bool optionsEnded = false;
  std::vector<std::string> texts;
  for (; next < args.size(); ++next) {
    const std::string& arg = args[next];
    if (optionsEnded || !LooksLikeOption(arg)) {
      texts.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      // Returning at once skips the checks below: "read --help" needs no --port, though in "read
      // --bogus --help" the unknown option throws first.
      return {.action = CommandLine::Action::kHelp};
    } else if (arg == "--version") {
      return {.action = CommandLine::Action::kVersion};
    } else if (command == "read" && arg == "--port") {
      if (portGiven) throw UsageError("--port given twice");
      if (++next == args.size()) throw UsageError("--port needs a text");
      // The value never reaches the option tests: "read --port --help" stores "--help".
      line.text = args[next];
      portGiven = true;
    } else if (command == "read" && arg == "--early-replies") {
      line.replyWait = ReplyWait::kEarly;
    } else if (command == "detect" && arg == "--verbose") {
      line.verbose = true;
    } else {
      throw UsageError("unknown option '" + arg + "'" +
                       (command.empty() ? std::string() : " of " + command));
    }
  }

  // Tested only now, so that --help and --version work without a command.
  if (command.empty()) throw UsageError("no command given");
  if (command == "read") {
    if (!portGiven || !texts.empty()) throw UsageError("read needs --port TEXT and nothing else");
    line.action = CommandLine::Action::kRead;
  } else if (command == "detect") {
    if (!texts.empty()) throw UsageError("detect takes no text");
    line.action = CommandLine::Action::kDetect;
  } else if (command == "ports") {
    if (!texts.empty()) throw UsageError("ports takes no text");
    line.action = CommandLine::Action::kListPorts;
  } else {
    if (texts.size() > 1) throw UsageError("port takes at most one text");
    // The count decides, not the content: one empty text still means store.
    line.action = texts.empty() ? CommandLine::Action::kShowPort : CommandLine::Action::kStorePort;
    if (!texts.empty()) line.text = texts[0];
  }
  return line;
}

}  // namespace cardwedge::cli
