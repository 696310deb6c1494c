// cardwedge-sim: a simulated card reader on a pseudo-terminal, for tests, benchmarks and the demo.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "simulated_reader.h"

namespace {

using namespace cardwedge::sim;
using Clock = std::chrono::steady_clock;

// Shown on standard output for --help and on standard error after a bad option. ParseOptions
// matches the options and RunCommand the commands, so a change there needs one here.
constexpr char kUsage[] = R"(usage: cardwedge-sim --link PATH [options]

Opens a pseudo-terminal that answers as a card reader does and links it at PATH
(for example demo/dosdevices/com3, where cardwedge finds COM3).

options:
  --card FILE                  lay this card (repeat with --rotate for several)
  --rotate LAID[,LIFTED]       lay the cards in turn for LAID seconds each, lifted
                               LIFTED seconds (default 2) between them
  --refuse-sector BLOCK        refuse sector access naming BLOCK (repeatable)
  --unreadable-block BLOCK     refuse block reads of BLOCK (repeatable)
  --lift-after-frames N        take the card away after N request frames
  --unanswered-serial-requests N   leave the first N card serial requests unanswered
  --reply-skew N               add N bytes to every reply (negative: cut)
  --reply-delay MS             answer MS milliseconds late
  --baud N                     pace the line as N baud (10 bits a byte): answer
                               once the request has crossed it, then send the
                               reply at that speed, not all at once
  --vanish-after-frames N      take the device away (the link then leads nowhere)
                               once N request frames have come, the last one
                               unanswered (0: at once)
  --log FILE                   write the frame log there instead of standard error

Commands on standard input, one a line: lay FILE, lift, status, quit.
It prints "ready DEVICE" once the link is made and runs until quit, SIGINT or SIGTERM.
)";

// The parsed command line. Without laidSeconds there is no rotation: the first card is laid at the
// start and the others are not laid.
struct Options {
  std::filesystem::path link;
  std::vector<std::filesystem::path> cards;
  std::optional<double> laidSeconds;
  double liftedSeconds = 2;
  ReaderFaults faults;
  std::filesystem::path logFile;
};

// The whole text must be the number: "12x" stops at the x and is refused, as are an empty text and
// a value beyond int. Negative numbers pass, which --reply-skew needs; a caller with a narrower
// range checks it itself.
int ParseInt(const std::string& text, const std::string& option) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw std::invalid_argument(option + " needs a whole number, not '" + text + "'");
  }
  return value;
}

// A number of seconds, at least 0; anything else is refused with the option named.
double ParseSeconds(const std::string& text, const std::string& option) {
  std::size_t used = 0;
  // Stays -1 when stod throws. For an empty text `used` equals the size, 0, so it is this value
  // that gets it refused below.
  double value = -1;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
  }
  // Written as !(value >= 0) so that NaN fails too. The upper bound keeps a wait at 1e9
  // milliseconds or less, which fits the int that TimeoutMs returns.
  if (used != text.size() || !(value >= 0) || value > 1e6) {
    throw std::invalid_argument(option + " needs seconds (LAID[,LIFTED]), not '" + text + "'");
  }
  return value;
}

// Every option except help takes the next argument as its value, whatever it looks like. Repeating
// an option adds to the cards and block sets but overwrites the single values. Bad input raises
// std::invalid_argument, which main answers with the usage text.
Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // Tested before the value check, since help stands alone and must work as the last argument.
    if (option == "--help" || option == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (i + 1 >= argc) throw std::invalid_argument(option + " needs a value");
    const std::string value = argv[++i];
    if (option == "--link") {
      options.link = value;
    } else if (option == "--card") {
      options.cards.emplace_back(value);
    } else if (option == "--rotate") {
      const std::size_t comma = value.find(',');
      // "5,0.5" gives 5 laid and 0.5 lifted; "5" has no comma, so substr takes the whole text and
      // the lifted time stays as it was.
      options.laidSeconds = ParseSeconds(value.substr(0, comma), option);
      if (comma != std::string::npos) {
        options.liftedSeconds = ParseSeconds(value.substr(comma + 1), option);
      }
    } else if (option == "--refuse-sector") {
      options.faults.refusedSectorBlocks.insert(ParseInt(value, option));
    } else if (option == "--unreadable-block") {
      options.faults.unreadableBlocks.insert(ParseInt(value, option));
    } else if (option == "--lift-after-frames") {
      options.faults.liftAfterFrames = ParseInt(value, option);
    } else if (option == "--unanswered-serial-requests") {
      options.faults.unansweredCardSerialRequests = ParseInt(value, option);
    } else if (option == "--reply-skew") {
      options.faults.replySizeSkew = ParseInt(value, option);
    } else if (option == "--reply-delay") {
      options.faults.replyDelay = std::chrono::milliseconds(ParseInt(value, option));
    } else if (option == "--baud") {
      options.faults.baud = ParseInt(value, option);
      if (options.faults.baud <= 0) throw std::invalid_argument("--baud needs a positive speed");
    } else if (option == "--vanish-after-frames") {
      options.faults.vanishAfterFrames = ParseInt(value, option);
    } else if (option == "--log") {
      options.logFile = value;
    } else {
      throw std::invalid_argument("unknown option " + option);
    }
  }
  if (options.link.empty()) throw std::invalid_argument("--link is required");
  return options;
}

// Lays the cards in turn, each for a while, lifted between them.
class CardRotation {
 public:
  // Keeps references to the reader and the options, so both must outlive the rotation.
  CardRotation(SimulatedReader& reader, std::vector<Card> cards, const Options& options)
      : reader_(reader), cards_(std::move(cards)), options_(options) {}

  // With no cards next_ stays at its maximum, so Advance does nothing and never takes a remainder
  // by zero.
  void Start() {
    if (cards_.empty()) return;
    reader_.Lay(cards_[0]);
    laid_ = true;
    next_ = options_.laidSeconds ? Clock::now() + Seconds(*options_.laidSeconds)
                                 : Clock::time_point::max();
  }

  // Milliseconds until the next change, -1 for none.
  int TimeoutMs() const {
    if (next_ == Clock::time_point::max()) return -1;
    // Rounded up, so that 0.4 ms left waits 1 ms; rounding down would give 0 and make the poll
    // loop spin until the change is due. An overdue change gives 0, because a negative timeout
    // means waiting without limit.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_ - Clock::now());
    return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
  }

  // Makes at most one change a call, and none before it is due, so it may be called on every wake.
  // The next change is timed from now, so a late call delays the rest instead of bunching them.
  // With two cards and "5,2", card 0 lies from 0 to 5 s, card 1 from 7 to 12 s, and card 0 again
  // at 14 s.
  void Advance() {
    if (next_ == Clock::time_point::max() || Clock::now() < next_) return;
    if (laid_) {
      reader_.Lift();
      next_ = Clock::now() + Seconds(options_.liftedSeconds);
    } else {
      current_ = (current_ + 1) % cards_.size();
      reader_.Lay(cards_[current_]);
      next_ = Clock::now() + Seconds(*options_.laidSeconds);
    }
    laid_ = !laid_;
  }

 private:
  static Clock::duration Seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
  }

  SimulatedReader& reader_;
  std::vector<Card> cards_;
  const Options& options_;
  std::size_t current_ = 0;
  // The rotation's own view: lay and lift commands go straight to the reader and leave this and
  // next_ unchanged.
  bool laid_ = false;
  Clock::time_point next_ = Clock::time_point::max();
};

// Runs one command line; false for quit.
bool RunCommand(const std::string& line, SimulatedReader& reader) {
  if (line == "quit") return false;
  if (line == "lift") {
    reader.Lift();
  } else if (line.starts_with("lay ")) {
    try {
      // Loading comes first, so a bad file raises before Lay is called and the reader keeps the
      // state it had.
      reader.Lay(LoadCardFile(line.substr(4)));
    } catch (const std::exception& error) {
      std::cerr << "cardwedge-sim: " << error.what() << '\n';
    }
  } else if (line == "status") {
    std::cout << "frames " << reader.Frames().size() << " signals " << reader.SignalCount()
              << std::endl;
  } else if (!line.empty()) {
    std::cerr << "cardwedge-sim: unknown command '" << line << "' (lay FILE, lift, status, quit)\n";
  }
  return true;
}

// Sets everything up in an order that matters, then serves signals, rotation and commands from one
// poll loop until quit or a signal. Every exit is a return or an exception, so the reader's
// destructor runs.
int Run(const Options& options) {
  std::vector<Card> cards;
  // Loaded before the reader exists, so a bad card file ends the program before "ready" is
  // printed.
  for (const auto& path : options.cards) cards.push_back(LoadCardFile(path));

  std::ofstream logFile;
  if (!options.logFile.empty()) {
    logFile.open(options.logFile, std::ios::app);
    if (!logFile) throw std::runtime_error(options.logFile.string() + ": cannot be written");
  }
  // The log stream and the sink are declared before the reader, so they outlast it.
  std::ostream& log = options.logFile.empty() ? std::cerr : logFile;
  const auto start = Clock::now();
  auto sink = [&log, start](const std::string& line) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    // Adding 1000 and dropping the first digit pads the milliseconds to three places: 2005 ms
    // gives 1005, then "005", and prints as 2.005.
    log << ms.count() / 1000 << '.' << std::to_string(1000 + ms.count() % 1000).substr(1) << ' '
        << line << std::endl;
  };

  // SIGINT and SIGTERM arrive as readable bytes, so the loop below ends cleanly and the link is
  // removed. Blocked before the reader's thread starts, so it inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  const int signals = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);

  SimulatedReader reader(options.link, sink);
  // Set before the first card is laid and before "ready" is printed, so a program that waits for
  // that line meets the faults from its first frame.
  reader.SetFaults(options.faults);
  CardRotation rotation(reader, std::move(cards), options);
  rotation.Start();
  // std::endl flushes, so a program reading this through a pipe sees the line at once.
  std::cout << "ready " << reader.DevicePath().string() << std::endl;

  bool readingInput = true;
  std::string pending;
  for (;;) {
    // poll skips an entry whose descriptor is -1, which is how finished input is left out. The
    // array is rebuilt on each pass, so revents start at zero.
    pollfd watched[2] = {{readingInput ? STDIN_FILENO : -1, POLLIN, 0}, {signals, POLLIN, 0}};
    ::poll(watched, 2, rotation.TimeoutMs());
    if (watched[1].revents & POLLIN) return 0;
    // Has to come before the input check, whose `continue` is also taken when poll merely timed
    // out for a card change.
    rotation.Advance();
    // A closed pipe may report POLLHUP without POLLIN; the read then returns 0 and input is
    // switched off, where ignoring it would leave poll returning at once for ever.
    if (!(watched[0].revents & (POLLIN | POLLHUP))) continue;

    char buffer[512];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      readingInput = false;  // without a controlling input, run until a signal
      continue;
    }
    pending.append(buffer, static_cast<std::size_t>(got));
    // One read may bring several commands or part of one: "lift\nsta" runs lift and keeps "sta"
    // until the rest of its line arrives.
    for (std::size_t newline; (newline = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, newline);
      pending.erase(0, newline + 1);
      if (!RunCommand(line, reader)) return 0;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(ParseOptions(argc, argv));
  } catch (const std::invalid_argument& error) {
    // This handler must stand before the one for std::exception, its base class. Bad options exit
    // with 2 and the usage text, other failures with 1 and the message alone.
    std::cerr << "cardwedge-sim: " << error.what() << "\n\n" << kUsage;
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "cardwedge-sim: " << error.what() << '\n';
    return 1;
  }
}
