#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/backend.h"

namespace kelmo {

// How the report's lines are made, from their inputs alone.

// Spaces up to column - 1, so that what follows starts in `column` (1-based).
void PadToColumn(std::string& line, int column);
// Copies a value from the database into room for value.size() bytes at `to`, with each
// control byte (00h-1Fh, 7Fh) as '?', one for one: no stored byte can end, break or hide a
// report line, or reach a terminal as a sequence.
void CopyValue(char* to, std::string_view value);
// The text with every character replaced by an asterisk: passwords never reach the file.
std::string Masked(std::string_view secret);
// "MM-DD-YYYY  hh:mm:ss".
std::string DateTimeLine(const platform::DateTime& t);

// The items of one duplicate line: the user index at 2, the name at 10, the value at 47
// and, for phones, the data phone at 61.
struct DuplicateLineItems {
  std::int32_t userIndex;
  std::string_view name;
  std::string_view value;
  bool maskValue;  // a secret: one asterisk per character
  std::optional<std::string_view> dataPhone;
  // At least one blank before the data phone, however long the home phone runs (a home
  // phone of 15 characters passes column 61); else it follows straight on.
  bool blankBeforeDataPhone = false;
};
// Puts the line, CR LF included, into `room`: the bytes written, or 0 when the line needs
// more than roomSize (and nothing is written).
std::size_t PutDuplicateLine(char* room, std::size_t roomSize, const DuplicateLineItems& items);
std::size_t DuplicateLineLength(const DuplicateLineItems& items);

}  // namespace kelmo
