#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace kelmo {

// One short text per user index, packed: the loaded values of a run.
class ValueArray {
 public:
  // Room for count values of at most maxLength bytes each; untouched room costs no memory.
  void Create(std::int32_t count, int maxLength = 35);  // throws std::bad_alloc when memory is short
  void Append(std::string_view value);
  // The same, for a value that may itself be read ReadAhead bytes from its start: the
  // common short value is a few stores.
  void AppendReadable(std::string_view value) {
    if (value.size() > ReadAhead || value.size() > room - used) {
      Append(value);
      return;
    }
    std::memcpy(bytes.get() + used, value.data(), ReadAhead);
    used += value.size();
    std::memset(bytes.get() + used, 0, ReadAhead);
    PushStart(used);
  }
  bool Allocated() const { return !within.empty(); }
  std::int32_t Size() const { return static_cast<std::int32_t>(within.empty() ? 0 : within.size() - 1); }
  [[gnu::always_inline]] std::string_view operator[](std::int32_t index) const {
    const auto i = static_cast<std::size_t>(index);
    const std::uint64_t start = Start(i);
    return {bytes.get() + start, static_cast<std::size_t>(Start(i + 1) - start)};
  }
  // Every value may be read as ReadAhead bytes from its start, whatever its length: the
  // bytes after the last value are zeros. For loads of whole words.
  static constexpr std::size_t ReadAhead = 16;
  // Asks the processor for where a value is, ahead of reading it.
  void Prefetch(std::int32_t index) const { __builtin_prefetch(&within[static_cast<std::size_t>(index)]); }
  // Then for the value's bytes.
  void PrefetchValue(std::int32_t index) const {
    __builtin_prefetch(bytes.get() + Start(static_cast<std::size_t>(index)));
  }

 private:
  // Where each value starts, in two bytes a value: 16 bits within its block of 256 values,
  // whose own start takes 64. A block of values of at most 255 bytes (every counted string)
  // always fits; the memory a board's values take first is fresh, and costs in time too.
  static constexpr unsigned BlockBits = 8;
  std::uint64_t Start(std::size_t entry) const { return blockStart[entry >> BlockBits] + within[entry]; }
  void PushStart(std::uint64_t at) {
    if ((within.size() & ((std::size_t{1} << BlockBits) - 1)) == 0) blockStart.push_back(at);
    const std::uint64_t offset = at - blockStart.back();
    if (offset > UINT16_MAX) TooLongForTheirBlock();
    within.push_back(static_cast<std::uint16_t>(offset));
  }
  [[noreturn]] static void TooLongForTheirBlock();
  void Reserve(std::size_t room);
  std::unique_ptr<char[]> bytes;  // `used` of them hold values, then ReadAhead zeros
  std::size_t used = 0, room = 0;
  std::vector<std::uint16_t> within;      // per value, and one more entry for the end
  std::vector<std::uint64_t> blockStart;  // per block of entries
};

}  // namespace kelmo
