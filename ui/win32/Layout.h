#pragma once

#include <cstddef>
#include <string_view>

#include "ui/shared/Layout.h"

namespace zelvor::ui {

// The face the Windows window draws its texts in, at FontHeight.
inline constexpr std::wstring_view FontFace = L"Tahoma";

// Control identifiers stay clear of IDOK and IDCANCEL, which the dialog
// manager sends for Enter and Escape when no button claims them.
constexpr int ControlId(std::size_t index) { return 100 + static_cast<int>(index); }

}  // namespace zelvor::ui
