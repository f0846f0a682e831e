/*
 * Sets up the serial port for a download and wraps its byte calls for the code that sends frames.
 * OpenCom stops at the first step that fails, reports it through DoError and leaves the port
 * object in hCom. The other calls accept a missing port.
 */
#include "download/StatusTexts.h"
#include "download/TfrmBootloader.h"

namespace zelvor {

bool TfrmBootloader::OpenCom(const std::string& pActiveComPort) {
  pump_.ProcessMessages();
  // Replacing the object gives back any handle an earlier download left.
  hCom = createPort_();
  if (!hCom->Open(pActiveComPort)) {
    DoError(WriteCause::PortOpen, status_text::ProblemOpeningPort(pActiveComPort),
            hCom->FailureReason());
    return false;
  }
  if (!hCom->ReadLineSettings()) {
    DoError(WriteCause::PortSetup, status_text::ProblemReadingParameters(pActiveComPort),
            hCom->FailureReason());
    return false;
  }
  if (!hCom->WriteLineSettings(BoardLineSettings)) {
    DoError(WriteCause::PortSetup, status_text::ProblemWritingParameters(pActiveComPort),
            hCom->FailureReason());
    return false;
  }
  // Needs the open port for its round trip. If the board's time for one byte is 200 ms, a round
  // trip of 50 ms makes it 350 ms.
  linkTiming_ = LinkTimingFor(BoardByteTimeouts, hCom->RoundTrip());
  if (!hCom->SetTimeouts(linkTiming_.answer)) {
    DoError(WriteCause::PortSetup, status_text::ProblemSettingTimeouts(pActiveComPort),
            hCom->FailureReason());
    return false;
  }
  if (!hCom->Purge(platform::PurgeMode::AbortAndClear)) {
    DoError(WriteCause::PortSetup, status_text::ProblemClearingBuffers(pActiveComPort),
            hCom->FailureReason());
    return false;
  }
  return true;
}

void TfrmBootloader::CloseCom() {
  if (hCom) hCom->Close();
}

bool TfrmBootloader::WriteByte(std::uint8_t pCharacter) {
  return hCom && hCom->WriteByte(pCharacter);
}

// A result of 0 can be a real zero byte, a read that brought nothing or a missing port; callers
// cannot tell these apart.
std::uint8_t TfrmBootloader::ReadByte() {
  if (!hCom) return 0;
  return hCom->ReadByte().value_or(0);
}

void TfrmBootloader::ClearPortErrors() {
  if (hCom) hCom->ClearErrors();
}

}  // namespace zelvor
