#include "report/report_lines.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "text/fold.h"
#include "text/numbers.h"
#include "text/word_bytes.h"

namespace kelmo {

void PadToColumn(std::string& line, int column) {
  const auto want = static_cast<std::size_t>(column - 1);
  if (line.size() < want) line.append(want - line.size(), ' ');
}

std::string Masked(std::string_view secret) { return std::string(secret.size(), '*'); }

std::string DateTimeLine(const platform::DateTime& t) {
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d  %02d:%02d:%02d", t.month, t.day, t.year, t.hour, t.minute,
                t.second);
  return text;
}

namespace {

// Where each item of a duplicate line starts, and the length of the line with CR LF.
struct DuplicateLineLayout {
  char number[24];
  const char* numberStart;
  std::size_t numberLength, nameAt, valueAt, phoneAt = 0, length;
  explicit DuplicateLineLayout(const DuplicateLineItems& items) {
    char* numberEnd = number + sizeof number;
    numberStart = SignedBefore(numberEnd, items.userIndex);
    numberLength = static_cast<std::size_t>(numberEnd - numberStart);
    nameAt = std::max<std::size_t>(1 + numberLength, 9);
    valueAt = std::max<std::size_t>(nameAt + items.name.size(), 46);
    length = valueAt + items.value.size();
    if (items.dataPhone) {
      phoneAt = std::max<std::size_t>(length + (items.blankBeforeDataPhone ? 1 : 0), 60);
      length = phoneAt + items.dataPhone->size();
    }
    length += 2;
  }
};

}  // namespace

std::size_t PutDuplicateLine(char* room, std::size_t roomSize, const DuplicateLineItems& items) {
  // The places of the items are known before any byte is written: the line is laid out
  // in blanks once and the items are copied into it.
  const DuplicateLineLayout layout(items);
  if (layout.length > roomSize) return 0;
  std::memset(room, ' ', layout.length - 2);
  std::memcpy(room + 1, layout.numberStart, layout.numberLength);
  CopyValue(room + layout.nameAt, items.name);
  if (items.maskValue)
    std::memset(room + layout.valueAt, '*', items.value.size());
  else
    CopyValue(room + layout.valueAt, items.value);
  if (items.dataPhone) CopyValue(room + layout.phoneAt, *items.dataPhone);
  room[layout.length - 2] = '\r';
  room[layout.length - 1] = '\n';
  return layout.length;
}

std::size_t DuplicateLineLength(const DuplicateLineItems& items) { return DuplicateLineLayout(items).length; }

}  // namespace kelmo
