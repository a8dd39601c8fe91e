#include "report/report_lines.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "text/numbers.h"

namespace kelmo {

void PadToColumn(std::string& line, int column) {
  const auto want = static_cast<std::size_t>(column - 1);
  if (line.size() < want) line.append(want - line.size(), ' ');
}

namespace {

// Whether any of eight bytes is a control byte: below 20h (with its high bit clear) or 7Fh.
bool HasControlByte(std::uint64_t word) {
  constexpr std::uint64_t Ones = 0x0101010101010101ULL;
  constexpr std::uint64_t High = 0x8080808080808080ULL;
  const std::uint64_t below = (word - 0x20 * Ones) & ~word & High;
  const std::uint64_t del = word ^ (0x7F * Ones);
  return (below | ((del - Ones) & ~del & High)) != 0;
}

}  // namespace

void CopyValue(char* to, std::string_view value) {
  std::memcpy(to, value.data(), value.size());
  std::size_t k = 0;
  for (; k + 8 <= value.size(); k += 8) {
    std::uint64_t word;
    std::memcpy(&word, to + k, 8);
    if (!HasControlByte(word)) continue;
    for (std::size_t j = k; j < k + 8; ++j)
      if (static_cast<unsigned char>(to[j]) < 0x20 || to[j] == 0x7F) to[j] = '?';
  }
  for (; k < value.size(); ++k)
    if (static_cast<unsigned char>(to[k]) < 0x20 || to[k] == 0x7F) to[k] = '?';
}

void AppendValue(std::string& out, std::string_view value) {
  const std::size_t start = out.size();
  out.resize(start + value.size());
  CopyValue(out.data() + start, value);
}

std::string Masked(std::string_view secret) { return std::string(secret.size(), '*'); }

std::string DateTimeLine(const platform::DateTime& t) {
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d  %02d:%02d:%02d", t.month, t.day, t.year, t.hour, t.minute,
                t.second);
  return text;
}

void AppendDuplicateLine(std::string& out, const DuplicateLineItems& items) {
  // The places of the items are known before any byte is written: the line is laid out
  // in blanks once and the items are copied into it.
  char number[24];
  char* numberEnd = number + sizeof number;
  const char* numberStart = SignedBefore(numberEnd, items.userIndex);
  const auto numberLength = static_cast<std::size_t>(numberEnd - numberStart);
  const std::size_t nameAt = std::max<std::size_t>(1 + numberLength, 9);
  const std::size_t valueAt = std::max<std::size_t>(nameAt + items.name.size(), 46);
  std::size_t length = valueAt + items.value.size();
  std::size_t phoneAt = 0;
  if (items.dataPhone) {
    phoneAt = std::max<std::size_t>(length, 60);
    length = phoneAt + items.dataPhone->size();
  }
  const std::size_t start = out.size();
  out.resize(start + length + 2, ' ');
  char* line = out.data() + start;
  std::memcpy(line + 1, numberStart, numberLength);
  CopyValue(line + nameAt, items.name);
  if (items.maskValue)
    std::memset(line + valueAt, '*', items.value.size());
  else
    CopyValue(line + valueAt, items.value);
  if (items.dataPhone) CopyValue(line + phoneAt, *items.dataPhone);
  line[length] = '\r';
  line[length + 1] = '\n';
}

}  // namespace kelmo
