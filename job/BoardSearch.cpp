#include "job/BoardSearch.h"

#include "discovery/BoardSearcher.h"

namespace zelvor {

BoardSearchResult SearchSystemForBoard(const std::function<void()>& pump) {
  const auto searcher = CreateBoardSearcher(pump);
  BoardSearchResult result;
  result.found = searcher->FindBoardPort();
  result.port = searcher->BoardPortName;
  // Asked only when the board is missing: that is when they explain something.
  if (!result.found) result.portlessBoards = searcher->PortlessBoards();
  return result;
}

BoardsFound SearchSystemForBoards() {
  // Nothing to keep alive while the search runs: no pump.
  const auto searcher = CreateBoardSearcher({});
  BoardsFound found;
  found.ports = searcher->FindBoardPorts();
  if (found.ports.empty()) found.portlessBoards = searcher->PortlessBoards();
  return found;
}

}  // namespace zelvor
