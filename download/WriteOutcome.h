#pragma once

#include <cstdint>
#include <string>

namespace zelvor {

// Why a write ended. The engine records the cause of the first failure it
// reports (the one whose text reaches the status line), or Written; exit
// statuses, JSON outcomes and advice are derived from this and never from the
// text that was shown.
enum class WriteCause {
  Written,
  // "Cannot Read HEX File": missing, a folder, unreadable, or changed while
  // it was being written.
  FileUnreadable,
  // "Invalid HEX file length" / "Invalid HEX file structure".
  FileMalformed,
  // "Problem Opening Port ...".
  PortOpen,
  // "Problem Reading/Writing ... Parameters.", "Problem Setting ... Timeouts.",
  // "Problem Clearing ... Buffers.".
  PortSetup,
  // "Cannot find the Zelvor Board".
  BoardNotFound,
  // "Invalid Response from Zelvor Board".
  BadHandshake,
  // The handshake was given a time limit and the board did not answer within
  // it: the engine itself saw "Download Cancelled", the press of Close that
  // the limit made.
  HandshakeTimedOut,
  // The command that resets the board in place of a person (--reset-command)
  // failed, and the write pressed Close for it before any frame: the engine
  // itself saw "Download Cancelled".
  ResetCommandFailed,
  // "Download failed at Code/Eeprom address ...".
  FrameRefused,
  // "Download Failed".
  TransferFailed,
  // "Download Cancelled".
  Cancelled,
  // Nothing the engine reported: the write could not be run at all.
  Failed,
};

// The failure the engine reported first in a Write action, as it showed it.
struct ReportedFailure {
  WriteCause cause = WriteCause::Failed;
  std::string text;
  // The operating system's word on it; empty when it gave none.
  std::string reason;
};

// Where the engine is within a download. The handshake starts once "Press
// Reset on the Zelvor Board" is shown; the code phase once "Writing Program to
// Zelvor Board" is; the EEPROM phase once "Programming Eeprom Memory" is.
enum class WritePhase { None, Handshake, Code, Eeprom };

// A frame the board was asked to take, and what came of it.
struct FrameAnswer {
  WritePhase phase = WritePhase::Code;
  // The code frame's first address, or the EEPROM frame's offset.
  std::uint32_t address = 0;
  // Every byte of the frame, checksum included, went to the port.
  bool sentWhole = true;
  // The board answered with 'K'.
  bool acknowledged = false;
};

// What the engine does, told as it happens, for whoever needs more than the
// loader view shows (a deadline on the handshake, frame counts, a view that
// marks failures). Every call comes on the engine's thread; each has a default
// that does nothing.
class WriteObserver {
 public:
  virtual ~WriteObserver() = default;
  // Told after the phase's status text has been shown.
  virtual void PhaseChanged(WritePhase) {}
  virtual void FrameAnswered(const FrameAnswer&) {}
  // Told just before the status text of an outcome reaches the view: the
  // first failure of a Write action, or the success text.
  virtual void OutcomeShowing(WriteCause) {}
};

}  // namespace zelvor
