/*
 * Frames a client's Telnet bytes and takes a server's byte stream apart again. The Append
 * functions add to the end of the caller's buffer, so several commands can be gathered into one.
 * Decoder::Feed steps a state machine byte by byte, and its place lives in the members, so one
 * Decoder must see a connection's bytes in order and a new connection needs a fresh one.
 */
#include "platform/Rfc2217.h"

namespace zelvor::platform::rfc2217 {

void AppendData(std::vector<std::uint8_t>& out, std::uint8_t byte) {
  out.push_back(byte);
  if (byte == Iac) out.push_back(Iac);
}

void AppendNegotiation(std::vector<std::uint8_t>& out, std::uint8_t verb, std::uint8_t option) {
  out.insert(out.end(), {Iac, verb, option});
}

void AppendCommand(std::vector<std::uint8_t>& out, std::uint8_t command,
                   std::span<const std::uint8_t> value) {
  out.insert(out.end(), {Iac, Sb, ComPortOption, command});
  // Only the value is escaped: a value of 01 FF goes out as 01 FF FF, while the framing IACs stay
  // single so that they still read as commands.
  for (std::uint8_t byte : value) AppendData(out, byte);
  out.insert(out.end(), {Iac, Se});
}

std::vector<std::uint8_t> BigEndian32(std::uint32_t value) {
  // 115200 is 0x0001C200 and gives 00 01 C2 00; each cast keeps the low eight bits.
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

void Decoder::Feed(std::span<const std::uint8_t> received, std::deque<std::uint8_t>& data,
                   std::vector<ServerEvent>& events, std::vector<std::size_t>* dataBefore) {
  const auto event = [&](ServerEvent e) {
    events.push_back(std::move(e));
    // Counts bytes left in data from earlier calls too, so the figure is an index into the whole
    // queue.
    if (dataBefore) dataBefore->push_back(data.size());
  };
  for (std::uint8_t byte : received) {
    switch (state_) {
      case State::Data:
        if (byte == Iac) {
          state_ = State::Iac;
        } else {
          data.push_back(byte);
        }
        break;
      case State::Iac:
        if (byte == Iac) {
          data.push_back(Iac);
          state_ = State::Data;
        } else if (byte == Do || byte == Dont || byte == Will || byte == Wont) {
          verb_ = byte;
          state_ = State::Verb;
        } else if (byte == Sb) {
          state_ = State::SbOption;
        } else {
          // NOP, GA, a stray SE and the like carry nothing for the link.
          state_ = State::Data;
        }
        break;
      case State::Verb:
        event({ServerEvent::Kind::Negotiation, verb_, byte, {}});
        state_ = State::Data;
        break;
      case State::SbOption:
        sub_ = {ServerEvent::Kind::Subnegotiation, 0, byte, {}};
        state_ = State::SbData;
        break;
      case State::SbData:
        if (byte == Iac) {
          state_ = State::SbIac;
        } else {
          sub_.payload.push_back(byte);
        }
        break;
      case State::SbIac:
        if (byte == Se) {
          event(std::move(sub_));
          // The moved-from payload is reset before the next subnegotiation.
          sub_ = {};
          state_ = State::Data;
        } else {
          // IAC IAC stands for 0xFF; anything else after IAC is not valid
          // inside a subnegotiation and is kept as it came.
          sub_.payload.push_back(byte);
          state_ = State::SbData;
        }
        break;
    }
  }
}

}  // namespace zelvor::platform::rfc2217
