#include "ui/shared/LoaderController.h"

#include <string>

#include "download/StatusTexts.h"

namespace zelvor::ui {

LoaderController::LoaderController(LoaderSurface& surface, TfrmBootloader& frm, MessagePump& pump,
                                   std::filesystem::path firstArgument, BoardSearch search)
    : surface_(surface),
      frm_(frm),
      pump_(pump),
      firstArgument_(std::move(firstArgument)),
      search_(std::move(search)),
      tmrStartUp(pump, [this] { surface_.Guard([this] { tmrStartUpTimer(); }); }) {
  tmrStartUp.SetInterval(StartUpDelay);
}

void LoaderController::Publish() {
  if (PublishLoaderOn) PublishLoaderOn();
}

void LoaderController::FormActivate() {
  if (activated_) return;
  activated_ = true;
  Publish();
  // ComPortOpen and HexFileOpen are read from the port and the file, which
  // nothing has opened yet: there is no flag to clear here.
  Publish();
  if (!firstArgument_.empty()) {
    frm_.SetHexFileName(firstArgument_);
    surface_.ShowFileBoxText(firstArgument_);
    tmrStartUp.SetEnabled(true);
  } else {
    frm_.DisplayMessage(std::string(status_text::Browse));
  }
}

void LoaderController::tmrStartUpTimer() {
  tmrStartUp.SetEnabled(false);
  btnWriteClick();
}

void LoaderController::btnWriteClick() {
  // After closing has been asked for, nothing new starts.
  if (closing_) return;
  if (writing_) {
    // A request that arrives through the action's own pumps cannot run now:
    // the action's download is still on the stack. Before the download has
    // enabled Write again it is a second click, and is dropped. After, Write
    // looks ready while the action pauses on its error, and a user who
    // presses it then is trying again: that runs once the action has
    // returned.
    if (writeReenabled_) retryRequested_ = true;
    return;
  }
  writing_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{writing_};

  do {
    writeReenabled_ = false;
    retryRequested_ = false;
    WriteRequest request;
    request.file = surface_.FileBoxText();
    request.search = search_;
    WriteJob job(std::move(request));
    ExplainMissingBoard(job.Run(frm_, pump_));
    // Exact text, as given: another spelling of the same file leaves the
    // window open, so a user who chose a file by hand is never surprised.
    if (frm_.mblnDownloadSuccessful && frm_.mstrHexFile.native() == firstArgument_.native()) {
      frm_.DelayMs(CloseAfterWriteMs);
      surface_.CloseWindow();
    }
  } while (retryRequested_ && !closing_);
}

void LoaderController::ExplainMissingBoard(const WriteResult& result) {
  if (closing_) return;
  if (const std::string reason = WhyNoBoardText(result); !reason.empty()) {
    surface_.SetStatusReason(reason);
  }
}

void LoaderController::FormClose() {
  if (frm_.ComPortOpen()) frm_.CloseCom();
  closing_ = true;
  tmrStartUp.SetEnabled(false);
  surface_.EndMessageLoop();
}

void LoaderController::CloseRequested() {
  if (writing_ && !frm_.mblnCloseButtonPressed) frm_.CancelDownload();
  FormClose();
}

void LoaderController::WriteEnabledChanging(bool enabled) {
  if (enabled && writing_) writeReenabled_ = true;
}

}  // namespace zelvor::ui
