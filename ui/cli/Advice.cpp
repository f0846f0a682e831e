/*
 * Turns the result of a failed write into lines that say what to do next. Advise branches on the
 * cause; a failed open branches again on the kind of port failure, and there a busy or a missing
 * port asks the system through AdviceSources. Those sources are callbacks, so a cause that doesn't
 * need them costs no port search and no look through processes. The helpers append to the one
 * vector that Advise returns, so the order of the calls is the order of the lines shown.
 */
#include "ui/cli/Advice.h"

#include <cstdio>

#include "discovery/BoardSearcher.h"
#include "download/StatusTexts.h"
#include "platform/NetworkPort.h"

namespace zelvor::cli {

namespace {

using platform::PortFailure;

// ModemManager tries AT commands on every new serial port, which holds the
// port for seconds after the board is plugged in; it runs as root.
constexpr std::string_view ModemManager = "ModemManager";

std::string Hint(const std::string& text) { return "hint: " + text; }

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// Tells three answers apart: no value means the holders can't be known, an empty list means the
// search named nobody, and a filled list is shown with PIDs.
void AdviseOnBusyPort(const WriteResult& facts, const AdviceSources& sources,
                      std::vector<std::string>& lines) {
  // Calling an empty std::function throws, so a source that was not set counts as "can't tell".
  const auto holders = sources.holders ? sources.holders(facts.port) : std::nullopt;
  if (!holders) {
    lines.push_back(Hint("another program has " + facts.port +
                         " open (a serial monitor, a terminal program): close it and try again"));
    return;
  }
  // The port is busy although no holder was found, so the hint points beyond the user's own
  // processes.
  if (holders->empty()) {
    lines.push_back(Hint("another program has " + facts.port +
                         " open, none of yours: another user's, or a service such as " +
                         std::string(ModemManager) + "; close or stop it and try again"));
    return;
  }
  std::vector<std::string> named;
  bool modemManager = false;
  for (const platform::PortHolder& holder : *holders) {
    named.push_back("PID " + std::to_string(holder.pid) + " (" + holder.name + ")");
    // Once true the flag stays true, so a later holder doesn't clear it and the extra hint appears
    // once, after the line naming the holders.
    modemManager = modemManager || holder.name == ModemManager;
  }
  lines.push_back(Hint(facts.port + " is held by " + Joined(named) + ": close it and try again"));
  if (modemManager) {
    lines.push_back(Hint(std::string(ModemManager) +
                         " probes every new serial port; 'sudo systemctl stop " +
                         std::string(ModemManager) + "' stops it"));
  }
}

void AdviseOnMissingPort(const WriteResult& facts, const AdviceSources& sources,
                         std::vector<std::string>& lines) {
  // Without a ports source both fields stay empty, which reads below as no ports and no known
  // board.
  const PortsHere here = sources.ports ? sources.ports() : PortsHere{};
  lines.push_back(Hint(here.ports.empty() ? std::string("no serial ports found")
                                          : "ports here: " + Joined(here.ports)));
  // Naming the board's port helps only when it differs from the one that failed: a write to
  // ttyUSB0 with the board on ttyACM0 gets this line.
  if (!here.boardPort.empty() && here.boardPort != facts.port) {
    lines.push_back(Hint("the Zelvor board is on " + here.boardPort));
  }
  lines.push_back(Hint("'zelvor ports' lists the ports with what is attached to them"));
}

void AdviseOnOpenFailure(const WriteResult& facts, const AdviceSources& sources,
                         std::vector<std::string>& lines) {
  // The serial ports of this computer, dialout and udev say nothing about a
  // port served from elsewhere; the reason above already says what failed.
  if (platform::IsNetworkPortName(facts.port)) {
    // A network port gets the same hint for every failure kind but None, which adds nothing.
    if (facts.openFailure != PortFailure::None) {
      lines.push_back(
          Hint("check that a server such as ser2net serves the board's port at that address: "
               "accepter telnet(rfc2217) for rfc2217://, tcp for socket://"));
    }
    return;
  }
  switch (facts.openFailure) {
    case PortFailure::AccessDenied:
      lines.push_back(Hint(
          "add yourself to the dialout group: sudo usermod -aG dialout $USER (then log in again)"));
      lines.push_back(Hint("or install the udev rule that 'zelvor udev-rule' prints"));
      return;
    case PortFailure::Busy:
      AdviseOnBusyPort(facts, sources, lines);
      return;
    case PortFailure::NotFound:
      AdviseOnMissingPort(facts, sources, lines);
      return;
    case PortFailure::NotASerialPort:
      lines.push_back(
          Hint(facts.port + " is no serial port; 'zelvor ports' lists the serial ports there are"));
      return;
    // These kinds point to no particular remedy, so no line is added.
    case PortFailure::None:
    case PortFailure::Other:
      return;
  }
}

}  // namespace

// Whole seconds take the short path, 1000 giving "1 s"; the rest are printed with three decimals
// and lose their trailing zeros, 2500 going from "2.500" to "2.5 s".
std::string SecondsText(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  char text[32];
  // The padding to three digits keeps the value right: 50 ms becomes "0.050", where an unpadded
  // remainder would read "0.50".
  std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(ms / 1000),
                static_cast<long long>(ms % 1000));
  // The remainder is not zero here, so stripping zeros ends at a digit after the point and never
  // reaches the point itself.
  std::string seconds = text;
  while (seconds.back() == '0') seconds.pop_back();
  return seconds + " s";
}

std::vector<std::string> Advise(const WriteResult& result, const AdviceSources& sources) {
  std::vector<std::string> lines;
  const std::string& port = result.port;
  const std::string pressReset =
      "press Reset on the board when \"" + std::string(status_text::PressReset) + "\" shows";
  switch (result.cause) {
    case WriteCause::HandshakeTimedOut:
      // This cause requires handshakeTimedOut to be set, since it is dereferenced here. The line
      // has no "hint: " because it states why the write stopped.
      lines.push_back(status_text::NoAnswerWithin(SecondsText(*result.handshakeTimedOut)));
      lines.push_back(Hint("check that the board is powered, that " + port +
                           " is its port ('zelvor ports'), and " + pressReset));
      break;
    case WriteCause::ResetCommandFailed:
      lines.push_back(result.reason);
      lines.push_back(Hint("run the command by hand in a shell, with ZELVOR_PORT=" + port +
                           ", and see that it resets the board and exits with status 0"));
      break;
    case WriteCause::PortOpen:
      AdviseOnOpenFailure(result, sources, lines);
      break;
    case WriteCause::BoardNotFound:
      lines.push_back(
          Hint("check that the board is plugged in with a data cable (a charge-only cable gives "
               "no port); 'zelvor ports' lists what is attached, and --port PORT names the port"));
      break;
    case WriteCause::BadHandshake:
      lines.push_back(Hint("check that the board on " + port +
                           " is a Zelvor board with its bootloader, and " + pressReset));
      break;
    // Other causes return an empty vector, which callers can take as nothing to add.
    default:
      break;
  }
  return lines;
}

AdviceSources SystemAdviceSources(const std::filesystem::path& processRoot) {
  AdviceSources sources;
  // Creating the sources searches nothing; the work happens at each call, so the answer shows the
  // ports as they are then.
  sources.ports = [] {
    // Nothing to keep alive while the search runs: no pump.
    const auto searcher = CreateBoardSearcher({});
    PortsHere here;
    // BoardPortName is read only after a successful search; otherwise boardPort stays empty, which
    // means no board was found.
    if (searcher->FindBoardPort()) here.boardPort = searcher->BoardPortName;
    for (const auto& row : searcher->ListPorts()) here.ports.push_back(row.port);
    return here;
  };
  // processRoot is captured by value because the callback outlives the reference passed in.
  sources.holders =
      [processRoot](
          const std::string& portName) -> std::optional<std::vector<platform::PortHolder>> {
    // With no process root there is nowhere to look, and returning no value leads to the general
    // hint instead of the claim that no holder was found.
    if (processRoot.empty()) return std::nullopt;
    return platform::FindPortHolders(portName, processRoot);
  };
  return sources;
}

std::vector<std::string> Advise(const WriteResult& result) {
  return Advise(result, SystemAdviceSources(platform::ProcessRoot()));
}

}  // namespace zelvor::cli
