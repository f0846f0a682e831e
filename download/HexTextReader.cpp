/*
 * Reads a file line by line, with failed_ telling a failure from a plain end. Ask AtEnd before
 * each ReadLine, which at the end still gives true, with an empty line.
 */
#include "download/HexTextReader.h"

namespace zelvor {

bool HexTextReader::Open(const std::filesystem::path& path) {
  path_ = path;
  return Rewind();
}

bool HexTextReader::Rewind() {
  Close();
  failed_ = false;
  stream_.open(path_, std::ios::in | std::ios::binary);
  if (!stream_.is_open()) failed_ = true;
  return !failed_;
}

bool HexTextReader::AtEnd() {
  if (!stream_.is_open() || failed_) return true;
  if (stream_.peek() != std::ifstream::traits_type::eof()) return false;
  if (stream_.bad()) failed_ = true;
  return true;
}

bool HexTextReader::ReadLine(std::string& line) {
  line.clear();
  if (!stream_.is_open() || failed_) return false;
  std::getline(stream_, line, '\n');
  if (stream_.bad()) {
    failed_ = true;
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void HexTextReader::Close() {
  if (stream_.is_open()) stream_.close();
  // Drops the end-of-file state; path_ stays, so Rewind can open the file again.
  stream_.clear();
}

}  // namespace zelvor
