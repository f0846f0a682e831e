/*
 * Cuts one line of text into fields in a single pass: each turn of the loop takes one field, then
 * the blanks and at most one comma after it.
 */
#include "discovery/CommaText.h"

namespace zelvor {
namespace {

bool IsBlank(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code >= 1 && code <= ' ';
}

}  // namespace

std::vector<std::string> SplitCommaText(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> fields;
  std::size_t at = 0;
  const auto skipBlanks = [&] {
    while (at < text.size() && IsBlank(text[at])) ++at;
  };

  skipBlanks();
  while (at < text.size()) {
    std::string field;
    if (text[at] == '"') {
      ++at;
      while (at < text.size()) {
        // A doubled quote falls through and adds one quote, so "a""b" yields a"b; a lone one ends
        // the field.
        if (text[at] == '"') {
          ++at;
          if (at >= text.size() || text[at] != '"') break;
        }
        field += text[at++];
      }
    } else {
      const std::size_t start = at;
      // Without the cast a UTF-8 byte would be negative where char is signed, stop the field
      // without moving at, and keep the outer loop from ending.
      while (at < text.size() && static_cast<unsigned char>(text[at]) > ' ' && text[at] != ',') {
        ++at;
      }
      field.assign(text.substr(start, at - start));
    }
    fields.push_back(std::move(field));

    skipBlanks();
    if (at < text.size() && text[at] == ',') {
      ++at;
      // Tested before blanks are skipped, so a comma followed by a blank adds no empty field.
      if (at == text.size()) fields.emplace_back();
      skipBlanks();
    }
  }
  return fields;
}

}  // namespace zelvor
