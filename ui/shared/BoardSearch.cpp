#include "ui/shared/BoardSearch.h"

#include <memory>

#include "discovery/BoardSearcher.h"

namespace zelvor::ui {

BoardSearch MakeBoardSearch(MessagePump& pump) {
  // One searcher for the run: it keeps nothing between searches but the name.
  std::shared_ptr<BoardSearcher> searcher =
      CreateBoardSearcher([&pump] { pump.ProcessMessages(); });
  auto portless = std::make_shared<std::vector<std::string>>();
  BoardSearch search;
  search.FindBoardPort = [searcher, portless](std::string& pBoardPortName) {
    portless->clear();
    const bool found = searcher->FindBoardPort();
    pBoardPortName = searcher->BoardPortName;
    // Asked only when the board is missing: that is when they explain something.
    if (!found) *portless = searcher->PortlessBoards();
    return found;
  };
  search.PortlessBoards = [portless] { return *portless; };
  return search;
}

BoardSearchFunction MakeBoardSearchFunction(MessagePump& pump) {
  return MakeBoardSearch(pump).FindBoardPort;
}

}  // namespace zelvor::ui
