#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "download/MemoryImages.h"

namespace zelvor {

// What the host and the board's bootloader say to each other on the line.
//
// The host repeats HandshakeByte until the board answers with a non-zero byte
// and then 'K'. A code frame is three address bytes (high first), a length
// byte, CodeFrameLength data bytes and a checksum; an EEPROM frame is
// EepromFrameMarker, the offset, the data byte, a zero byte and a checksum.
// The board answers each frame with Acknowledge, or with anything else when it
// refuses it.
inline constexpr std::uint8_t HandshakeByte = 0xC1;
inline constexpr std::uint8_t Acknowledge = 'K';
inline constexpr std::uint8_t CodeFrameLength = 0x40;
inline constexpr std::uint8_t EepromFrameMarker = 0x40;
inline constexpr std::size_t CodeFrameAddressBytes = 3;
inline constexpr std::size_t CodeFrameHeaderBytes = CodeFrameAddressBytes + 1;
inline constexpr std::size_t CodeFrameBytes = CodeFrameHeaderBytes + CodeFrameLength + 1;
// The marker and the offset say which EEPROM cell the frame is for.
inline constexpr std::size_t EepromFrameHeaderBytes = 2;
inline constexpr std::size_t EepromFrameBytes = 5;

// The byte that makes all bytes of a frame add up to 0 modulo 256.
constexpr std::uint8_t FrameChecksum(std::uint8_t sum) {
  return static_cast<std::uint8_t>(0x100 - sum);
}

// Where the next code frame of a relocated image starts, looking from `from`
// on: at the first filled cell, never above VectorCopyAddress.
std::optional<std::uint32_t> NextCodeFrameStart(const std::vector<std::uint16_t>& code,
                                                std::uint32_t from);
// Every code frame's first address, as the transfer walks them: each frame
// takes CodeFrameLength cells, and the next starts at the first filled cell
// after it.
std::vector<std::uint32_t> CodeFrameStarts(const MemoryImages& relocated);

enum class FrameKind { Code, Eeprom };

// What a byte on the line means to the bootloader.
struct WireEvent {
  enum class Kind {
    // A byte of a frame that completes nothing.
    None,
    // A handshake byte, sent before the board has answered.
    Handshake,
    // The frame's header is complete: frame and address are known. The
    // frame's first byte was sent `headerBytes - 1` bytes before this one.
    FrameStart,
    // The frame's last byte: its answer is due.
    Checksum,
    // A byte from the board.
    Answer,
    // A read that gave no byte within its time-out.
    NoAnswer,
  };
  Kind kind = Kind::None;
  FrameKind frame = FrameKind::Code;
  // FrameStart: the code frame's address, or the EEPROM frame's offset.
  std::uint32_t address = 0;
  std::size_t headerBytes = 0;
  // Answer, NoAnswer: a frame's checksum was the last byte sent, so this
  // answers (or leaves unanswered) that frame.
  bool answersFrame = false;
  // Answer to a frame: the board took it.
  bool acknowledged = false;
};

// Reads the traffic of a download as the board's bootloader reads it, one
// byte at a time and with no I/O of its own, so that a trace, a count of
// frames or a benchmark all see the same frames. It follows what was actually
// sent, right or wrong. The simulated board parses frames with code of its own
// on purpose: it is an independent check of this one and of the engine.
class FrameDecoder {
 public:
  WireEvent Sent(std::uint8_t byte);
  WireEvent Received(std::uint8_t byte);
  WireEvent ReadNothing();

  // The board has answered the handshake: bytes sent from now on are frames.
  bool BoardAnswered() const { return boardAnswered_; }
  // Some of a frame has been sent, and not yet its checksum.
  bool InFrame() const { return position_ > 0; }
  // The frame being sent has its address complete (true between frames).
  bool HeaderComplete() const;
  // The kind of the frame being sent, or of the last one.
  FrameKind Frame() const { return frame_; }

 private:
  bool boardAnswered_ = false;
  // Bytes of the current frame sent so far; 0 between frames.
  std::size_t position_ = 0;
  // 0 until the code frame's length byte has been sent.
  std::size_t frameSize_ = 0;
  FrameKind frame_ = FrameKind::Code;
  std::uint32_t address_ = 0;
  bool answerDue_ = false;
};

}  // namespace zelvor
