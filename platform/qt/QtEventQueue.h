#pragma once

#include <functional>
#include <memory>

#include "platform/EventQueue.h"

namespace zelvor::platform {

// The calling thread's queue when Qt owns the thread's events: what is
// waiting is Qt's to dispatch, and a wait blocks on Qt's dispatcher until
// its next event or the deadline, leaving that event for DispatchPending
// as the other platforms' waits do. A QCoreApplication must exist first.
//
// That needs Qt's glib dispatcher, Linux's usual one. Under another (Qt
// started with QT_NO_GLIB) the event that ends a wait is handled inside it;
// the pump handles everything nested in the engine's waits anyway, so
// nothing runs there that would not have run a moment later.
std::unique_ptr<EventQueue> CreateQtEventQueue();

}  // namespace zelvor::platform
