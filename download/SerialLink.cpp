#include "download/ProcessState.h"
#include "download/TfrmBootloader.h"

namespace zelvor {

bool TfrmBootloader::OpenCom(const std::string& pActiveComPort) {
  ComPortOpen = false;
  view_.ProcessMessages();
  // Replacing the object gives back any handle an earlier download left.
  hCom = createPort_();
  if (!hCom->Open(pActiveComPort)) {
    DoError("Problem Opening Port " + pActiveComPort);
    return false;
  }
  ComPortOpen = true;
  if (!hCom->ReadLineSettings()) {
    DoError("Problem Reading " + pActiveComPort + " Parameters.");
    return false;
  }
  if (!hCom->WriteLineSettings()) {
    DoError("Problem Writing " + pActiveComPort + " Parameters.");
    return false;
  }
  if (!hCom->SetTimeouts()) {
    DoError("Problem Setting " + pActiveComPort + " Timeouts.");
    return false;
  }
  if (!hCom->Purge(platform::PurgeMode::AbortAndClear)) {
    DoError("Problem Clearing " + pActiveComPort + " Buffers.");
    return false;
  }
  return true;
}

void TfrmBootloader::CloseCom() {
  if (ComPortOpen && hCom) hCom->Close();
  ComPortOpen = false;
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
