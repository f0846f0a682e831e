/*
 * Labels the bytes on the wire with what the decoder makes of them and formats them as trace
 * lines. Sent bytes wait in held_ while a frame's header is incomplete, because the label belongs
 * on the first byte but needs the address from the later ones. Release names and moves them once
 * the frame is known, and Settle does so when the header is cut short. Both fill settled_, which
 * the caller empties through TakeSettled.
 */
#include "ui/cli/TrafficAnnotator.h"

#include <cstdio>

#include "download/StatusTexts.h"

namespace zelvor::cli {

namespace {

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
  WireEvent event;
  switch (entry.kind) {
    case TraceEntry::Kind::Sent:
      event = decoder_.Sent(entry.byte);
      if (event.kind == WireEvent::Kind::Handshake) entry.annotation = "handshake";
      if (event.kind == WireEvent::Kind::Checksum) entry.annotation = "checksum";
      break;
    case TraceEntry::Kind::Received:
      event = decoder_.Received(entry.byte);
      entry.annotation = AnswerText(entry.byte);
      if (event.answersFrame && !event.acknowledged) entry.annotation += ", frame refused";
      break;
    case TraceEntry::Kind::TimedOut:
      event = decoder_.ReadNothing();
      entry.annotation = event.answersFrame ? "time-out, the frame was not answered" : "time-out";
      break;
  }
  // A frame's first byte is named with the frame's address, which comes only
  // with the bytes after it.
  const bool sent = entry.kind == TraceEntry::Kind::Sent;
  // The decoder has already taken this byte, so the test includes it. Once something is held,
  // answers and time-outs queue behind it too, or they would overtake bytes sent before them.
  if (held_.empty() && (!sent || decoder_.HeaderComplete())) {
    settled_.push_back(std::move(entry));
    return;
  }
  held_.push_back(std::move(entry));
  // The byte that brought FrameStart is in held_ by now, so Release moves it along with the rest
  // of the header.
  if (event.kind == WireEvent::Kind::FrameStart) Release(event);
}

void TrafficAnnotator::Release(const WireEvent& start) {
  // The header's bytes are the last sent, so the frame's first byte is the
  // first entry held.
  if (start.frame == FrameKind::Eeprom) {
    held_.front().annotation = "EEPROM frame at offset " + std::to_string(start.address);
  } else {
    held_.front().annotation = "code frame at " + status_text::HexAddressText(start.address);
  }
  for (TraceEntry& entry : held_) settled_.push_back(std::move(entry));
  // Needed after the moves: entries left here would keep the next frame's first byte from being
  // the front one.
  held_.clear();
}

void TrafficAnnotator::Settle() {
  // With nothing held there is no frame to name, so this can be called before any event.
  if (held_.empty()) return;
  held_.front().annotation =
      decoder_.Frame() == FrameKind::Eeprom ? "EEPROM frame, cut short" : "code frame, cut short";
  for (TraceEntry& entry : held_) settled_.push_back(std::move(entry));
  held_.clear();
}

std::vector<TraceEntry> TrafficAnnotator::TakeSettled() {
  std::vector<TraceEntry> settled;
  // The swap leaves settled_ empty, so an entry is handed out only once.
  settled.swap(settled_);
  return settled;
}

std::string FormatTraceEntry(const TraceEntry& entry) {
  char head[48];
  const auto micros = static_cast<unsigned long long>(entry.at.count());
  if (entry.kind == TraceEntry::Kind::TimedOut) {
    std::snprintf(head, sizeof head, "%10llu <- --", micros);
  } else {
    // A byte 0x55 sent at 1234 microseconds gives "      1234 -> 55"; one received has "<-"
    // instead.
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
