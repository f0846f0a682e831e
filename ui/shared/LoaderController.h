#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "download/LoaderView.h"
#include "download/MessagePump.h"
#include "download/TfrmBootloader.h"
#include "job/WriteJob.h"

namespace zelvor::ui {

inline constexpr std::chrono::milliseconds StartUpDelay{10};
inline constexpr int CloseAfterWriteMs = 4;

// What the loader's behaviour needs of the window that draws it, beyond the
// view the engine drives.
class LoaderSurface : public LoaderView {
 public:
  // The file box's text as the user left it: no trimming, no quotes taken off.
  virtual std::filesystem::path FileBoxText() const = 0;
  virtual void ShowFileBoxText(const std::filesystem::path& text) = 0;
  // The message loop ends once the handler running now has returned; the
  // window stays until the program's clean-up, since a download further down
  // the stack still reports into it.
  virtual void EndMessageLoop() = 0;
  // Runs a handler as the window's own handlers run: what it throws ends it
  // and is shown, and the program goes on.
  virtual void Guard(const std::function<void()>& handler) { handler(); }
};

// The loader window's behaviour apart from its drawing, the same on every
// platform: first display, the start-up timer, the Write action with its
// close-after-success rule and its queued retry, and closing. Each write is
// a WriteJob on the window's one engine and pump, as every other front end's
// write is a WriteJob. The window calls it from its handlers and keeps only
// what is its own: controls, focus, painting.
class LoaderController {
 public:
  // search finds the board for each Write action; the platform's own
  // (SearchSystemForBoard) in the program.
  LoaderController(LoaderSurface& surface, TfrmBootloader& frm, MessagePump& pump,
                   std::filesystem::path firstArgument, BoardSearch search);
  LoaderController(const LoaderController&) = delete;
  LoaderController& operator=(const LoaderController&) = delete;

  // Where the status channel publishes "[loader]on" at first display: once
  // as the activation handler starts, and once more right after it has
  // cleared ComPortOpen and HexFileOpen, before it reads the command line.
  std::function<void()> PublishLoaderOn;

  // Runs once per run, however often the window is activated.
  void FormActivate();
  void tmrStartUpTimer();
  void btnWriteClick();
  void btnCloseClick() { frm_.btnCloseClick(); }
  // The window's close event, whichever way closing came.
  void FormClose();
  // A close request from the window system (title bar, task bar, window
  // manager): during a write it ends the download as the Close button does,
  // instead of leaving it to run on against a closed port.
  void CloseRequested();
  // The view's SetWriteEnabled, as the window carries it out.
  void WriteEnabledChanging(bool enabled);

  bool StartUpArmed() const { return tmrStartUp.Enabled(); }

 private:
  void Publish();
  // When the board was not found, the boards the search saw without a port
  // become the status line's reason, which says why and what to do.
  void ExplainMissingBoard(const WriteResult& result);

  LoaderSurface& surface_;
  TfrmBootloader& frm_;
  MessagePump& pump_;
  std::filesystem::path firstArgument_;
  BoardSearch search_;
  PumpTimer tmrStartUp;
  bool activated_ = false;
  bool writing_ = false;
  // The download enabled btnWrite again during this Write action: its
  // outcome is known, and the action only pauses on an error and unwinds.
  bool writeReenabled_ = false;
  bool retryRequested_ = false;
  bool closing_ = false;
};

}  // namespace zelvor::ui
