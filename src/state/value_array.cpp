#include "state/value_array.h"

#include <cstdint>
#include <new>

#include "platform/system.h"

namespace kelmo {

void ValueArray::Create(std::int32_t count, int maxLength) {
  *this = {};
  offsets.reserve(static_cast<std::size_t>(count) + 1);
  offsets.push_back(0);
  // Reserving the most the values can take means they are never moved while loading.
  try {
    bytes.reserve(static_cast<std::size_t>(count) * static_cast<std::size_t>(maxLength));
  } catch (const std::bad_alloc&) {
    bytes.reserve(static_cast<std::size_t>(count) * 8);
  }
  platform::PreferBigPages(bytes.data(), bytes.capacity());
  platform::PreferBigPages(offsets.data(), offsets.capacity() * sizeof(std::uint64_t));
}

void ValueArray::Append(std::string_view value) {
  bytes.insert(bytes.end(), value.begin(), value.end());
  offsets.push_back(bytes.size());
}

}  // namespace kelmo
