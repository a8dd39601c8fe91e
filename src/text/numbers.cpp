/*
 * Writes a 64-bit integer as a sign place and its digits. SignedBefore fills a caller's buffer
 * backwards from its end, AppendSigned lends it a stack buffer and appends what it wrote, and
 * SignedNumber starts that from an empty string.
 */
#include "text/numbers.h"

#include <array>
#include <cstring>

namespace kelmo {

std::string SignedNumber(std::int64_t value) {
  std::string text;
  AppendSigned(text, value);
  return text;
}

char* SignedBefore(char* end, std::int64_t value) {
  // Two digits a step, from a table of the hundred pairs: a line of the report has one.
  static constexpr auto pairs = [] {
    std::array<char, 200> p{};
    for (int k = 0; k < 100; ++k) {
      p[static_cast<std::size_t>(2 * k)] = static_cast<char>('0' + k / 10);
      p[static_cast<std::size_t>(2 * k + 1)] = static_cast<char>('0' + k % 10);
    }
    return p;
  }();
  char* at = end;
  // Negated as unsigned, because the magnitude of the lowest value, 9223372036854775808, does not
  // fit a signed one.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  for (; magnitude >= 100; magnitude /= 100) {
    at -= 2;
    std::memcpy(at, &pairs[2 * (magnitude % 100)], 2);
  }
  // One or two digits remain: 1234 has stored 34 and leaves 12, while 0 to 9 go out without a
  // leading zero.
  if (magnitude >= 10) {
    at -= 2;
    std::memcpy(at, &pairs[2 * magnitude], 2);
  } else {
    *--at = static_cast<char>('0' + magnitude);
  }
  *--at = value < 0 ? '-' : ' ';
  return at;
}

void AppendSigned(std::string& text, std::int64_t value) {
  char digits[24];
  char* end = digits + sizeof digits;
  const char* at = SignedBefore(end, value);
  text.append(at, static_cast<std::size_t>(end - at));
}

}  // namespace kelmo
