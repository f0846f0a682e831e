#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace zelvor {

// Reads a HEX file as 8-bit text, one line at a time. A line ends at a line
// feed or at a carriage return and line feed; the line end is not part of it.
class HexTextReader {
 public:
  bool Open(const std::filesystem::path& path);
  // Back to the first line, reading the file afresh.
  bool Rewind();
  bool AtEnd();
  bool ReadLine(std::string& line);
  void Close();
  // A read went wrong after the file was opened.
  bool Failed() const { return failed_; }

 private:
  std::filesystem::path path_;
  std::ifstream stream_;
  bool failed_ = false;
};

}  // namespace zelvor
