#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace kelmo {

// SipHash-2-4: a hash keyed by 128 secret bits, so that values cannot be told back from
// their hashes by trying likely ones without the key.
struct HashKey {
  std::uint64_t k0 = 0, k1 = 0;
};

class KeyedHasher {
 public:
  explicit KeyedHasher(HashKey key)
      : v0(key.k0 ^ 0x736f6d6570736575ULL),
        v1(key.k1 ^ 0x646f72616e646f6dULL),
        v2(key.k0 ^ 0x6c7967656e657261ULL),
        v3(key.k1 ^ 0x7465646279746573ULL) {}

  void Add(std::string_view bytes) {
    // Whole words while no bytes wait; the rest one by one.
    if ((length & 7) == 0) {
      std::size_t k = 0;
      for (; k + 8 <= bytes.size(); k += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + k, 8);
        Compress(word);
      }
      length += k;
      bytes.remove_prefix(k);
    }
    for (const char c : bytes) {
      tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(c)) << (8 * (length & 7));
      if ((++length & 7) == 0) {
        Compress(tail);
        tail = 0;
      }
    }
  }
  std::uint64_t Finish() {
    Compress(tail | (static_cast<std::uint64_t>(length & 0xFF) << 56));
    v2 ^= 0xFF;
    for (int k = 0; k < 4; ++k) Round();
    return v0 ^ v1 ^ v2 ^ v3;
  }

 private:
  static std::uint64_t Rotate(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
  void Round() {
    v0 += v1;
    v1 = Rotate(v1, 13);
    v1 ^= v0;
    v0 = Rotate(v0, 32);
    v2 += v3;
    v3 = Rotate(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = Rotate(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = Rotate(v1, 17);
    v1 ^= v2;
    v2 = Rotate(v2, 32);
  }
  void Compress(std::uint64_t word) {
    v3 ^= word;
    Round();
    Round();
    v0 ^= word;
  }
  std::uint64_t v0, v1, v2, v3;
  std::uint64_t tail = 0;
  std::uint64_t length = 0;
};

}  // namespace kelmo
