#pragma once

#include <string>

namespace zelvor {

// Process-wide state shared by the download engine and the window.
extern std::string BoardPortName;
extern bool ComPortOpen;  // hCom is an open port that must be given back
extern bool HexFileOpen;  // the download's text reader holds the HEX file
extern bool ErrorShown;   // an error text was shown during this Write action

}  // namespace zelvor
