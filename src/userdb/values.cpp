/*
 * Values lie back to back in one byte buffer, and offsets holds a leading 0 and then the end of
 * each value, so value i runs from offsets[i] to offsets[i + 1]. Create must come before Append to
 * put that 0 in place.
 */
#include "userdb/values.h"

#include <new>

namespace kelmo {

std::int64_t FileLength = 0;
std::int32_t LastRecordIndex = 0;
std::int32_t RecordIndex = 0;
ValueArray FieldValues;
ValueArray HomePhoneValues;

void ValueArray::Create(std::int32_t count, int maxLength) {
  Release();
  offsets.reserve(static_cast<std::size_t>(count) + 1);
  offsets.push_back(0);
  // Reserving the most the values can take means they are never moved while loading.
  try {
    bytes.reserve(static_cast<std::size_t>(count) * static_cast<std::size_t>(maxLength));
  } catch (const std::bad_alloc&) {
    bytes.reserve(static_cast<std::size_t>(count) * 8);
  }
  allocated = true;
}

void ValueArray::Append(std::string_view value) {
  bytes.insert(bytes.end(), value.begin(), value.end());
  offsets.push_back(bytes.size());
}

void ValueArray::Release() {
  // Swapping with an empty temporary gives the memory back, which clear() would not.
  std::vector<char>().swap(bytes);
  std::vector<std::uint64_t>().swap(offsets);
  allocated = false;
}

}  // namespace kelmo
