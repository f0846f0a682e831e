#include "ui/cli/Commands.h"
#include "ui/cli/ExitStatus.h"

#include <algorithm>
#include <cstdio>

#include "discovery/BoardSearcher.h"
#include "ui/cli/Json.h"

namespace {
// The FTDI driver's default latency timer; at this and above, 'ports' says
// how to lower it.
constexpr unsigned SlowLatencyMs = 16;

// What the list holds: on Windows every serial port the system has, on
// Linux the USB ones (a built-in /dev/ttyS port is there whether or not
// anything is attached to it, so it is left out).
#ifdef _WIN32
constexpr const char* NoPorts = "No serial ports found.";
constexpr const char* OtherPort = "COM1";
#else
constexpr const char* NoPorts = "No USB serial ports found.";
constexpr const char* OtherPort = "/dev/ttyS0";
#endif
}  // namespace

namespace zelvor::cli {

int RunCommand(const PortsOptions& options) {
  // Nothing to keep alive while the search runs: no pump.
  const auto searcher = CreateBoardSearcher({});
  searcher->FindBoardPort();
  const auto rows = searcher->ListPorts();
  const std::string& board = searcher->BoardPortName;
  if (options.json) {
    Json list = Json::Array();
    for (const auto& row : rows) {
      list.Push(Json::Object()
                    .Add("port", row.port)
                    .Add("description", row.description)
                    .Add("hardware_id", row.hardwareId)
                    .Add("latency_ms", Json::OrNull(row.latencyMs))
                    .Add("board", !board.empty() && row.port == board));
    }
    std::fputs(list.Pretty().c_str(), stdout);
  } else if (rows.empty()) {
    std::puts(NoPorts);
  } else {
    std::size_t portWidth = 4;
    std::size_t descriptionWidth = 11;
    for (const auto& row : rows) {
      portWidth = std::max(portWidth, row.port.size());
      descriptionWidth = std::max(descriptionWidth, row.description.size());
    }
    const int pw = static_cast<int>(portWidth);
    const int dw = static_cast<int>(descriptionWidth);
    std::printf("  %-*s  %-*s  %-7s  %s\n", pw, "PORT", dw, "DESCRIPTION", "LATENCY",
                "HARDWARE ID");
    for (const auto& row : rows) {
      const std::string latency = row.latencyMs ? std::to_string(*row.latencyMs) + " ms" : "-";
      std::printf("%c %-*s  %-*s  %-7s  %s\n", row.port == board ? '*' : ' ', pw, row.port.c_str(),
                  dw, row.description.c_str(), latency.c_str(), row.hardwareId.c_str());
    }
    if (!board.empty()) std::printf("* the Zelvor board: 'zelvor write FILE' writes it\n");
    for (const auto& row : rows) {
      // The converter holds every answer of the board back this long: a
      // whole write takes seconds longer at the driver's default.
      if (row.latencyMs && *row.latencyMs >= SlowLatencyMs) {
        std::printf("%s waits %u ms before it passes on each answer. %s\n", row.port.c_str(),
                    *row.latencyMs, searcher->HowToLowerLatency(row).c_str());
      }
    }
  }
  if (board.empty() && !options.json) {
    std::puts("No Zelvor board found.");
    std::printf("A port that is not listed can still be named: zelvor write FILE --port %s\n",
                OtherPort);
  }
  // Notes go where a script reading the JSON does not trip over them.
  for (const std::string& note : searcher->PortlessBoards()) {
    std::fprintf(options.json ? stderr : stdout, "%s\n", note.c_str());
  }
  return ExitCode(ExitStatus::Written);
}

}  // namespace zelvor::cli
