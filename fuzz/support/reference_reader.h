#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cardwedge::fuzz {

using Bytes = std::vector<std::uint8_t>;

// One request as the operations wrote it and what the reader answered.
struct Exchange {
  Bytes frame;
  Bytes reply;
};

// A well-formed request frame taken apart: its command byte and parameters, markers removed.
struct Request {
  std::uint8_t command;
  Bytes parameters;

  friend bool operator==(const Request&, const Request&) = default;
};

// Checks every byte of a request frame against the framing rules (start, length, fixed byte, a
// known command with its number of parameters, markers exactly before the marked bytes above
// 0x7F, check, terminator, nothing after it). Nullopt, with the reason in `why`, when one fails.
std::optional<Request> ParseRequestFrame(const Bytes& frame, std::string& why);

// The port and receive threshold of one port set-up.
struct PortSetUp {
  int port;
  int receiveThreshold;

  friend bool operator==(const PortSetUp&, const PortSetUp&) = default;
};

// The reader operations as the reader protocol defines them, run against a recorded trace: each
// request an operation would write must stand next in the trace, well formed and with the
// expected parameters (Fail otherwise), and the reply recorded for it decides the result. Beside
// the results it adds up what the operations must have done: the fixed waits, the reply bytes
// read and the port set-ups.
class ReferenceReader {
 public:
  explicit ReferenceReader(const std::vector<Exchange>& trace) : trace_(trace) {}

  std::string AccessSector(std::uint8_t port, std::uint8_t block, std::uint8_t requestParameter);
  std::string ProbeCardSerial(std::uint8_t port, std::uint8_t requestParameter);
  std::string ReadBlock(std::uint8_t block);
  void SignalReader();
  bool SendCycleEnd();

  // Fails when the trace holds requests that the operations run so far did not write.
  void ExpectNoMoreRequests() const;

  std::chrono::milliseconds waited{0};
  int bytesRead = 0;
  std::vector<PortSetUp> setUps;

 private:
  const Bytes& Send(std::uint8_t command, const Bytes& parameters);
  std::optional<Bytes> Judge(const Bytes& reply, std::size_t count, std::uint8_t tag,
                             int headerBytes, int takenBytes);
  std::optional<Bytes> RequestCardSerial(std::uint8_t port, int threshold,
                                         std::uint8_t requestParameter);

  const std::vector<Exchange>& trace_;
  std::size_t next_ = 0;
};

}  // namespace cardwedge::fuzz
