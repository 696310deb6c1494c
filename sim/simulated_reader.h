#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "reader_model.h"
#include "unique_fd.h"

namespace cardwedge::sim {

// A card reader on a pseudo-terminal, answering on a thread of its own. Programs reach it through
// DevicePath(), or through a symbolic link made where they look for a port
// (dosdevices/com3, say). Every frame is logged in hex.
class SimulatedReader {
 public:
  using LogSink = std::function<void(const std::string& line)>;

  explicit SimulatedReader(std::filesystem::path link = {}, LogSink log = {});
  ~SimulatedReader();
  SimulatedReader(const SimulatedReader&) = delete;
  SimulatedReader& operator=(const SimulatedReader&) = delete;

  const std::filesystem::path& DevicePath() const { return devicePath_; }

  void Lay(const Card& card);
  void Lift();
  void SetFaults(ReaderFaults faults);

  std::vector<ReceivedFrame> Frames() const;
  int SignalCount() const;
  // Reply bytes written to the line since the start.
  std::size_t ReplyBytesSent() const;
  // Takes the device away, as when a USB reader is pulled out; its link then leads nowhere.
  void Vanish();
  bool Vanished() const;

 private:
  void Serve();
  static void KeepUpLikeADevice();
  // `seen`: when the first bytes of the request were there to read.
  void Answer(const ReceivedFrame& frame, std::chrono::steady_clock::time_point seen);
  void CloseDevice();  // on the serving thread, with mutex_ held
  std::filesystem::path VanishedDevicePath() const;
  void RemoveLink() const;
  void LeaveLinkDangling() const;
  void Wake(char request);

  std::filesystem::path link_;
  LogSink log_;
  std::filesystem::path devicePath_;
  mutable std::mutex mutex_;
  std::condition_variable vanished_;
  ReaderModel model_;
  std::vector<ReceivedFrame> frames_;
  std::size_t replyBytesSent_ = 0;
  UniqueFd master_;
  UniqueFd slave_;  // held so the terminal keeps its settings and never hangs up between opens
  UniqueFd wakeReader_;
  UniqueFd wakeWriter_;
  std::thread thread_;
};

}  // namespace cardwedge::sim
