/*
 * Checks JSON text strictly and turns it into a tree of JsonValue. ParseJson runs a
 * recursive-descent Parser over one text: Value looks at the next byte and hands over to the
 * method for that kind, and Object and Array call Value again for their contents. All of them move
 * one shared position, and the first failure fixes the message that the caller gets.
 * ParseJsonLines applies ParseJson to each line, and IsUtf8 uses the same sequence check as the
 * strings do.
 */
#include "support/json_reader.h"

#include <cstdlib>

namespace kelmo::test {

const JsonValue& JsonValue::operator[](const std::string& name) const {
  // A shared null value lets lookups be chained through absent names, as in v["a"]["b"], and keeps
  // the returned reference valid.
  static const JsonValue none;
  const auto found = members.find(name);
  return found == members.end() ? none : found->second;
}

const JsonValue& JsonValue::operator[](std::size_t index) const {
  static const JsonValue none;
  return index < items.size() ? items[index] : none;
}

namespace {

// Length of the UTF-8 sequence at s[at], 0 when it is not one.
std::size_t SequenceLength(const std::string& s, std::size_t at) {
  // Past the end this reads 0, which is no continuation byte, so a sequence cut short fails its
  // tail checks.
  const auto byte = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  const unsigned lead = byte(at);
  const auto tail = [&](std::size_t k) { return (byte(at + k) & 0xC0) == 0x80; };
  if (lead < 0x80) return 1;
  // C0 and C1 could only start overlong forms of ASCII, so they fall through to 0, as does a
  // continuation byte without a lead.
  if (lead >= 0xC2 && lead <= 0xDF) return tail(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned second = byte(at + 1);
    // E0 followed by less than A0 is an overlong form; ED followed by A0 or more would encode a
    // surrogate.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0)) return 0;
    return tail(1) && tail(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned second = byte(at + 1);
    // F0 followed by less than 90 is overlong; F4 followed by 90 or more lies above U+10FFFF.
    if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) return 0;
    return tail(1) && tail(2) && tail(3) ? 4 : 0;
  }
  return 0;
}

// Each continuation byte carries six bits: U+00FC becomes C3 BC. Surrogates must be excluded
// beforehand, which Escape does.
void AppendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Keeps a reference to the text, which must outlive the parser. Methods return false on failure
// and leave `at` near the byte that stopped them.
class Parser {
 public:
  explicit Parser(const std::string& text) : s(text) {}

  std::optional<JsonValue> Document(std::string* error) {
    JsonValue value;
    const bool fine = Value(value, 0) && (Space(), at == s.size());
    if (fine) return value;
    // An empty problem means that the value itself was fine and other bytes follow it, since every
    // failure inside Value goes through Fail.
    if (error) *error = (problem.empty() ? std::string("unexpected byte") : problem) + " at " + std::to_string(at);
    return std::nullopt;
  }

 private:
  const std::string& s;
  std::size_t at = 0;
  std::string problem;

  // The first message wins, so the precise reason from an inner call is not replaced when Object
  // reports its own failure. The false result lets callers return the call directly.
  bool Fail(const char* what) {
    if (problem.empty()) problem = what;
    return false;
  }
  char Peek() const { return at < s.size() ? s[at] : '\0'; }
  void Space() {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\n' || s[at] == '\r')) ++at;
  }
  bool Take(char c) {
    Space();
    if (Peek() != c) return false;
    ++at;
    return true;
  }
  bool Word(const char* word) {
    for (const char* w = word; *w; ++w, ++at)
      if (Peek() != *w) return Fail("not a JSON word");
    return true;
  }

  bool Value(JsonValue& value, int depth) {
    // Bounds the recursion. The outermost value has depth 0, so 65 nested arrays are accepted and
    // a 66th fails.
    if (depth > 64) return Fail("nested too deep");
    Space();
    switch (Peek()) {
      case '{': return Object(value, depth);
      case '[': return Array(value, depth);
      case '"': value.kind = JsonValue::Kind::String; return String(value.text);
      case 't':
        value.kind = JsonValue::Kind::Bool;
        value.boolean = true;
        return Word("true");
      case 'f': value.kind = JsonValue::Kind::Bool; return Word("false");
      // The kind is not set because a fresh JsonValue is already Null.
      case 'n': return Word("null");
      default: return Number(value);
    }
  }

  bool Object(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::Object;
    ++at;
    if (Take('}')) return true;
    do {
      Space();
      std::string name;
      // After a comma the loop demands a name again, so {"a":1,} is refused.
      if (Peek() != '"' || !String(name)) return Fail("a member needs a quoted name");
      if (!Take(':')) return Fail("a member needs ':'");
      JsonValue member;
      if (!Value(member, depth + 1)) return false;
      if (!value.members.emplace(name, std::move(member)).second) return Fail("a member named twice");
    } while (Take(','));
    return Take('}') || Fail("an object needs '}'");
  }

  bool Array(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::Array;
    ++at;
    if (Take(']')) return true;
    do {
      // The element is parsed in place. The reference stays valid because nested calls add to that
      // element's own items, not to this vector.
      value.items.emplace_back();
      if (!Value(value.items.back(), depth + 1)) return false;
    } while (Take(','));
    return Take(']') || Fail("an array needs ']'");
  }

  bool Hex4(unsigned& code) {
    code = 0;
    for (int k = 0; k < 4; ++k, ++at) {
      const char c = Peek();
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return Fail("a \\u escape needs four hex digits");
      code = code * 16 + static_cast<unsigned>(digit);
    }
    return true;
  }

  bool Escape(std::string& out) {
    const char c = Peek();
    ++at;
    switch (c) {
      case '"':
      case '\\':
      case '/': out += c; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return Fail("an unknown escape");
    }
    unsigned code = 0;
    if (!Hex4(code)) return false;
    // A low surrogate is accepted only as the second half of a pair, which is read below.
    if (code >= 0xDC00 && code <= 0xDFFF) return Fail("a lone low surrogate");
    if (code >= 0xD800 && code <= 0xDBFF) {
      unsigned low = 0;
      if (Peek() != '\\' || (++at, Peek() != 'u') || (++at, !Hex4(low)) || low < 0xDC00 || low > 0xDFFF)
        return Fail("a lone high surrogate");
      // Each half gives ten bits: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = U+1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(out, code);
    return true;
  }

  bool String(std::string& out) {
    ++at;  // the opening quote
    while (at < s.size()) {
      const auto c = static_cast<unsigned char>(s[at]);
      if (c == '"') {
        ++at;
        return true;
      }
      if (c < 0x20) return Fail("a raw control byte in a string");
      if (c == '\\') {
        ++at;
        if (!Escape(out)) return false;
        continue;
      }
      const std::size_t length = SequenceLength(s, at);
      if (length == 0) return Fail("a string that is not UTF-8");
      // The whole sequence is copied at once, so its continuation bytes are not tested as leads.
      out.append(s, at, length);
      at += length;
    }
    return Fail("a string without its closing quote");
  }

  bool Digits() {
    const std::size_t start = at;
    while (Peek() >= '0' && Peek() <= '9') ++at;
    return at > start;
  }

  bool Number(JsonValue& value) {
    const std::size_t start = at;
    if (Peek() == '-') ++at;
    // A leading zero stands alone: in 01 the number ends after the 0, and the caller then fails on
    // the 1.
    if (Peek() == '0') {
      ++at;
    } else if (!Digits()) {
      return Fail("not a JSON value");
    }
    if (Peek() == '.' && (++at, !Digits())) return Fail("a fraction needs digits");
    if (Peek() == 'e' || Peek() == 'E') {
      ++at;
      if (Peek() == '+' || Peek() == '-') ++at;
      if (!Digits()) return Fail("an exponent needs digits");
    }
    value.kind = JsonValue::Kind::Number;
    value.text = s.substr(start, at - start);
    // The grammar has been checked by now, so strtod only converts. Digits that a double cannot
    // hold survive in text.
    value.number = std::strtod(value.text.c_str(), nullptr);
    return true;
  }
};

}  // namespace

std::optional<JsonValue> ParseJson(const std::string& text, std::string* error) { return Parser(text).Document(error); }

std::optional<std::vector<JsonValue>> ParseJsonLines(const std::string& text, std::string* error) {
  std::vector<JsonValue> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    // A last line without LF may have been cut off, so it is an error even if it would parse.
    // Empty text has no lines and gives an empty vector, not a failure.
    if (end == std::string::npos) {
      if (error) *error = "the last line has no LF";
      return std::nullopt;
    }
    std::string why;
    auto value = ParseJson(text.substr(start, end - start), &why);
    if (!value) {
      // Lines count from 1, while the position within `why` is a byte offset from the start of
      // that line.
      if (error) *error = "line " + std::to_string(lines.size() + 1) + ": " + why;
      return std::nullopt;
    }
    lines.push_back(std::move(*value));
    start = end + 1;
  }
  return lines;
}

bool IsUtf8(const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = SequenceLength(bytes, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace kelmo::test
