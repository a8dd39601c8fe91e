#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "search/callers/board.h"
#include "search/callers/comparison.h"

namespace kelmo::callers {

// How often a true second account agrees with its first in each way: the priors, before
// the board says how often strangers do. Estimated from how callers open second accounts:
// most keep their phone and birthdate, many their password; few keep their handle, which
// they make up anew. A board keeps names unique, so a second account's name is seldom the
// same: it is written another way (in another order, an initial for a word, a middle
// initial added), a short form, a typing error, a new given name, or a new name.
namespace prior {
constexpr double NameSame = 0.10, NameSameWords = 0.30, NameTypo = 0.12, NameNickname = 0.08, NameSoundsLike = 0.04,
                 NameOneWord = 0.02, NameOtherGiven = 0.10;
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
// Two strangers share a surname and a given name's first letter about once in this many pairs.
constexpr double SurnameKey = 1e-4;
// How many pairs of strangers the priors are worth against the pairs a board shows, at
// least; a rare agreement's prior is worth as many pairs as it takes to see it PriorSeen
// times (at most as many pairs as are drawn), so that a small board that shows none of
// it does not make it weigh as if it never happened.
constexpr double PairsWorth = 1000, PriorSeen = 5;
}  // namespace strangers

// Of the users who share a surname and a given name's first letter, how many one of them
// stands to in each way: names the same but for an initial, one typing error apart (often
// a middle initial of their own), a short form, or sounding alike. Where a surname is
// common on the board, its namesakes weigh by these, not by the board's average.
namespace namesakes {
constexpr double SameWords = 0.25, Typo = 0.15, Nickname = 0.05, SoundsLike = 0.1;
}  // namespace namesakes

// How the people of one household agree: the same surname and another given name, one
// phone and town, often a password, and now and then twins' birthdate. A pair is weighed
// both against strangers and against two people of one household, and scores as the
// likelier of the two allows (Judged in score.h).
namespace kin {
// Of two people of a household, how often their names stand so, by NameLikeness: mostly
// one surname and two given names; seldom given names a letter apart or sounding alike, or
// one written as an initial; a name the same, or the same words, hardly ever (the board
// keeps names unique). A household shares its surname: names unlike are of none.
constexpr double NameSame = 0.0005, NameSameWords = 0.003, NameTypo = 0.005, NameNickname = 0.002,
                 NameSoundsLike = 0.01, NameOneWord = 0.02, NameOtherGiven = 0.9595;
constexpr double Phone = 0.9, Location = 0.9, Password = 0.3, BirthSame = 0.02;
// Pairs of people of one household on a board, for each of its users.
constexpr double PairsPerUser = 0.1;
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
  // Of the pairs where both hold one: how many hold the same birthdate, password, town.
  double birthSame = 0, passwordSame = 0, locationSame = 0;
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
  // hold it, moved from `strangers` (how often two strangers hold one value) by as many
  // users as two strangers take to meet so (1 / `strangers`), so that a small board leans
  // on it and a value only the pair holds still has a holder. Where the board's random
  // pairs show values met more often, `strangers` is theirs: a board whose handles or
  // towns are often shared weighs each one held by few as the pairs say, not as if no one
  // else could choose it.
  struct ByCount {
    static constexpr std::uint32_t Known = 1024;
    double n = 1, m = 0, floor = 0, strangers = 1;
    std::array<double, Known> known{};
    void Set(double users, double agree, double prior, double least);
    double Work(std::uint32_t count) const;
    double operator()(std::uint32_t count) const { return count < Known ? known[count] : Work(count); }
  };
  ByCount nameSame, nameSameWords, handleSame, handleIsName, phone, birthSame, password, location;
  // The same words as a name held so often, with nothing taken for strangers alike in other
  // ways: of the same words in another order, and of names whose surname and given letter
  // are the same (their namesakes then bound how often strangers are alike so).
  ByCount nameSameWordsHeld;
  // The name's likeness among the namesakes of a surname and given letter, by how many
  // users hold that key (namesakes above): the same words, one typing error, a short
  // form, sounding alike.
  ByCount sameWordsOfSurname, typoOfSurname, nicknameOfSurname, soundsOfSurname;
  double nameTypo = 0, nameNickname = 0, nameSounds = 0, nameOneWord = 0, nameOtherGiven = 0, nameUnlike = 0;
  double handleAlike = 0, handleUnlike = 0, phoneApart = 0;
  double birthSwapped = 0, birthDigit = 0, birthDiffer = 0, passwordDiffer = 0, locationDiffer = 0;
  // What each way of agreeing weighs against two people of one household rather than two
  // strangers: the names by NameLikeness; where a household agrees as strangers do (handles,
  // birthdates swapped or a digit off), the weight against strangers.
  std::array<double, 8> kinName{};
  double kinSameWordsReordered = 0;  // the same words in another order: one name
  double kinPhone = 0, kinPhoneApart = 0, kinLocation = 0, kinLocationDiffer = 0, kinPassword = 0,
         kinPasswordDiffer = 0, kinBirth = 0, kinBirthDiffer = 0;

  // What one of the most common passwords weighs at most.
  double commonPassword = 0;
  // The most a handle that is the other's name can weigh.
  double handleIsNameAtMost = 0;
};

}  // namespace kelmo::callers
