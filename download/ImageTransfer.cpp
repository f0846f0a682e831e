/*
 * Sends the code image and the EEPROM image to the board in frames, byte by byte, and reads a
 * one-byte answer after each frame. Both loops pump messages as they go, which is how
 * mblnCloseButtonPressed can change under them. They return false only for a refused frame, after
 * DoError; a send stopped by the Close button returns true like a finished one, so the caller must
 * look at the flag to tell them apart.
 */
#include "download/MemoryImages.h"
#include "download/StatusTexts.h"
#include "download/TfrmBootloader.h"

namespace zelvor {

namespace {
constexpr std::uint32_t LastEepromOffset = EepromCellsSent - 1;
}

// The byte joins the sum, modulo 256, even when its write failed; whole only remembers the
// failure, and the rest of the frame is still sent.
void TfrmBootloader::SendFrameByte(std::uint8_t byte, std::uint8_t& sum, bool& whole) {
  if (!WriteByte(byte)) whole = false;
  sum = static_cast<std::uint8_t>(sum + byte);
}

// Only the answer decides: whole is passed to the observer but does not change the result.
// ReadByte turns a missing answer into 0, which is compared like any other byte.
bool TfrmBootloader::FrameAcknowledged(WritePhase phase, std::uint32_t address, bool whole) {
  const bool acknowledged = ReadByte() == Acknowledge;
  observer_->FrameAnswered({phase, address, whole, acknowledged});
  return acknowledged;
}

bool TfrmBootloader::SendCodeFrames() {
  view_.SetGaugeMax(VectorCopyAddress + CodeFrameLength);
  std::uint32_t p = 0;
  while (p <= VectorCopyAddress && !mblnCloseButtonPressed) {
    const auto start = NextCodeFrameStart(images.CodeBuffer, p);
    // The gauge moves, and the window is kept alive, over every empty cell too.
    const std::uint32_t skipTo = start.value_or(VectorCopyAddress + 1);
    while (p < skipTo && !mblnCloseButtonPressed) {
      ++p;
      view_.SetGaugeProgress(p);
      pump_.ProcessMessages();
    }
    // Without a further frame the loop above has run p up to 0x7F39, so the gauge has covered the
    // skipped cells before leaving.
    if (!start || mblnCloseButtonPressed) break;
    std::uint8_t sum = 0;
    bool whole = true;
    SendFrameByte(static_cast<std::uint8_t>(p >> 16), sum, whole);
    SendFrameByte(static_cast<std::uint8_t>(p >> 8), sum, whole);
    SendFrameByte(static_cast<std::uint8_t>(p), sum, whole);
    SendFrameByte(CodeFrameLength, sum, whole);
    // The close flag is not checked in here, so a frame once begun is sent to its checksum and its
    // answer is read.
    for (int i = 0; i < CodeFrameLength; ++i) {
      // An empty cell inside a frame goes out as 0xFF, the low byte of EmptyCell.
      SendFrameByte(static_cast<std::uint8_t>(images.CodeBuffer[p]), sum, whole);
      ++p;
      view_.SetGaugeProgress(p);
      pump_.ProcessMessages();
    }
    if (!WriteByte(FrameChecksum(sum))) whole = false;
    if (!FrameAcknowledged(WritePhase::Code, *start, whole)) {
      DoError(WriteCause::FrameRefused, status_text::CodeFrameFailed(p), LinkLostReason());
      return false;
    }
  }
  return true;
}

bool TfrmBootloader::SendEepromFrames() {
  DisplayMessage(std::string(status_text::ProgrammingEeprom));
  EnterPhase(WritePhase::Eeprom);
  view_.SetGaugeMax(LastEepromOffset);
  std::uint32_t e = 0;
  while (e <= LastEepromOffset && !mblnCloseButtonPressed) {
    std::uint8_t sum = 0;
    bool whole = true;
    const std::uint32_t offset = e;
    SendFrameByte(EepromFrameMarker, sum, whole);
    SendFrameByte(static_cast<std::uint8_t>(e), sum, whole);
    // Unlike the code image, empty cells are not skipped: all 256 offsets are sent, so one address
    // byte is enough.
    SendFrameByte(static_cast<std::uint8_t>(images.DataBuffer[e]), sum, whole);
    ++e;
    view_.SetGaugeProgress(e);
    pump_.ProcessMessages();
    SendFrameByte(0x00, sum, whole);
    // The board's bootloader expects this pause before the checksum.
    DelayMs(EepromChecksumPauseMs);
    if (!WriteByte(FrameChecksum(sum))) whole = false;
    if (!FrameAcknowledged(WritePhase::Eeprom, offset, whole)) {
      DoError(WriteCause::FrameRefused, status_text::EepromFrameFailed(e), LinkLostReason());
      return false;
    }
  }
  return true;
}

}  // namespace zelvor
