#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zelvor {

// What one search for the board found.
struct BoardSearchResult {
  bool found = false;
  std::string port;
  // Boards that are attached but have no port yet, each said in a sentence
  // with what to do about it.
  std::vector<std::string> portlessBoards;
};
// Looks for the board's port; pump keeps the program alive while it looks.
using BoardSearch = std::function<BoardSearchResult(const std::function<void()>& pump)>;
// The platform's own search: the registry on Windows, the USB devices in
// sysfs on Linux. Every write that looks for its board, from the command line
// or a window, goes through here.
BoardSearchResult SearchSystemForBoard(const std::function<void()>& pump);

// Every board the platform's search sees, for a write to several boards.
struct BoardsFound {
  std::vector<std::string> ports;
  // When there is none: the boards attached without a port.
  std::vector<std::string> portlessBoards;
};
BoardsFound SearchSystemForBoards();

}  // namespace zelvor
