#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "download/FrameCodec.h"
#include "download/HexLineSource.h"
#include "download/HexText.h"
#include "download/LinkTiming.h"
#include "download/LoaderView.h"
#include "download/MemoryImages.h"
#include "download/MessagePump.h"
#include "download/WriteOutcome.h"
#include "platform/SerialPort.h"

namespace zelvor {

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

using SerialPortFactory = std::function<std::unique_ptr<platform::SerialPort>()>;
// Looks for the board's port: true with its name in pBoardPortName, which the
// search empties first.
using BoardSearchFunction = std::function<bool(std::string& pBoardPortName)>;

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
                     const BoardSearchFunction& FindBoardPort);
  void btnCloseClick();
  // What Close does to a download that is running, without closing the
  // window: for a window that is closing already. Every cancellation reaches
  // the download through here, Close's own included.
  void CancelDownload();
  void tmrDelayTimer();

  bool StartDownloading(const std::filesystem::path& pHexfileName);
  bool WaitForACK();
  // The reason, when there is one, is the operating system's word on the
  // failure; it is shown beside the text, never in its place. The cause is
  // what the failure means, recorded with the text when it is the first of
  // the Write action.
  void DoError(WriteCause cause, const std::string& pErrorText, const std::string& pReason = {});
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

  // Someone who wants to know more than the view shows; nullptr for nobody.
  // It must outlive the Write actions it watches.
  void SetObserver(WriteObserver* observer);
  // The observer SetObserver was given; nullptr for nobody.
  WriteObserver* Observer() const;
  // The file the window was started with, before any Write action reads the
  // file box.
  void SetHexFileName(const std::filesystem::path& pHexFile) { mstrHexFile = pHexFile; }
  // The last status text the engine showed.
  const std::string& StatusText() const { return statusText_; }
  // The file as a caller who judged it has already read it, for every later
  // Write action to use instead of reading the file again: the board then
  // gets exactly the bytes that were judged. nullptr: each action reads it.
  void UseFileRead(std::shared_ptr<const HexFileRead> read) { givenFile_ = std::move(read); }
  // How the last download ended: Written, or the cause of the first failure
  // it reported.
  WriteCause Outcome() const;
  // The first failure of the last Write action; nothing when none was reported.
  const std::optional<ReportedFailure>& FirstFailure() const { return firstFailure_; }

  // hCom is an open port that must be given back.
  bool ComPortOpen() const { return hCom && hCom->IsOpen(); }
  // The download holds the HEX file's text.
  bool HexFileOpen() const { return file_ != nullptr; }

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
  // Steps common to both Write actions; the port comes from choosePort,
  // which reports its own failure and gives false.
  void WriteAction(const std::filesystem::path& fileBoxText,
                   const std::function<bool()>& choosePort);
  // Reports a failure of the download, closes the file and gives false.
  bool EndDownload(WriteCause cause, const std::string& pErrorText,
                   const std::string& pReason = {});
  void EnterPhase(WritePhase phase) { observer_->PhaseChanged(phase); }
  // Reads the file once, unless it was read already; false after reporting
  // why it could not be read, or that a Close came while it was read.
  bool ReadFile(const std::filesystem::path& path);
  void CloseHexFile();
  void ClearPortErrors();
  // Why the port's network link broke, to show beside the failure it caused.
  std::string LinkLostReason() const { return hCom ? hCom->LinkLostReason() : std::string(); }
  // Sends a byte and adds it to the frame's running sum; whole turns false
  // when the byte could not be sent.
  void SendFrameByte(std::uint8_t byte, std::uint8_t& sum, bool& whole);
  // Reads the board's answer to the frame just sent, and tells the observer.
  bool FrameAcknowledged(WritePhase phase, std::uint32_t address, bool whole);

  LoaderView& view_;
  MessagePump& pump_;
  SerialPortFactory createPort_;
  WriteObserver* observer_;
  std::shared_ptr<const HexFileRead> givenFile_;
  // The file's one copy while a Write action runs; both passes read it.
  std::shared_ptr<const HexFileRead> file_;
  std::optional<ReportedFailure> firstFailure_;
  std::string statusText_;
  bool writeActionRunning_ = false;
  // Read from the port OpenCom opened.
  LinkTiming linkTiming_ = LinkTimingFor(BoardByteTimeouts, std::nullopt);
};

}  // namespace zelvor
