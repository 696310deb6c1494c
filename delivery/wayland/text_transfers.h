#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "served_requests.h"
#include "unique_fd.h"
#include "wayland_connection.h"

namespace cardwedge {

// Writes clipboard texts into the pipes of the receivers that asked for them without blocking the
// connection's dispatch thread: a receiver that reads slowly is waited for on its pipe, one that
// stops reading is given up after a bound. Counts the transfers written whole, which is how a
// delivery knows that the receiver took the paste. Runs under the connection's lock; the count
// may be read and waited for without it.
class TextTransfers final : public ConnectionWatch {
 public:
  // Takes the receiver's pipe and writes what it can at once.
  void Start(UniqueFd pipe, std::string bytes);
  // The transfers written whole.
  const ServedRequests<UnknownRequestor>& Completed() const { return completed_; }

  void AddFiles(std::vector<pollfd>& files, int& timeoutMs) override;
  void FilesReady(std::span<const pollfd> files) override;
  void ConnectionLost() override;

 private:
  struct Transfer {
    UniqueFd pipe;
    std::string bytes;
    std::size_t written = 0;
    std::chrono::steady_clock::time_point deadline;
  };

  // Writes on; keeps the transfer waiting where its pipe is full.
  void Continue(Transfer transfer);

  std::vector<Transfer> waiting_;
  ServedRequests<UnknownRequestor> completed_;
};

}  // namespace cardwedge
