#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "search/callers/board.h"
#include "search/callers/comparison.h"

namespace kelmo::callers {

// How often a true second account agrees with its first in each way: the priors, before
// the board says how often strangers do. Estimated from how callers open second accounts:
// most keep their phone and birthdate, many their name (often written another way) and
// password; few keep their handle, which they make up anew. A surname alone in common is
// rarer for a second account than for two people of one household (who share a phone and
// a town too), so it weighs against.
namespace prior {
constexpr double NameSame = 0.30, NameSameWords = 0.25, NameTypo = 0.12, NameSoundsLike = 0.05, NameOneWord = 0.02;
constexpr double HandleSame = 0.10, HandleIsName = 0.15, HandleAlike = 0.05;
constexpr double Phone = 0.60;
constexpr double BirthSame = 0.55, BirthSwapped = 0.08, BirthDigit = 0.08;
constexpr double Password = 0.40;
constexpr double Location = 0.55;
}  // namespace prior

// Random pairs looked at to learn how often two strangers agree in each way.
constexpr std::uint32_t RandomPairs = 100000;
// However few hold a phone, strangers' phones meet this share of how often random pairs'
// phones overlap (households, shared lines): a phone never weighs more than that says.
constexpr double RarestPhoneShare = 0.25;

// How often strangers agree in each way, learnt from random pairs of the board.
struct Chance {
  std::array<double, 6> name{};    // by NameLikeness
  std::array<double, 5> handle{};  // by HandleLikeness
  double birthSwapped = 0, birthDigit = 0;
  double withPhones = 0;  // of the pairs where both have phones: how many overlap
  double Of(NameLikeness l) const { return name[static_cast<std::size_t>(l)]; }
  double Of(HandleLikeness l) const { return handle[static_cast<std::size_t>(l)]; }
};

// From `pairs` random pairs drawn the same way on every run (the same board learns the
// same); `pulse` as the search's.
Chance LearnChance(const Board& board, void (*pulse)(), std::uint32_t pairs = RandomPairs);

// log2(m / u): what agreeing weighs where a second account agrees so with chance m and
// a stranger with chance u.
double Bits(double m, double u);

// What each way of agreeing and disagreeing weighs, in bits, on a board of `users` users
// whose strangers agree as `chance` says.
struct Weights {
  Weights(std::int32_t users, const Chance& chance);

  // What agreeing on a value weighs, by how many users hold it: Bits(m, the chance of
  // holding it, or `floor` where that is more), worked out once for the common counts.
  struct ByCount {
    static constexpr std::uint32_t Known = 1024;
    double n = 1, m = 0, floor = 0;
    std::array<double, Known> known{};
    void Set(double users, double agree, double least);
    double Work(std::uint32_t count) const;
    double operator()(std::uint32_t count) const { return count < Known ? known[count] : Work(count); }
  };
  ByCount nameSame, nameSameWords, handleSame, handleIsName, phone, birthSame, password, location;
  double nameTypo = 0, nameSounds = 0, nameOneWord = 0, nameUnlike = 0;
  double handleAlike = 0, handleUnlike = 0, phoneApart = 0;
  double birthSwapped = 0, birthDigit = 0, birthDiffer = 0, passwordDiffer = 0, locationDiffer = 0;
  // The most a name that is not the same words can weigh; and a handle that is the other's name.
  double bestUnlikeName = 0, handleIsNameAtMost = 0;
};

}  // namespace kelmo::callers
