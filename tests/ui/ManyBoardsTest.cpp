#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/SimSerialPort.h"
#include "tests/support/TempHexFile.h"
#include "ui/cli/ManyBoards.h"

#include <filesystem>

#include "download/MemoryImages.h"

namespace zelvor::cli {
namespace {

using namespace std::chrono_literals;

// Code from 0 up to size, 16 bytes a record, each byte its address's low byte.
std::string ContiguousHex(std::uint32_t size) {
  std::string text;
  // The longest record takes 44 characters with its newline and final NUL: 9 for the head, 32 for
  // the data and 2 for the checksum.
  char line[64];
  for (std::uint32_t address = 0; address < size; address += 16) {
    // The checksum covers the byte count, both address bytes and the data. The record type is 00
    // and adds nothing.
    unsigned sum = 16 + (address >> 8) + (address & 0xFF);
    int at = std::snprintf(line, sizeof line, ":10%04X00", address);
    for (std::uint32_t i = 0; i < 16; ++i) {
      const unsigned byte = (address + i) & 0xFF;
      sum += byte;
      at += std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "%02X", byte);
    }
    // The last byte brings the record's sum to a multiple of 256. For address 0 the sum is 16 +
    // 120 = 136, or 0x88, so the checksum is 0x78. The outer mask turns 0x100 into 00 when the sum
    // is already a multiple.
    std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "%02X\n",
                  (0x100 - (sum & 0xFF)) & 0xFF);
    text += line;
  }
  return text + ":00000001FF\n";
}

// What the stream holds from its start.
std::string Contents(std::FILE* file) {
  // Writing leaves the stream at its end, so without the rewind there would be nothing to read.
  std::rewind(file);
  std::string text;
  // c is an int so that EOF stays distinct from a byte of 0xFF.
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

// Splits at newlines and drops them. A last piece without a newline is left out.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

// Boards on in-process wires, one per port name, with the views the
// engines reported to, recorded by port.
struct Bench {
  // The map sorts its keys, so boards are numbered in the order of their names and not in the
  // order a test writes them.
  explicit Bench(const std::map<std::string, sim::SimFaults>& boards) {
    for (const auto& [port, faults] : boards) lines[port] = std::make_shared<sim::SimLine>(faults);
  }

  // Passes everything on, and keeps the status texts of its board.
  class Recorder final : public ForwardingLoaderView {
   public:
    Recorder(Bench& bench, std::string port, LoaderView& inner)
        : ForwardingLoaderView(inner), bench_(bench), port_(std::move(port)) {}
    void SetStatusText(const std::string& text) override {
      {
        // One mutex serves all the boards because the first text of a port inserts into the shared
        // map. The inner block releases it before the text is forwarded, so no other view is
        // called with the lock held.
        const std::lock_guard lock(bench_.mutex);
        bench_.texts[port_].push_back(text);
      }
      ForwardingLoaderView::SetStatusText(text);
    }

   private:
    Bench& bench_;
    std::string port_;
  };

  // Each board's write of file, reporting through a recorder to its line of view.
  std::vector<BoardWrite> Writes(const std::filesystem::path& file, MultiBoardView& view) {
    std::vector<BoardWrite> writes;
    // Index i joins a port to view.Board(i), so the view must have been built with the names that
    // Ports() gives, in the same order.
    const auto ports = Ports();
    for (std::size_t i = 0; i < ports.size(); ++i) {
      BoardWrite write;
      write.request.file = file;
      write.request.port = ports[i];
      // The factory keeps its own share of the line, and the bench keeps another, so the board's
      // memory can still be read after the port is gone.
      write.request.createPort = [line = lines.at(ports[i])] {
        return std::make_unique<sim::SimSerialPort>(line);
      };
      // The bench owns the recorders and the write gets a plain pointer, so the bench must outlive
      // the writes. Holding them by unique_ptr keeps each address fixed while the vector grows.
      recorders.push_back(std::make_unique<Recorder>(*this, ports[i], view.Board(i)));
      write.view = recorders.back().get();
      writes.push_back(std::move(write));
    }
    return writes;
  }

  std::vector<std::string> Ports() const {
    std::vector<std::string> ports;
    for (const auto& entry : lines) ports.push_back(entry.first);
    return ports;
  }

  std::map<std::string, std::shared_ptr<sim::SimLine>> lines;
  std::vector<std::unique_ptr<Recorder>> recorders;
  std::mutex mutex;
  std::map<std::string, std::vector<std::string>> texts;
};

TEST(ManyBoardsTest, EachBoardIsWrittenThroughItsOwnPortAndViewWhateverTheOthersDo) {
  Bench bench({{"COM1", {}}, {"COM2", {.refuseCodeAt = 0x100}}, {"COM3", {}}});
  const testing::TempHexFile file(ContiguousHex(0x200));
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  LinePrinter printer(out);
  const auto ports = bench.Ports();
  MultiBoardView view(printer, false, 0, false, ports);

  const auto outcomes = WriteBoards(bench.Writes(file.path(), view), view.Painting());

  ASSERT_EQ(outcomes.size(), 3u);
  const struct {
    ExitStatus status;
    const char* text;
  } expected[] = {
      {ExitStatus::Written, "Program Written Successfully"},
      {ExitStatus::FrameRefused, "Download failed at Code address $0140"},
      {ExitStatus::Written, "Program Written Successfully"},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(ports[i]);
    EXPECT_EQ(outcomes[i].port, ports[i]);
    EXPECT_EQ(ExitStatusFor(outcomes[i].cause), expected[i].status);
    EXPECT_EQ(outcomes[i].text, expected[i].text);
    EXPECT_GT(outcomes[i].elapsed, Duration::zero());
    EXPECT_EQ(bench.texts[ports[i]].back(), expected[i].text) << "through the view made for it";
    const auto& memory = bench.lines[ports[i]]->board.ProgramMemory();
    const std::uint32_t written = i == 1 ? 0x100 : 0x200;
    for (std::uint32_t a = 0; a < 0x200; ++a) {
      // The first eight bytes are moved away for the jump into the bootloader.
      if (a < sizeof ResetVectorCode) continue;
      ASSERT_EQ(memory[a], a < written ? a & 0xFF : sim::SimBoard::Unwritten) << a;
    }
  }
  EXPECT_EQ(ManyBoardsExitStatus(outcomes), ExitStatus::FrameRefused);

  // Each board's lines whole and in its own order, among the others'.
  const auto printed = Lines(Contents(out));
  std::fclose(out);
  for (std::size_t i = 0; i < 3; ++i) {
    std::vector<std::string> own;
    for (const std::string& line : printed) {
      if (line.starts_with(ports[i] + ": ")) own.push_back(line.substr(ports[i].size() + 2));
    }
    SCOPED_TRACE(ports[i]);
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.front(), "Scanning HEX File");
    EXPECT_EQ(own.back(), expected[i].text);
    std::vector<std::string> statuses;
    for (const std::string& line : own) {
      if (!line.ends_with("%") && !line.ends_with("(red: failed)")) statuses.push_back(line);
    }
    EXPECT_EQ(statuses, bench.texts[ports[i]]);
  }
}

TEST(ManyBoardsTest, ExitStatusIsTheFirstFailedBoardsInTheOrderGiven) {
  // The order of the boards decides, not the kind of failure: in the second case BoardNotFound
  // comes before FrameRefused, so the status is NoBoard.
  const struct {
    std::vector<WriteCause> causes;
    ExitStatus expected;
  } cases[] = {
      {{WriteCause::Written, WriteCause::Written}, ExitStatus::Written},
      {{WriteCause::Written, WriteCause::BoardNotFound, WriteCause::FrameRefused},
       ExitStatus::NoBoard},
      {{WriteCause::FrameRefused, WriteCause::HandshakeTimedOut}, ExitStatus::FrameRefused},
      {{WriteCause::Written, WriteCause::Cancelled}, ExitStatus::Cancelled},
      {{WriteCause::Failed, WriteCause::Written}, ExitStatus::Failed},
  };
  for (const auto& c : cases) {
    std::vector<WriteResult> results;
    for (const WriteCause cause : c.causes) results.push_back(WriteResult{.cause = cause});
    EXPECT_EQ(ManyBoardsExitStatus(results), c.expected);
  }
}

TEST(ManyBoardsTest, SummaryGivesEachPortItsOutcomeTimeAndAdvice) {
  auto result = [](WriteCause cause, std::string port, std::string text, std::string reason,
                   Duration elapsed) {
    WriteResult r;
    r.cause = cause;
    r.port = std::move(port);
    r.text = std::move(text);
    r.reason = std::move(reason);
    r.elapsed = elapsed;
    return r;
  };
  // The ports and texts differ in length on purpose, since the widest of each sets its column. Two
  // times fall on a half and are printed differently: 15 ms as 0.01 s and 1955 ms as 1.96 s.
  const std::vector<WriteResult> results{
      result(WriteCause::Written, "COM5", "Program Written Successfully", "", 1930ms),
      result(WriteCause::PortOpen, "COM12", "Problem Opening Port COM12", "Access is denied.",
             15ms),
      result(WriteCause::FrameRefused, "COM7", "Download failed at Code address $0140", "", 520ms),
  };
  // Advice for the port that would not open only, as the tool gives it.
  const auto advise = [](const WriteResult& r) {
    // The advice goes under its own board's line, after the reason, and a board without any gets
    // no extra line.
    return r.cause == WriteCause::PortOpen ? std::vector<std::string>{"hint: close it"}
                                           : std::vector<std::string>{};
  };
  EXPECT_EQ(SummaryLines(results, 1955ms, advise),
            (std::vector<std::string>{
                "Summary:",
                "  COM5   Program Written Successfully           1.93 s",
                "  COM12  Problem Opening Port COM12             0.01 s",
                "           Access is denied.",
                "           hint: close it",
                "  COM7   Download failed at Code address $0140  0.52 s",
                "1 of 3 boards written, 1.96 s in all",
            }));
}

TEST(ManyBoardsTest, TerminalLineFitsItsWidth) {
  // The bar has 20 cells of 5 per cent, so 50 fills ten and 4 fills none. Everything up to the
  // status takes 37 columns here, so a width of 45 leaves 44 to use and seven for "Writing". At 39
  // one column is left and the two-byte character fits it, so the width is counted in characters
  // and not in bytes. A percentage of 180 is held at 100.
  const struct {
    const char* name;
    std::string port;
    unsigned percent;
    bool red;
    std::string status;
    int columns;
    bool colour;
    std::string expected;
  } cases[] = {
      {"plain", "COM5", 50, false, "Writing Program to Zelvor Board", 80, false,
       "COM5    [##########..........]  50%  Writing Program to Zelvor Board"},
      {"green", "COM5", 100, false, "Done", 80, true,
       "COM5    \x1b[32m[####################]\x1b[0m 100%  Done"},
      {"red", "COM5", 4, true, "Download Failed", 80, true,
       "COM5    \x1b[31m[....................]\x1b[0m   4%  Download Failed"},
      {"red without colour", "COM5", 4, true, "Download Failed", 80, false,
       "COM5    [....................]   4% (failed)  Download Failed"},
      {"the status cut to the width less one", "COM5", 0, false, "Writing Program", 45, false,
       "COM5    [....................]   0%  Writing"},
      {"no cut inside a character", "COM5", 0, false, "\xC3\xA9t\xC3\xA9", 39, false,
       "COM5    [....................]   0%  \xC3\xA9"},
      {"a port wider than the line", "/dev/serial/by-id/usb-Zelvor", 0, false, "x", 12, false,
       "/dev/serial"},
      {"more than full", "COM5", 180, false, "", 80, false,
       "COM5    [####################] 100%  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The 6 is the width ports are padded to, so "COM5" gets two spaces of padding and two more
    // before the bar.
    EXPECT_EQ(MultiBoardView::LineText(c.port, 6, c.percent, c.red, c.status, c.columns, c.colour),
              c.expected);
  }
}

TEST(ManyBoardsTest, TerminalLinesAreRedrawnInPlace) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  LinePrinter printer(out);
  {
    MultiBoardView view(printer, true, 80, true, {"COM1", "COM22"});
    view.Board(0).SetStatusText("Press Reset on the Zelvor Board");
    view.Paint();
    // These setters write nothing themselves. All the changes to the second board appear together
    // at the next Paint, where 100 of 200 shows as 50 per cent.
    view.Board(1).SetGaugeMax(200);
    view.Board(1).SetGaugeProgress(100);
    view.Board(1).SetGaugeColor(clRed);
    view.Board(1).SetStatusText("Download Failed");
    view.Board(1).SetStatusReason("not shown on the line");
    view.Paint();
    view.Board(0).SetGaugeColor(clLime);
    // The bar was already drawn green, so setting clLime gives the same line and the output must
    // not grow.
    view.Paint();  // nothing changed that shows
  }
  const std::string text = Contents(out);
  std::fclose(out);
  // Each line starts with a carriage return and an erase of the whole line, so a shorter text
  // leaves nothing of a longer one behind.
  const std::string first = "\r\x1b[2KCOM1   " +
                            std::string("\x1b[32m[....................]\x1b[0m   0%") +
                            "  Press Reset on the Zelvor Board\n\r\x1b[2KCOM22  " +
                            "\x1b[32m[....................]\x1b[0m   0%  \n";
  // The second drawing first moves the cursor up by two, one for each board, and then writes both
  // lines again, the unchanged one included.
  const std::string second = "\x1b[2A\r\x1b[2KCOM1   " +
                             std::string("\x1b[32m[....................]\x1b[0m   0%") +
                             "  Press Reset on the Zelvor Board\n\r\x1b[2KCOM22  " +
                             "\x1b[31m[##########..........]\x1b[0m  50%  Download Failed\n";
  EXPECT_EQ(text, first + second);
}

TEST(ManyBoardsTest, PlainLinesArePrefixedByThePort) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  LinePrinter printer(out);
  {
    MultiBoardView view(printer, false, 0, false, {"COM1", "COM2"});
    LoaderView& one = view.Board(0);
    LoaderView& two = view.Board(1);
    one.SetStatusText("Writing Program to Zelvor Board");
    one.SetGaugeMax(1000);
    // Of 600 single steps only those reaching a quarter are printed, at 250 and 500 of 1000.
    for (std::uint32_t p = 1; p <= 600; ++p) one.SetGaugeProgress(p);
    two.SetStatusText("Problem Opening Port COM2");
    two.SetStatusReason("Access is denied.");
    // Turning red prints the gauge where it stands, 60 per cent, although that is no quarter, so
    // the log shows how far the failed write came.
    one.SetGaugeColor(clRed);
    one.SetStatusText("Download Failed");
  }
  EXPECT_EQ(Contents(out),
            "COM1: Writing Program to Zelvor Board\n"
            "COM1: 25%\n"
            "COM1: 50%\n"
            "COM2: Problem Opening Port COM2\n"
            "COM2:   Access is denied.\n"
            "COM1: 60% (red: failed)\n"
            "COM1: Download Failed\n");
  std::fclose(out);
}

}  // namespace
}  // namespace zelvor::cli
