#include "download/TfrmBootloader.h"

namespace zelvor {

bool TfrmBootloader::OpenCom(const std::string& pActiveComPort) {
  pump_.ProcessMessages();
  // Replacing the object gives back any handle an earlier download left.
  hCom = createPort_();
  if (!hCom->Open(pActiveComPort)) {
    DoError("Problem Opening Port " + pActiveComPort, hCom->FailureReason());
    return false;
  }
  if (!hCom->ReadLineSettings()) {
    DoError("Problem Reading " + pActiveComPort + " Parameters.", hCom->FailureReason());
    return false;
  }
  if (!hCom->WriteLineSettings(BoardLineSettings)) {
    DoError("Problem Writing " + pActiveComPort + " Parameters.", hCom->FailureReason());
    return false;
  }
  if (!hCom->SetTimeouts(BoardByteTimeouts)) {
    DoError("Problem Setting " + pActiveComPort + " Timeouts.", hCom->FailureReason());
    return false;
  }
  if (!hCom->Purge(platform::PurgeMode::AbortAndClear)) {
    DoError("Problem Clearing " + pActiveComPort + " Buffers.", hCom->FailureReason());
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

std::uint8_t TfrmBootloader::ReadByte() {
  if (!hCom) return 0;
  return hCom->ReadByte().value_or(0);
}

void TfrmBootloader::ClearPortErrors() {
  if (hCom) hCom->ClearErrors();
}

}  // namespace zelvor
