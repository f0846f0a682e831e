#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

// The Telnet COM-port option (RFC 2217) as far as a bootloader link speaks
// it: the bytes a client sends, and a decoder that takes the server's
// commands out of the data. Plain functions over bytes, so that tables of
// cases need no socket.
namespace zelvor::platform::rfc2217 {

inline constexpr std::uint8_t Iac = 255;
inline constexpr std::uint8_t Dont = 254;
inline constexpr std::uint8_t Do = 253;
inline constexpr std::uint8_t Wont = 252;
inline constexpr std::uint8_t Will = 251;
inline constexpr std::uint8_t Sb = 250;
inline constexpr std::uint8_t Se = 240;

inline constexpr std::uint8_t BinaryOption = 0;
inline constexpr std::uint8_t SuppressGoAheadOption = 3;
inline constexpr std::uint8_t ComPortOption = 44;

// Commands from the client; the server answers each with the same code plus
// ServerReplyOffset.
inline constexpr std::uint8_t SetBaudRate = 1;
inline constexpr std::uint8_t SetDataSize = 2;
inline constexpr std::uint8_t SetParity = 3;
inline constexpr std::uint8_t SetStopSize = 4;
inline constexpr std::uint8_t SetControl = 5;
inline constexpr std::uint8_t PurgeData = 12;
inline constexpr std::uint8_t ServerReplyOffset = 100;

inline constexpr std::uint8_t ParityNone = 1;
inline constexpr std::uint8_t ParityOdd = 2;
inline constexpr std::uint8_t ParityEven = 3;
inline constexpr std::uint8_t StopSizeOne = 1;
inline constexpr std::uint8_t StopSizeTwo = 2;
inline constexpr std::uint8_t ControlDtrOn = 8;
inline constexpr std::uint8_t ControlDtrOff = 9;
inline constexpr std::uint8_t PurgeBothBuffers = 3;

// One data byte as it goes on the wire: IAC is sent twice.
void AppendData(std::vector<std::uint8_t>& out, std::uint8_t byte);
// IAC verb option.
void AppendNegotiation(std::vector<std::uint8_t>& out, std::uint8_t verb, std::uint8_t option);
// IAC SB COM-PORT-OPTION command value... IAC SE, with IAC in the value doubled.
void AppendCommand(std::vector<std::uint8_t>& out, std::uint8_t command,
                   std::span<const std::uint8_t> value);
// A four-byte value in network order, as SET-BAUDRATE carries it.
std::vector<std::uint8_t> BigEndian32(std::uint32_t value);

// What the server said besides data.
struct ServerEvent {
  enum class Kind { Negotiation, Subnegotiation };
  Kind kind = Kind::Negotiation;
  // Negotiation: DO, DONT, WILL or WONT; Subnegotiation: 0.
  std::uint8_t verb = 0;
  std::uint8_t option = 0;
  // Subnegotiation: the bytes after the option, IAC pairs undone.
  std::vector<std::uint8_t> payload;

  bool operator==(const ServerEvent&) const = default;
};

// Splits what the server sends into data and events. A command may be cut
// anywhere between two receives; the decoder keeps its place.
class Decoder {
 public:
  // With dataBefore, each event also gets how many bytes data held when it
  // came: a purge's reply says where the data to keep begins.
  void Feed(std::span<const std::uint8_t> received, std::deque<std::uint8_t>& data,
            std::vector<ServerEvent>& events, std::vector<std::size_t>* dataBefore = nullptr);

 private:
  enum class State { Data, Iac, Verb, SbOption, SbData, SbIac };
  State state_ = State::Data;
  std::uint8_t verb_ = 0;
  ServerEvent sub_;
};

}  // namespace zelvor::platform::rfc2217
