#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kelmo {

// One short text per user index, packed: the loaded values of a run.
class ValueArray {
 public:
  // Room for count values of at most maxLength bytes each; untouched room costs no memory.
  void Create(std::int32_t count, int maxLength = 35);  // throws std::bad_alloc when memory is short
  void Append(std::string_view value);
  bool Allocated() const { return !offsets.empty(); }
  std::int32_t Size() const { return static_cast<std::int32_t>(offsets.empty() ? 0 : offsets.size() - 1); }
  std::string_view operator[](std::int32_t index) const {
    const auto i = static_cast<std::size_t>(index);
    return {bytes.data() + offsets[i], static_cast<std::size_t>(offsets[i + 1] - offsets[i])};
  }
  std::size_t MemoryBytes() const { return bytes.capacity() + offsets.capacity() * sizeof(std::uint64_t); }

 private:
  std::vector<char> bytes;
  std::vector<std::uint64_t> offsets;
};

}  // namespace kelmo
