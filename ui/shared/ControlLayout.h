#pragma once

// The loader window's controls as data: every window that draws the loader
// (Win32 on Windows, Qt on Linux) lays itself out by this table, and its
// tests compare the live controls with it.

#include <array>
#include <cstddef>
#include <string_view>

namespace zelvor::ui {

enum class ControlKind { Panel, Label, Edit, Button, Gauge };

// Panel bevels, outside in.
enum class Bevel {
  None,
  RaisedLowered,  // raised outer, lowered inner
  Raised,         // raised outer and inner
};

inline constexpr int NoParent = -1;

struct ControlLayout {
  std::string_view name;
  ControlKind kind;
  // Index of the parent in the table, or NoParent for the window itself.
  int parent;
  // Pixels at 96 dots per inch, relative to the parent's client area.
  int left, top, width, height;
  std::wstring_view text;
  std::wstring_view hint;
  Bevel bevel = Bevel::None;
  // A sunken edge around the client area, which the bevels then sit in.
  bool border = false;
};

inline constexpr int LayoutDpi = 96;
inline constexpr int ClientWidth = 444;
inline constexpr int ClientHeight = 130;
inline constexpr std::wstring_view WindowCaption = L"Zelvor Bootloader";
// The controls' character height in pixels at 96 dots per inch. The face is
// each window's own choice: the one Windows users know there, the desktop's
// UI font on Linux.
inline constexpr int FontHeight = 11;

// Creation order is the order of the controls among their siblings, and so
// the tab order: Panel1's buttons come before the file box, which is why
// Panel1 is made before Panel5.
inline constexpr std::array<ControlLayout, 12> LoaderLayout{{
    {"Panel2", ControlKind::Panel, NoParent, 0, 0, 443, 63, L"", L"", Bevel::RaisedLowered},
    {"Panel4", ControlKind::Panel, 0, 2, 2, 439, 4, L"", L""},
    {"lblStat", ControlKind::Label, 0, 2, 6, 439, 13, L"", L""},
    {"Panel3", ControlKind::Panel, 0, 6, 24, 433, 25, L"", L"", Bevel::Raised, true},
    {"ggeDownload", ControlKind::Gauge, 3, 2, 2, 425, 17, L"0%", L""},
    {"Panel1", ControlKind::Panel, NoParent, 0, 96, 444, 34, L"", L""},
    {"btnWrite", ControlKind::Button, 5, 163, 4, 57, 25, L"&Write", L"Download Code to the Zelvor"},
    {"btnClose", ControlKind::Button, 5, 226, 4, 57, 25, L"&Close", L"Exit the Bootloader"},
    {"Panel5", ControlKind::Panel, NoParent, 0, 63, 443, 33, L"", L"", Bevel::RaisedLowered},
    {"Label1", ControlKind::Label, 8, 6, 10, 20, 13, L"File:", L""},
    {"txtFile", ControlKind::Edit, 8, 32, 6, 342, 21, L"", L""},
    {"btnBrowse", ControlKind::Button, 8, 380, 4, 57, 25, L"&Browse", L"Locate a HEX File"},
}};

constexpr std::size_t LayoutIndex(std::string_view name) {
  for (std::size_t i = 0; i < LoaderLayout.size(); ++i) {
    if (LoaderLayout[i].name == name) return i;
  }
  throw "no such control";
}

// A length at 96 dots per inch, at dpi.
constexpr int Scale(int length, int dpi) {
  return static_cast<int>((static_cast<long long>(length) * dpi + LayoutDpi / 2) / LayoutDpi);
}

inline constexpr std::string_view DefaultButton = "btnWrite";
// The buttons the loader view enables and disables; the other controls are
// never disabled.
inline constexpr std::array<std::string_view, 2> SwitchedButtons{"btnWrite", "btnClose"};

}  // namespace zelvor::ui
