/*
 * Finds whole records in an open file by number, and converts counted strings and little-endian
 * numbers to and from record bytes.
 */
#include "userdb/layout.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"

namespace kelmo {

std::string_view PeekRecord(int fileNumber, std::int32_t record, int recordSize) {
  // Widened before multiplying: record 3000000 of 1016 bytes starts past the 32-bit range.
  return platform::PeekFile(fileNumber, static_cast<std::int64_t>(record) * recordSize,
                            static_cast<std::size_t>(recordSize));
}

void PutCountedString(char* record, FieldLayout field, std::string_view value) {
  // A longer value is cut; bytes behind a shorter one keep their old content.
  const std::size_t length = std::min<std::size_t>(value.size(), static_cast<std::size_t>(field.capacity));
  record[field.offset] = static_cast<char>(length);
  std::memcpy(record + field.offset + 1, value.data(), length);
}

std::uint32_t LittleEndianAt(std::string_view record, int offset, int bytes) {
  if (record.size() < static_cast<std::size_t>(offset + bytes)) return 0;
  std::uint32_t value = 0;
  // Goes from the highest byte down: 34h 12h give 1234h.
  for (int k = bytes - 1; k >= 0; --k)
    value = value << 8 | static_cast<unsigned char>(record[static_cast<std::size_t>(offset + k)]);
  return value;
}

}  // namespace kelmo
