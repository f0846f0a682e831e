#include "download/HexReader.h"

#include "download/StatusTexts.h"

namespace zelvor {

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::uint32_t HexField(std::string_view line, std::size_t position, std::size_t length,
                       std::uint32_t fallback) {
  // The first test keeps the unsigned subtraction from wrapping when the field starts past the
  // end.
  if (position >= line.size() || line.size() - position < length) return fallback;
  std::uint32_t value = 0;
  for (char c : line.substr(position, length)) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return fallback;
    // "1A" gives 1, then 1 * 16 + 10 = 26. Eight digits are the most that 32 bits hold.
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

std::string HexCheckText(HexCheck verdict) {
  switch (verdict) {
    case HexCheck::Accepted:
      return {};
    case HexCheck::EmptyLine:
    case HexCheck::EmptyFile:
      return std::string(status_text::InvalidHexLength);
    case HexCheck::NoStartCode:
      return std::string(status_text::InvalidHexStructure);
    case HexCheck::Unreadable:
      return std::string(status_text::CannotReadHexFile);
  }
  return {};
}

std::string HexCheckReason(HexCheck verdict) {
  return verdict == HexCheck::EmptyFile ? "the file is empty" : std::string();
}

HexCheckResult CheckHexLines(HexLineSource& source) {
  std::string line;
  std::size_t number = 0;
  while (!source.AtEnd()) {
    if (!source.ReadLine(line)) break;
    ++number;
    if (line.empty()) return {HexCheck::EmptyLine, number};
    if (line.front() != ':') return {HexCheck::NoStartCode, number};
  }
  if (source.Failed()) return {HexCheck::Unreadable, number + 1};
  if (number == 0) return {HexCheck::EmptyFile, 1};
  return {};
}

HexLoadResult LoadHexLines(HexLineSource& source, MemoryImages& images,
                           const std::function<bool()>& cancelled,
                           const HexRecordObserver& observe) {
  HexLoadResult result;
  images.UpperAddress = 0;
  if (!source.Rewind()) {
    result.readFailed = true;
    return result;
  }
  std::string line;
  std::size_t number = 0;
  const auto tell = [&](HexRecordUse use, std::uint32_t address, bool afterExtendedAddress) {
    if (!observe) return;
    observe({number, line, source.LastLineLength(), source.LastLineHiddenRecords(), use, address,
             afterExtendedAddress});
  };
  while (!source.AtEnd() && !cancelled()) {
    if (!source.ReadLine(line)) break;
    ++number;
    const std::string_view type = RecordType(line);
    bool afterExtendedAddress = false;
    if (type == "04") {
      images.UpperAddress = RecordUpperAddress(line);
      tell(HexRecordUse::ExtendedAddress, 0, false);
      // The line after an extended-address record is taken as data whatever
      // its own type says; on the last line there is none to take.
      if (source.AtEnd() || !source.ReadLine(line)) break;
      ++number;
      afterExtendedAddress = true;
    } else if (type == "01") {
      tell(HexRecordUse::End, 0, false);
      break;
    }
    const std::uint32_t address =
        RecordAddress(line) + std::uint32_t{images.UpperAddress} * 0x10000;
    if (address > ConfigAddressBase && address < EepromAddressBase) {
      tell(HexRecordUse::Skipped, address, afterExtendedAddress);
      continue;
    }
    if (address >= EepromAddressBase) {
      result.eepromSeen = true;
      tell(HexRecordUse::Eeprom, address, afterExtendedAddress);
      images.BuildDataBuffer(line, address);
    } else {
      tell(HexRecordUse::Code, address, afterExtendedAddress);
      images.BuildCodeBuffer(line, address);
    }
  }
  result.readFailed = source.Failed();
  return result;
}

}  // namespace zelvor
