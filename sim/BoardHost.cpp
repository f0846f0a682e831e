#include "sim/BoardHost.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/PseudoTerminal.h"
#include "platform/ThreadTiming.h"
#include "sim/PacedBoard.h"
#include "sim/SimSerialPort.h"

namespace zelvor::sim {

namespace {

// A frame that stalls this long is dropped, as a reset would drop it, so the
// next download's handshake is not swallowed as the rest of an old frame.
constexpr std::chrono::milliseconds QuietLine{100};

using Clock = std::chrono::steady_clock;

// The board behind a pseudo-terminal, served by a thread of its own, so that
// the program reaches it through its real serial code.
class PtyBoardHost final : public BoardHost {
 public:
  PtyBoardHost(SimFaults faults, std::optional<WireTimings> pacing,
               std::unique_ptr<platform::PseudoTerminal> terminal)
      : faults_(faults), board_(faults), terminal_(std::move(terminal)) {
    if (pacing) paced_.emplace(board_, *pacing);
    thread_ = std::thread([this] { Serve(); });
  }

  ~PtyBoardHost() override {
    terminal_->Stop();
    thread_.join();
  }

  std::string PortName() const override { return terminal_->DevicePath(); }
  bool ExposesDevice() const override { return true; }
  std::unique_ptr<platform::SerialPort> CreatePort() override {
    return platform::CreateSerialPort();
  }
  SimBoard Snapshot() const override {
    std::lock_guard lock(mutex_);
    return board_;
  }

 private:
  void Serve() {
    // A paced board's answers are due to the tenth of a millisecond.
    platform::PreferPreciseWakeups();
    std::vector<std::uint8_t> received;
    // Answers not yet written: held back by a pause until heldUntil.
    std::vector<std::uint8_t> replies;
    auto heldUntil = Clock::now();
    auto lastData = Clock::now();
    for (;;) {
      // A paced board's answers leave when they are due; the wait for the
      // host's bytes ends then, or when the line has been quiet long enough.
      auto wait = std::chrono::duration_cast<std::chrono::microseconds>(QuietLine);
      auto now = Clock::now();
      if (paced_) {
        std::lock_guard lock(mutex_);
        for (std::uint8_t reply : paced_->TakeDue(now)) {
          replies.push_back(reply);
        }
        if (const auto next = paced_->NextDue()) {
          wait = std::min(wait, std::chrono::ceil<std::chrono::microseconds>(*next - now));
        }
      }
      if (!replies.empty()) {
        if (now >= heldUntil) {
          terminal_->Write(replies);
          replies.clear();
        } else {
          wait = std::min(wait, std::chrono::ceil<std::chrono::microseconds>(heldUntil - now));
        }
      }
      received.clear();
      const auto result = terminal_->Read(received, wait);
      if (result == platform::PseudoTerminal::ReadResult::Stopped) return;
      now = Clock::now();
      if (result == platform::PseudoTerminal::ReadResult::Quiet) {
        if (now - lastData >= QuietLine) {
          std::lock_guard lock(mutex_);
          board_.AbandonFrame();
          lastData = now;
        }
        continue;
      }
      lastData = now;
      bool dropped = false;
      bool pause = false;
      {
        std::lock_guard lock(mutex_);
        for (std::uint8_t byte : received) {
          if (paced_) {
            paced_->HostWrote(byte, now);
          } else {
            for (std::uint8_t reply : board_.Receive(byte)) replies.push_back(reply);
          }
          pause = board_.TakePause() || pause;
        }
        dropped = board_.LineDropped();
      }
      if (dropped) {
        // Announced only once the line is gone, so a script that waits for
        // the words finds the program's port already dead.
        terminal_->HangUp();
        std::fprintf(stderr, "zelvor sim: the line was dropped in frame %u\n",
                     static_cast<unsigned>(*faults_.vanishInFrame));
        return;
      }
      if (pause) {
        heldUntil = now + faults_.pause;
        std::fprintf(stderr,
                     "zelvor sim: holding the answer after %u accepted frame(s) for %lld ms\n",
                     static_cast<unsigned>(*faults_.pauseAfterFrames),
                     static_cast<long long>(faults_.pause.count()));
        if (!faults_.interruptAtPause.empty()) InterruptWriter();
      }
    }
  }

  // Sent from here, the interrupt is on its way before the held answer
  // leaves, however long a script would take to react: a native writer takes
  // it before it reads the answer; under Wine it still has the whole hold.
  void InterruptWriter() {
    long pid = 0;
    if (std::ifstream file(faults_.interruptAtPause); !(file >> pid) || pid <= 0) {
      std::fprintf(stderr, "zelvor sim: no process ID in %s to interrupt\n",
                   faults_.interruptAtPause.c_str());
    } else if (!platform::InterruptProcess(pid)) {
      std::fprintf(stderr, "zelvor sim: could not interrupt process %ld\n", pid);
    } else {
      std::fprintf(stderr, "zelvor sim: interrupted process %ld\n", pid);
    }
  }

  SimFaults faults_;
  mutable std::mutex mutex_;
  SimBoard board_;
  std::optional<PacedBoard> paced_;
  std::unique_ptr<platform::PseudoTerminal> terminal_;
  std::thread thread_;
};

// Where no other program could open the board's port anyway.
class InProcessBoardHost final : public BoardHost {
 public:
  explicit InProcessBoardHost(SimFaults faults) : line_(std::make_shared<SimLine>(faults)) {}

  std::string PortName() const override { return "sim"; }
  bool ExposesDevice() const override { return false; }
  std::unique_ptr<platform::SerialPort> CreatePort() override {
    return std::make_unique<SimSerialPort>(line_);
  }
  SimBoard Snapshot() const override { return line_->board; }

 private:
  std::shared_ptr<SimLine> line_;
};

}  // namespace

std::unique_ptr<BoardHost> StartBoardHost(SimFaults faults, std::optional<WireTimings> pacing) {
  std::string unavailable;
  if (auto terminal = platform::OpenPseudoTerminal(unavailable)) {
    return std::make_unique<PtyBoardHost>(faults, pacing, std::move(terminal));
  }
  return std::make_unique<InProcessBoardHost>(faults);
}

}  // namespace zelvor::sim
