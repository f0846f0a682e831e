#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "download/HexText.h"
#include "download/LoaderView.h"
#include "download/MessagePump.h"
#include "download/TfrmBootloader.h"
#include "download/WriteOutcome.h"
#include "job/BoardSearch.h"
#include "platform/EventQueue.h"
#include "platform/SerialPort.h"

namespace zelvor {

class MailboxEventQueue;

// Wraps every port the write opens: a trace, a counter, a fault injector.
using PortDecorator =
    std::function<std::unique_ptr<platform::SerialPort>(std::unique_ptr<platform::SerialPort>)>;

// What one write is asked to do.
struct WriteRequest {
  std::filesystem::path file;
  // The port to write through; without one, search finds it.
  std::optional<std::string> port;
  BoardSearch search = SearchSystemForBoard;
  // Told the port the search found, before the write opens it.
  std::function<void(const std::string& port)> portFound;
  // Makes the port the engine opens: the system's serial port, or a port of
  // a simulated board.
  std::function<std::unique_ptr<platform::SerialPort>()> createPort = platform::CreateSerialPort;
  // Applied in order to each port createPort makes.
  std::vector<PortDecorator> decorators;
  // How long the handshake may wait for the board; without it, until the
  // board answers or the write is cancelled.
  std::optional<std::chrono::milliseconds> handshakeTimeout;
  // Told when that limit has passed, just before the write is cancelled for
  // it, so that a front end can say so first.
  std::function<void()> handshakeExpired;
  // The file as whoever judged it beforehand read it: the write sends these
  // bytes and does not read the file again, so a pipe or a FIFO, which can
  // be read only once, is written whole, and what was judged is what the
  // board gets. Without it, the write reads the file itself, once.
  std::shared_ptr<const HexFileRead> fileRead;
  // Run through the shell after the reset pulse, where a person would press
  // Reset (ResetCommand); the handshake starts when it has ended.
  std::optional<std::string> resetCommand;
  // Told what the engine does, besides the job itself; each must outlive Run.
  std::vector<WriteObserver*> observers;
  // Runs whenever the job's queue has been emptied, where a window paints.
  std::function<void()> afterDispatch;
  // The console's interrupt (Ctrl+C) presses Close. A job run on a thread of
  // its own leaves the console to its caller, who calls Cancel instead.
  bool closeOnInterrupt = true;
  // The queue and clock to run on, for tests; the calling thread's queue and
  // the steady clock when not given.
  platform::EventQueue* queue = nullptr;
  MessagePump::NowFunction now;
  // How often the pump looks at the queue (MessagePump::SetLookInterval); a
  // clock that moves only while the engine waits wants every pump to look.
  std::chrono::microseconds lookInterval = PumpLookInterval;
};

struct FrameCounts {
  std::uint32_t code = 0;
  std::uint32_t eeprom = 0;
  bool operator==(const FrameCounts&) const = default;
};

// How one write ended.
struct WriteResult {
  WriteCause cause = WriteCause::Failed;
  // The failure the engine showed, or its last status text.
  std::string text;
  // The operating system's word on the failure; empty when it gave none.
  std::string reason;
  // The port the write used or tried; empty when none was found.
  std::string port;
  // Why that port would not open, when it did not.
  platform::PortFailure openFailure = platform::PortFailure::None;
  // The search found no board: the boards it saw without a port.
  std::vector<std::string> portlessBoards;
  // The handshake's limit, when it passed.
  std::optional<std::chrono::milliseconds> handshakeTimedOut;
  // A frame counts as sent when every byte of it went to the port, and as
  // acknowledged when the board answered it with 'K'.
  FrameCounts framesSent;
  FrameCounts framesAcknowledged;
  std::chrono::steady_clock::duration elapsed{};

  bool Written() const { return cause == WriteCause::Written; }
};

// Why no board was found, a line each, to show under the failure: the boards
// the search saw attached without a port. Empty for any other outcome, and
// when the search saw none.
std::vector<std::string> WhyNoBoard(const WriteResult& result);
// The same lines as one reason, for a status line that holds one.
std::string WhyNoBoardText(const WriteResult& result);

// One write, whole: the queue and pump it runs on, the engine, the limit on
// the handshake, the decorated port, and the outcome it came to. Every front
// end and benchmark that writes a board runs one of these, the loader windows
// included.
class WriteJob {
 public:
  explicit WriteJob(WriteRequest request);
  ~WriteJob();
  WriteJob(const WriteJob&) = delete;
  WriteJob& operator=(const WriteJob&) = delete;

  // Runs the write on the calling thread, shown through view, and gives how
  // it ended. Run it once.
  WriteResult Run(LoaderView& view);
  // Runs the write on the caller's engine and pump, where one engine serves
  // every write of the run (a window's, which keeps the images, the port name
  // and the flags between its Write actions): the engine's own view shows
  // it, through its own ports, so the request's createPort, decorators,
  // queue, clock, look interval, afterDispatch and closeOnInterrupt are not
  // used, and the result has no openFailure. Cancel must then come from the
  // pump's thread, during Run, and takes effect at once.
  WriteResult Run(TfrmBootloader& engine, MessagePump& pump);

  // From any thread at any time: presses Close on the write, on the write's
  // own thread. Before Run, the write is cancelled as soon as it starts.
  void Cancel();

 private:
  // The steps of a write once the engine and its pump exist.
  void Drive(TfrmBootloader& engine, MessagePump& pump, MailboxEventQueue* mailbox,
             WriteResult& result);

  WriteRequest request_;
  std::mutex mutex_;
  bool cancelRequested_ = false;
  // While Run runs: where Cancel sends its Close.
  MailboxEventQueue* mailbox_ = nullptr;
  std::function<void()> close_;
};

}  // namespace zelvor
