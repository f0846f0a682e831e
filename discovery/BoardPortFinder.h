#pragma once

#include <functional>
#include <memory>
#include <string>

namespace zelvor {

// Finds the port the board is attached to, by whatever the platform keeps
// about its devices.
class BoardPortFinder {
 public:
  virtual ~BoardPortFinder() = default;

  // Empties BoardPortName, then sets it when the board is found. Never throws.
  virtual bool FindBoardPort() = 0;

  std::string BoardPortName;
};

// This platform's finder. pumpMessages keeps the window alive during the
// search; it may be empty.
std::unique_ptr<BoardPortFinder> CreateBoardPortFinder(std::function<void()> pumpMessages);

}  // namespace zelvor
