#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelvor::platform {

// The device end of a pseudo-terminal, for a program that plays a device
// (the simulated board) to another that opens it as a serial port.
class PseudoTerminal {
 public:
  enum class ReadResult { Data, Quiet, Stopped };

  virtual ~PseudoTerminal() = default;

  // The path the other program opens, such as /dev/pts/7.
  virtual std::string DevicePath() const = 0;
  // Appends what the other program sent. Quiet when nothing came within
  // `quiet`; Stopped once Stop was called or the terminal failed.
  virtual ReadResult Read(std::vector<std::uint8_t>& bytes, std::chrono::microseconds quiet) = 0;
  virtual bool Write(const std::vector<std::uint8_t>& bytes) = 0;
  // Ends a Read waiting on another thread, and every later one.
  virtual void Stop() = 0;
  // Closes the device end for good, as a device that is unplugged: the other
  // program's reads and writes fail from then on. Called from the thread that
  // reads; every later Read gives Stopped.
  virtual void HangUp() = 0;
};

// Nothing, with the reason in error, where the system has no pseudo-terminals.
std::unique_ptr<PseudoTerminal> OpenPseudoTerminal(std::string& error);

// Interrupts process pid as Ctrl+C in its terminal would (SIGINT); false
// where that cannot be done. A board on a pseudo-terminal uses it to stop a
// writer at an exact point of the traffic, which a script's own Ctrl+C on a
// busy machine cannot promise.
bool InterruptProcess(long pid);

}  // namespace zelvor::platform
