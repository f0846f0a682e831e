#pragma once

#include "download/MessagePump.h"
#include "download/TfrmBootloader.h"

namespace zelvor::ui {

// How the program finds the board's port: the registry search, pumping the
// window's messages through pump while it reads.
BoardPortSearch MakeBoardPortSearch(MessagePump& pump);

}  // namespace zelvor::ui
