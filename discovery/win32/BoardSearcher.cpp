/*
 * Creates the search that looks for the board in the Windows registry; the caller owns it.
 */
#include "discovery/BoardSearcher.h"

#include "discovery/ComPortList.h"
#include "platform/Registry.h"

namespace zelvor {

std::unique_ptr<BoardSearcher> CreateBoardSearcher(std::function<void()> pumpMessages) {
  return std::make_unique<ComPortList>(platform::CreateRegistry(), std::move(pumpMessages));
}

}  // namespace zelvor
