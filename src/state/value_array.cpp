#include "state/value_array.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace kelmo {

namespace {

// Large arrays filled once from start to end: big pages spare a fault per 4 KiB.
void PreferBigPages(void* start, std::size_t bytes) {
  constexpr std::uintptr_t Big = 2 * 1024 * 1024;
  const auto from = (reinterpret_cast<std::uintptr_t>(start) + Big - 1) & ~(Big - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(Big - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);  // a hint only
}

}  // namespace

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
  PreferBigPages(bytes.data(), bytes.capacity());
  PreferBigPages(offsets.data(), offsets.capacity() * sizeof(std::uint64_t));
}

void ValueArray::Append(std::string_view value) {
  bytes.insert(bytes.end(), value.begin(), value.end());
  offsets.push_back(bytes.size());
}

}  // namespace kelmo
