#include "text/phones.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "text/word_bytes.h"

namespace kelmo {

namespace {

// For each set of separators among eight bytes (bit k: byte k) with at most two of them:
// the bytes kept that had j separators before them move down j places, into the bytes
// that into[j] covers; and how many are kept.
struct Moves {
  std::uint64_t into[3];
  std::uint32_t kept;
  bool few;
};
constexpr auto MovesOf = [] {
  std::array<Moves, 256> table{};
  for (unsigned set = 0; set < 256; ++set) {
    Moves moves{};
    unsigned before = 0;
    for (unsigned k = 0; k < 8; ++k) {
      if ((set >> k & 1) != 0) {
        ++before;
        continue;
      }
      if (before <= 2) moves.into[before] |= 0xFFULL << (8 * moves.kept);
      ++moves.kept;
    }
    moves.few = before <= 2;
    table[set] = moves;
  }
  return table;
}();

// Takes the dashes and blanks out of the eight bytes of the word, moving the others down;
// how many bytes are left.
[[gnu::always_inline]] inline std::size_t WithoutSeparators(std::uint64_t& word) {
  std::uint32_t separators = word_bytes::HighBits(word_bytes::Equal(word, '-') | word_bytes::Equal(word, ' '));
  // Up to two, as phones are typed, in three moves with no branch on where they are.
  if (const Moves& moves = MovesOf[separators]; moves.few) {
    word = (word & moves.into[0]) | ((word >> 8) & moves.into[1]) | ((word >> 16) & moves.into[2]);
    return moves.kept;
  }
  std::size_t kept = 8;
  for (; separators != 0; --kept) {
    const int last = std::bit_width(separators) - 1;
    const std::uint64_t below = (std::uint64_t{1} << (8 * last)) - 1;
    word = (word & below) | ((word >> 8) & ~below);
    separators &= ~(1U << last);
  }
  return kept;
}

}  // namespace

std::string_view NormalisePhoneInto(std::string_view text, char* room) {
  const std::size_t n = text.size();
  if (n < 8 || n > 16) {
    // Every byte is stored and only the kept ones move the end on: where the dashes and
    // blanks fall differs from phone to phone, and a branch on each would be guessed wrong.
    std::size_t length = 0;
    for (char c : text) {
      room[length] = c;
      length += static_cast<std::size_t>(c != '-' && c != ' ');
    }
    return {room, length};
  }
  // Phones as typed are 8 to 16 bytes: two words, the second ending where the phone ends
  // and moved down to follow the first. Each word loses its separators, from the last one
  // down, by moving the bytes above each down by one; the second is stored where the
  // first now ends.
  std::uint64_t low, high;
  std::memcpy(&low, text.data(), 8);
  std::memcpy(&high, text.data() + n - 8, 8);
  high = n == 8 ? 0 : high >> (8 * (16 - n));
  const std::size_t keptLow = WithoutSeparators(low), keptHigh = WithoutSeparators(high);
  std::memcpy(room, &low, 8);
  std::memcpy(room + keptLow, &high, 8);
  return {room, keptLow + keptHigh - (16 - n)};  // the second word held 16 - n bytes of zeros
}

std::string NormalisePhone(std::string_view text) {
  std::string out(std::max<std::size_t>(text.size(), PhoneRoom), '\0');
  out.resize(NormalisePhoneInto(text, out.data()).size());
  return out;
}

bool PhonesOverlap(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return false;
  return a.size() <= b.size() ? b.find(a) != std::string_view::npos : a.find(b) != std::string_view::npos;
}

bool UsersPhonesOverlap(std::string_view dataI, std::string_view homeI, std::string_view dataJ,
                        std::string_view homeJ) {
  return PhonesOverlap(dataI, dataJ) || PhonesOverlap(dataI, homeJ) || PhonesOverlap(homeI, homeJ) ||
         PhonesOverlap(homeI, dataJ);
}

}  // namespace kelmo
