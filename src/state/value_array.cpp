#include "state/value_array.h"

#include <limits>
#include <new>
#include <stdexcept>

#include "platform/system.h"

namespace kelmo {

void ValueArray::Create(std::int32_t count, int maxLength) {
  *this = {};
  within.reserve(static_cast<std::size_t>(count) + 1);
  blockStart.reserve((static_cast<std::size_t>(count) >> BlockBits) + 2);
  PushStart(0);
  // Reserving the most the values can take means they are never moved while loading.
  try {
    bytes.reserve(static_cast<std::size_t>(count) * static_cast<std::size_t>(maxLength));
  } catch (const std::bad_alloc&) {
    bytes.reserve(static_cast<std::size_t>(count) * 8);
  }
  platform::PreferBigPages(bytes.data(), bytes.capacity());
  platform::PreferBigPages(within.data(), within.capacity() * sizeof(std::uint32_t));
}

void ValueArray::PushStart(std::uint64_t at) {
  if ((within.size() & ((std::size_t{1} << BlockBits) - 1)) == 0) blockStart.push_back(at);
  const std::uint64_t offset = at - blockStart.back();
  if (offset > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("values too long for their block");
  within.push_back(static_cast<std::uint32_t>(offset));
}

void ValueArray::Append(std::string_view value) {
  bytes.insert(bytes.end(), value.begin(), value.end());
  PushStart(bytes.size());
}

}  // namespace kelmo
