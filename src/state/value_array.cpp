#include "state/value_array.h"

#include <algorithm>
#include <cstring>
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
    Reserve(static_cast<std::size_t>(count) * static_cast<std::size_t>(maxLength));
  } catch (const std::bad_alloc&) {
    Reserve(static_cast<std::size_t>(count) * 8);
  }
  platform::PreferBigPages(bytes.get(), room);
  platform::PreferBigPages(within.data(), within.capacity() * sizeof(std::uint16_t));
}

void ValueArray::TooLongForTheirBlock() { throw std::length_error("values too long for their block"); }

// Room for `room` bytes of values and the zeros after them, the values kept. Untouched
// room costs no memory.
void ValueArray::Reserve(std::size_t wanted) {
  std::unique_ptr<char[]> more(new char[wanted + ReadAhead]);
  if (used > 0) std::memcpy(more.get(), bytes.get(), used);
  std::memset(more.get() + used, 0, ReadAhead);
  bytes = std::move(more);
  room = wanted;
}

void ValueArray::Append(std::string_view value) {
  if (value.size() > room - used) Reserve(std::max(2 * room, used + value.size()));
  if (!value.empty()) std::memcpy(bytes.get() + used, value.data(), value.size());
  used += value.size();
  std::memset(bytes.get() + used, 0, ReadAhead);
  PushStart(used);
}

}  // namespace kelmo
