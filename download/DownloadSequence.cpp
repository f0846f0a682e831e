#include "download/HexReader.h"
#include "download/StatusTexts.h"
#include "download/TfrmBootloader.h"

namespace zelvor {

namespace {

namespace text = status_text;

// For an engine nobody watches.
WriteObserver NoObserver;

}  // namespace

TfrmBootloader::TfrmBootloader(LoaderView& view, MessagePump& pump, SerialPortFactory createPort)
    : tmrDelay(pump, [this] { tmrDelayTimer(); }),
      view_(view),
      pump_(pump),
      createPort_(std::move(createPort)),
      observer_(&NoObserver) {
  tmrDelay.SetEnabled(false);
  tmrDelay.SetInterval(DelayTimerDefault);
}

TfrmBootloader::~TfrmBootloader() { CloseCom(); }

void TfrmBootloader::SetObserver(WriteObserver* observer) {
  observer_ = observer != nullptr ? observer : &NoObserver;
}

WriteObserver* TfrmBootloader::Observer() const {
  return observer_ == &NoObserver ? nullptr : observer_;
}

WriteCause TfrmBootloader::Outcome() const {
  if (mblnDownloadSuccessful) return WriteCause::Written;
  return firstFailure_ ? firstFailure_->cause : WriteCause::Failed;
}

void TfrmBootloader::btnWriteClick(const std::filesystem::path& fileBoxText,
                                   const std::string& pBoardPortName) {
  WriteAction(fileBoxText, [&] {
    BoardPortName = pBoardPortName;
    return true;
  });
}

void TfrmBootloader::btnWriteClick(const std::filesystem::path& fileBoxText,
                                   const BoardSearchFunction& FindBoardPort) {
  WriteAction(fileBoxText, [&] {
    DisplayMessage(std::string(text::Searching));
    if (FindBoardPort(BoardPortName)) return true;
    DoError(WriteCause::BoardNotFound, std::string(text::BoardNotFound));
    return false;
  });
}

void TfrmBootloader::WriteAction(const std::filesystem::path& fileBoxText,
                                 const std::function<bool()>& choosePort) {
  // A Write request that arrives through one of the action's own pumps would
  // otherwise run a second download inside the first.
  if (writeActionRunning_) return;
  writeActionRunning_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{writeActionRunning_};

  // Cleared here rather than just before the reset pulse, so that a Close
  // made while the port is sought or opened, or the file checked, cancels the
  // download instead of being forgotten.
  mblnCloseButtonPressed = false;
  ErrorShown = false;
  firstFailure_.reset();
  images.ClearBuffers();
  mstrHexFile = fileBoxText;
  // Read before any port is sought: a file that cannot be had touches no board.
  mblnOKToDownload = ReadFile(mstrHexFile);
  struct Release {
    std::shared_ptr<const HexFileRead>& file;
    ~Release() { file.reset(); }
  } release{file_};
  if (!mblnOKToDownload) {
    mblnDownloadSuccessful = false;
    return;
  }
  if (!choosePort()) return;
  StartDownloading(mstrHexFile);
  if (!mblnDownloadSuccessful) return;
  CloseCom();
}

bool TfrmBootloader::ReadFile(const std::filesystem::path& path) {
  if (file_) return true;
  if (givenFile_) {
    file_ = givenFile_;
  } else {
    // A FIFO waits for its writer and a pipe for its bytes; a Close (or the
    // console's interrupt, which presses it) must end that wait as it ends
    // any other.
    file_ = std::make_shared<const HexFileRead>(ReadHexFile(path, [this] {
      pump_.ProcessMessages();
      return mblnCloseButtonPressed;
    }));
  }
  if (file_->Read()) return true;
  const HexFileRead::Outcome outcome = file_->outcome;
  const std::string reason = file_->reason;
  file_.reset();
  if (outcome == HexFileRead::Outcome::Cancelled) {
    DoError(WriteCause::Cancelled, std::string(text::Cancelled));
  } else {
    DoError(WriteCause::FileUnreadable, std::string(text::CannotReadHexFile), reason);
  }
  return false;
}

void TfrmBootloader::btnCloseClick() {
  CancelDownload();
  CloseCom();
  view_.CloseWindow();
}

void TfrmBootloader::CancelDownload() {
  mblnCloseButtonPressed = true;
  view_.SetWriteEnabled(true);
}

bool TfrmBootloader::StartDownloading(const std::filesystem::path& pHexfileName) {
  mblnDownloadSuccessful = true;
  if (!ReadFile(pHexfileName)) return false;
  if (!OpenCom(BoardPortName)) {
    CloseHexFile();
    return false;
  }
  view_.SetGaugeColor(clLime);
  view_.SetGaugeProgress(0);

  DisplayMessage(std::string(text::Scanning));
  // Both passes read the one copy of the file, so the load pass stores
  // exactly what the check pass accepted.
  HexTextLineSource hexFile(file_->text);
  if (!ScanHexFile(hexFile)) {
    CloseHexFile();
    return false;
  }

  view_.SetWriteEnabled(false);
  // A Close made while the port was opened or the file checked has already
  // closed the port; the board must not be reset for a download that will
  // not happen.
  if (mblnCloseButtonPressed) {
    return EndDownload(WriteCause::Cancelled, std::string(text::Cancelled));
  }

  hCom->SetDtr(false);
  DelayMs(ResetPulseMs);
  hCom->SetDtr(true);
  DelayMs(ResetPulseMs);
  hCom->SetDtr(false);

  DisplayMessage(std::string(text::PressReset));
  // Said once, under the prompt: the board is reset by hand after all.
  if (!hCom->HasResetLine()) view_.SetStatusReason(std::string(text::ResetPulseNotSent));
  EnterPhase(WritePhase::Handshake);
  const bool answered = WaitForACK();
  EnterPhase(WritePhase::None);
  if (!answered) {
    CloseHexFile();
    return false;
  }

  view_.SetGaugeColor(clLime);
  pump_.ProcessMessages();
  DisplayMessage(std::string(text::WritingProgram));
  EnterPhase(WritePhase::Code);
  const bool eepromSeen = LoadHexFile(hexFile);

  images.RelocateResetVector();
  bool ok = SendCodeFrames();
  if (ok && eepromSeen) ok = SendEepromFrames();

  if (mblnCloseButtonPressed) {
    return EndDownload(WriteCause::Cancelled, std::string(text::Cancelled));
  }
  if (!ok) return EndDownload(WriteCause::TransferFailed, std::string(text::DownloadFailed));
  view_.SetGaugeColor(clLime);
  view_.SetGaugeProgress(VectorCopyAddress + CodeFrameLength);
  observer_->OutcomeShowing(WriteCause::Written);
  DisplayMessage(std::string(text::Written));
  EnterPhase(WritePhase::None);
  view_.SetWriteEnabled(true);
  mblnDownloadSuccessful = true;
  CloseHexFile();
  CloseCom();
  return true;
}

bool TfrmBootloader::EndDownload(WriteCause cause, const std::string& pErrorText,
                                 const std::string& pReason) {
  DoError(cause, pErrorText, pReason);
  CloseHexFile();
  return false;
}

void TfrmBootloader::CloseHexFile() { file_.reset(); }

bool TfrmBootloader::ScanHexFile(HexLineSource& reader) {
  const HexCheckResult result = CheckHexLines(reader);
  if (result.verdict == HexCheck::Accepted) return true;
  const bool unreadable = result.verdict == HexCheck::Unreadable;
  DoError(unreadable ? WriteCause::FileUnreadable : WriteCause::FileMalformed,
          HexCheckText(result.verdict),
          unreadable ? reader.FailureReason() : HexCheckReason(result.verdict));
  return false;
}

bool TfrmBootloader::LoadHexFile(HexLineSource& reader) {
  return LoadHexLines(reader, images, [this] { return mblnCloseButtonPressed; }).eepromSeen;
}

bool TfrmBootloader::WaitForACK() {
  hCom->Purge(platform::PurgeMode::Clear);
  const auto readTimeout = linkTiming_.answer.ForOneByte();
  int handshakesSent = 0;
  for (;;) {
    // A network link that broke will answer no handshake, however long the
    // user waits.
    if (mblnCloseButtonPressed || !LinkLostReason().empty()) break;
    const auto attemptStart = pump_.Now();
    WriteByte(HandshakeByte);
    ++handshakesSent;
    if (ReadByte() != 0) break;
    pump_.ProcessMessages();
    // A closed or vanished port fails its read at once, and a board that
    // answers 0x00 answers at once too: without waiting out the rest of the
    // read time-out here, the loop would spin a core and flood the line with
    // handshake bytes. The wait still ends at once for a click.
    const auto elapsed = pump_.Now() - attemptStart;
    if (elapsed < readTimeout && !mblnCloseButtonPressed) {
      pump_.WaitForMessage(std::chrono::ceil<std::chrono::milliseconds>(readTimeout - elapsed));
      pump_.ProcessMessages();
    }
  }
  const std::uint8_t answer = ReadByte();
  if (mblnCloseButtonPressed) {
    DoError(WriteCause::Cancelled, std::string(text::Cancelled));
    return false;
  }
  if (answer != Acknowledge) {
    DoError(WriteCause::BadHandshake, std::string(text::InvalidResponse), LinkLostReason());
    return false;
  }
  // An earlier handshake byte that was answered late, or that reached the
  // board after it had synchronised, has an answer of its own on the way;
  // read as the first frame's answer, it would refuse that frame.
  if (handshakesSent > 1 && linkTiming_.staleAnswers.count() > 0) {
    DelayMs(static_cast<int>(linkTiming_.staleAnswers.count()));
    hCom->Purge(platform::PurgeMode::Clear);
  }
  return true;
}

void TfrmBootloader::DoError(WriteCause cause, const std::string& pErrorText,
                             const std::string& pReason) {
  view_.SetWriteEnabled(true);
  view_.SetCloseEnabled(true);
  mblnDownloadSuccessful = false;
  view_.SetGaugeColor(clRed);
  if (!ErrorShown) {
    firstFailure_ = ReportedFailure{cause, pErrorText, pReason};
    observer_->OutcomeShowing(cause);
    statusText_ = pErrorText;
    view_.SetStatusText(pErrorText);
    if (!pReason.empty()) view_.SetStatusReason(pReason);
    pump_.ProcessMessages();
    ErrorShown = true;
  }
  EnterPhase(WritePhase::None);
  DelayMs(ErrorPauseMs);
  CloseCom();
}

void TfrmBootloader::DisplayMessage(const std::string& pMessageBuffer) {
  statusText_ = pMessageBuffer;
  view_.SetStatusText(pMessageBuffer);
  pump_.ProcessMessages();
}

void TfrmBootloader::DelayMs(int pDelayTime) {
  tmrDelay.SetInterval(std::chrono::milliseconds{pDelayTime});
  pump_.ProcessMessages();
  tmrDelay.SetEnabled(true);
  while (tmrDelay.Enabled()) {
    ClearPortErrors();
    pump_.ProcessMessages();
    if (tmrDelay.Enabled()) pump_.WaitForMessage(std::chrono::milliseconds{pDelayTime});
  }
}

void TfrmBootloader::tmrDelayTimer() { tmrDelay.SetEnabled(false); }

}  // namespace zelvor
