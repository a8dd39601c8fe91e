#include "text/numbers.h"

namespace kelmo {

std::string SignedNumber(std::int64_t value) {
  std::string text;
  AppendSigned(text, value);
  return text;
}

char* SignedBefore(char* end, std::int64_t value) {
  char* at = end;
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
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
