/*
 * Hands the caller a registry-backed port search that owns its registry and its message callback.
 */
#include "discovery/BoardPortFinder.h"

#include "discovery/ComPortList.h"
#include "platform/Registry.h"

namespace zelvor {

std::unique_ptr<BoardPortFinder> CreateBoardPortFinder(std::function<void()> pumpMessages) {
  return std::make_unique<ComPortList>(platform::CreateRegistry(), std::move(pumpMessages));
}

}  // namespace zelvor
