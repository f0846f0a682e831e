#pragma once

#include <functional>
#include <string>
#include <vector>

#include "download/MessagePump.h"
#include "download/TfrmBootloader.h"

namespace zelvor::ui {

// How the loader window finds the board's port: the platform's own search
// (the registry on Windows, the USB devices in sysfs on Linux), pumping the
// window's messages through pump while it reads.
BoardSearchFunction MakeBoardSearchFunction(MessagePump& pump);

struct BoardSearch {
  BoardSearchFunction FindBoardPort;
  // The boards the last search saw attached without a port, each said in a
  // sentence with what to do about it; empty where the platform cannot tell.
  std::function<std::vector<std::string>()> PortlessBoards;
};
BoardSearch MakeBoardSearch(MessagePump& pump);

}  // namespace zelvor::ui
