#include <cstdio>

#include "download/Images.h"
#include "download/TfrmBootloader.h"

namespace zelvor {

namespace {
constexpr std::uint32_t LastEepromOffset = EepromCellsSent - 1;
}

std::string HexAddressText(std::uint32_t value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "$%04X", static_cast<unsigned>(value));
  return digits;
}

void TfrmBootloader::SendFrameByte(std::uint8_t byte, std::uint8_t& sum) {
  WriteByte(byte);
  sum = static_cast<std::uint8_t>(sum + byte);
}

bool TfrmBootloader::SendCodeFrames() {
  view_.SetGaugeMax(VectorCopyAddress + CodeFrameLength);
  std::uint32_t p = 0;
  while (p <= VectorCopyAddress && !mblnCloseButtonPressed) {
    if (CellEmpty(images.CodeBuffer[p])) {
      ++p;
      view_.SetGaugeProgress(p);
      pump_.ProcessMessages();
      continue;
    }
    std::uint8_t sum = 0;
    SendFrameByte(static_cast<std::uint8_t>(p >> 16), sum);
    SendFrameByte(static_cast<std::uint8_t>(p >> 8), sum);
    SendFrameByte(static_cast<std::uint8_t>(p), sum);
    SendFrameByte(CodeFrameLength, sum);
    for (int i = 0; i < CodeFrameLength; ++i) {
      SendFrameByte(static_cast<std::uint8_t>(images.CodeBuffer[p]), sum);
      ++p;
      view_.SetGaugeProgress(p);
      pump_.ProcessMessages();
    }
    WriteByte(FrameChecksum(sum));
    if (ReadByte() != Acknowledge) {
      // p already points past the frame, and that is the address reported.
      DoError("Download failed at Code address " + HexAddressText(p));
      return false;
    }
  }
  return true;
}

bool TfrmBootloader::SendEepromFrames() {
  DisplayMessage("Programming Eeprom Memory");
  view_.SetGaugeMax(LastEepromOffset);
  std::uint32_t e = 0;
  while (e <= LastEepromOffset && !mblnCloseButtonPressed) {
    std::uint8_t sum = 0;
    SendFrameByte(EepromFrameMarker, sum);
    SendFrameByte(static_cast<std::uint8_t>(e), sum);
    SendFrameByte(static_cast<std::uint8_t>(images.DataBuffer[e]), sum);
    ++e;
    view_.SetGaugeProgress(e);
    pump_.ProcessMessages();
    SendFrameByte(0x00, sum);
    // The board's bootloader expects this pause before the checksum.
    DelayMs(EepromChecksumPauseMs);
    WriteByte(FrameChecksum(sum));
    if (ReadByte() != Acknowledge) {
      DoError("Download failed at Eeprom address " + HexAddressText(e));
      return false;
    }
  }
  return true;
}

}  // namespace zelvor
