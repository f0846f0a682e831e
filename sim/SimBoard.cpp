/*
 * Runs the bootloader's side of the protocol one byte at a time. Receive answers handshakes and
 * collects a frame until its size is reached, then FinishFrame checks it, stores its data and
 * resets the parser. The configured faults step in along this path. A frame size of 0 means that
 * no frame is in progress, and only then is a byte read as a handshake or a frame start.
 */
#include "sim/SimBoard.h"

namespace zelvor::sim {

namespace {
constexpr std::uint8_t HandshakeByte = 0xC1;
constexpr std::uint8_t CodeFrameStart = 0x00;
constexpr std::uint8_t EepromFrameStart = 0x40;
constexpr std::uint8_t Acknowledge = 'K';
constexpr std::uint8_t CodeDataLength = 0x40;
}  // namespace

SimBoard::SimBoard(SimFaults faults) : faults_(faults) {
  program_.fill(Unwritten);
  eeprom_.fill(Unwritten);
}

// With silentAfterFrames at 2, the board is silent once two frames were accepted; at 0 it never
// answers even a handshake.
bool SimBoard::Silent() const {
  if (faults_.neverAnswer) return true;
  return faults_.silentAfterFrames && codeFrames_ + eepromFrames_ >= *faults_.silentAfterFrames;
}

void SimBoard::AbandonFrame() {
  frame_.clear();
  frameSize_ = 0;
}

// Reading clears the flag, and a later accepted frame overwrites it, so the caller asks after each
// byte.
bool SimBoard::TakePause() {
  const bool due = pauseDue_;
  pauseDue_ = false;
  return due;
}

std::vector<std::uint8_t> SimBoard::Receive(std::uint8_t byte) {
  lastCompleted_ = Completed::Nothing;
  if (lineDropped_) return {};
  if (frameSize_ == 0) {
    if (byte == HandshakeByte) {
      if (Silent()) return {};
      // These answers do not count as handshakes, so frames stay ignored until a real one follows.
      if (zeroAnswers_ < faults_.zeroAnswers) {
        ++zeroAnswers_;
        return {0x00};
      }
      ++handshakes_;
      lastCompleted_ = Completed::Handshake;
      return {HandshakeAnswer, faults_.badHandshake ? Refused : Acknowledge};
    }
    // Frames are only taken once the bootloader has been woken by a handshake.
    if (handshakes_ == 0) return {};
    if (byte == CodeFrameStart) {
      frameSize_ = CodeFrameSize;
    } else if (byte == EepromFrameStart) {
      frameSize_ = EepromFrameSize;
    } else {
      return {};
    }
    ++framesBegun_;
  }
  frame_.push_back(byte);
  // Halfway, so that the program has sent some of the frame and not all.
  if (faults_.vanishInFrame == framesBegun_ && frame_.size() == (frameSize_ + 1) / 2) {
    lineDropped_ = true;
    AbandonFrame();
    return {};
  }
  if (frame_.size() < frameSize_) return {};
  return FinishFrame();
}

std::vector<std::uint8_t> SimBoard::FinishFrame() {
  // The last byte is chosen by the sender so that the whole frame sums to 0 modulo 256.
  std::uint8_t sum = 0;
  for (std::uint8_t b : frame_) sum = static_cast<std::uint8_t>(sum + b);
  const bool isCode = frameSize_ == CodeFrameSize;
  lastCompleted_ = isCode ? Completed::CodeFrame : Completed::EepromFrame;
  // A board gone silent has stopped working, not only stopped answering: what
  // it holds shows where the write broke off.
  if (Silent()) {
    AbandonFrame();
    return {};
  }
  bool accepted = sum == 0 && (isCode ? AcceptCodeFrame() : AcceptEepromFrame());
  if (accepted) {
    ++(isCode ? codeFrames_ : eepromFrames_);
    pauseDue_ = faults_.pauseAfterFrames == codeFrames_ + eepromFrames_;
  } else {
    ++refusedFrames_;
  }
  AbandonFrame();
  return {accepted ? Acknowledge : Refused};
}

bool SimBoard::AcceptCodeFrame() {
  const std::uint32_t address =
      (std::uint32_t{frame_[0]} << 16) | (std::uint32_t{frame_[1]} << 8) | frame_[2];
  if (frame_[3] != CodeDataLength) return false;
  // The last address that fits is 0x7FC0, since 0x7FC0 + 0x40 is exactly 0x8000.
  if (address + CodeDataLength > ProgramMemorySize) return false;
  if (faults_.refuseCodeAt && *faults_.refuseCodeAt == address) return false;
  for (std::uint32_t i = 0; i < CodeDataLength; ++i) program_[address + i] = frame_[4 + i];
  return true;
}

bool SimBoard::AcceptEepromFrame() {
  // One byte cannot exceed 255, so the offset always fits the 256 cells.
  const std::uint8_t offset = frame_[1];
  if (frame_[3] != 0x00) return false;
  if (faults_.refuseEepromAt && *faults_.refuseEepromAt == offset) return false;
  eeprom_[offset] = frame_[2];
  return true;
}

}  // namespace zelvor::sim
