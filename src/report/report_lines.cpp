#include "report/report_lines.h"

#include <cstdio>

#include "text/numbers.h"

namespace kelmo {

void PadToColumn(std::string& line, int column) {
  const auto want = static_cast<std::size_t>(column - 1);
  if (line.size() < want) line.append(want - line.size(), ' ');
}

void AppendValue(std::string& out, std::string_view value) {
  const std::size_t start = out.size();
  out.append(value);
  for (std::size_t i = start; i < out.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(out[i]);
    if (b < 0x20 || b == 0x7F) out[i] = '?';
  }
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
  std::string line;
  line.reserve(80);
  AppendSigned(line.assign(" "), items.userIndex);
  PadToColumn(line, 10);
  AppendValue(line, items.name);
  PadToColumn(line, 47);
  AppendValue(line, items.value);
  if (items.dataPhone) {
    PadToColumn(line, 61);
    AppendValue(line, *items.dataPhone);
  }
  out.append(line).append("\r\n");
}

}  // namespace kelmo
