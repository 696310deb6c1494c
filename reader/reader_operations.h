#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "clock.h"
#include "serial_control.h"
#include "serial_settings.h"

namespace cardwedge {

// How an exchange waits for its reply before judging it.
enum class ReplyWait {
  kFixed,  // the fixed wait, whatever comes
  // Ends the wait once exactly the awaited number of bytes is in and the line has stayed quiet
  // for kQuietGap after them; every other reply gets the whole fixed wait. For readers that
  // answer within the fixed wait and take the next request at once.
  kEarly,
};

// The serial control the operations talk through, the clock their waits sleep on, and how they
// wait for replies.
struct ReaderLink {
  SerialControl& serial;
  Clock& clock;
  ReplyWait replyWait = ReplyWait::kFixed;
};

// Failure texts of the reader operations: reader-level failures are results, never errors.
inline constexpr char kNoCardSerial[] = "*err1";       // no card serial obtained
inline constexpr char kSectorRefused[] = "*err2";      // card serial obtained, access refused
inline constexpr char kBlockUnreadable[] = "*Error*";  // block read refused

inline constexpr std::chrono::milliseconds kReplyWait{50};    // terminator to judging
inline constexpr std::chrono::milliseconds kAccessSettle{5};  // open to sector access request
// One byte on the port as ConfigurePort sets it ("9600,N,8,1").
inline constexpr std::chrono::microseconds kByteTime =
    std::chrono::duration_cast<std::chrono::microseconds>(
        ByteTime({.baud = 9600,
                  .parity = SerialSettings::Parity::kNone,
                  .dataBits = 8,
                  .stopBits = SerialSettings::StopBits::kOne}));
// The quiet after the awaited bytes that ends an early reply wait: a reply still growing past
// its size has its next byte in well within it.
inline constexpr std::chrono::microseconds kQuietGap = 3 * kByteTime;
inline constexpr int kCardSerialTries = 4;
inline constexpr int kSectorAccessTries = 4;

// Receive thresholds that AccessSector and ProbeCardSerial configure.
inline constexpr int kSwipeReceiveThreshold = 8;
inline constexpr int kProbeReceiveThreshold = 0;

// Writes the ten port settings in their fixed order and leaves the port open.
void ConfigurePort(SerialControl& serial, std::uint8_t port, int receiveThreshold);

// Gets the card serial (up to four tries, each after a full configuration), then asks for access
// to the sector of `block` (up to four tries). Gives the serial text, "*err1" or "*err2".
std::string AccessSector(ReaderLink link, std::uint8_t port, std::uint8_t block,
                         std::uint8_t requestParameter);

// One card serial request after a full configuration: the serial text, or "" without an answer.
std::string ProbeCardSerial(ReaderLink link, std::uint8_t port, std::uint8_t requestParameter);

// Reads one block on the port last configured: the block text (data up to its first zero byte,
// bytes taken unchanged), or "*Error*".
std::string ReadBlock(ReaderLink link, std::uint8_t block);

// Sends the signal request (a beep); no reply is awaited.
void SignalReader(ReaderLink link);

// Sends the cycle end request; true when the reader accepted it.
bool SendCycleEnd(ReaderLink link);

// The four serial bytes of a card, in the order the card serial reply delivers them.
using CardSerial = std::array<std::uint8_t, 4>;

// "0AFF009C": the card serial as eight upper-case hexadecimal digits.
std::string SerialText(const CardSerial& serial);

}  // namespace cardwedge
