// Prints what long use costs the process. "writes" makes many writes in a row,
// each a job of its own as the command line runs them,
// into one simulated board (behind a pseudo-terminal where the system has
// them, so the real serial code runs) and prints the open descriptors or
// handles and the resident memory before, after the first write, and at the
// end: a leak shows as growth between the last two. "big-file" writes a HEX
// file of tens of megabytes (below the limit of what a write reads) with a
// line of half of it, made on the fly in a temporary folder, and prints the
// peak resident memory, which must grow by the file's one copy and no more.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "job/WriteJob.h"
#include "platform/ProcessFigures.h"
#include "platform/SerialPort.h"
#include "sim/BoardHost.h"
#include "sim/BoardReport.h"
#include "ui/cli/views/TerminalLoaderView.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double MiB = 1024.0 * 1024.0;

std::string Figure(const std::optional<std::uint64_t>& value, double unit = 1.0) {
  if (!value) return "-";
  char text[32];
  std::snprintf(text, sizeof text, unit == 1.0 ? "%.0f" : "%.1f",
                static_cast<double>(*value) / unit);
  return text;
}

void PrintFigures(const char* when) {
  const auto figures = zelvor::platform::ReadProcessFigures();
  std::printf("%-22s open handles %5s   resident %7s MiB   peak %7s MiB\n", when,
              Figure(figures.openHandles).c_str(), Figure(figures.residentBytes, MiB).c_str(),
              Figure(figures.peakResidentBytes, MiB).c_str());
  std::fflush(stdout);
}

// Writes one file after another into one board, each write a job of its
// own as the command line makes them; what each wrote is kept for the report.
class Loader {
 public:
  Loader(std::function<std::unique_ptr<zelvor::platform::SerialPort>()> createPort,
         std::string port)
      : sink_(std::tmpfile()),
        view_(sink_, false),
        createPort_(std::move(createPort)),
        port_(std::move(port)) {}
  ~Loader() { std::fclose(sink_); }
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  bool Write(const std::filesystem::path& hex) {
    zelvor::WriteRequest request;
    request.file = hex;
    request.port = port_;
    request.createPort = createPort_;
    request.closeOnInterrupt = false;
    request.afterDispatch = [this] { view_.Paint(); };
    zelvor::WriteJob job(std::move(request));
    const zelvor::WriteResult result = job.Run(view_);
    status_ = result.text;
    return result.Written();
  }
  const std::string& Status() const { return status_; }

 private:
  std::FILE* sink_;
  zelvor::cli::TerminalLoaderView view_;
  std::function<std::unique_ptr<zelvor::platform::SerialPort>()> createPort_;
  std::string port_;
  std::string status_;
};

// Into the board on port, or, without one, into a board of the program's own.
int ManyWrites(const std::filesystem::path& hex, int count, const std::string& port) {
  PrintFigures("before the first write");
  const auto board = port.empty() ? zelvor::sim::StartBoardHost({}) : nullptr;
  Loader loader(board ? std::function<std::unique_ptr<zelvor::platform::SerialPort>()>(
                            [&board] { return board->CreatePort(); })
                      : zelvor::platform::CreateSerialPort,
                board ? board->PortName() : port);
  int failed = 0;
  const auto start = Clock::now();
  for (int i = 1; i <= count; ++i) {
    if (!loader.Write(hex)) {
      ++failed;
      std::printf("write %d failed: %s\n", i, loader.Status().c_str());
    }
    if (i == 1) PrintFigures("after write 1");
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const std::string last = "after write " + std::to_string(count);
  PrintFigures(last.c_str());
  std::printf("%d writes of %s in %.1f s, %d failed\n", count, hex.filename().string().c_str(),
              seconds, failed);
  if (board) {
    std::printf("on %s: %s", board->ExposesDevice() ? "a pseudo-terminal" : "an in-process board",
                zelvor::sim::DescribeBoard(board->Snapshot()).c_str());
  }
  return failed == 0 ? 0 : 1;
}

// A folder of its own that goes, with what is in it, when the run ends.
class TemporaryFolder {
 public:
  TemporaryFolder()
      : path_(std::filesystem::temp_directory_path() /
              ("zelvor-long-runs-" + std::to_string(Clock::now().time_since_epoch().count()))) {
    std::filesystem::create_directories(path_);
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void AppendRecord(std::string& out, std::uint16_t address, const std::uint8_t* data, int count) {
  char field[8];
  std::uint8_t sum = static_cast<std::uint8_t>(count + (address >> 8) + address);
  std::snprintf(field, sizeof field, ":%02X%04X", count, address);
  out += field;
  out += "00";
  for (int i = 0; i < count; ++i) {
    std::snprintf(field, sizeof field, "%02X", data[i]);
    out += field;
    sum = static_cast<std::uint8_t>(sum + data[i]);
  }
  std::snprintf(field, sizeof field, "%02X\n", static_cast<std::uint8_t>(0x100 - sum));
  out += field;
}

// Records over the program memory below the bootloader, again and again, with
// one record in the middle that goes on for longLine bytes of digits.
std::uint64_t MakeBigFile(const std::filesystem::path& path, std::uint64_t total,
                          std::uint64_t longLine) {
  constexpr std::uint16_t CodeEnd = 0x7F00;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string chunk;
  std::uint64_t written = 0;
  std::uint32_t round = 0;
  bool longLineDone = false;
  std::uint8_t data[16];
  while (written + longLine * !longLineDone < total) {
    chunk.clear();
    for (std::uint16_t address = 0; address < CodeEnd; address += sizeof data) {
      for (std::size_t i = 0; i < sizeof data; ++i) {
        data[i] = static_cast<std::uint8_t>(address + i + round);
      }
      AppendRecord(chunk, address, data, sizeof data);
    }
    ++round;
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    written += chunk.size();
    if (!longLineDone && written >= (total - longLine) / 2) {
      std::string head;
      AppendRecord(head, 0x0100, data, sizeof data);
      head.pop_back();
      out.write(head.data(), static_cast<std::streamsize>(head.size()));
      const std::string digits(1 << 20, 'F');
      for (std::uint64_t left = longLine - head.size() - 1; left > 0;) {
        const auto part = std::min<std::uint64_t>(left, digits.size());
        out.write(digits.data(), static_cast<std::streamsize>(part));
        left -= part;
      }
      out.put('\n');
      written += longLine;
      longLineDone = true;
    }
  }
  out << ":00000001FF\n";
  written += 12;
  out.flush();
  return out ? written : 0;
}

int BigFile(std::uint64_t megabytes, std::uint64_t lineMegabytes) {
  PrintFigures("at the start");
  const TemporaryFolder folder;
  const auto hex = folder.Path() / "big.hex";
  auto start = Clock::now();
  const std::uint64_t size = MakeBigFile(hex, megabytes * 1024 * 1024, lineMegabytes * 1024 * 1024);
  if (size == 0) {
    std::printf("cannot write %s\n", hex.string().c_str());
    return 1;
  }
  std::printf("made %.0f MiB with a line of %llu MiB in %.1f s\n", static_cast<double>(size) / MiB,
              static_cast<unsigned long long>(lineMegabytes),
              std::chrono::duration<double>(Clock::now() - start).count());
  PrintFigures("before the write");
  const auto board = zelvor::sim::StartBoardHost({});
  Loader loader([&board] { return board->CreatePort(); }, board->PortName());
  start = Clock::now();
  const bool written = loader.Write(hex);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  PrintFigures("after the write");
  std::printf("\"%s\" in %.1f s; the board took %u code frames\n", loader.Status().c_str(), seconds,
              board->Snapshot().CodeFrames());
  return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string port;
  if (args.size() >= 3 && args[1] == "--port") {
    port = args[2];
    args.erase(args.begin() + 1, args.begin() + 3);
  }
  if (args.size() >= 1 && args[0] == "writes") {
    const int count = args.size() > 1 ? std::stoi(args[1]) : 1000;
    const std::filesystem::path hex =
        args.size() > 2 ? std::filesystem::path(args[2])
                        : std::filesystem::path(ZELVOR_EXAMPLES_DIR) / "blink.hex";
    return ManyWrites(hex, count, port);
  }
  if (args.size() >= 1 && args[0] == "big-file") {
    const std::uint64_t megabytes = args.size() > 1 ? std::stoull(args[1]) : 60;
    const std::uint64_t line = args.size() > 2 ? std::stoull(args[2]) : megabytes / 2;
    return BigFile(megabytes, line);
  }
  std::fprintf(stderr,
               "usage: long_runs writes [--port PORT] [COUNT [HEXFILE]]   (1000 writes of "
               "blink.hex)\n"
               "       long_runs big-file [MB [LINE_MB]]    (60 MB with a 30 MB line)\n");
  return 2;
}
