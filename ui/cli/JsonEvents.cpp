#include "ui/cli/JsonEvents.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "ui/cli/Json.h"
#include "ui/cli/TerminalLoaderView.h"

namespace zelvor::cli {

JsonLineSink::JsonLineSink(std::FILE* out)
    : writeLine_([out](const std::string& line) {
        std::fputs(line.c_str(), out);
        std::fflush(out);
      }) {}

JsonLineSink::JsonLineSink(std::function<void(const std::string&)> writeLine)
    : writeLine_(std::move(writeLine)) {}

void JsonLineSink::Emit(const std::string& object) {
  const std::lock_guard lock(mutex_);
  writeLine_(object + "\n");
}

TransferPhase PhaseAfterStatus(std::string_view statusText) {
  if (statusText == "Writing Program to Zelvor Board") return TransferPhase::Code;
  if (statusText == "Programming Eeprom Memory") return TransferPhase::Eeprom;
  return TransferPhase::None;
}

namespace {

const char* PhaseName(TransferPhase phase) {
  return phase == TransferPhase::Eeprom ? "eeprom" : "code";
}

std::string Counts(const FrameCounts& counts) {
  return "{\"code\":" + std::to_string(counts.code) +
         ",\"eeprom\":" + std::to_string(counts.eeprom) + "}";
}

std::string TextOrNull(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

}  // namespace

// In a transfer phase every read of the port is the answer to a frame: the
// handshake is read before the code phase begins.
class JsonEventView::CountingPort final : public platform::ForwardingSerialPort {
 public:
  CountingPort(std::unique_ptr<platform::SerialPort> inner, JsonEventView& view)
      : ForwardingSerialPort(std::move(inner)), view_(view) {}

  bool WriteByte(std::uint8_t byte) override {
    const bool written = inner().WriteByte(byte);
    if (!written) frameWhole_ = false;
    return written;
  }

  std::optional<std::uint8_t> ReadByte() override {
    const auto answer = inner().ReadByte();
    if (view_.phase_ != TransferPhase::None) {
      const bool code = view_.phase_ == TransferPhase::Code;
      if (frameWhole_) ++(code ? view_.sent_.code : view_.sent_.eeprom);
      if (answer == Acknowledge) ++(code ? view_.acknowledged_.code : view_.acknowledged_.eeprom);
    }
    frameWhole_ = true;
    return answer;
  }

 private:
  JsonEventView& view_;
  // No write has failed since the last answer was read.
  bool frameWhole_ = true;
};

JsonEventView::JsonEventView(JsonLineSink& sink, std::string port, Clock clock)
    : sink_(sink), port_(std::move(port)), clock_(std::move(clock)), started_(clock_()) {}

std::string JsonEventView::Begin(std::string_view type) const {
  std::string object = "{\"type\":" + JsonString(type);
  if (!port_.empty()) object += ",\"port\":" + JsonString(port_);
  return object;
}

void JsonEventView::SetStatusText(const std::string& text) {
  EndPhase();
  sink_.Emit(Begin("status") + ",\"text\":" + JsonString(text) + "}");
  if (failure_.empty() && ExitStatusForFailure(text)) failure_ = text;
  phase_ = PhaseAfterStatus(text);
  position_ = 0;
  emittedPosition_ = 0;
  emittedPercent_ = 0;
  emittedAt_ = clock_();
}

void JsonEventView::SetStatusReason(const std::string& reason) {
  sink_.Emit(Begin("reason") + ",\"text\":" + JsonString(reason) + "}");
  if (!failure_.empty() && reason_.empty()) reason_ = reason;
}

void JsonEventView::SetGaugeMax(std::uint32_t maximum) {
  maximum_ = maximum;
  position_ = std::min(position_, maximum_);
}

void JsonEventView::SetGaugeProgress(std::uint32_t position) {
  if (phase_ == TransferPhase::None) return;
  // Positions only grow within a phase, and a tool may rely on that.
  position_ = std::max(position_, std::min(position, maximum_));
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
  sink_.Emit(Begin("progress") + ",\"phase\":\"" + PhaseName(phase_) + "\",\"position\":" +
             std::to_string(position_) + ",\"maximum\":" + std::to_string(maximum_) +
             ",\"percent\":" + std::to_string(emittedPercent_) + "}");
}

void JsonEventView::EndPhase() {
  if (phase_ != TransferPhase::None && position_ != emittedPosition_) EmitProgress();
  phase_ = TransferPhase::None;
}

void JsonEventView::PortFound(const std::string& port) {
  port_ = port;
  sink_.Emit(Begin("port") + "}");
}

void JsonEventView::Warning(const std::string& text) {
  sink_.Emit(Begin("warning") + ",\"text\":" + JsonString(text) + "}");
}

SerialPortFactory JsonEventView::CountingFrames(SerialPortFactory createPort) {
  return [this, createPort = std::move(createPort)]() -> std::unique_ptr<platform::SerialPort> {
    return std::make_unique<CountingPort>(createPort(), *this);
  };
}

void JsonEventView::Result(ExitStatus outcome) {
  EndPhase();
  const bool success = outcome == ExitStatus::Written;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f",
                std::chrono::duration<double>(clock_() - started_).count());
  sink_.Emit(Begin("result") + ",\"success\":" + (success ? "true" : "false") +
             ",\"failure\":" + (success ? "null" : TextOrNull(failure_)) +
             ",\"reason\":" + (success ? "null" : TextOrNull(reason_)) +
             ",\"exit_status\":" + std::to_string(ExitCode(outcome)) +
             ",\"outcome\":" + JsonString(ExitStatusName(outcome)) + ",\"seconds\":" + seconds +
             ",\"frames_sent\":" + Counts(sent_) +
             ",\"frames_acknowledged\":" + Counts(acknowledged_) + "}");
}

}  // namespace zelvor::cli
