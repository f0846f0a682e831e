#include "ui/win32/BoardSearch.h"

#include <memory>

#include "discovery/BoardPortFinder.h"

namespace zelvor::ui {

BoardPortSearch MakeBoardPortSearch(MessagePump& pump) {
  // One finder for the run: it keeps nothing between searches but the name.
  std::shared_ptr<BoardPortFinder> finder =
      CreateBoardPortFinder([&pump] { pump.ProcessMessages(); });
  return [finder](std::string& pBoardPortName) {
    const bool found = finder->FindBoardPort();
    pBoardPortName = finder->BoardPortName;
    return found;
  };
}

}  // namespace zelvor::ui
