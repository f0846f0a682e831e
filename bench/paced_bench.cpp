// Prints how close a write comes to what the line allows: each file written
// through the real serial code into a board that keeps a real board's times
// (its own, behind a pseudo-terminal, or one served elsewhere on --port),
// against the wire model's floor for the same file, with the link's calls per
// frame and the writer's processor time.
//
//   paced_bench [FILE...]                          Linux: both latencies, own board
//   paced_bench --port PORT --latency MS [--round-trip MS] [--full-image] [FILE...]
//                                                  a paced board served on PORT
//
// --round-trip is the network's between the tool and a board served over it
// (bench/network-bench.sh): an ideal host waits it once for the handshake's
// answer and once for each frame's, so the floor grows by as many.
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

#include "download/FrameCodec.h"
#include "download/HexReader.h"
#include "download/WireModel.h"
#include "job/WriteJob.h"
#include "platform/SerialPort.h"
#include "platform/ThreadTiming.h"
#include "sim/BoardHost.h"
#include "ui/cli/views/TerminalLoaderView.h"

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;
namespace fs = std::filesystem;

// The enumerators index the arrays in LinkCalls, and Phases, being last, gives their size, so a
// new phase must go before it.
enum Phase { Handshake, Code, Eeprom, Phases };

struct LinkCalls {
  long writes[Phases] = {};
  long reads[Phases] = {};
};

// Counts the link's calls by what they carried: the handshake, code frames
// and EEPROM frames, as the frame decoder reads the traffic.
class CountingPort final : public zelvor::platform::ForwardingSerialPort {
 public:
  // calls is kept by reference and must outlive the port; Write passes the one inside its own
  // Result.
  CountingPort(std::unique_ptr<zelvor::platform::SerialPort> inner, LinkCalls& calls)
      : ForwardingSerialPort(std::move(inner)), calls_(calls) {}

  bool WriteByte(std::uint8_t byte) override {
    // The first byte sent after the board's answer begins the first frame.
    if (decoder_.BoardAnswered()) framesBegun_ = true;
    // The decoder takes the byte first, so Current() counts it under the frame the decoder then
    // reports. With framesBegun_ set just above, the first frame's first byte no longer counts as
    // handshake.
    decoder_.Sent(byte);
    ++calls_.writes[Current()];
    return inner().WriteByte(byte);
  }
  std::optional<std::uint8_t> ReadByte() override {
    // Counted before the read, while the decoder still stands at the frame being answered; after
    // Received it might report another. Reads that return nothing are counted too.
    ++calls_.reads[Current()];
    const auto byte = inner().ReadByte();
    if (byte) {
      decoder_.Received(*byte);
    } else {
      decoder_.ReadNothing();
    }
    return byte;
  }

 private:
  // Each answer counts for the frame it answers, the handshake's for the handshake.
  Phase Current() const {
    // framesBegun_ is never set back, so one CountingPort serves one write. After the handshake,
    // whatever the decoder does not report as EEPROM counts as code.
    if (!framesBegun_) return Handshake;
    return decoder_.Frame() == zelvor::FrameKind::Eeprom ? Eeprom : Code;
  }

  LinkCalls& calls_;
  zelvor::FrameDecoder decoder_;
  bool framesBegun_ = false;
};

struct Result {
  bool written = false;
  double millis = 0;
  double cpuShare = 0;
  LinkCalls calls;
  zelvor::FrameCounts frames;
};

Result Write(const fs::path& hex, const std::string& port,
             std::function<std::unique_ptr<zelvor::platform::SerialPort>()> createPort) {
  std::FILE* sink = std::tmpfile();
  Result result;
  {
    // The view draws into sink, so this inner block ends the view and the job before sink is
    // closed.
    zelvor::cli::TerminalLoaderView view(sink, false);
    zelvor::WriteRequest request;
    request.file = hex;
    request.port = port;
    request.createPort = std::move(createPort);
    request.closeOnInterrupt = false;
    request.afterDispatch = [&view] { view.Paint(); };
    // The job wraps its port through this decorator. The lambda writes into result by reference,
    // which holds because result is declared outside the block and outlives the job.
    request.decorators.push_back([&result](std::unique_ptr<zelvor::platform::SerialPort> inner) {
      return std::make_unique<CountingPort>(std::move(inner), result.calls);
    });
    zelvor::WriteJob job(std::move(request));
    const auto cpuStart = zelvor::platform::ThreadCpuTime();
    const zelvor::WriteResult written = job.Run(view);
    const auto cpu = zelvor::platform::ThreadCpuTime() - cpuStart;
    result.written = written.Written();
    result.millis = Millis(written.elapsed).count();
    // The two counts are divided as bare numbers, so ThreadCpuTime has to count nanoseconds like
    // the elapsed time cast here: 4,000,000 over 200,000,000 gives 2.0 percent.
    result.cpuShare =
        100.0 * static_cast<double>(cpu.count()) /
        static_cast<double>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(written.elapsed).count());
    result.frames = written.framesSent;
  }
  std::fclose(sink);
  return result;
}

zelvor::WireEstimate Floor(const fs::path& hex, const zelvor::WireTimings& timings,
                           std::chrono::microseconds roundTrip = {}) {
  std::ifstream in(hex, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  zelvor::MemoryLineSource source(text);
  zelvor::MemoryImages images;
  const auto loaded = zelvor::LoadHexLines(source, images, [] { return false; });
  images.RelocateResetVector();
  auto floor = zelvor::EstimateWireTime(images, loaded.eepromSeen, timings);
  floor.total += roundTrip * static_cast<long long>(1 + floor.codeFrames + floor.eepromFrames);
  return floor;
}

// Code in every cell from 0x0000 to 0x7F37 and all 256 EEPROM bytes.
fs::path WriteFullImage(const fs::path& folder) {
  const fs::path path = folder / "full_image.hex";
  std::ofstream out(path, std::ios::binary);
  // Writes one Intel HEX record, asking byteAt for each data byte by its offset within the record.
  // The checksum is the two's complement of the byte sum: the end record sums to 0x01 and so
  // closes with FF.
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
  // VectorCopyAddress is the first address left out, and the last record is cut to stop there: the
  // one at 0x7F30 carries 8 bytes, up to 0x7F37.
  for (std::uint32_t a = 0; a < zelvor::VectorCopyAddress; a += 16) {
    const std::uint32_t count = std::min<std::uint32_t>(16, zelvor::VectorCopyAddress - a);
    // Since 7 is odd, any 256 addresses in a row hold each byte value once.
    record(a, count, 0, [a](std::uint32_t i) { return static_cast<std::uint8_t>((a + i) * 7); });
  }
  // An extended linear address record: its data 00F0 becomes the upper 16 bits of the addresses
  // after it, so the records below start at 0xF00000. It must come before them, or they would land
  // on the code at 0x0000.
  record(0, 2, 4, [](std::uint32_t i) { return static_cast<std::uint8_t>(i == 0 ? 0x00 : 0xF0); });
  for (std::uint32_t e = 0; e < 256; e += 16) {
    record(e, 16, 0, [e](std::uint32_t i) { return static_cast<std::uint8_t>(e + i); });
  }
  // With a count of 0 the byte function is never called; it is passed only because record needs
  // one.
  record(0, 0, 1, [](std::uint32_t) { return std::uint8_t{0}; });
  // The stream is closed as the function returns, so the file is complete before the caller opens
  // it.
  return path;
}

void PrintHeader() {
  std::printf("%-20s %7s %7s %10s %10s %7s %13s %13s %6s\n", "file", "latency", "rtt", "measured",
              "floor", "ratio", "code w/r", "eeprom w/r", "cpu");
}

void PrintRow(const fs::path& hex, const zelvor::WireTimings& timings, const Result& result,
              const zelvor::WireEstimate& floor, std::chrono::microseconds roundTrip = {}) {
  const double floorMs = Millis(floor.total).count();
  auto perFrame = [](long calls, std::uint32_t frames) {
    return frames == 0 ? 0.0 : static_cast<double>(calls) / static_cast<double>(frames);
  };
  char code[32];
  char eeprom[32] = "-";
  std::snprintf(code, sizeof code, "%.1f/%.1f",
                perFrame(result.calls.writes[Code], result.frames.code),
                perFrame(result.calls.reads[Code], result.frames.code));
  if (result.frames.eeprom > 0) {
    std::snprintf(eeprom, sizeof eeprom, "%.1f/%.1f",
                  perFrame(result.calls.writes[Eeprom], result.frames.eeprom),
                  perFrame(result.calls.reads[Eeprom], result.frames.eeprom));
  }
  std::printf("%-20s %5lld ms %5lld ms %8.1f ms %7.1f ms %7.3f %13s %13s %5.1f%%%s\n",
              hex.filename().string().c_str(),
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(timings.latency).count()),
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(roundTrip).count()),
              result.millis, floorMs, result.millis / floorMs, code, eeprom, result.cpuShare,
              result.written ? "" : "  (write failed)");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::string port;
  long latency = 16;
  double roundTripMs = 0;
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
    } else if (arg == "--round-trip" && i + 1 < argc) {
      roundTripMs = std::stod(argv[++i]);
    } else {
      files.emplace_back(arg);
    }
  }
  const fs::path scratch = fs::temp_directory_path() / "zelvor-paced-bench";
  fs::create_directories(scratch);
  if (files.empty() && !fullImage) {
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
    const std::chrono::microseconds roundTrip{static_cast<long long>(roundTripMs * 1000)};
    for (const auto& hex : files) {
      PrintRow(hex, timings, Write(hex, port, zelvor::platform::CreateSerialPort),
               Floor(hex, timings, roundTrip), roundTrip);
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
