#include "ui/win32/BoardSearch.h"

#include <cstdlib>
#include <string>

namespace zelvor::ui {

// Stands in for the registry search until it joins the program: the port
// named by ZELVOR_TEST_PORT, and no board without it.
BoardPortSearch MakeBoardPortSearch() {
  return [](std::string& pBoardPortName) {
    pBoardPortName.clear();
    const char* port = std::getenv("ZELVOR_TEST_PORT");
    if (port == nullptr || *port == '\0') return false;
    pBoardPortName = port;
    return true;
  };
}

}  // namespace zelvor::ui
