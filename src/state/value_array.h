#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelmo {

// One short text per user index, packed: the loaded values of a run.
class ValueArray {
 public:
  // Room for count values of at most maxLength bytes each; untouched room costs no memory.
  void Create(std::int32_t count, int maxLength = 35);  // throws std::bad_alloc when memory is short
  // The same for values that stay where they are, in the records of a file seen in place:
  // value k is the bytes at `first` + r * `stride`, r its record (k, or recordOf[k] when
  // given), which the file keeps readable up to `readableEnd`. A byte of length a value,
  // where a copy takes the value and more; a value found elsewhere is copied.
  void CreateInPlace(std::int32_t count, const char* first, std::size_t stride, const std::int32_t* recordOf,
                     const char* readableEnd);
  void Append(std::string_view value);
  // The same, for a value that may itself be read ReadAhead bytes from its start: the
  // common short value is a few stores.
  void AppendReadable(std::string_view value) {
    if (inPlace != nullptr || value.size() > ReadAhead || value.size() > room - used) {
      Append(value);
      return;
    }
    std::memcpy(bytes.get() + used, value.data(), ReadAhead);
    used += value.size();
    std::memset(bytes.get() + used, 0, ReadAhead);
    PushStart(used);
  }
  // The same for a value of a file seen in place, most often found where CreateInPlace said:
  // then one byte, with no call.
  void AppendSeenInPlace(std::string_view value) {
    const std::size_t k = lengths.size();
    const auto record = static_cast<std::size_t>(recordOf != nullptr ? recordOf[k] : static_cast<std::int32_t>(k));
    if (inPlace == nullptr || value.size() >= Copied ||
        (!value.empty() && (value.data() != inPlace + record * stride || value.data() + ReadAhead > readableEnd))) {
      Append(value);
      return;
    }
    lengths.push_back(static_cast<std::uint8_t>(value.size()));
  }
  bool Allocated() const { return !within.empty() || inPlace != nullptr; }
  std::int32_t Size() const {
    if (inPlace != nullptr) return static_cast<std::int32_t>(lengths.size());
    return static_cast<std::int32_t>(within.empty() ? 0 : within.size() - 1);
  }
  [[gnu::always_inline]] std::string_view operator[](std::int32_t index) const {
    const auto i = static_cast<std::size_t>(index);
    if (inPlace != nullptr) return InPlace(i);
    const std::uint64_t start = Start(i);
    return {bytes.get() + start, static_cast<std::size_t>(Start(i + 1) - start)};
  }
  // Every value may be read as ReadAhead bytes from its start, whatever its length: the
  // bytes after the last value are zeros. For loads of whole words.
  static constexpr std::size_t ReadAhead = 16;
  // Asks the processor for where a value is, ahead of reading it.
  void Prefetch(std::int32_t index) const {
    if (inPlace != nullptr) return;
    __builtin_prefetch(&within[static_cast<std::size_t>(index)]);
  }
  // Then for the value's bytes.
  void PrefetchValue(std::int32_t index) const {
    if (inPlace != nullptr) return __builtin_prefetch((*this)[index].data());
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
  static constexpr std::uint8_t Copied = 255;  // a length that says: the value is among the copies
  std::string_view InPlace(std::size_t i) const {
    const std::uint8_t length = lengths[i];
    if (length == 0) return {};
    if (length == Copied) return CopyOf(i);
    const auto record = static_cast<std::size_t>(recordOf != nullptr ? recordOf[i] : static_cast<std::int32_t>(i));
    return {inPlace + record * stride, length};
  }
  std::string_view CopyOf(std::size_t i) const;
  void Reserve(std::size_t room);
  std::unique_ptr<char[]> bytes;  // `used` of them hold values, then ReadAhead zeros
  std::size_t used = 0, room = 0;
  std::vector<std::uint16_t> within;      // per value, and one more entry for the end
  std::vector<std::uint64_t> blockStart;  // per block of entries
  // In place: the values' lengths, and the few values found elsewhere, copied, by user.
  const char* inPlace = nullptr;
  std::size_t stride = 0;
  const std::int32_t* recordOf = nullptr;
  const char* readableEnd = nullptr;
  std::vector<std::uint8_t> lengths;
  std::vector<std::pair<std::int32_t, std::string>> copies;  // each value and ReadAhead zeros
};

}  // namespace kelmo
