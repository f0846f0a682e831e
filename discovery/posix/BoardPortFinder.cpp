/*
 * Builds the Linux board finder: a SysfsPortList on the default sysfs root, handed the caller's
 * message pump.
 */
#include "discovery/BoardPortFinder.h"

#include "discovery/SysfsPortList.h"

namespace zelvor {

std::unique_ptr<BoardPortFinder> CreateBoardPortFinder(std::function<void()> pumpMessages) {
  return std::make_unique<SysfsPortList>(SysfsPortList::DefaultRoot(), std::move(pumpMessages));
}

}  // namespace zelvor
