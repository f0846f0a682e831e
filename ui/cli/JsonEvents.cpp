/*
 * Turns what a write reports about one board into JSON objects, each sent as one line through a
 * sink that several views can share. Status texts, reasons, remarks and the found port go out at
 * once, while gauge positions are thinned out by percentage and time. A phase opens with
 * PhaseChanged and closes at the next code or EEPROM phase, a status text or the result, and
 * closing it first sends a position not yet reported. Only the sink has a lock; a view's own state
 * has none.
 */
#include "ui/cli/JsonEvents.h"

#include <algorithm>
#include <utility>

#include "download/GaugeModel.h"
#include "download/StatusTexts.h"
#include "ui/cli/Advice.h"

namespace zelvor::cli {

JsonLineSink::JsonLineSink(std::FILE* out)
    : writeLine_([out](const std::string& line) {
        std::fputs(line.c_str(), out);
        std::fflush(out);
      }) {}

JsonLineSink::JsonLineSink(std::function<void(const std::string&)> writeLine)
    : writeLine_(std::move(writeLine)) {}

void JsonLineSink::Emit(const Json& object) {
  const std::string line = object.Compact() + "\n";
  // The text is built before the lock is taken, so boards wait for one another only while a line
  // is written. writeLine_ runs under this mutex, which is not recursive, so it must not call Emit
  // itself.
  const std::lock_guard lock(mutex_);
  writeLine_(line);
}

Json JsonEvent(std::string_view type) { return Json::Object().Add("type", type); }

namespace {

Json Counts(const FrameCounts& counts) {
  return Json::Object().Add("code", counts.code).Add("eeprom", counts.eeprom);
}

Json TextOrNull(const std::string& text) { return text.empty() ? Json() : Json(text); }

}  // namespace

JsonEventView::JsonEventView(JsonLineSink& sink, std::string port, Clock clock)
    : sink_(sink), port_(std::move(port)), clock_(std::move(clock)) {}

Json JsonEventView::Begin(std::string_view type) const {
  Json object = JsonEvent(type);
  if (!port_.empty()) object.Add("port", port_);
  return object;
}

void JsonEventView::SetStatusText(const std::string& text) {
  // Puts the phase's last position ahead of the text. Gauge positions are then dropped until
  // PhaseChanged opens a phase again.
  EndPhase();
  sink_.Emit(Begin("status").Add("text", text));
}

void JsonEventView::PhaseChanged(WritePhase phase) {
  if (phase != WritePhase::Code && phase != WritePhase::Eeprom) return;
  EndPhase();
  phase_ = phase;
  position_ = 0;
  emittedPosition_ = 0;
  emittedPercent_ = 0;
  emittedAt_ = clock_();
}

void JsonEventView::SetStatusReason(const std::string& reason) {
  sink_.Emit(Begin("reason").Add("text", reason));
  // Reasons given before a failure are sent but not kept; of the later ones, the first that is not
  // empty stays for Result.
  if (failing_ && reason_.empty()) reason_ = reason;
}

void JsonEventView::SetGaugeMax(std::uint32_t maximum) {
  maximum_ = maximum;
  position_ = std::min(position_, maximum_);
}

void JsonEventView::SetGaugeProgress(std::uint32_t position) {
  if (phase_ == WritePhase::None) return;
  // Positions only grow within a phase, and a tool may rely on that.
  position_ = std::max(position_, std::min(position, maximum_));
  // A phase starts with 0 counted as emitted, so one whose maximum is 0 throughout has no progress
  // line.
  if (position_ == emittedPosition_) return;
  const auto now = clock_();
  if (GaugePercent(position_, maximum_) > emittedPercent_ || now - emittedAt_ >= ProgressInterval) {
    EmitProgress();
  }
}

void JsonEventView::EmitProgress() {
  emittedPosition_ = position_;
  emittedPercent_ = GaugePercent(position_, maximum_);
  emittedAt_ = clock_();
  sink_.Emit(Begin("progress")
                 .Add("phase", phase_ == WritePhase::Eeprom ? "eeprom" : "code")
                 .Add("position", position_)
                 .Add("maximum", maximum_)
                 .Add("percent", emittedPercent_));
}

void JsonEventView::EndPhase() {
  // phase_ must still be set here because EmitProgress names it in the line. Clearing it
  // afterwards makes a second call do nothing.
  if (phase_ != WritePhase::None && position_ != emittedPosition_) EmitProgress();
  phase_ = WritePhase::None;
}

void JsonEventView::PortFound(const std::string& port) {
  port_ = port;
  sink_.Emit(Begin("port"));
}

void JsonEventView::Remark(std::string_view type, const std::string& text) {
  sink_.Emit(Begin(type).Add("text", text));
}

void JsonEventView::Result(const WriteResult& result, ExitStatus status) {
  EndPhase();
  const bool success = status == ExitStatus::Written;
  // The write's own reason wins over the one SetStatusReason kept.
  const std::string& reason = result.reason.empty() ? reason_ : result.reason;
  // The board's silence is the failure, not the cancel the limit made of it.
  const bool timedOut = result.cause == WriteCause::HandshakeTimedOut && result.handshakeTimedOut;
  const std::string failure =
      timedOut ? status_text::NoAnswerWithin(SecondsText(*result.handshakeTimedOut)) : result.text;
  sink_.Emit(
      Begin("result")
          .Add("success", success)
          .Add("failure", success ? Json() : TextOrNull(failure))
          .Add("reason", success ? Json() : TextOrNull(reason))
          .Add("exit_status", ExitCode(status))
          .Add("outcome", timedOut ? "timed_out" : ExitStatusName(status))
          .Add("seconds", Json::Fixed(std::chrono::duration<double>(result.elapsed).count(), 3))
          .Add("frames_sent", Counts(result.framesSent))
          .Add("frames_acknowledged", Counts(result.framesAcknowledged)));
}

}  // namespace zelvor::cli
