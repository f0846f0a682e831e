#include "sim/BoardHost.h"

#include <mutex>
#include <thread>

#include "platform/PseudoTerminal.h"
#include "sim/SimSerialPort.h"

namespace zelvor::sim {

namespace {

// A frame that stalls this long is dropped, as a reset would drop it, so the
// next download's handshake is not swallowed as the rest of an old frame.
constexpr std::chrono::milliseconds QuietLine{100};

// The board behind a pseudo-terminal, served by a thread of its own, so that
// the program reaches it through its real serial code.
class PtyBoardHost final : public BoardHost {
 public:
  PtyBoardHost(SimFaults faults, std::unique_ptr<platform::PseudoTerminal> terminal)
      : board_(faults), terminal_(std::move(terminal)), thread_([this] { Serve(); }) {}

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
    std::vector<std::uint8_t> received;
    std::vector<std::uint8_t> replies;
    for (;;) {
      received.clear();
      switch (terminal_->Read(received, QuietLine)) {
        case platform::PseudoTerminal::ReadResult::Stopped:
          return;
        case platform::PseudoTerminal::ReadResult::Quiet: {
          std::lock_guard lock(mutex_);
          board_.AbandonFrame();
          continue;
        }
        case platform::PseudoTerminal::ReadResult::Data:
          break;
      }
      replies.clear();
      {
        std::lock_guard lock(mutex_);
        for (std::uint8_t byte : received) {
          for (std::uint8_t reply : board_.Receive(byte)) replies.push_back(reply);
        }
      }
      if (!replies.empty()) terminal_->Write(replies);
    }
  }

  mutable std::mutex mutex_;
  SimBoard board_;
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

std::unique_ptr<BoardHost> StartBoardHost(SimFaults faults) {
  std::string unavailable;
  if (auto terminal = platform::OpenPseudoTerminal(unavailable)) {
    return std::make_unique<PtyBoardHost>(faults, std::move(terminal));
  }
  return std::make_unique<InProcessBoardHost>(faults);
}

}  // namespace zelvor::sim
