#include "report/report_lines.h"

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

void AppendValue(std::string& out, std::string_view value) {
  const std::size_t start = out.size();
  out.append(value);
  char* bytes = out.data() + start;
  std::size_t k = 0;
  for (; k + 8 <= value.size(); k += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + k, 8);
    if (!HasControlByte(word)) continue;
    for (std::size_t j = k; j < k + 8; ++j)
      if (static_cast<unsigned char>(bytes[j]) < 0x20 || bytes[j] == 0x7F) bytes[j] = '?';
  }
  for (; k < value.size(); ++k)
    if (static_cast<unsigned char>(bytes[k]) < 0x20 || bytes[k] == 0x7F) bytes[k] = '?';
}

std::string Masked(std::string_view secret) { return std::string(secret.size(), '*'); }

std::string DateTimeLine(const platform::DateTime& t) {
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d  %02d:%02d:%02d", t.month, t.day, t.year, t.hour, t.minute,
                t.second);
  return text;
}

void AppendDuplicateLine(std::string& out, const DuplicateLineItems& items) {
  // Columns count from the start of this line, which may follow others in `out`.
  const std::size_t start = out.size();
  const auto pad = [&out, start](std::size_t column) {
    if (out.size() - start < column - 1) out.append(column - 1 - (out.size() - start), ' ');
  };
  out += ' ';
  AppendSigned(out, items.userIndex);
  pad(10);
  AppendValue(out, items.name);
  pad(47);
  if (items.maskValue)
    out.append(items.value.size(), '*');
  else
    AppendValue(out, items.value);
  if (items.dataPhone) {
    pad(61);
    AppendValue(out, *items.dataPhone);
  }
  out += "\r\n";
}

}  // namespace kelmo
