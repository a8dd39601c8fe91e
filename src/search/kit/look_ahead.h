#pragma once

#include <array>
#include <cstddef>

namespace kelmo {

// Items worked on a few ahead of their use, so that the cache misses of many overlap: the
// caller asks for what an item will touch, then pushes it; it is used `Ahead` pushes later
// (or at Drain), in the order pushed.
template <typename T, std::size_t Ahead = 16>
class LookAhead {
 public:
  template <typename Use>
  void Push(const T& item, Use use) {
    T& slot = ring[count++ % Ahead];
    if (count > Ahead) use(slot);
    slot = item;
  }
  template <typename Use>
  void Drain(Use use) {
    for (std::size_t k = count < Ahead ? 0 : count - Ahead; k < count; ++k) use(ring[k % Ahead]);
    count = 0;
  }

 private:
  std::array<T, Ahead> ring{};
  std::size_t count = 0;
};

}  // namespace kelmo
