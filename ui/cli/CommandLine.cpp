#include "ui/cli/CommandLine.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>

#include "discovery/BoardPortFinder.h"
#include "download/MessagePump.h"
#include "download/TfrmBootloader.h"
#include "download/WireModel.h"
#include "platform/EventQueue.h"
#include "platform/StatusChannel.h"
#include "platform/Terminal.h"
#include "platform/Unicode.h"
#include "sim/BoardHost.h"
#include "status/StatusClient.h"
#include "ui/cli/Json.h"
#include "ui/cli/TerminalLoaderView.h"

namespace zelvor::cli {

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr const char* SimPortName = "sim";
// The FTDI driver's default latency timer; at this and above, 'ports' says
// how to lower it.
constexpr unsigned SlowLatencyMs = 16;

const char* const Usage =
    "usage:\n"
    "  zelvor write FILE [--port PORT] [board faults] [pacing]\n"
    "      Writes the Intel HEX file FILE through the board's bootloader on PORT\n"
    "      (COM5, /dev/ttyUSB0, ttyUSB0), or, without --port, on the port where\n"
    "      the board is found. PORT 'sim' writes into a built-in simulated board\n"
    "      and prints what it then holds. Ctrl+C cancels.\n"
    "  zelvor ports [--json]\n"
    "      Lists the serial ports with their descriptions and hardware IDs and\n"
    "      marks the one 'write' would choose. Opens no port.\n"
    "  zelvor status [--json] [--fetch INDEX]...\n"
    "      Follows the loader window (Windows): prints when it starts and stops and\n"
    "      each packet it publishes, until Ctrl+C. With --fetch, prints those\n"
    "      entries of its packet ring and ends.\n"
    "  zelvor sim [--link PATH] [--dump FILE] [board faults] [pacing]\n"
    "      Runs a simulated board on a pseudo-terminal until interrupted; prints\n"
    "      the terminal's path, links PATH to it, and writes what the board holds\n"
    "      to FILE as Intel HEX when it stops.\n"
    "board faults:\n"
    "  --never-answer        answers nothing, not even the handshake\n"
    "  --bad-handshake       answers the handshake, then not with 'K'\n"
    "  --refuse-code ADDR    refuses the code frame starting at ADDR\n"
    "  --refuse-eeprom OFF   refuses the EEPROM frame for offset OFF\n"
    "  --silent-after N      stops answering after N accepted frames\n"
    "  --zero-answers N      answers the first N handshakes with 0x00\n"
    "  --vanish-in-frame K   hangs up the line halfway through frame K (from 1,\n"
    "                        code and EEPROM frames alike)\n"
    "  --pause-after N       holds back the answer to the Nth accepted frame (on a\n"
    "                        pseudo-terminal) and says so on standard error\n"
    "  --pause MS            how long that answer is held (150)\n"
    "pacing (any of these makes the simulated board keep a real board's times):\n"
    "  --paced               115200 baud, 10 bits a byte, 6000 us to program a code\n"
    "                        frame, 4000 us an EEPROM byte, 16 ms converter latency\n"
    "  --baud N              the line's speed\n"
    "  --latency MS          the USB-serial converter's latency timer (1 to 255)\n"
    "  --code-write US       programming time of a code frame\n"
    "  --eeprom-write US     programming time of an EEPROM byte\n";

struct Options {
  std::string command;
  std::optional<std::string> file;
  std::optional<std::string> port;
  std::optional<std::string> link;
  std::optional<std::string> dump;
  sim::SimFaults faults;
  bool faultsGiven = false;
  std::optional<WireTimings> pacing;
  bool json = false;
  std::vector<std::int32_t> fetch;
};

std::filesystem::path PathFromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

bool ParseNumber(const std::string& text, std::uint32_t& value) {
  try {
    std::size_t used = 0;
    const unsigned long parsed = std::stoul(text, &used, 0);
    if (used != text.size() || parsed > 0xFFFFFFFFul) return false;
    value = static_cast<std::uint32_t>(parsed);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// A ring index as a client may ask for it: any signed 32-bit number.
bool ParseIndex(const std::string& text, long& value) {
  try {
    std::size_t used = 0;
    const long long parsed = std::stoll(text, &used, 0);
    if (used != text.size() || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    value = static_cast<long>(parsed);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Nothing when there is nothing to run: a usage error or the help, both printed.
std::optional<Options> Parse(const std::vector<std::string>& args, bool& helpShown) {
  Options options;
  auto fail = [](const std::string& why) -> std::optional<Options> {
    std::fprintf(stderr, "zelvor: %s\n%s", why.c_str(), Usage);
    return std::nullopt;
  };
  if (args.empty()) return fail("no command given");
  options.command = args[0];
  if (options.command == "--help" || options.command == "-h") {
    std::fputs(Usage, stdout);
    helpShown = true;
    return std::nullopt;
  }
  if (options.command != "write" && options.command != "sim" && options.command != "ports" &&
      options.command != "status") {
    return fail("unknown command '" + options.command + "'");
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::optional<std::string>& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    auto number = [&](std::optional<std::uint32_t>& into) {
      std::uint32_t parsed = 0;
      if (i + 1 >= args.size() || !ParseNumber(args[i + 1], parsed)) return false;
      ++i;
      into = parsed;
      return true;
    };
    bool ok = true;
    if (options.command == "ports" || options.command == "status") {
      if (arg == "--json") {
        options.json = true;
        continue;
      }
      if (arg == "--fetch" && options.command == "status") {
        long index = 0;
        if (i + 1 >= args.size() || !ParseIndex(args[i + 1], index)) {
          return fail("--fetch needs a ring index");
        }
        options.fetch.push_back(static_cast<std::int32_t>(index));
        ++i;
        continue;
      }
      if (arg != "--help" && arg != "-h") return fail("unexpected argument '" + arg + "'");
    }
    if (arg == "--port") {
      ok = value(options.port);
    } else if (arg == "--link" && options.command == "sim") {
      ok = value(options.link);
    } else if (arg == "--dump" && options.command == "sim") {
      ok = value(options.dump);
    } else if (arg == "--never-answer") {
      options.faults.neverAnswer = options.faultsGiven = true;
    } else if (arg == "--bad-handshake") {
      options.faults.badHandshake = options.faultsGiven = true;
    } else if (arg == "--refuse-code") {
      ok = options.faultsGiven = number(options.faults.refuseCodeAt);
    } else if (arg == "--refuse-eeprom") {
      ok = options.faultsGiven = number(options.faults.refuseEepromAt);
    } else if (arg == "--silent-after") {
      ok = options.faultsGiven = number(options.faults.silentAfterFrames);
    } else if (arg == "--zero-answers") {
      std::optional<std::uint32_t> given;
      ok = options.faultsGiven = number(given);
      if (ok) options.faults.zeroAnswers = *given;
    } else if (arg == "--vanish-in-frame") {
      ok = options.faultsGiven =
          number(options.faults.vanishInFrame) && *options.faults.vanishInFrame > 0;
    } else if (arg == "--pause-after") {
      ok = options.faultsGiven =
          number(options.faults.pauseAfterFrames) && *options.faults.pauseAfterFrames > 0;
    } else if (arg == "--pause") {
      std::optional<std::uint32_t> given;
      ok = options.faultsGiven = number(given);
      if (ok) options.faults.pause = std::chrono::milliseconds{*given};
    } else if (arg == "--paced") {
      options.pacing = options.pacing.value_or(WireTimings{});
    } else if (arg == "--baud" || arg == "--latency" || arg == "--code-write" ||
               arg == "--eeprom-write") {
      std::optional<std::uint32_t> given;
      ok = number(given) && *given > 0 && (arg != "--latency" || *given <= 255);
      if (ok) {
        WireTimings& timings = options.pacing.emplace(options.pacing.value_or(WireTimings{}));
        if (arg == "--baud") timings.baud = *given;
        if (arg == "--latency") timings.latency = std::chrono::milliseconds{*given};
        if (arg == "--code-write") timings.codeFrameWrite = std::chrono::microseconds{*given};
        if (arg == "--eeprom-write") timings.eepromByteWrite = std::chrono::microseconds{*given};
      }
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(Usage, stdout);
      helpShown = true;
      return std::nullopt;
    } else if (options.command == "write" && !options.file && (arg.empty() || arg[0] != '-')) {
      options.file = arg;
    } else {
      return fail("unexpected argument '" + arg + "'");
    }
    if (!ok) return fail("option " + arg + " needs a valid value");
  }
  if (options.command == "write") {
    if (!options.file) return fail("write needs the HEX file");
    if ((options.faultsGiven || options.pacing) && options.port != SimPortName) {
      return fail("board faults and pacing only apply to --port sim");
    }
  } else if (options.command == "sim" && options.port) {
    return fail("sim takes no --port");
  }
  return options;
}

int Write(const Options& options) {
  std::unique_ptr<sim::BoardHost> board;
  SerialPortFactory createPort = platform::CreateSerialPort;
  std::optional<std::string> portName = options.port;
  if (portName == SimPortName) {
    board = sim::StartBoardHost(options.faults, options.pacing);
    portName = board->PortName();
    createPort = [host = board.get()] { return host->CreatePort(); };
  }

  bool written = false;
  std::vector<std::string> portlessBoards;
  {
    TfrmBootloader* frm = nullptr;
    // Ctrl+C is the Close button.
    const auto console = platform::CreateEventQueue([&frm] {
      if (frm != nullptr) frm->btnCloseClick();
    });
    TerminalLoaderView view(stderr, platform::StandardErrorIsTerminal());
    TerminalEventQueue queue(*console, view);
    MessagePump pump(queue);
    pump.SetLookInterval(PumpLookInterval);
    TfrmBootloader frmBootloader(view, pump, createPort);
    frm = &frmBootloader;
    const auto file = PathFromUtf8(*options.file);
    if (portName) {
      frmBootloader.btnWriteClick(file, *portName);
    } else {
      const auto finder = CreateBoardPortFinder([&pump] { pump.ProcessMessages(); });
      frmBootloader.btnWriteClick(file, [&](std::string& pBoardPortName) {
        const bool found = finder->FindBoardPort();
        pBoardPortName = finder->BoardPortName;
        if (found) {
          std::fprintf(stderr, "Zelvor board on %s\n", pBoardPortName.c_str());
        } else {
          portlessBoards = finder->PortlessBoards();
        }
        return found;
      });
    }
    written = frmBootloader.mblnDownloadSuccessful;
    frm = nullptr;
  }
  // Under "Cannot find the Zelvor Board", as the reason for it.
  for (const std::string& note : portlessBoards) std::fprintf(stderr, "  %s\n", note.c_str());
  if (board) std::fputs(sim::DescribeBoard(board->Snapshot()).c_str(), stdout);
  return written ? ExitOk : ExitFailed;
}

int Ports(const Options& options) {
  // Nothing to keep alive while the search runs: no pump.
  const auto finder = CreateBoardPortFinder({});
  finder->FindBoardPort();
  const auto rows = finder->ListPorts();
  const std::string& board = finder->BoardPortName;
  if (options.json) {
    std::string out = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
      out += i == 0 ? "\n  " : ",\n  ";
      out += "{\"port\": " + JsonString(rows[i].port) +
             ", \"description\": " + JsonString(rows[i].description) +
             ", \"hardware_id\": " + JsonString(rows[i].hardwareId) + ", \"latency_ms\": " +
             (rows[i].latencyMs ? std::to_string(*rows[i].latencyMs) : std::string("null")) +
             ", \"board\": " + (!board.empty() && rows[i].port == board ? "true" : "false") + "}";
    }
    out += rows.empty() ? "]\n" : "\n]\n";
    std::fputs(out.c_str(), stdout);
  } else if (rows.empty()) {
    std::puts("No serial ports found.");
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
                    *row.latencyMs, finder->HowToLowerLatency(row).c_str());
      }
    }
  }
  if (board.empty() && !options.json) std::puts("No Zelvor board found.");
  // Notes go where a script reading the JSON does not trip over them.
  for (const std::string& note : finder->PortlessBoards()) {
    std::fprintf(options.json ? stderr : stdout, "%s\n", note.c_str());
  }
  return ExitOk;
}

int Status(const Options& options) {
  // How long a fetch waits for a loader to accept the client.
  constexpr auto AcceptWait = std::chrono::seconds{5};
  const auto system = platform::CreateSharedObjects();
  auto print = [&options](const StatusEvent& event) {
    using Kind = StatusEvent::Kind;
    const char* names[] = {"server_started", "server_stopped", "accepted", "packet", "entry"};
    const auto kind = static_cast<std::size_t>(event.kind);
    const std::string text = platform::Utf8FromUtf16(event.text);
    if (options.json) {
      std::string line = "{\"event\": \"" + std::string(names[kind]) + "\"";
      if (event.kind == Kind::ServerStarted || event.kind == Kind::Accepted) {
        line += ", \"window\": " + std::to_string(event.server);
      }
      if (event.kind == Kind::Packet || event.kind == Kind::Entry) {
        line += ", \"index\": " + std::to_string(event.index) + ", \"text\": " + JsonString(text);
      }
      std::printf("%s}\n", line.c_str());
    } else {
      switch (event.kind) {
        case Kind::ServerStarted:
          std::printf("loader started (window %#llx)\n",
                      static_cast<unsigned long long>(event.server));
          break;
        case Kind::ServerStopped:
          std::printf("loader stopped\n");
          break;
        case Kind::Accepted:
          std::printf("following the loader (window %#llx)\n",
                      static_cast<unsigned long long>(event.server));
          break;
        case Kind::Packet:
          std::printf("packet %d: %s\n", event.index, text.c_str());
          break;
        case Kind::Entry:
          std::printf("entry %d: %s\n", event.index, text.c_str());
          break;
      }
    }
    std::fflush(stdout);
  };
  TStatusClient client(*system, print);
  const auto window = platform::CreateListeningWindow(
      [&client](platform::WindowMessage& m) { return client.OnMessage(m); });
  if (!window) {
    std::fprintf(stderr, "zelvor: the loader's status channel exists only on Windows\n");
    return ExitFailed;
  }
  bool stop = false;
  const auto queue = platform::CreateEventQueue([&stop] { stop = true; });
  client.Start(window->Id());
  const auto giveUp = std::chrono::steady_clock::now() + AcceptWait;
  int status = ExitOk;
  while (!stop) {
    queue->WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds{100});
    queue->DispatchPending();
    if (options.fetch.empty()) continue;
    if (client.Accepted()) {
      for (const std::int32_t index : options.fetch) {
        if (!client.Fetch(index)) {
          std::fprintf(stderr, "zelvor: the loader did not answer the request for entry %d\n",
                       index);
          status = ExitFailed;
        }
      }
      break;
    }
    if (std::chrono::steady_clock::now() > giveUp) {
      std::fprintf(stderr, "zelvor: no loader is running\n");
      status = ExitFailed;
      break;
    }
  }
  client.Stop();
  return status;
}

int Simulate(const Options& options) {
  auto board = sim::StartBoardHost(options.faults, options.pacing);
  if (!board->ExposesDevice()) {
    std::fprintf(stderr,
                 "zelvor: this system has no pseudo-terminals; use 'zelvor write FILE --port "
                 "sim' instead\n");
    return ExitFailed;
  }
  std::error_code ignored;
  if (options.link) {
    const auto link = PathFromUtf8(*options.link);
    // Only ever replace a link, never a file someone else put there.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(link, ignored))) {
      std::filesystem::remove(link, ignored);
    }
    std::error_code linkError;
    std::filesystem::create_symlink(board->PortName(), link, linkError);
    if (linkError) {
      std::fprintf(stderr, "zelvor: cannot link %s: %s\n", options.link->c_str(),
                   linkError.message().c_str());
      return ExitFailed;
    }
  }
  std::printf("%s\n", board->PortName().c_str());
  std::fflush(stdout);

  bool stop = false;
  const auto queue = platform::CreateEventQueue([&stop] { stop = true; });
  while (!stop) {
    queue->WaitUntil(std::chrono::steady_clock::now() + std::chrono::seconds{1});
    queue->DispatchPending();
  }

  const sim::SimBoard snapshot = board->Snapshot();
  board.reset();
  if (options.link) std::filesystem::remove(PathFromUtf8(*options.link), ignored);
  std::fputs(sim::DescribeBoard(snapshot).c_str(), stderr);
  if (options.dump) {
    std::ofstream dump(PathFromUtf8(*options.dump), std::ios::binary | std::ios::trunc);
    dump << sim::ProgrammedImageAsIntelHex(snapshot);
    if (!dump.flush()) {
      std::fprintf(stderr, "zelvor: cannot write %s\n", options.dump->c_str());
      return ExitFailed;
    }
  }
  return ExitOk;
}

}  // namespace

bool ArgumentsAccepted(const std::vector<std::string>& args) {
  bool helpShown = false;
  return Parse(args, helpShown).has_value() || helpShown;
}

int Run(const std::vector<std::string>& args) {
  bool helpShown = false;
  const auto options = Parse(args, helpShown);
  if (!options) return helpShown ? ExitOk : ExitUsage;
  if (options->command == "write") return Write(*options);
  if (options->command == "ports") return Ports(*options);
  if (options->command == "status") return Status(*options);
  return Simulate(*options);
}

}  // namespace zelvor::cli
