#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvor::cli {

// A JSON string literal, quotes included. Text from outside (device names,
// registry values) may hold any bytes: control characters are escaped and
// bytes that are not UTF-8 become U+FFFD, so the output always parses.
std::string JsonString(std::string_view text);

// A JSON value built in memory and written whole: every command's JSON goes
// through this, so escaping and layout are decided in one place. Objects keep
// their fields in the order they were added.
class Json {
 public:
  // null
  Json() = default;
  Json(std::nullptr_t) {}
  Json(bool value) : kind_(Kind::Literal), text_(value ? "true" : "false") {}
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) Json(T value)
      : kind_(Kind::Literal), text_(std::to_string(value)) {}
  Json(std::string_view text) : kind_(Kind::String), text_(text) {}
  Json(const char* text) : Json(std::string_view(text)) {}
  Json(const std::string& text) : Json(std::string_view(text)) {}
  // A number with this many decimals, as people read seconds.
  static Json Fixed(double value, int decimals);
  static Json Object() { return Json(Kind::Object); }
  static Json Array() { return Json(Kind::Array); }
  template <typename T>
  static Json OrNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json();
  }

  // On an object: the field, after those added before it.
  Json& Add(std::string_view key, Json value);
  // On an array: the element, after those added before it.
  Json& Push(Json value);
  bool Empty() const { return items_.empty(); }

  // One line, no spaces: an event of a stream that is read a line at a time.
  std::string Compact() const;
  // A document for people and programs alike: two spaces a level, a
  // container on one line when it fits (an array of plain values always
  // does), a line for each of its items when not. Ends with a line feed.
  std::string Pretty() const;

 private:
  enum class Kind { Null, Literal, String, Object, Array };
  explicit Json(Kind kind) : kind_(kind) {}

  bool IsContainer() const { return kind_ == Kind::Object || kind_ == Kind::Array; }
  void WriteCompact(std::string& out, bool spaced) const;
  void WritePretty(std::string& out, std::size_t indent) const;

  Kind kind_ = Kind::Null;
  // The literal's text, or the string's (unescaped).
  std::string text_;
  // Object fields (key, value) or array elements (empty key).
  std::vector<std::pair<std::string, Json>> items_;
};

}  // namespace zelvor::cli
