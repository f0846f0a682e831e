#pragma once

#include <functional>
#include <memory>

#include "platform/EventQueue.h"

namespace zelvor::platform {

// The calling thread's queue when Qt owns the thread's events: what is
// waiting is Qt's to dispatch, and a wait is Qt's dispatcher blocking until
// its next event or the deadline. A QCoreApplication must exist first.
//
// Unlike the other platforms' waits, the event that ends a wait is handled
// inside it: Qt's dispatcher has no way to block that leaves what woke it
// queued. The pump handles everything nested in the engine's waits anyway,
// so nothing runs that would not have run a moment later.
std::unique_ptr<EventQueue> CreateQtEventQueue();

}  // namespace zelvor::platform
