/*
 * Runs one write of a file to a board and gathers how it went into a WriteResult. One Run builds
 * the queue, mailbox, pump and engine itself, the other borrows an engine and pump from its
 * caller; both hand over to Drive, which attaches the observers, clicks Write and reads the
 * outcome once the click returns. The frame counter and the port wrapper fill in that same result
 * while the write is under way. Cancel may come from another thread, so mutex_ guards the mailbox,
 * the Close and the early-cancel flag it shares with Drive.
 */
#include "job/WriteJob.h"

#include <exception>

#include "download/TfrmBootloader.h"
#include "job/HandshakeDeadline.h"
#include "job/MailboxEventQueue.h"
#include "job/ResetCommand.h"

namespace zelvor {

namespace {

using Clock = std::chrono::steady_clock;

// Tells every observer, in order.
class ObserverList final : public WriteObserver {
 public:
  void Add(WriteObserver* observer) {
    if (observer != nullptr) observers_.push_back(observer);
  }
  void PhaseChanged(WritePhase phase) override {
    for (WriteObserver* o : observers_) o->PhaseChanged(phase);
  }
  void FrameAnswered(const FrameAnswer& answer) override {
    for (WriteObserver* o : observers_) o->FrameAnswered(answer);
  }
  void OutcomeShowing(WriteCause cause) override {
    for (WriteObserver* o : observers_) o->OutcomeShowing(cause);
  }

 private:
  std::vector<WriteObserver*> observers_;
};

// Counts straight into the job's result, so frames counted before an exception are still reported.
// The two tests are separate: a frame that went out whole but got no acknowledgement raises
// framesSent alone. Whatever is not in the Code phase counts as eeprom.
class FrameCounter final : public WriteObserver {
 public:
  explicit FrameCounter(WriteResult& result) : result_(result) {}
  void FrameAnswered(const FrameAnswer& answer) override {
    const bool code = answer.phase == WritePhase::Code;
    if (answer.sentWhole) ++(code ? result_.framesSent.code : result_.framesSent.eeprom);
    if (answer.acknowledged) {
      ++(code ? result_.framesAcknowledged.code : result_.framesAcknowledged.eeprom);
    }
  }

 private:
  WriteResult& result_;
};

// Keeps why the port failed to open, which only the port knows and forgets
// at its next failure (the engine's own clean-up after the error is one).
class OpenFailureWatch final : public platform::ForwardingSerialPort {
 public:
  OpenFailureWatch(std::unique_ptr<platform::SerialPort> inner, platform::PortFailure& failure)
      : ForwardingSerialPort(std::move(inner)), failure_(failure) {}

  // Each attempt overwrites the last one's kind, so a port that opens on a later try leaves None.
  bool Open(const std::string& portName) override {
    const bool opened = inner().Open(portName);
    failure_ = opened ? platform::PortFailure::None : inner().FailureKind();
    return opened;
  }

 private:
  platform::PortFailure& failure_;
};

}  // namespace

std::vector<std::string> WhyNoBoard(const WriteResult& result) {
  if (result.cause != WriteCause::BoardNotFound) return {};
  return result.portlessBoards;
}

std::string WhyNoBoardText(const WriteResult& result) {
  std::string reason;
  for (const std::string& line : WhyNoBoard(result)) {
    if (!reason.empty()) reason += '\n';
    reason += line;
  }
  return reason;
}

WriteJob::WriteJob(WriteRequest request) : request_(std::move(request)) {}

WriteJob::~WriteJob() = default;

void WriteJob::Cancel() {
  std::function<void()> closeNow;
  {
    const std::lock_guard lock(mutex_);
    cancelRequested_ = true;
    // Posted under the lock: Drive's Registration needs the same lock to withdraw the mailbox, so
    // it cannot go away between this test and the Post.
    if (mailbox_ != nullptr) {
      mailbox_->Post(close_);
    } else {
      // Copied here and called after the lock is released, since mutex_ is not recursive and a
      // click that led back into Cancel would lock it twice. Before Drive has registered, close_
      // is empty and the flag alone remembers the request.
      closeNow = close_;
    }
  }
  // The caller's pump has no mailbox: the caller is on the write's thread.
  if (closeNow) closeNow();
}

WriteResult WriteJob::Run(LoaderView& view) {
  const auto start = Clock::now();
  WriteResult result;
  try {
    TfrmBootloader* frm = nullptr;
    std::unique_ptr<platform::EventQueue> ownQueue;
    platform::EventQueue* base = request_.queue;
    if (base == nullptr) {
      std::function<void()> onInterrupt;
      if (request_.closeOnInterrupt) {
        // Captured by reference, for the engine is made later than the queue: an interrupt before
        // that finds null and does nothing.
        onInterrupt = [&frm] {
          if (frm != nullptr) frm->btnCloseClick();
        };
      }
      ownQueue = platform::CreateEventQueue(std::move(onInterrupt));
      base = ownQueue.get();
    }
    MailboxEventQueue queue(*base, request_.afterDispatch);
    MessagePump pump(queue, request_.now ? request_.now : MessagePump::NowFunction(Clock::now));
    pump.SetLookInterval(request_.lookInterval);

    const auto& decorators = request_.decorators;
    auto createPort = [this, &decorators, &result]() -> std::unique_ptr<platform::SerialPort> {
      auto port = request_.createPort();
      // With decorators A then B the engine gets the watch around B around A around the port, so a
      // failure that a decorator makes up is recorded too.
      for (const PortDecorator& decorate : decorators) port = decorate(std::move(port));
      result.openFailure = platform::PortFailure::None;
      return std::make_unique<OpenFailureWatch>(std::move(port), result.openFailure);
    };
    TfrmBootloader engine(view, pump, createPort);
    engine.UseFileRead(request_.fileRead);
    frm = &engine;
    Drive(engine, pump, &queue, result);
    frm = nullptr;
  } catch (const std::exception& error) {
    result.cause = WriteCause::Failed;
    result.text = error.what();
  }
  result.elapsed = Clock::now() - start;
  return result;
}

WriteResult WriteJob::Run(TfrmBootloader& engine, MessagePump& pump) {
  const auto start = Clock::now();
  WriteResult result;
  WriteObserver* const callersObserver = engine.Observer();
  try {
    if (request_.fileRead) engine.UseFileRead(request_.fileRead);
    Drive(engine, pump, nullptr, result);
  } catch (const std::exception& error) {
    result.cause = WriteCause::Failed;
    result.text = error.what();
  }
  // The engine outlives the job: it is left watched as it was found.
  engine.SetObserver(callersObserver);
  // The bytes belonged to this write; they are not left behind for the engine's next one.
  if (request_.fileRead) engine.UseFileRead(nullptr);
  result.elapsed = Clock::now() - start;
  return result;
}

void WriteJob::Drive(TfrmBootloader& engine, MessagePump& pump, MailboxEventQueue* mailbox,
                     WriteResult& result) {
  WriteObserver* const callersObserver = engine.Observer();
  HandshakeDeadline deadline(pump, request_.handshakeTimeout, [this, &engine] {
    if (request_.handshakeExpired) request_.handshakeExpired();
    engine.btnCloseClick();
  });
  FrameCounter counter(result);
  std::optional<ResetCommand> resetCommand;
  if (request_.resetCommand) {
    // The port is asked for when the command starts: without one in the request, its name is found
    // by the search during the write.
    resetCommand.emplace(
        pump, *request_.resetCommand, [&engine] { return engine.BoardPortName; },
        [&engine] { return engine.mblnCloseButtonPressed; }, [&engine] { engine.btnCloseClick(); });
  }
  ObserverList observers;
  // The limit is told first, so that it bounds the reset command as well
  // as the handshake: a script that gave one never waits longer.
  observers.Add(&deadline);
  if (resetCommand) observers.Add(&*resetCommand);
  observers.Add(&counter);
  observers.Add(callersObserver);
  for (WriteObserver* observer : request_.observers) observers.Add(observer);
  engine.SetObserver(&observers);
  // Takes the local list away from the engine on an exception too; declared after observers, so it
  // runs while the list still exists.
  struct Unwatch {
    TfrmBootloader& engine;
    ~Unwatch() { engine.SetObserver(nullptr); }
  } unwatch{engine};

  struct Registration {
    WriteJob& job;
    Registration(WriteJob& j, MailboxEventQueue* mailbox, TfrmBootloader& frm) : job(j) {
      const std::lock_guard lock(job.mutex_);
      job.mailbox_ = mailbox;
      job.close_ = [&frm] { frm.btnCloseClick(); };
      // A Close that came before the write started is taken at its first
      // pump, after the write has forgotten earlier clicks.
      if (job.cancelRequested_ && mailbox != nullptr) mailbox->Post(job.close_);
    }
    // Runs before the engine loses its observers and before Run destroys the mailbox. A Cancel
    // from then on sets the flag and nothing else.
    ~Registration() {
      const std::lock_guard lock(job.mutex_);
      job.mailbox_ = nullptr;
      job.close_ = nullptr;
    }
  } registration(*this, mailbox, engine);

  if (request_.port) {
    engine.btnWriteClick(request_.file, *request_.port);
  } else {
    engine.btnWriteClick(request_.file, [&](std::string& pBoardPortName) {
      BoardSearchResult found = request_.search([&pump] { pump.ProcessMessages(); });
      pBoardPortName = found.port;
      result.portlessBoards = std::move(found.portlessBoards);
      if (found.found && request_.portFound) request_.portFound(pBoardPortName);
      return found.found;
    });
  }

  result.cause = engine.Outcome();
  result.port = engine.BoardPortName;
  // A write that succeeded keeps the status text even if a failure was noted on the way.
  if (const auto& failure = engine.FirstFailure(); failure && !result.Written()) {
    result.text = failure->text;
    result.reason = failure->reason;
  } else {
    result.text = engine.StatusText();
  }
  // The limit's Close cancelled a handshake the board never answered.
  if (deadline.Expired() && result.cause == WriteCause::Cancelled) {
    // Changing the cause here also settles the test below, so the limit takes precedence over a
    // failed reset command.
    result.cause = WriteCause::HandshakeTimedOut;
    result.handshakeTimedOut = request_.handshakeTimeout;
  }
  // Its Close cancelled the write before the handshake began.
  if (resetCommand && resetCommand->Failure() && result.cause == WriteCause::Cancelled) {
    result.cause = WriteCause::ResetCommandFailed;
    result.reason = *resetCommand->Failure();
  }
}

}  // namespace zelvor
