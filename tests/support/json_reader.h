#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelmo::test {

// A parsed JSON value: enough to check that a line is JSON and to read its fields.
struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;  // a string's UTF-8 (escapes decoded), or a number as written
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  // The member of that name; a null value when there is none.
  const JsonValue& operator[](const std::string& name) const;
  const JsonValue& operator[](std::size_t index) const;
};

// One JSON text, strictly (RFC 8259: UTF-8 only, no raw controls in strings, no trailing
// bytes, no member named twice). Empty, with `error` set, when it is not.
std::optional<JsonValue> ParseJson(const std::string& text, std::string* error = nullptr);

// Every line of JSON Lines output (each ended by LF); empty with `error` set at the first
// line that is not JSON.
std::optional<std::vector<JsonValue>> ParseJsonLines(const std::string& text, std::string* error = nullptr);

// Whether bytes are well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
bool IsUtf8(const std::string& bytes);

}  // namespace kelmo::test
