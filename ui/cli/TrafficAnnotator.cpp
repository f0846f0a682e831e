#include "ui/cli/TrafficAnnotator.h"

#include <cstdio>

#include "download/TfrmBootloader.h"

namespace zelvor::cli {

namespace {

// A code frame: three address bytes, high first, the length byte, the data
// and the checksum. An EEPROM frame: the marker, the offset, the data byte, a
// zero byte and the checksum.
constexpr std::size_t CodeAddressBytes = 3;
constexpr std::size_t CodeLengthPosition = 3;
constexpr std::size_t CodeFrameOverhead = 5;
constexpr std::size_t EepromHeaderBytes = 2;
constexpr std::size_t EepromFrameSize = 5;

std::string AnswerText(std::uint8_t byte) {
  std::string text = "answer";
  // The board's answers that mean something are letters; the rest are shown by
  // their hexadecimal value alone.
  if (byte > 0x20 && byte < 0x7F) {
    text += ' ';
    text += static_cast<char>(byte);
  }
  return text;
}

}  // namespace

void TrafficAnnotator::Take(TraceEntry entry) {
  switch (entry.kind) {
    case TraceEntry::Kind::Sent:
      TakeSent(entry);
      break;
    case TraceEntry::Kind::Received:
      entry.annotation = AnswerText(entry.byte);
      // A zero answers nothing: the program keeps sending handshake bytes.
      if (entry.byte != 0) boardAnswered_ = true;
      if (answerDue_ && entry.byte != Acknowledge) entry.annotation += ", frame refused";
      answerDue_ = false;
      break;
    case TraceEntry::Kind::TimedOut:
      entry.annotation = answerDue_ ? "time-out, the frame was not answered" : "time-out";
      answerDue_ = false;
      break;
  }
  if (held_.empty() && !(entry.kind == TraceEntry::Kind::Sent && !HeaderComplete())) {
    settled_.push_back(std::move(entry));
    return;
  }
  held_.push_back(std::move(entry));
  if (HeaderComplete()) Release();
}

void TrafficAnnotator::TakeSent(TraceEntry& entry) {
  if (!boardAnswered_) {
    if (entry.byte == HandshakeByte) entry.annotation = "handshake";
    return;
  }
  if (position_ == 0) {
    eepromFrame_ = entry.byte == EepromFrameMarker;
    frameSize_ = eepromFrame_ ? EepromFrameSize : 0;
    address_ = 0;
  }
  if (eepromFrame_) {
    if (position_ == 1) address_ = entry.byte;
  } else if (position_ < CodeAddressBytes) {
    address_ = (address_ << 8) | entry.byte;
  } else if (position_ == CodeLengthPosition) {
    frameSize_ = CodeFrameOverhead + entry.byte;
  }
  ++position_;
  if (position_ == frameSize_) {
    entry.annotation = "checksum";
    position_ = 0;
    answerDue_ = true;
  }
}

bool TrafficAnnotator::HeaderComplete() const {
  if (!boardAnswered_ || position_ == 0) return true;
  return position_ >= (eepromFrame_ ? EepromHeaderBytes : CodeAddressBytes);
}

void TrafficAnnotator::Release() {
  if (held_.empty()) return;
  // The header's bytes are the last sent, so the frame's first byte is the
  // first entry held.
  if (eepromFrame_) {
    held_.front().annotation = "EEPROM frame at offset " + std::to_string(address_);
  } else {
    held_.front().annotation = "code frame at " + HexAddressText(address_);
  }
  for (TraceEntry& entry : held_) settled_.push_back(std::move(entry));
  held_.clear();
}

void TrafficAnnotator::Settle() {
  if (held_.empty()) return;
  held_.front().annotation = eepromFrame_ ? "EEPROM frame, cut short" : "code frame, cut short";
  for (TraceEntry& entry : held_) settled_.push_back(std::move(entry));
  held_.clear();
}

std::vector<TraceEntry> TrafficAnnotator::TakeSettled() {
  std::vector<TraceEntry> settled;
  settled.swap(settled_);
  return settled;
}

std::string FormatTraceEntry(const TraceEntry& entry) {
  char head[48];
  const auto micros = static_cast<unsigned long long>(entry.at.count());
  if (entry.kind == TraceEntry::Kind::TimedOut) {
    std::snprintf(head, sizeof head, "%10llu <- --", micros);
  } else {
    std::snprintf(head, sizeof head, "%10llu %s %02X", micros,
                  entry.kind == TraceEntry::Kind::Sent ? "->" : "<-",
                  static_cast<unsigned>(entry.byte));
  }
  std::string line = head;
  if (!entry.annotation.empty()) line += "  " + entry.annotation;
  if (!entry.failure.empty()) line += "  (not sent: " + entry.failure + ")";
  line += '\n';
  return line;
}

}  // namespace zelvor::cli
