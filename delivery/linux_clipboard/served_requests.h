#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace cardwedge {

// A clipboard's answers to the requests for its text, counted on the thread that serves them, for
// a delivery that waits on its own thread until the receiver has taken the paste. Each answer
// keeps who asked, for the current text only. Once the connection that serves the clipboard is
// lost nothing more will be answered, and every wait ends at once.
template <class Requestor>
class ServedRequests {
 public:
  // A new text is offered: who asked for the earlier ones no longer matters.
  void NewText() {
    std::lock_guard lock(mutex_);
    sinceNewText_.clear();
  }

  // Counts an answer, written whole, to `requestor`.
  void Record(Requestor requestor) {
    {
      std::lock_guard lock(mutex_);
      sinceNewText_.emplace_back(++count_, std::move(requestor));
    }
    changed_.notify_all();
  }

  void ConnectionLost() {
    {
      std::lock_guard lock(mutex_);
      lost_ = true;
    }
    changed_.notify_all();
  }

  // Who was answered after the first `served` of the current text's answers; `served` becomes
  // the count of answers so far.
  std::vector<Requestor> RequestorsAfter(int& served) const {
    std::lock_guard lock(mutex_);
    std::vector<Requestor> after;
    for (const auto& [number, requestor] : sinceNewText_) {
      if (number > served) after.push_back(requestor);
    }
    served = count_;
    return after;
  }

  // Answers so far.
  int Count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }

  // Waits until more than `served` answers were given; false after `bound`, or as soon as the
  // connection is lost.
  bool WaitForAnswerAfter(int served, std::chrono::milliseconds bound) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, bound, [&] { return count_ > served || lost_; });
    return count_ > served;
  }

  // The same for an answer, after the first `served`, to a requestor that `accepts` takes.
  template <class Accepts>
  bool WaitForAnswerAfter(int served, std::chrono::milliseconds bound, Accepts accepts) const {
    std::unique_lock lock(mutex_);
    const auto answered = [&] {
      for (const auto& [number, requestor] : sinceNewText_) {
        if (number > served && accepts(requestor)) return true;
      }
      return false;
    };
    changed_.wait_for(lock, bound, [&] { return answered() || lost_; });
    return answered();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  int count_ = 0;
  std::vector<std::pair<int, Requestor>> sinceNewText_;
  bool lost_ = false;
};

}  // namespace cardwedge
