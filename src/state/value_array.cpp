/*
 * Stores short texts by index in one of two ways. After Create they lie end to end in one buffer,
 * with a table of starts; after CreateInPlace they stay in the file's records, with a length each
 * and copies of the exceptions. Append adds the next index either way, so one of the two must be
 * called first.
 */
#include "state/value_array.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/system.h"

namespace kelmo {

void ValueArray::Create(std::int32_t count, int maxLength) {
  *this = {};
  within.reserve(static_cast<std::size_t>(count) + 1);
  blockStart.reserve((static_cast<std::size_t>(count) >> BlockBits) + 2);
  // Each append then pushes its end, which is the next value's start, so n values have n + 1
  // entries.
  PushStart(0);
  // Reserving the most the values can take means they are never moved while loading.
  try {
    Reserve(static_cast<std::size_t>(count) * static_cast<std::size_t>(maxLength));
  } catch (const std::bad_alloc&) {
    // Eight bytes a value is a smaller first guess; Append grows the room when it runs out.
    Reserve(static_cast<std::size_t>(count) * 8);
  }
  platform::PreferBigPages(bytes.get(), room);
  platform::PreferBigPages(within.data(), within.capacity() * sizeof(std::uint16_t));
}

void ValueArray::CreateInPlace(std::int32_t count, const char* first, std::size_t recordStride,
                               const std::int32_t* records, const char* readable) {
  *this = {};
  lengths.reserve(static_cast<std::size_t>(count));
  inPlace = first;
  stride = recordStride;
  recordOf = records;
  readableEnd = readable;
}

std::string_view ValueArray::CopyOf(std::size_t i) const {
  // Append adds copies by rising index, so they are already sorted for this search.
  const auto at = std::lower_bound(copies.begin(), copies.end(), static_cast<std::int32_t>(i),
                                   [](const auto& copy, std::int32_t user) { return copy.first < user; });
  return std::string_view(at->second).substr(0, at->second.size() - ReadAhead);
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
  if (inPlace != nullptr) {
    const std::size_t k = lengths.size();
    const auto record = static_cast<std::size_t>(recordOf != nullptr ? recordOf[k] : static_cast<std::int32_t>(k));
    // Where it would be read from, and readable ReadAhead bytes on, or else a copy.
    const auto at = reinterpret_cast<std::uintptr_t>(value.data());
    // A length of 255 marks a copy, so longer values cannot stay in place. Nor can one that starts
    // 10 bytes before readableEnd, as 16 must be readable.
    if (value.empty() || (value.size() < Copied && at == reinterpret_cast<std::uintptr_t>(inPlace) + record * stride &&
                          at + ReadAhead <= reinterpret_cast<std::uintptr_t>(readableEnd))) {
      lengths.push_back(static_cast<std::uint8_t>(value.size()));
      return;
    }
    lengths.push_back(Copied);
    copies.emplace_back(static_cast<std::int32_t>(k), std::string(value) + std::string(ReadAhead, '\0'));
    return;
  }
  // With room 100, used 95 and a value of 10 bytes, the new room is max(200, 105) = 200.
  if (value.size() > room - used) Reserve(std::max(2 * room, used + value.size()));
  if (!value.empty()) std::memcpy(bytes.get() + used, value.data(), value.size());
  used += value.size();
  std::memset(bytes.get() + used, 0, ReadAhead);
  PushStart(used);
}

}  // namespace kelmo
