#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvor {

// Finds the port the board is attached to, by whatever the platform keeps
// about its devices.
class BoardSearcher {
 public:
  virtual ~BoardSearcher() = default;

  // Empties BoardPortName, then sets it when the board is found. Never throws.
  virtual bool FindBoardPort() = 0;
  // Every port that FindBoardPort would take, in the order it takes them,
  // each once; empty when there is none. BoardPortName is left at the first.
  // Never throws.
  virtual std::vector<std::string> FindBoardPorts() = 0;

  // A serial port present now, as the search sees it.
  struct PortRow {
    std::string port;
    std::string description;
    std::string hardwareId;
    // The USB-serial converter's latency timer, where its driver tells.
    std::optional<unsigned> latencyMs;
  };
  // Every serial port present, in the order the search takes them. Never throws.
  virtual std::vector<PortRow> ListPorts() = 0;
  // Boards that are attached but have no port yet, each said in a sentence
  // with what to do about it; empty where the platform cannot tell.
  virtual std::vector<std::string> PortlessBoards() { return {}; }
  // How a user lowers the port's latency timer for good, in a sentence.
  virtual std::string HowToLowerLatency(const PortRow& row) const = 0;

  std::string BoardPortName;
};

// This platform's searcher. pumpMessages keeps the window alive during the
// search; it may be empty.
std::unique_ptr<BoardSearcher> CreateBoardSearcher(std::function<void()> pumpMessages);

}  // namespace zelvor
