/*
 * Finds where the frames of a code image begin, and follows a transfer byte by byte to tell what
 * each byte means. FrameDecoder keeps its place in the current frame between calls, so Sent,
 * Received and ReadNothing have to be called in the order things happen on the line.
 */
#include "download/FrameCodec.h"

#include <cstring>

namespace zelvor {

std::optional<std::uint32_t> NextCodeFrameStart(const std::vector<std::uint16_t>& code,
                                                std::uint32_t from) {
  // Most of an image is empty: runs of untouched cells are passed a block at a
  // time. A block that compares unequal may still hold only empty cells of
  // another value, which the cell-by-cell test below then passes.
  constexpr std::uint32_t Block = CodeFrameLength;
  const std::uint16_t* untouched = EmptyCodeImage().data();
  for (std::uint32_t p = from; p <= VectorCopyAddress;) {
    // The block has to end at VectorCopyAddress or before, so memcmp does not read cells past the
    // range searched; the last few cells are tested singly.
    if (p + Block <= VectorCopyAddress + 1 &&
        std::memcmp(&code[p], untouched, Block * sizeof(std::uint16_t)) == 0) {
      p += Block;
      continue;
    }
    if (!CellEmpty(code[p])) return p;
    ++p;
  }
  return std::nullopt;
}

std::vector<std::uint32_t> CodeFrameStarts(const MemoryImages& relocated) {
  std::vector<std::uint32_t> starts;
  std::uint32_t from = 0;
  while (const auto start = NextCodeFrameStart(relocated.CodeBuffer, from)) {
    starts.push_back(*start);
    // A frame begins at a used cell, not at a multiple of its length, and covers the empty cells
    // after it: a start at 5 resumes the search at 5 + CodeFrameLength.
    from = *start + CodeFrameLength;
  }
  return starts;
}

bool FrameDecoder::HeaderComplete() const {
  if (!boardAnswered_ || position_ == 0) return true;
  return position_ >=
         (frame_ == FrameKind::Eeprom ? EepromFrameHeaderBytes : CodeFrameAddressBytes);
}

WireEvent FrameDecoder::Sent(std::uint8_t byte) {
  WireEvent event;
  if (!boardAnswered_) {
    if (byte == HandshakeByte) event.kind = WireEvent::Kind::Handshake;
    return event;
  }
  if (position_ == 0) {
    frame_ = byte == EepromFrameMarker ? FrameKind::Eeprom : FrameKind::Code;
    // A code frame's size is unknown until its length byte; 0 cannot match position_, which is at
    // least 1 when compared below.
    frameSize_ = frame_ == FrameKind::Eeprom ? EepromFrameBytes : 0;
    address_ = 0;
  }
  // HeaderComplete is also true between frames, so position_ > 0 is needed for FrameStart to be
  // reported, once, on the byte that completes the header.
  const bool headerBefore = HeaderComplete() && position_ > 0;
  if (frame_ == FrameKind::Eeprom) {
    if (position_ == 1) address_ = byte;
  } else if (position_ < CodeFrameAddressBytes) {
    address_ = (address_ << 8) | byte;
  } else if (position_ == CodeFrameAddressBytes) {
    // A length byte equal to CodeFrameLength gives CodeFrameBytes; a smaller one shortens the
    // frame by the difference.
    frameSize_ = CodeFrameBytes - CodeFrameLength + byte;
  }
  ++position_;
  event.frame = frame_;
  if (!headerBefore && HeaderComplete()) {
    event.kind = WireEvent::Kind::FrameStart;
    event.address = address_;
    event.headerBytes = position_;
  }
  if (position_ == frameSize_) {
    event.kind = WireEvent::Kind::Checksum;
    position_ = 0;
    answerDue_ = true;
  }
  return event;
}

WireEvent FrameDecoder::Received(std::uint8_t byte) {
  WireEvent event;
  event.kind = WireEvent::Kind::Answer;
  event.frame = frame_;
  event.answersFrame = answerDue_;
  // Only a finished frame can be acknowledged: the same byte sent in reply to a handshake, or a
  // second time, does not count.
  event.acknowledged = answerDue_ && byte == Acknowledge;
  // A zero answers nothing: the host keeps sending handshake bytes.
  if (byte != 0) boardAnswered_ = true;
  answerDue_ = false;
  return event;
}

WireEvent FrameDecoder::ReadNothing() {
  WireEvent event;
  event.kind = WireEvent::Kind::NoAnswer;
  event.frame = frame_;
  event.answersFrame = answerDue_;
  // The frame has used up its answer, so a byte that arrives late is not credited to it.
  answerDue_ = false;
  return event;
}

}  // namespace zelvor
