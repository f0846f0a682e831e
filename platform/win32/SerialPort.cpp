#include "platform/SerialPort.h"

#include "platform/win32/CommSettings.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Utf16.h"

namespace zelvor::platform {

namespace {

using win32::UniqueHandle;

// Only COM1 to COM9 are found without the device namespace; COM10 and above,
// and names a driver made up, need it.
constexpr std::wstring_view DeviceNamespace = L"\\\\.\\";

constexpr DWORD PurgeAbortAndClear = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
constexpr DWORD PurgeClear = PURGE_TXCLEAR | PURGE_RXCLEAR;
static_assert(PurgeAbortAndClear == 0x000F && PurgeClear == 0x000C);

// A synchronous port (no FILE_FLAG_OVERLAPPED): every transfer blocks for at
// most the time-outs set on it. Once closed, it makes no system call at all:
// the closed handle's value may already belong to another object.
class Win32SerialPort final : public SerialPort {
 public:
  Win32SerialPort() { settings_.DCBlength = sizeof settings_; }

  bool Open(const std::string& portName) override {
    Close();
    // An embedded NUL would silently cut the name short and open another port.
    if (portName.empty()) return Fail("no port name given");
    if (portName.find('\0') != std::string::npos) return Fail("the port name holds a zero byte");
    const auto wideName = win32::WideFromUtf8(portName);
    if (!wideName) return Fail("the port name is not valid UTF-8");
    const std::wstring path = std::wstring(DeviceNamespace) + *wideName;
    handle_.reset(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return IsOpen() || FailWithLastError();
  }

  bool ReadLineSettings() override {
    if (!handle_) return NotOpen();
    settings_ = DCB{};
    settings_.DCBlength = sizeof settings_;
    return ::GetCommState(handle_.get(), &settings_) != 0 || FailWithLastError();
  }

  bool WriteLineSettings(const LineSettings& wanted) override {
    if (!handle_) return NotOpen();
    DCB settings = settings_;
    if (!win32::ApplyLineSettings(settings, wanted)) {
      return Fail("unsupported data bits " + std::to_string(wanted.dataBits));
    }
    return ::SetCommState(handle_.get(), &settings) != 0 || FailWithLastError();
  }

  bool SetTimeouts(const ByteTimeouts& wanted) override {
    if (!handle_) return NotOpen();
    COMMTIMEOUTS timeouts = win32::CommTimeoutsFor(wanted);
    return ::SetCommTimeouts(handle_.get(), &timeouts) != 0 || FailWithLastError();
  }

  bool Purge(PurgeMode mode) override {
    if (!handle_) return NotOpen();
    return ::PurgeComm(handle_.get(),
                       mode == PurgeMode::AbortAndClear ? PurgeAbortAndClear : PurgeClear) != 0 ||
           FailWithLastError();
  }

  bool SetDtr(bool raised) override {
    if (!handle_) return NotOpen();
    return ::EscapeCommFunction(handle_.get(), raised ? SETDTR : CLRDTR) != 0 ||
           FailWithLastError();
  }

  bool ClearErrors() override {
    if (!handle_) return NotOpen();
    DWORD errors = 0;
    return ::ClearCommError(handle_.get(), &errors, nullptr) != 0 || FailWithLastError();
  }

  std::optional<std::size_t> BytesWaiting() override {
    if (!handle_) return std::nullopt;
    DWORD errors = 0;
    COMSTAT status{};
    if (::ClearCommError(handle_.get(), &errors, &status) == 0) return std::nullopt;
    return status.cbInQue;
  }

  bool WriteByte(std::uint8_t byte) override {
    if (!handle_) return NotOpen();
    DWORD written = 0;
    // A time-out is a success with nothing written, so the count decides.
    if (::WriteFile(handle_.get(), &byte, 1, &written, nullptr) == 0) return FailWithLastError();
    return written == 1 || Fail("the write timed out");
  }

  std::optional<std::uint8_t> ReadByte() override {
    if (!handle_) {
      NotOpen();
      return std::nullopt;
    }
    std::uint8_t byte = 0;
    DWORD got = 0;
    if (::ReadFile(handle_.get(), &byte, 1, &got, nullptr) == 0) FailWithLastError();
    if (got != 1) return std::nullopt;
    return byte;
  }

  void Close() override { handle_.reset(); }

  bool IsOpen() const override { return static_cast<bool>(handle_); }

  std::string FailureReason() const override { return reason_; }
  PortFailure FailureKind() const override { return kind_; }

 private:
  static PortFailure KindOf(DWORD error) {
    switch (error) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        return PortFailure::NotFound;
      // A COM port opened by another program refuses every further open with
      // access denied: Windows has no permissions on ports to speak of.
      case ERROR_ACCESS_DENIED:
      case ERROR_SHARING_VIOLATION:
        return PortFailure::Busy;
      default:
        return PortFailure::Other;
    }
  }

  bool Fail(std::string reason, PortFailure kind = PortFailure::Other) {
    reason_ = std::move(reason);
    kind_ = kind;
    return false;
  }
  bool FailWithLastError() {
    const DWORD error = ::GetLastError();
    return Fail(win32::ErrorText(error), KindOf(error));
  }
  bool NotOpen() { return Fail("the port is not open"); }

  UniqueHandle handle_;
  DCB settings_{};
  std::string reason_;
  PortFailure kind_ = PortFailure::None;
};

}  // namespace

std::unique_ptr<SerialPort> CreateLocalSerialPort() { return std::make_unique<Win32SerialPort>(); }

}  // namespace zelvor::platform
