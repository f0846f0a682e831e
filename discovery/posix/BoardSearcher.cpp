/*
 * Builds the sysfs search on the default root and passes the message callback on to it.
 */
#include "discovery/BoardSearcher.h"

#include "discovery/SysfsPortList.h"

namespace zelvor {

std::unique_ptr<BoardSearcher> CreateBoardSearcher(std::function<void()> pumpMessages) {
  return std::make_unique<SysfsPortList>(SysfsPortList::DefaultRoot(), std::move(pumpMessages));
}

}  // namespace zelvor
