#include "ui/shared/BoardSearch.h"

#include <memory>

#include "discovery/BoardPortFinder.h"

namespace zelvor::ui {

BoardSearch MakeBoardSearch(MessagePump& pump) {
  // One finder for the run: it keeps nothing between searches but the name.
  std::shared_ptr<BoardPortFinder> finder =
      CreateBoardPortFinder([&pump] { pump.ProcessMessages(); });
  auto portless = std::make_shared<std::vector<std::string>>();
  BoardSearch search;
  search.FindBoardPort = [finder, portless](std::string& pBoardPortName) {
    portless->clear();
    const bool found = finder->FindBoardPort();
    pBoardPortName = finder->BoardPortName;
    // Asked only when the board is missing: that is when they explain something.
    if (!found) *portless = finder->PortlessBoards();
    return found;
  };
  search.PortlessBoards = [portless] { return *portless; };
  return search;
}

BoardPortSearch MakeBoardPortSearch(MessagePump& pump) {
  return MakeBoardSearch(pump).FindBoardPort;
}

}  // namespace zelvor::ui
