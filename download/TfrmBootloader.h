#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "download/HexLineSource.h"
#include "download/Images.h"
#include "download/LoaderView.h"
#include "download/MessagePump.h"
#include "platform/SerialPort.h"

namespace zelvor {

inline constexpr std::uint8_t CodeFrameLength = 0x40;
inline constexpr std::uint8_t EepromFrameMarker = 0x40;
inline constexpr std::uint8_t HandshakeByte = 0xC1;
inline constexpr std::uint8_t Acknowledge = 'K';
inline constexpr int ResetPulseMs = 20;
inline constexpr int ErrorPauseMs = 500;
inline constexpr int EepromChecksumPauseMs = 1;
// The delay timer's interval when the window is made; every DelayMs sets its own.
inline constexpr std::chrono::milliseconds DelayTimerDefault{10};

// What the board's bootloader speaks: 115200 baud, 8 data bits, no parity,
// one stop bit; a one-byte read or write gives up after 100 ms per byte plus
// 100 ms, 200 ms in all.
inline constexpr platform::LineSettings BoardLineSettings{115200, 8, platform::Parity::None,
                                                          platform::StopBits::One};
inline constexpr platform::ByteTimeouts BoardByteTimeouts{std::chrono::milliseconds{100},
                                                          std::chrono::milliseconds{100}};

// The byte that makes all bytes of a frame add up to 0 modulo 256.
constexpr std::uint8_t FrameChecksum(std::uint8_t sum) {
  return static_cast<std::uint8_t>(0x100 - sum);
}

// "$" and at least four upper-case hexadecimal digits.
std::string HexAddressText(std::uint32_t value);

using SerialPortFactory = std::function<std::unique_ptr<platform::SerialPort>()>;
// Looks for the board's port: true with its name in pBoardPortName, which the
// search empties first.
using BoardPortSearch = std::function<bool(std::string& pBoardPortName)>;

// The loader window's download state and the engine's operations on it. The
// window itself is reached only through the LoaderView, messages and timers
// only through the MessagePump.
class TfrmBootloader {
 public:
  TfrmBootloader(LoaderView& view, MessagePump& pump, SerialPortFactory createPort);
  ~TfrmBootloader();
  TfrmBootloader(const TfrmBootloader&) = delete;
  TfrmBootloader& operator=(const TfrmBootloader&) = delete;

  // The Write action with the file box's text, on a port the user named.
  void btnWriteClick(const std::filesystem::path& fileBoxText, const std::string& pBoardPortName);
  // The Write action with the file box's text, on the port FindBoardPort
  // finds ("Searching for Zelvor Serial Port", or "Cannot find the Zelvor
  // Board" when it finds none).
  void btnWriteClick(const std::filesystem::path& fileBoxText,
                     const BoardPortSearch& FindBoardPort);
  void btnCloseClick();
  void tmrDelayTimer();

  bool StartDownloading(const std::filesystem::path& pHexfileName);
  bool WaitForACK();
  // The reason, when there is one, is the operating system's word on the
  // failure; it is shown beside the text, never in its place.
  void DoError(const std::string& pErrorText, const std::string& pReason = {});
  void DisplayMessage(const std::string& pMessageBuffer);
  void DelayMs(int pDelayTime);

  bool ScanHexFile(HexLineSource& reader);
  // Gives whether the file had at least one EEPROM record.
  bool LoadHexFile(HexLineSource& reader);

  bool SendCodeFrames();
  bool SendEepromFrames();

  bool OpenCom(const std::string& pActiveComPort);
  void CloseCom();
  bool WriteByte(std::uint8_t pCharacter);
  std::uint8_t ReadByte();

  // hCom is an open port that must be given back.
  bool ComPortOpen() const { return hCom && hCom->IsOpen(); }
  // The download's text reader holds the HEX file.
  bool HexFileOpen() const { return hexFile_.IsOpen(); }

  MemoryImages images;
  std::string BoardPortName;
  // An error text was shown during this Write action.
  bool ErrorShown = false;

  std::unique_ptr<platform::SerialPort> hCom;
  std::filesystem::path mstrHexFile;
  bool mblnOKToDownload = false;
  bool mblnCloseButtonPressed = false;
  bool mblnDownloadSuccessful = false;
  PumpTimer tmrDelay;

 private:
  // Reports a failure of the download, closes the file and gives false.
  // Steps common to both Write actions; the port comes from choosePort,
  // which reports its own failure and gives false.
  void WriteAction(const std::filesystem::path& fileBoxText,
                   const std::function<bool()>& choosePort);
  bool EndDownload(const std::string& pErrorText, const std::string& pReason = {});
  // The load pass read the very bytes the check pass accepted.
  bool LoadedWhatWasChecked();
  void CloseHexFile();
  void ClearPortErrors();
  // Sends a byte and adds it to the frame's running sum.
  void SendFrameByte(std::uint8_t byte, std::uint8_t& sum);

  LoaderView& view_;
  MessagePump& pump_;
  SerialPortFactory createPort_;
  FileLineSource hexFile_;
  // What the check pass read, for the load pass to compare with.
  std::uint64_t checkedFingerprint_ = 0;
  std::uint64_t checkedBytes_ = 0;
  bool writeActionRunning_ = false;
};

}  // namespace zelvor
