#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "fetcher.h"
#include "served_requests.h"
#include "unique_fd.h"
#include "wayland_connection.h"

namespace cardwedge {

// Writes clipboard texts into the pipes of the receivers that asked for them without blocking the
// connection's dispatch thread: a receiver that reads slowly is waited for on its pipe, one that
// stops reading is given up after a bound. Counts the transfers of the current text written
// whole, with who fetched each, which is how a delivery knows that the receiver took the paste.
// Runs under the connection's lock; the count may be read and waited for without it.
class TextTransfers final : public ConnectionWatch {
 public:
  // A new text is offered: transfers of the earlier ones, still under way, count no more.
  void NewText();
  // Takes the pipe of `fetcher` and writes what it can at once; counted once written whole where
  // the text is the current one.
  void Start(UniqueFd pipe, std::string bytes, Fetcher fetcher, bool currentText);
  // The transfers of the current text written whole.
  const ServedRequests<Fetcher>& Completed() const { return completed_; }

  void AddFiles(std::vector<pollfd>& files, int& timeoutMs) override;
  void FilesReady(std::span<const pollfd> files) override;
  void ConnectionLost() override;

 private:
  struct Transfer {
    UniqueFd pipe;
    std::string bytes;
    std::size_t written = 0;
    std::chrono::steady_clock::time_point deadline;
    Fetcher fetcher;
    std::uint64_t text = 0;  // the text it counts for; 0: none
  };

  // Writes on; keeps the transfer waiting where its pipe is full.
  void Continue(Transfer transfer);

  std::vector<Transfer> waiting_;
  std::uint64_t currentText_ = 1;
  ServedRequests<Fetcher> completed_;
};

}  // namespace cardwedge
