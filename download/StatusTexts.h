#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Every text the loader shows on its status line, worded as the board's users
// know them, each named once. Whatever needs to know how a write went asks the
// engine's typed outcome (WriteOutcome.h), never these texts.
namespace zelvor::status_text {

inline constexpr std::string_view Browse = "Browse to a HEX file and click \"Write\"";
inline constexpr std::string_view Searching = "Searching for Zelvor Serial Port";
inline constexpr std::string_view BoardNotFound = "Cannot find the Zelvor Board";
inline constexpr std::string_view CannotReadHexFile = "Cannot Read HEX File";
inline constexpr std::string_view InvalidHexLength = "Invalid HEX file length";
inline constexpr std::string_view InvalidHexStructure = "Invalid HEX file structure";
inline constexpr std::string_view Scanning = "Scanning HEX File";
inline constexpr std::string_view PressReset = "Press Reset on the Zelvor Board";
inline constexpr std::string_view InvalidResponse = "Invalid Response from Zelvor Board";
inline constexpr std::string_view WritingProgram = "Writing Program to Zelvor Board";
inline constexpr std::string_view ProgrammingEeprom = "Programming Eeprom Memory";
inline constexpr std::string_view Written = "Program Written Successfully";
inline constexpr std::string_view Cancelled = "Download Cancelled";
inline constexpr std::string_view DownloadFailed = "Download Failed";

// "$" and at least four upper-case hexadecimal digits.
std::string HexAddressText(std::uint32_t value);

inline std::string ProblemOpeningPort(std::string_view port) {
  return "Problem Opening Port " + std::string(port);
}
inline std::string ProblemReadingParameters(std::string_view port) {
  return "Problem Reading " + std::string(port) + " Parameters.";
}
inline std::string ProblemWritingParameters(std::string_view port) {
  return "Problem Writing " + std::string(port) + " Parameters.";
}
inline std::string ProblemSettingTimeouts(std::string_view port) {
  return "Problem Setting " + std::string(port) + " Timeouts.";
}
inline std::string ProblemClearingBuffers(std::string_view port) {
  return "Problem Clearing " + std::string(port) + " Buffers.";
}
// p points past the refused frame, and that is the address the text names.
inline std::string CodeFrameFailed(std::uint32_t pastFrame) {
  return "Download failed at Code address " + HexAddressText(pastFrame);
}
inline std::string EepromFrameFailed(std::uint32_t nextOffset) {
  return "Download failed at Eeprom address " + HexAddressText(nextOffset);
}

// Not the loader's own: what a tool that bounds the handshake adds under
// "Download Cancelled" when the board has not answered in time. limit as the
// user gave it ("1 s", "2.5 s").
inline std::string NoAnswerWithin(std::string_view limit) {
  return "No answer from the Zelvor Board within " + std::string(limit);
}

// Not the loader's own either: what a tool that resets the board with a
// command of the user's adds under "Download Cancelled" when that command
// failed. how is "exit status 3", "signal 9" or the system's reason.
inline std::string ResetCommandFailed(std::string_view command, std::string_view how) {
  return "The reset command \"" + std::string(command) + "\" failed: " + std::string(how);
}

// Not the loader's own: what a port without a reset line (a raw TCP port)
// adds under "Press Reset on the Zelvor Board".
inline constexpr std::string_view ResetPulseNotSent =
    "The reset pulse could not be sent: a raw TCP port (socket://) has no DTR line";

}  // namespace zelvor::status_text
