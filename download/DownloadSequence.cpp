#include <system_error>

#include "download/Images.h"
#include "download/ProcessState.h"
#include "download/TfrmBootloader.h"

namespace zelvor {

namespace {

bool IsReadableFile(const std::filesystem::path& path) {
  std::error_code error;
  // status() follows symbolic links, so a link counts as its target.
  const auto status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace

TfrmBootloader::TfrmBootloader(LoaderView& view, SerialPortFactory createPort)
    : view_(view), createPort_(std::move(createPort)) {
  view_.SetDelayEnabled(false);
  view_.SetDelayInterval(std::chrono::milliseconds{10});
  view_.AttachEvents(this);
}

TfrmBootloader::~TfrmBootloader() {
  view_.AttachEvents(nullptr);
  CloseCom();
}

void TfrmBootloader::btnWriteClick(const std::filesystem::path& fileBoxText) {
  // A Write request that arrives through one of the action's own pumps would
  // otherwise run a second download inside the first.
  if (writeActionRunning_) return;
  writeActionRunning_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{writeActionRunning_};

  // Cleared here rather than just before the reset pulse, so that a Close
  // made while the port is opened or the file checked cancels the download
  // instead of being forgotten.
  mblnCloseButtonPressed = false;
  ErrorShown = false;
  ClearBuffers();
  mstrHexFile = fileBoxText;
  mblnOKToDownload = IsReadableFile(mstrHexFile);
  if (!mblnOKToDownload) {
    DoError("Cannot Read HEX File");
    mblnDownloadSuccessful = false;
    return;
  }
  StartDownloading(mstrHexFile);
  if (!mblnDownloadSuccessful) return;
  CloseCom();
}

void TfrmBootloader::btnCloseClick() {
  mblnCloseButtonPressed = true;
  view_.SetWriteEnabled(true);
  CloseCom();
  view_.CloseWindow();
}

bool TfrmBootloader::StartDownloading(const std::filesystem::path& pHexfileName) {
  mblnDownloadSuccessful = true;
  if (!OpenCom(BoardPortName)) return false;
  view_.SetGaugeColor(clLime);
  view_.SetGaugeProgress(0);

  HexFileOpen = true;
  DisplayMessage("Scanning HEX File");
  if (!hexFile_.Open(pHexfileName)) return EndDownload("Cannot Read HEX File");
  if (!ScanHexFile(hexFile_)) {
    CloseHexFile();
    return false;
  }

  view_.SetWriteEnabled(false);

  hCom->SetDtr(false);
  DelayMs(ResetPulseMs);
  hCom->SetDtr(true);
  DelayMs(ResetPulseMs);
  hCom->SetDtr(false);

  DisplayMessage("Press Reset on the Zelvor Board");
  if (!WaitForACK()) {
    CloseHexFile();
    return false;
  }

  view_.SetGaugeColor(clLime);
  view_.ProcessMessages();
  DisplayMessage("Writing Program to Zelvor Board");
  const bool eepromSeen = LoadHexFile(hexFile_);
  if (hexFile_.Failed()) return EndDownload("Cannot Read HEX File");

  RelocateResetVector();
  bool ok = SendCodeFrames();
  if (ok && eepromSeen) ok = SendEepromFrames();

  if (mblnCloseButtonPressed) return EndDownload("Download Cancelled");
  if (!ok) return EndDownload("Download Failed");
  view_.SetGaugeColor(clLime);
  view_.SetGaugeProgress(VectorCopyAddress + CodeFrameLength);
  DisplayMessage("Program Written Successfully");
  view_.SetWriteEnabled(true);
  mblnDownloadSuccessful = true;
  CloseHexFile();
  CloseCom();
  return true;
}

bool TfrmBootloader::EndDownload(const std::string& pErrorText) {
  DoError(pErrorText);
  CloseHexFile();
  return false;
}

void TfrmBootloader::CloseHexFile() {
  if (!HexFileOpen) return;
  hexFile_.Close();
  HexFileOpen = false;
}

bool TfrmBootloader::WaitForACK() {
  hCom->Purge(platform::PurgeMode::Clear);
  for (;;) {
    if (mblnCloseButtonPressed) break;
    const auto attemptStart = std::chrono::steady_clock::now();
    WriteByte(HandshakeByte);
    if (ReadByte() != 0) break;
    view_.ProcessMessages();
    // A closed or vanished port fails its read at once; wait out the rest of
    // the read time-out for a message instead of hammering the port.
    const auto elapsed = std::chrono::steady_clock::now() - attemptStart;
    if (elapsed < platform::ByteTimeout && !mblnCloseButtonPressed) {
      view_.WaitForMessage(
          std::chrono::ceil<std::chrono::milliseconds>(platform::ByteTimeout - elapsed));
      view_.ProcessMessages();
    }
  }
  const std::uint8_t answer = ReadByte();
  if (mblnCloseButtonPressed) {
    DoError("Download Cancelled");
    return false;
  }
  if (answer == Acknowledge) return true;
  DoError("Invalid Response from Zelvor Board");
  return false;
}

void TfrmBootloader::DoError(const std::string& pErrorText) {
  view_.SetWriteEnabled(true);
  view_.SetCloseEnabled(true);
  mblnDownloadSuccessful = false;
  view_.SetGaugeColor(clRed);
  if (!ErrorShown) {
    view_.SetStatusText(pErrorText);
    view_.ProcessMessages();
    ErrorShown = true;
  }
  DelayMs(ErrorPauseMs);
  CloseCom();
}

void TfrmBootloader::DisplayMessage(const std::string& pMessageBuffer) {
  view_.SetStatusText(pMessageBuffer);
  view_.ProcessMessages();
}

void TfrmBootloader::DelayMs(int pDelayTime) {
  view_.SetDelayInterval(std::chrono::milliseconds{pDelayTime});
  view_.ProcessMessages();
  view_.SetDelayEnabled(true);
  while (view_.DelayEnabled()) {
    ClearPortErrors();
    view_.ProcessMessages();
    if (view_.DelayEnabled()) view_.WaitForMessage(std::chrono::milliseconds{pDelayTime});
  }
}

void TfrmBootloader::tmrDelayTimer() { view_.SetDelayEnabled(false); }

}  // namespace zelvor
