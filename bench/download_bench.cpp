// Prints what a download costs: the engine's own time per example against an
// in-process board that answers at once (so the line's speed drops out), and
// how long the EEPROM pause between a frame's fourth byte and its checksum
// really lasts on this system's timer, against the 1 ms asked for.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "download/MemoryImages.h"
#include "download/MessagePump.h"
#include "download/TfrmBootloader.h"
#include "job/WriteJob.h"
#include "platform/EventQueue.h"
#include "platform/SerialPort.h"
#include "sim/SimSerialPort.h"
#include "ui/cli/views/TerminalLoaderView.h"

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

void BenchEngine(const std::filesystem::path& hex) {
  constexpr int Runs = 20;
  std::FILE* sink = std::tmpfile();
  std::vector<double> millis;
  for (int run = 0; run < Runs; ++run) {
    auto line = std::make_shared<zelvor::sim::SimLine>();
    zelvor::cli::TerminalLoaderView view(sink, false);
    zelvor::WriteRequest request;
    request.file = hex;
    request.port = "sim";
    request.createPort = [line] { return std::make_unique<zelvor::sim::SimSerialPort>(line); };
    request.closeOnInterrupt = false;
    request.afterDispatch = [&view] { view.Paint(); };
    zelvor::WriteJob job(std::move(request));
    const zelvor::WriteResult result = job.Run(view);
    millis.push_back(std::chrono::duration<double, std::milli>(result.elapsed).count());
    if (!result.Written()) std::printf("  %s: write failed\n", hex.filename().string().c_str());
  }
  std::sort(millis.begin(), millis.end());
  std::printf("%-20s median %8.2f ms  min %8.2f ms  max %8.2f ms  (%d runs)\n",
              hex.filename().string().c_str(), millis[Runs / 2], millis.front(), millis.back(),
              Runs);
  std::fclose(sink);
}

// The engine's own pause, on the pump and timer a write runs with.
void BenchEepromPause() {
  constexpr int Frames = 256;
  std::FILE* sink = std::tmpfile();
  zelvor::cli::TerminalLoaderView view(sink, false);
  const auto queue = zelvor::platform::CreateEventQueue();
  zelvor::MessagePump pump(*queue);
  pump.SetLookInterval(zelvor::PumpLookInterval);
  zelvor::TfrmBootloader frm(view, pump, zelvor::platform::CreateSerialPort);
  std::vector<double> micros;
  for (int i = 0; i < Frames; ++i) {
    const auto start = Clock::now();
    frm.DelayMs(zelvor::EepromChecksumPauseMs);
    micros.push_back(Micros(Clock::now() - start).count());
  }
  std::sort(micros.begin(), micros.end());
  double total = 0;
  for (double m : micros) total += m;
  std::printf(
      "EEPROM pause (asked 1000 us): median %.0f us  min %.0f us  max %.0f us  "
      "all %d frames %.1f ms\n",
      micros[Frames / 2], micros.front(), micros.back(), Frames, total / 1000);
  std::fclose(sink);
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path examples = argc > 1 ? argv[1] : ZELVOR_EXAMPLES_DIR;
  std::printf("Engine time per download, board answering at once:\n");
  for (const auto& entry : std::filesystem::directory_iterator(examples)) {
    if (entry.path().extension() == ".hex") BenchEngine(entry.path());
  }
  BenchEepromPause();
  return 0;
}
