#pragma once

#include <cstddef>
#include <cstdint>

namespace kelmo {

// The ways of finding every pair of users whose phones overlap. Each finds the same
// pairs; they differ in what they cost. Auto takes the first that the limits below allow.
enum class PhoneWay {
  Auto,
  // Phones of up to seven digits in a bit per value, the others through BloomFilters, then
  // sorting a few bits at a time, touching little memory: for the phones of a real board.
  // It hands over to Table when a phone is longer than a key holds or the pairs may be too
  // many to keep.
  Quick,
  // A table of every distinct phone and of the pieces of each that are phones too, the
  // pairs made from it and kept.
  Table,
  // The same table, the pairs found user by user as the pass goes: no memory for pairs.
  PerUser,
};

// The pairs of users are kept (8 bytes each) up to a few per user, which costs less memory
// than the loaded values, and at least a million, which any machine has room for; past
// that, Auto finds them user by user.
constexpr std::uint64_t KeptPairsPerUser = 4;
constexpr std::uint64_t LeastKeptPairs = std::uint64_t{1} << 20;
constexpr std::uint64_t MostPairsKept(std::int64_t users) {
  const std::uint64_t perUser = KeptPairsPerUser * static_cast<std::uint64_t>(users);
  return perUser > LeastKeptPairs ? perUser : LeastKeptPairs;
}
// A way told to keep its pairs keeps them however many they are.
constexpr std::uint64_t EveryPairKept = ~std::uint64_t{0};

// The quick way stops making pieces once they are more than half the pairs it may keep
// and a quarter of the phones: each piece found mostly makes a pair, and a board whose
// phones are all pieces of each other would otherwise fill memory before it hands over.
constexpr std::size_t MostQuickPieces(std::uint64_t mostPairs, std::size_t phones) {
  const std::uint64_t most = mostPairs / 2 + phones / 4;
  return most > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(most);
}

// How many items a long loop of the index works through between two looks at the keyboard
// and the signals: a few milliseconds of work at most.
constexpr std::uint32_t ItemsBetweenPulses = 1U << 14;

}  // namespace kelmo
