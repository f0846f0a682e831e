#pragma once

#include <string>

namespace zelvor::platform {

// A name such as ttyUSB0 or serial/by-id/... names a device under /dev; one
// that starts like a path is taken as it is.
inline std::string DevicePath(const std::string& portName) {
  if (!portName.empty() && (portName.front() == '/' || portName.front() == '.')) return portName;
  return "/dev/" + portName;
}

}  // namespace zelvor::platform
