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
// password; few keep their handle, which they make up anew.
namespace prior {
constexpr double NameSame = 0.30, NameSameWords = 0.25, NameTypo = 0.10, NameNickname = 0.04, NameSoundsLike = 0.04,
                 NameOneWord = 0.02, NameOtherGiven = 0.03;
constexpr double HandleSame = 0.10, HandleIsName = 0.15, HandleAlike = 0.05;
constexpr double Phone = 0.60;
constexpr double BirthSame = 0.55, BirthSwapped = 0.08, BirthDigit = 0.08;
constexpr double Password = 0.40;
constexpr double Location = 0.55;
}  // namespace prior

// How often two strangers agree in each way on any board, before its own counts say: the
// same 10-digit phone about once in a million pairs (a shared line, a household, a number
// made up), the same birthdate once in 20,000, the same password once in 10,000, and so on.
// Small boards are weighed from these; a board's counts move them as it grows.
namespace strangers {
constexpr double NameSame = 5e-5, NameSameWords = 5e-5, NameTypo = 2e-4, NameNickname = 1e-4, NameSoundsLike = 2e-4,
                 NameOneWord = 0.01, NameOtherGiven = 0.005;
constexpr double HandleSame = 1e-6, HandleIsName = 1e-6, HandleAlike = 1e-4;
constexpr double Phone = 1e-6;
constexpr double BirthSame = 5e-5, BirthSwapped = 5e-5, BirthDigit = 4e-4;
constexpr double Password = 1e-4;
constexpr double Location = 0.02;
// How many users of a board choose one of the most common passwords, each.
constexpr double CommonPassword = 0.005;
// How many pairs of strangers the priors are worth against the pairs a board shows.
constexpr double PairsWorth = 1000;
}  // namespace strangers

// How often two people of one household (the same surname, another given name) agree: they
// share a phone, a town and often a password, so those say little for one caller there.
namespace kin {
constexpr double Phone = 0.9, Location = 0.9, Password = 0.3, BirthSame = 0.03;
}  // namespace kin

// Random pairs looked at to learn how often two strangers agree in each way.
constexpr std::uint32_t RandomPairs = 100000;
// However few hold a phone, strangers' phones meet this share of how often random pairs'
// phones overlap (households, shared lines): a phone never weighs more than that says.
constexpr double RarestPhoneShare = 0.25;

// How often strangers agree in each way, learnt from random pairs of the board.
struct Chance {
  std::array<double, 8> name{};    // by NameLikeness
  std::array<double, 5> handle{};  // by HandleLikeness
  double birthSwapped = 0, birthDigit = 0;
  double withPhones = 0;  // of the pairs where both have phones: how many overlap
  double Of(NameLikeness l) const { return name[static_cast<std::size_t>(l)]; }
  double Of(HandleLikeness l) const { return handle[static_cast<std::size_t>(l)]; }
};

// From `pairs` random pairs drawn the same way on every run (the same board learns the
// same), each share moved from the strangers' prior by as many pairs as the board has
// (at most those drawn); `pulse` as the search's.
Chance LearnChance(const Board& board, void (*pulse)(), std::uint32_t pairs = RandomPairs);

// log2(m / u): what agreeing weighs where a second account agrees so with chance m and
// a stranger with chance u.
double Bits(double m, double u);

// What each way of agreeing and disagreeing weighs, in bits, on a board of `users` users
// whose strangers agree as `chance` says.
struct Weights {
  Weights(std::int32_t users, const Chance& chance);

  // What agreeing on a value weighs, by how many users hold it (the pair among them):
  // Bits(m, the chance that a stranger holds it, or `floor` where that is more), worked out
  // once for the common counts. The chance is the share of the board's other users that
  // hold it, moved from the prior `strangers` by one holder in 1 / `strangers` users, so
  // that a small board leans on the prior and a value only the pair holds still has one.
  struct ByCount {
    static constexpr std::uint32_t Known = 1024;
    double n = 1, m = 0, floor = 0, strangers = 1;
    std::array<double, Known> known{};
    void Set(double users, double agree, double prior, double least);
    double Work(std::uint32_t count) const;
    double operator()(std::uint32_t count) const { return count < Known ? known[count] : Work(count); }
  };
  ByCount nameSame, nameSameWords, handleSame, handleIsName, phone, birthSame, password, location;
  double nameTypo = 0, nameNickname = 0, nameSounds = 0, nameOneWord = 0, nameOtherGiven = 0, nameUnlike = 0;
  double handleAlike = 0, handleUnlike = 0, phoneApart = 0;
  double birthSwapped = 0, birthDigit = 0, birthDiffer = 0, passwordDiffer = 0, locationDiffer = 0;
  // What a phone, a town, a password and a birthdate agreeing weigh at most between two
  // users of another given name and one surname, as between the people of a household.
  double phoneKin = 0, locationKin = 0, passwordKin = 0, birthKin = 0;
  // What one of the most common passwords weighs at most.
  double commonPassword = 0;
  // The most a name that is not the same words can weigh; and a handle that is the other's name.
  double bestUnlikeName = 0, handleIsNameAtMost = 0;
};

}  // namespace kelmo::callers
