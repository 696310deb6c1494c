#include "text_transfers.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace cardwedge {
namespace {

using Clock = std::chrono::steady_clock;

// A receiver that stops reading must not hold its transfer open forever.
constexpr std::chrono::milliseconds kWriteBound{2000};

// The dispatch thread blocks SIGPIPE; a write to a closed pipe leaves one pending.
void DrainSigpipe() {
  sigset_t pipeSet;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  timespec zero{};
  while (sigtimedwait(&pipeSet, nullptr, &zero) == SIGPIPE) {
  }
}

}  // namespace

void TextTransfers::NewText() {
  ++currentText_;
  completed_.NewText();
}

void TextTransfers::Start(UniqueFd pipe, std::string bytes, Fetcher fetcher, bool currentText) {
  // Non-blocking, so a receiver that never reads cannot stall the dispatch thread.
  const int flags = fcntl(pipe.Get(), F_GETFL);
  if (flags >= 0) fcntl(pipe.Get(), F_SETFL, flags | O_NONBLOCK);
  Continue(Transfer{std::move(pipe), std::move(bytes), 0, Clock::now() + kWriteBound,
                    std::move(fetcher), currentText ? currentText_ : 0});
}

void TextTransfers::Continue(Transfer transfer) {
  while (transfer.written < transfer.bytes.size()) {
    const ssize_t n = ::write(transfer.pipe.Get(), transfer.bytes.data() + transfer.written,
                              transfer.bytes.size() - transfer.written);
    if (n > 0) {
      transfer.written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      waiting_.push_back(std::move(transfer));
      return;
    }
    if (n < 0 && errno == EPIPE) DrainSigpipe();
    return;  // the receiver is gone: nothing was delivered
  }
  if (transfer.text == currentText_) completed_.Record(std::move(transfer.fetcher));
}

void TextTransfers::AddFiles(std::vector<pollfd>& files, int& timeoutMs) {
  for (const Transfer& transfer : waiting_) {
    files.push_back({transfer.pipe.Get(), POLLOUT, 0});
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(transfer.deadline - Clock::now());
    const int leftMs = static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
    timeoutMs = timeoutMs < 0 ? leftMs : std::min(timeoutMs, leftMs);
  }
}

void TextTransfers::FilesReady(std::span<const pollfd> files) {
  std::vector<Transfer> waiting;
  waiting.swap(waiting_);
  const auto now = Clock::now();
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    if (i < files.size() && files[i].revents != 0) {
      Continue(std::move(waiting[i]));
    } else if (now < waiting[i].deadline) {
      waiting_.push_back(std::move(waiting[i]));
    }
    // Else the receiver stalled past the bound: closing its pipe ends the transfer.
  }
}

void TextTransfers::ConnectionLost() {
  waiting_.clear();
  completed_.ConnectionLost();
}

}  // namespace cardwedge
