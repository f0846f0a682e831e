#pragma once

#include <string_view>

#include "ui/cli/Options.h"

namespace zelvor::cli {

// How each option stores its value into the command's options, one function
// an option, so that the option table reads as a table. Each gives false when
// the value is not valid for the option, or the command has no such setting.

bool AddPort(CommandOptions& o, std::string_view port);
bool SetAll(CommandOptions& o, std::string_view);
bool SetSettle(CommandOptions& o, std::string_view ms);
bool SetStrict(CommandOptions& o, std::string_view);
bool SetTrace(CommandOptions& o, std::string_view log);
bool SetTimeout(CommandOptions& o, std::string_view seconds);
bool SetResetCommand(CommandOptions& o, std::string_view command);
bool SetJson(CommandOptions& o, std::string_view);
bool SetQuiet(CommandOptions& o, std::string_view);
bool AddFetch(CommandOptions& o, std::string_view index);
bool SetLink(CommandOptions& o, std::string_view path);
bool SetDump(CommandOptions& o, std::string_view path);

// Faults of the simulated board.
bool SetNeverAnswer(CommandOptions& o, std::string_view);
bool SetBadHandshake(CommandOptions& o, std::string_view);
bool SetRefuseCode(CommandOptions& o, std::string_view address);
bool SetRefuseEeprom(CommandOptions& o, std::string_view offset);
bool SetSilentAfter(CommandOptions& o, std::string_view frames);
bool SetZeroAnswers(CommandOptions& o, std::string_view count);
bool SetVanishInFrame(CommandOptions& o, std::string_view frame);
bool SetPauseAfter(CommandOptions& o, std::string_view frames);
bool SetPause(CommandOptions& o, std::string_view ms);
bool SetInterruptAtPause(CommandOptions& o, std::string_view file);

// The simulated board's pacing.
bool SetPaced(CommandOptions& o, std::string_view);
bool SetBaud(CommandOptions& o, std::string_view baud);
bool SetLatency(CommandOptions& o, std::string_view ms);
bool SetCodeWrite(CommandOptions& o, std::string_view us);
bool SetEepromWrite(CommandOptions& o, std::string_view us);

// The command's operand, the HEX file.
bool SetOperand(CommandOptions& o, std::string_view file);

}  // namespace zelvor::cli
