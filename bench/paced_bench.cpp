// Prints how close a write comes to what the line allows: each file written
// through the real serial code into a board that keeps a real board's times
// (its own, behind a pseudo-terminal, or one served elsewhere on --port),
// against the wire model's floor for the same file, with the link's calls per
// frame and the writer's processor time.
//
//   paced_bench [FILE...]                          Linux: both latencies, own board
//   paced_bench --port PORT --latency MS [--full-image] [FILE...]
//                                                  a paced board served on PORT
//
// Without files: the examples and a full image (code 0x0000..0x7F37, 256
// EEPROM bytes); --full-image adds the full image to the files given.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "download/HexReader.h"
#include "download/MessagePump.h"
#include "download/TfrmBootloader.h"
#include "download/WireModel.h"
#include "platform/EventQueue.h"
#include "platform/SerialPort.h"
#include "platform/ThreadTiming.h"
#include "sim/BoardHost.h"
#include "ui/cli/TerminalLoaderView.h"

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;
namespace fs = std::filesystem;

// Counts the link's calls by what they carried: the handshake, code frames
// and EEPROM frames, told apart by the byte a frame begins with.
class CountingPort final : public zelvor::platform::ForwardingSerialPort {
 public:
  enum Phase { Handshake, Code, Eeprom, Phases };

  explicit CountingPort(std::unique_ptr<zelvor::platform::SerialPort> inner)
      : ForwardingSerialPort(std::move(inner)) {}

  bool WriteByte(std::uint8_t byte) override {
    if (frameStart_ && phase_ != Handshake)
      phase_ = byte == zelvor::EepromFrameMarker ? Eeprom : Code;
    if (frameStart_ && phase_ != Handshake) ++frames[phase_];
    frameStart_ = false;
    ++writes[phase_];
    return inner().WriteByte(byte);
  }
  std::optional<std::uint8_t> ReadByte() override {
    ++reads[phase_];
    const auto byte = inner().ReadByte();
    // The handshake ends with the 'K' after the board's first answer; every
    // answer after it ends a frame.
    if (phase_ == Handshake) {
      if (byte == zelvor::Acknowledge) phase_ = Code;
    }
    frameStart_ = phase_ != Handshake;
    return byte;
  }

  long writes[Phases] = {};
  long reads[Phases] = {};
  long frames[Phases] = {};

 private:
  Phase phase_ = Handshake;
  bool frameStart_ = false;
};

struct Result {
  bool written = false;
  double millis = 0;
  double cpuShare = 0;
  long writes[CountingPort::Phases] = {};
  long reads[CountingPort::Phases] = {};
  long frames[CountingPort::Phases] = {};
};

Result Write(const fs::path& hex, const std::string& port,
             const zelvor::SerialPortFactory& createPort) {
  std::FILE* sink = std::tmpfile();
  Result result;
  CountingPort* counting = nullptr;
  {
    zelvor::cli::TerminalLoaderView view(sink, false);
    const auto queue = zelvor::platform::CreateEventQueue();
    zelvor::cli::TerminalEventQueue painting(*queue, view);
    zelvor::MessagePump pump(painting);
    pump.SetLookInterval(zelvor::PumpLookInterval);
    std::unique_ptr<CountingPort> kept;
    zelvor::TfrmBootloader frm(view, pump, [&] {
      auto port = std::make_unique<CountingPort>(createPort());
      counting = port.get();
      return std::unique_ptr<zelvor::platform::SerialPort>(std::move(port));
    });
    const auto cpuStart = zelvor::platform::ThreadCpuTime();
    const auto start = Clock::now();
    frm.btnWriteClick(hex, port);
    const auto wall = Clock::now() - start;
    const auto cpu = zelvor::platform::ThreadCpuTime() - cpuStart;
    result.written = frm.mblnDownloadSuccessful;
    result.millis = Millis(wall).count();
    result.cpuShare = 100.0 * static_cast<double>(cpu.count()) / static_cast<double>(wall.count());
    // The port object lives as long as the form; read its counts first.
    if (counting != nullptr) {
      std::copy(std::begin(counting->writes), std::end(counting->writes), result.writes);
      std::copy(std::begin(counting->reads), std::end(counting->reads), result.reads);
      std::copy(std::begin(counting->frames), std::end(counting->frames), result.frames);
    }
  }
  std::fclose(sink);
  return result;
}

zelvor::WireEstimate Floor(const fs::path& hex, const zelvor::WireTimings& timings) {
  std::ifstream in(hex, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  zelvor::MemoryLineSource source(text);
  zelvor::MemoryImages images;
  const auto loaded = zelvor::LoadHexLines(source, images, [] { return false; });
  images.RelocateResetVector();
  return zelvor::EstimateWireTime(images, loaded.eepromSeen, timings);
}

// Code in every cell from 0x0000 to 0x7F37 and all 256 EEPROM bytes.
fs::path WriteFullImage(const fs::path& folder) {
  const fs::path path = folder / "full_image.hex";
  std::ofstream out(path, std::ios::binary);
  auto record = [&out](std::uint32_t address, std::uint32_t count, std::uint8_t type, auto byteAt) {
    char field[16];
    std::uint8_t sum = static_cast<std::uint8_t>(count + (address >> 8) + address + type);
    std::snprintf(field, sizeof field, ":%02X%04X%02X", count, address & 0xFFFF, type);
    out << field;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t b = byteAt(i);
      std::snprintf(field, sizeof field, "%02X", b);
      out << field;
      sum = static_cast<std::uint8_t>(sum + b);
    }
    std::snprintf(field, sizeof field, "%02X\n", static_cast<std::uint8_t>(0x100 - sum));
    out << field;
  };
  for (std::uint32_t a = 0; a < zelvor::VectorCopyAddress; a += 16) {
    const std::uint32_t count = std::min<std::uint32_t>(16, zelvor::VectorCopyAddress - a);
    record(a, count, 0, [a](std::uint32_t i) { return static_cast<std::uint8_t>((a + i) * 7); });
  }
  record(0, 2, 4, [](std::uint32_t i) { return static_cast<std::uint8_t>(i == 0 ? 0x00 : 0xF0); });
  for (std::uint32_t e = 0; e < 256; e += 16) {
    record(e, 16, 0, [e](std::uint32_t i) { return static_cast<std::uint8_t>(e + i); });
  }
  record(0, 0, 1, [](std::uint32_t) { return std::uint8_t{0}; });
  return path;
}

void PrintHeader() {
  std::printf("%-20s %7s %10s %10s %7s %13s %13s %6s\n", "file", "latency", "measured", "floor",
              "ratio", "code w/r", "eeprom w/r", "cpu");
}

void PrintRow(const fs::path& hex, const zelvor::WireTimings& timings, const Result& result,
              const zelvor::WireEstimate& floor) {
  const double floorMs = Millis(floor.total).count();
  auto perFrame = [](long calls, long frames) {
    return frames == 0 ? 0.0 : static_cast<double>(calls) / static_cast<double>(frames);
  };
  char code[32];
  char eeprom[32] = "-";
  std::snprintf(code, sizeof code, "%.1f/%.1f",
                perFrame(result.writes[CountingPort::Code], result.frames[CountingPort::Code]),
                perFrame(result.reads[CountingPort::Code], result.frames[CountingPort::Code]));
  if (result.frames[CountingPort::Eeprom] > 0) {
    std::snprintf(
        eeprom, sizeof eeprom, "%.1f/%.1f",
        perFrame(result.writes[CountingPort::Eeprom], result.frames[CountingPort::Eeprom]),
        perFrame(result.reads[CountingPort::Eeprom], result.frames[CountingPort::Eeprom]));
  }
  std::printf("%-20s %5lld ms %8.1f ms %7.1f ms %7.3f %13s %13s %5.1f%%%s\n",
              hex.filename().string().c_str(),
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(timings.latency).count()),
              result.millis, floorMs, result.millis / floorMs, code, eeprom, result.cpuShare,
              result.written ? "" : "  (write failed)");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::string port;
  long latency = 16;
  std::vector<fs::path> files;
  bool fullImage = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--full-image") {
      fullImage = true;
    } else if (arg == "--port" && i + 1 < argc) {
      port = argv[++i];
    } else if (arg == "--latency" && i + 1 < argc) {
      latency = std::stol(argv[++i]);
    } else {
      files.emplace_back(arg);
    }
  }
  const fs::path scratch = fs::temp_directory_path() / "zelvor-paced-bench";
  fs::create_directories(scratch);
  if (files.empty()) {
    for (const auto& entry : fs::directory_iterator(ZELVOR_EXAMPLES_DIR)) {
      if (entry.path().extension() == ".hex") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    fullImage = true;
  }
  if (fullImage) files.push_back(WriteFullImage(scratch));

  PrintHeader();
  if (!port.empty()) {
    zelvor::WireTimings timings;
    timings.latency = std::chrono::milliseconds{latency};
    for (const auto& hex : files) {
      PrintRow(hex, timings, Write(hex, port, zelvor::platform::CreateSerialPort),
               Floor(hex, timings));
    }
  } else {
    for (const long each : {1L, 16L}) {
      zelvor::WireTimings timings;
      timings.latency = std::chrono::milliseconds{each};
      for (const auto& hex : files) {
        const auto board = zelvor::sim::StartBoardHost({}, timings);
        if (!board->ExposesDevice()) {
          std::fprintf(stderr, "no pseudo-terminals here: give --port and --latency\n");
          return 1;
        }
        PrintRow(hex, timings,
                 Write(hex, board->PortName(), [&board] { return board->CreatePort(); }),
                 Floor(hex, timings));
      }
    }
  }
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
