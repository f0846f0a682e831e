#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelvor::sim {

// Ways the simulated board can misbehave, to drive every failure path.
struct SimFaults {
  // Never answers anything, the handshake included.
  bool neverAnswer = false;
  // Answers the handshake with a non-zero byte and then not 'K'.
  bool badHandshake = false;
  // Refuses the code frame that starts at this address.
  std::optional<std::uint32_t> refuseCodeAt;
  // Refuses the EEPROM frame for this offset.
  std::optional<std::uint32_t> refuseEepromAt;
  // Goes silent after accepting this many frames.
  std::optional<std::uint32_t> silentAfterFrames;
  // Answers the first this many handshakes with a lone 0x00, which the
  // program must take as no answer and try again.
  std::uint32_t zeroAnswers = 0;
  // Drops the line in the middle of this frame (counted from 1, code and
  // EEPROM frames alike): whoever serves the board hangs up its side.
  std::optional<std::uint32_t> vanishInFrame;
  // Holds back the answer to the frame that brings the accepted frames to
  // this many, so that a script can act while the program waits for it.
  std::optional<std::uint32_t> pauseAfterFrames;
  // How long that answer is held; under the program's 200 ms read time-out
  // the frame still counts as answered.
  std::chrono::milliseconds pause{150};
  // Where a script left the process ID of the writer to interrupt (as Ctrl+C
  // does) the moment that answer is held; empty for none.
  std::string interruptAtPause;
};

// The board's resident bootloader as the download relies on it: it answers the
// handshake byte 0xC1 with a non-zero byte and 'K', takes code frames (first
// byte 0x00) and EEPROM frames (first byte 0x40), checks their checksums and
// answers each with 'K', or 'N' when it refuses one.
//
// It parses frames with constants and code of its own, never the host's frame
// codec: written apart from the engine and its decoder, it checks them rather
// than agreeing with them by construction.
class SimBoard {
 public:
  static constexpr std::uint32_t ProgramMemorySize = 0x8000;
  static constexpr std::uint32_t EepromSize = 256;
  static constexpr std::uint16_t Unwritten = 0xFFFF;
  // Chosen as the XON code, which a port left with software flow control swallows.
  static constexpr std::uint8_t HandshakeAnswer = 0x11;
  static constexpr std::uint8_t Refused = 'N';

  // What the byte just received completed, so that a paced line knows how
  // long the board is busy before it answers.
  enum class Completed { Nothing, Handshake, CodeFrame, EepromFrame };

  explicit SimBoard(SimFaults faults = {});

  // Takes one byte from the line and gives the bytes the board sends back.
  std::vector<std::uint8_t> Receive(std::uint8_t byte);
  // The line was quiet or the board was reset: a frame in progress is dropped.
  void AbandonFrame();

  // Each cell holds the last byte written there, or Unwritten.
  const std::array<std::uint16_t, ProgramMemorySize>& ProgramMemory() const { return program_; }
  const std::array<std::uint16_t, EepromSize>& Eeprom() const { return eeprom_; }
  std::uint32_t Handshakes() const { return handshakes_; }
  std::uint32_t CodeFrames() const { return codeFrames_; }
  std::uint32_t EepromFrames() const { return eepromFrames_; }
  std::uint32_t RefusedFrames() const { return refusedFrames_; }
  Completed LastCompleted() const { return lastCompleted_; }
  std::uint32_t ZeroAnswers() const { return zeroAnswers_; }
  // The line was dropped (vanishInFrame); the board takes nothing more.
  bool LineDropped() const { return lineDropped_; }
  // True once, for the answer that pauseAfterFrames holds back.
  bool TakePause();

 private:
  static constexpr std::size_t CodeFrameSize = 69;
  static constexpr std::size_t EepromFrameSize = 5;

  std::vector<std::uint8_t> FinishFrame();
  bool AcceptCodeFrame();
  bool AcceptEepromFrame();
  bool Silent() const;

  SimFaults faults_;
  std::array<std::uint16_t, ProgramMemorySize> program_;
  std::array<std::uint16_t, EepromSize> eeprom_;
  std::vector<std::uint8_t> frame_;
  std::size_t frameSize_ = 0;
  std::uint32_t handshakes_ = 0;
  std::uint32_t codeFrames_ = 0;
  std::uint32_t eepromFrames_ = 0;
  std::uint32_t refusedFrames_ = 0;
  std::uint32_t zeroAnswers_ = 0;
  std::uint32_t framesBegun_ = 0;
  bool lineDropped_ = false;
  bool pauseDue_ = false;
  Completed lastCompleted_ = Completed::Nothing;
};

}  // namespace zelvor::sim
