/*
 * Takes one card through a presence test, then through an access and block reads for each sector,
 * gathering one text that is handed to the desktop. The outcome comes back as a number of signals,
 * which also tells RunSwipeCycle whether to pause. A failed presence test sends no signal, and the
 * cycle end follows every outcome that raises no error.
 */
#include "swipe_cycle.h"

#include "port_number.h"

namespace cardwedge {
namespace {

std::string AccessSectorOfCurrentPort(const SwipeCycleLinks& links, std::uint8_t block) {
  const std::uint8_t port = PortNumberFromText(links.portText());
  return AccessSector(links.reader, port, block, 0);
}

bool IsFailure(const std::string& accessResult) {
  return accessResult == kNoCardSerial || accessResult == kSectorRefused;
}

void Signal(ReaderLink reader, int count) {
  for (int i = 0; i < count; ++i) SignalReader(reader);
}

// The clipboard is filled before any key is sent, and Enter waits until the paste was taken, so
// that it cannot overtake the text.
void Deliver(Desktop& desktop, const std::string& cardText) {
  desktop.SetClipboardText(cardText);
  desktop.MinimiseApplication();
  desktop.WaitForOtherApplicationInFront();
  for (const KeyEvent& key : kPasteKeys) desktop.SendKeyEvent(key);
  desktop.WaitForPasteTaken();
  for (const KeyEvent& key : kEnterKeys) desktop.SendKeyEvent(key);
}

// Reads sectors 2 to 11 into the card text. Returns the number of signal requests the outcome
// asks for: one when the text was delivered, otherwise that of the failed sector access.
int ReadAndDeliverCard(const SwipeCycleLinks& links) {
  std::string cardText;
  for (int sector = kFirstSector; sector <= kLastSector; ++sector) {
    const auto firstBlock = static_cast<std::uint8_t>(4 * sector);
    const std::string access = AccessSectorOfCurrentPort(links, firstBlock);
    // Returning here drops the text gathered so far: a card is delivered whole or not at all.
    if (access == kNoCardSerial) return kSignalsAfterLostCard;
    if (access == kSectorRefused) return kSignalsAfterRefusedSector;

    for (int offset = 0; offset < kBlocksReadPerSector; ++offset) {
      // Decided by position, not by whether the text is empty, so an empty first block would still
      // keep its place.
      if (sector != kFirstSector || offset != 0) cardText += ',';
      cardText += ReadBlock(links.reader, static_cast<std::uint8_t>(firstBlock + offset));
    }
  }
  Deliver(links.desktop, cardText);
  return kSignalsAfterDelivery;
}

}  // namespace

void RunSwipeCycle(const SwipeCycleLinks& links) {
  if (!IsFailure(AccessSectorOfCurrentPort(links, kPresenceBlock))) {
    const int signals = ReadAndDeliverCard(links);
    Signal(links.reader, signals);
    if (signals == kSignalsAfterDelivery) links.reader.clock.Sleep(kPauseAfterDelivery);
  }
  SendCycleEnd(links.reader);
}

}  // namespace cardwedge
