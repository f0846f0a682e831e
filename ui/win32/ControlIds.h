#pragma once

#include <cstddef>

#include "ui/shared/ControlLayout.h"

namespace zelvor::ui {

// Control identifiers stay clear of IDOK and IDCANCEL, which the dialog
// manager sends for Enter and Escape when no button claims them.
constexpr int ControlId(std::size_t index) { return 100 + static_cast<int>(index); }

}  // namespace zelvor::ui
