// The serial control's property model and its reply wait, over a device whose bytes cross the line
// in virtual time: the wait sleeps on the clock it was made with, the one the reader operations
// sleep on, so a whole exchange, early or fixed, runs in virtual time and is judged at exact
// moments.
#include "device_serial_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "in_memory_reader.h"
#include "reader_operations.h"
#include "sample_cards.h"
#include "virtual_clock.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::EventLog;
using testing::VirtualClock;

// A reader on a 9600-baud line: each request's reply starts `replyDelay` after the request has
// crossed the line and comes one byte per byte time; the device's own wait passes virtual time.
class LineDevice final : public DeviceSerialControl {
 public:
  LineDevice(VirtualClock& clock, testing::RecordingSerialControl::Reader reader,
             std::chrono::microseconds replyDelay)
      : DeviceSerialControl(clock),
        clock_(clock),
        reader_(std::move(reader)),
        replyDelay_(replyDelay) {}

 private:
  struct Arrival {
    Clock::TimePoint at;
    std::uint8_t byte;
  };
  bool IsOpen() const override { return open_; }
  void OpenDevice() override { open_ = true; }
  void CloseDevice() override { open_ = false; }
  void DropDevice() override { open_ = false; }
  void ApplySettings(const SerialSettings&) override {}
  void EmptyDeviceReceiveSide() override { line_.clear(); }
  void EmptyDeviceTransmitSide() override {}
  bool WriteAll(std::span<const std::uint8_t> bytes) override {
    const auto crossed = std::max(clock_.Now(), OutputOnTheLineUntil()) +
                         static_cast<long>(bytes.size()) * kByteTime;
    auto at = crossed + replyDelay_;
    for (std::uint8_t byte : reader_(Bytes(bytes.begin(), bytes.end()))) {
      at += kByteTime;
      line_.push_back({at, byte});
    }
    return true;
  }
  int DeviceBytesWaiting() override {
    return static_cast<int>(std::count_if(line_.begin(), line_.end(),
                                          [&](const Arrival& a) { return a.at <= clock_.Now(); }));
  }
  std::size_t ReadWaiting(std::span<std::uint8_t> buffer) override {
    std::size_t got = 0;
    while (got < buffer.size() && !line_.empty() && line_.front().at <= clock_.Now()) {
      buffer[got++] = line_.front().byte;
      line_.pop_front();
    }
    return got;
  }
  bool AwaitDeviceInput(std::chrono::microseconds timeout) override {
    const auto deadline = clock_.Now() + timeout;
    if (!line_.empty() && line_.front().at <= deadline) {
      clock_.PassTo(line_.front().at);
      return true;
    }
    clock_.PassTo(deadline);
    return false;
  }
  std::string DeviceName() const override { return "line"; }

  VirtualClock& clock_;
  testing::RecordingSerialControl::Reader reader_;
  std::chrono::microseconds replyDelay_;
  std::deque<Arrival> line_;
  bool open_ = false;
};

// The card serial request (8 bytes) and its reply (9 bytes) on the line, then the quiet gap.
constexpr auto kSerialExchangeOnTheLine = (8 + 9) * kByteTime;

struct WaitCase {
  const char* name;
  ReplyWait wait;
  std::chrono::microseconds replyDelay;
  bool answered;
  std::chrono::microseconds judgedAt;  // in virtual time, from the request's write
};

TEST(DeviceSerialControlInVirtualTime, ReplyWaitEndsAtExactMoments) {
  const WaitCase cases[] = {
      {"early, prompt reply", ReplyWait::kEarly, 2ms, true,
       kSerialExchangeOnTheLine + 2ms + kQuietGap},
      {"fixed, prompt reply", ReplyWait::kFixed, 2ms, true, kReplyWait},
      {"early, reply after the fixed wait", ReplyWait::kEarly, 60ms, false, kReplyWait},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    EventLog log;
    VirtualClock clock(log);
    testing::InMemoryReader reader;
    const sim::Card card = testing::SampleCard("goods-receipt.card");
    reader.model.Lay(card);
    LineDevice device(clock, reader.AsReader(), c.replyDelay);
    const ReaderLink link{device, clock, c.wait};

    const std::string serial = ProbeCardSerial(link, 3, 0);
    EXPECT_EQ(serial, c.answered ? SerialText(card.serial) : "");
    // The probe is one exchange written at once: the clock stops where its wait judged.
    EXPECT_EQ(reader.frames.size(), 1u);
    EXPECT_GE(clock.elapsed, c.judgedAt);
    EXPECT_LE(clock.elapsed, c.judgedAt + kByteTime) << clock.Micros() << " us";
  }
}

}  // namespace
}  // namespace cardwedge
