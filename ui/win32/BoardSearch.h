#pragma once

#include "download/TfrmBootloader.h"

namespace zelvor::ui {

// How the program finds the board's port: the one place that knows.
BoardPortSearch MakeBoardPortSearch();

}  // namespace zelvor::ui
