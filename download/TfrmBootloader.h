#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "download/HexTextReader.h"
#include "download/LoaderView.h"
#include "platform/SerialPort.h"

namespace zelvor {

// Where cells 0..7 of the file are moved, and the highest address at which a
// code frame may start.
inline constexpr std::uint32_t VectorCopyAddress = 0x7F38;
// Sets bit 6 of 0xFD3 and of 0xF9B, then jumps to 0x7F40, just above the copy.
inline constexpr std::uint8_t ResetVectorCode[8] = {0xD3, 0x8C, 0x9B, 0x8C, 0xA0, 0xEF, 0x3F, 0xF0};
inline constexpr std::uint8_t CodeFrameLength = 0x40;
inline constexpr std::uint8_t EepromFrameMarker = 0x40;
inline constexpr std::uint8_t HandshakeByte = 0xC1;
inline constexpr std::uint8_t Acknowledge = 'K';
inline constexpr int ResetPulseMs = 20;
inline constexpr int ErrorPauseMs = 500;
inline constexpr int EepromChecksumPauseMs = 1;

// The byte that makes all bytes of a frame add up to 0 modulo 256.
constexpr std::uint8_t FrameChecksum(std::uint8_t sum) {
  return static_cast<std::uint8_t>(0x100 - sum);
}

// "$" and at least four upper-case hexadecimal digits.
std::string HexAddressText(std::uint32_t value);

// Rewrites code cells 0..7 and their copy at VectorCopyAddress.
void RelocateResetVector();

using SerialPortFactory = std::function<std::unique_ptr<platform::SerialPort>()>;

// The loader window's download state and the engine's operations on it. The
// window itself is reached only through the LoaderView.
class TfrmBootloader : public LoaderEvents {
 public:
  TfrmBootloader(LoaderView& view, SerialPortFactory createPort);
  ~TfrmBootloader();
  TfrmBootloader(const TfrmBootloader&) = delete;
  TfrmBootloader& operator=(const TfrmBootloader&) = delete;

  // The Write action with the file box's text; BoardPortName names the port.
  void btnWriteClick(const std::filesystem::path& fileBoxText);
  void btnCloseClick() override;
  void tmrDelayTimer() override;

  bool StartDownloading(const std::filesystem::path& pHexfileName);
  bool WaitForACK();
  void DoError(const std::string& pErrorText);
  void DisplayMessage(const std::string& pMessageBuffer);
  void DelayMs(int pDelayTime);

  bool ScanHexFile(HexTextReader& reader);
  // Gives whether the file had at least one EEPROM record.
  bool LoadHexFile(HexTextReader& reader);
  static void BuildCodeBuffer(std::string_view pLineBuffer, std::uint32_t pAddress);
  static void BuildDataBuffer(std::string_view pLineBuffer, std::uint32_t pAddress);

  bool SendCodeFrames();
  bool SendEepromFrames();

  bool OpenCom(const std::string& pActiveComPort);
  void CloseCom();
  bool WriteByte(std::uint8_t pCharacter);
  std::uint8_t ReadByte();

  std::unique_ptr<platform::SerialPort> hCom;
  std::filesystem::path mstrHexFile;
  bool mblnOKToDownload = false;
  bool mblnCloseButtonPressed = false;
  bool mblnDownloadSuccessful = false;

 private:
  // Reports a failure of the download, closes the file and gives false.
  bool EndDownload(const std::string& pErrorText);
  void CloseHexFile();
  void ClearPortErrors();
  // Sends a byte and adds it to the frame's running sum.
  void SendFrameByte(std::uint8_t byte, std::uint8_t& sum);

  LoaderView& view_;
  SerialPortFactory createPort_;
  HexTextReader hexFile_;
  bool writeActionRunning_ = false;
};

}  // namespace zelvor
