#include "search/callers/weights.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "search/kit/pacer.h"

namespace kelmo::callers {

namespace {

// The users' data a comparison reads is asked for this many comparisons ahead of it.
constexpr std::size_t Ahead = 16;
// Comparisons between two pulses: each reads two users from all over the board.
constexpr std::size_t ComparisonsBetweenPulses = 1024;

}  // namespace

double Bits(double m, double u) { return std::log2(std::max(m, 1e-9) / std::max(u, 1e-9)); }

Chance LearnChance(const Board& board, void (*pulse)(), std::uint32_t randomPairs) {
  Chance chance;
  std::array<double, 8> name{};
  std::array<double, 5> handle{};
  double phoneBoth = 0, phoneOverlap = 0, births = 0, swapped = 0, digit = 0, sameBirth = 0, pairs = 0;
  double passwords = 0, samePassword = 0, locations = 0, sameLocation = 0;
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  const auto next = [&state](std::int32_t below) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::int32_t>(state % static_cast<std::uint64_t>(below));
  };
  const std::uint32_t samples = board.users < 2 ? 0 : randomPairs;
  std::vector<std::pair<std::int32_t, std::int32_t>> drawn;
  drawn.reserve(samples);
  for (std::uint32_t s = 0; s < samples; ++s) {
    const std::int32_t i = next(board.users), j = next(board.users);
    if (i != j) drawn.emplace_back(i, j);
  }
  Pacer pacer(pulse, ComparisonsBetweenPulses);
  for (std::size_t s = 0; s < drawn.size(); ++s) {
    pacer.Did();
    for (const auto& [ahead, texts] : {std::pair{Ahead, false}, std::pair{Ahead / 2, true}})
      if (s + ahead < drawn.size()) {
        board.Prefetch(drawn[s + ahead].first, texts);
        board.Prefetch(drawn[s + ahead].second, texts);
      }
    const auto [i, j] = drawn[s];
    const Levels l = Compare(board, i, j);
    ++pairs;
    ++name[static_cast<std::size_t>(l.name)];
    ++handle[static_cast<std::size_t>(l.handle)];
    // Of the pairs where both hold the field (`held`), those that agree in it.
    const auto tally = [](double& of, double& agreeing, bool held, bool agree) {
      of += held ? 1 : 0;
      agreeing += held && agree ? 1 : 0;
    };
    tally(phoneBoth, phoneOverlap, l.phone != PhoneLikeness::Missing, l.phone == PhoneLikeness::Overlap);
    tally(passwords, samePassword, l.password != Agreement::Missing, l.password == Agreement::Same);
    tally(locations, sameLocation, l.location != Agreement::Missing, l.location == Agreement::Same);
    if (l.birth != BirthLikeness::Missing) {
      ++births;
      swapped += l.birth == BirthLikeness::Swapped ? 1 : 0;
      digit += l.birth == BirthLikeness::DigitOff ? 1 : 0;
      sameBirth += l.birth == BirthLikeness::Same ? 1 : 0;
    }
  }
  // Each share moved from the strangers' prior: a board of few users has few pairs to
  // tell, however many were drawn from it (each pair drawn many times).
  const double users = board.users, distinct = users * (users - 1) / 2;
  const double scale = pairs > 0 ? std::min(pairs, distinct) / pairs : 0;
  // The pair being weighed is one of the board's pairs: where the board's pairs are all
  // told, its agreement is taken out, as a value's holders leave the pair out (ByCount).
  const double itself = distinct > 0 ? std::min(pairs, distinct) / distinct : 0;
  const auto share = [scale, itself](double seen, double of, double prior) {
    const double told = of * scale;
    const double worth =
        std::clamp(strangers::PriorSeen / prior, strangers::PairsWorth, static_cast<double>(RandomPairs));
    const double shown = of > 0 && seen > 0 ? std::max(0.0, seen / of * told - itself) : 0;
    return (shown + prior * worth) / (told + worth);
  };
  using namespace strangers;
  const double nameUnlike =
      1 - NameSame - NameSameWords - NameTypo - NameNickname - NameSoundsLike - NameOneWord - NameOtherGiven;
  const std::array<double, 8> namePrior = {NameSame,       NameSameWords, NameTypo,       NameNickname,
                                           NameSoundsLike, NameOneWord,   NameOtherGiven, nameUnlike};
  for (std::size_t k = 0; k < name.size(); ++k) chance.name[k] = share(name[k], pairs, namePrior[k]);
  // Handles: of all pairs, those where one has none too (Missing).
  const std::array<double, 5> handlePrior = {HandleIsName, HandleSame, HandleAlike, 0.6, 0.4};
  for (std::size_t k = 0; k < handle.size(); ++k) chance.handle[k] = share(handle[k], pairs, handlePrior[k]);
  // Phones meet between households and shared lines as well as by chance: about a tenth as
  // many household pairs as users, on any board, each sharing a phone as a household does,
  // so that the prior of a small board is mostly its households'. The board says the rest.
  const double households = users > 1 ? kin::PairsPerUser * kin::Phone / ((users - 1) / 2) : 0;
  chance.withPhones = share(phoneOverlap, phoneBoth, Phone + households);
  chance.birthSwapped = share(swapped, births, BirthSwapped);
  chance.birthDigit = share(digit, births, BirthDigit);
  chance.birthSame = share(sameBirth, births, BirthSame);
  chance.passwordSame = share(samePassword, passwords, Password);
  chance.locationSame = share(sameLocation, locations, Location);
  return chance;
}

void Weights::ByCount::Set(double users, double agree, double prior, double least) {
  n = users;
  m = agree;
  strangers = prior;
  floor = least;
  for (std::uint32_t c = 0; c < Known; ++c) known[c] = Work(c);
}

double Weights::ByCount::Work(std::uint32_t count) const {
  // The other users that hold the value the pair holds, as one more of as many users as
  // the prior is worth.
  const double others = count > 2 ? static_cast<double>(count - 2) : 0;
  const double holding = (others + 1) / (std::max(0.0, n - 2) + 1 / strangers);
  return Bits(m, std::max(floor, holding));
}

Weights::Weights(std::int32_t users, const Chance& chance) {
  const double n = static_cast<double>(std::max(users, 1));
  nameSame.Set(n, prior::NameSame, strangers::NameSame, 0);
  nameSameWords.Set(n, prior::NameSameWords, strangers::NameSameWords, chance.Of(NameLikeness::SameWords));
  nameSameWordsHeld.Set(n, prior::NameSameWords, strangers::NameSameWords, 0);
  // Values strangers meet on more often than the priors say weigh by how often the board's
  // pairs do (ByCount above).
  handleSame.Set(n, prior::HandleSame, std::max(strangers::HandleSame, chance.Of(HandleLikeness::Same)), 0);
  handleIsName.Set(n, prior::HandleIsName, strangers::HandleIsName, chance.Of(HandleLikeness::IsName));
  phone.Set(n, prior::Phone, strangers::Phone, chance.withPhones * RarestPhoneShare);
  birthSame.Set(n, prior::BirthSame, std::max(strangers::BirthSame, chance.birthSame), 0);
  password.Set(n, prior::Password, std::max(strangers::Password, chance.passwordSame), 0);
  location.Set(n, prior::Location, std::max(strangers::Location, chance.locationSame), 0);
  sameWordsOfSurname.Set(n, prior::NameSameWords / namesakes::SameWords, strangers::SurnameKey, 0);
  typoOfSurname.Set(n, prior::NameTypo / namesakes::Typo, strangers::SurnameKey, 0);
  nicknameOfSurname.Set(n, prior::NameNickname / namesakes::Nickname, strangers::SurnameKey, 0);
  soundsOfSurname.Set(n, prior::NameSoundsLike / namesakes::SoundsLike, strangers::SurnameKey, 0);
  using namespace prior;
  nameTypo = Bits(NameTypo, chance.Of(NameLikeness::Typo));
  nameNickname = Bits(NameNickname, chance.Of(NameLikeness::Nickname));
  nameSounds = Bits(NameSoundsLike, chance.Of(NameLikeness::SoundsLike));
  nameOneWord = Bits(NameOneWord, chance.Of(NameLikeness::OneWord));
  nameOtherGiven = Bits(NameOtherGiven, chance.Of(NameLikeness::OtherGiven));
  nameUnlike =
      Bits(1 - NameSame - NameSameWords - NameTypo - NameNickname - NameSoundsLike - NameOneWord - NameOtherGiven,
           chance.Of(NameLikeness::Unlike));
  handleIsNameAtMost = Bits(HandleIsName, chance.Of(HandleLikeness::IsName));
  handleAlike = Bits(HandleAlike, chance.Of(HandleLikeness::Alike));
  handleUnlike = Bits(1 - HandleIsName - HandleSame - HandleAlike, chance.Of(HandleLikeness::Unlike));
  phoneApart = Bits(1 - Phone, 1 - chance.withPhones);
  birthSwapped = Bits(BirthSwapped, chance.birthSwapped);
  birthDigit = Bits(BirthDigit, chance.birthDigit);
  birthDiffer = Bits(1 - BirthSame - BirthSwapped - BirthDigit, 1.0);
  passwordDiffer = Bits(1 - Password, 1.0);
  locationDiffer = Bits(1 - Location, 1.0);
  kinName = {Bits(NameSame, kin::NameSame),
             Bits(NameSameWords, kin::NameSameWords),
             Bits(NameTypo, kin::NameTypo),
             Bits(NameNickname, kin::NameNickname),
             Bits(NameSoundsLike, kin::NameSoundsLike),
             Bits(NameOneWord, kin::NameOneWord),
             Bits(NameOtherGiven, kin::NameOtherGiven),
             0};  // unlike: of no household (Terms::kinMayBe)
  kinSameWordsReordered = Bits(NameSameWords, kin::NameSame);
  kinPhone = Bits(Phone, kin::Phone);
  kinPhoneApart = Bits(1 - Phone, 1 - kin::Phone);
  kinLocation = Bits(Location, kin::Location);
  kinLocationDiffer = Bits(1 - Location, 1 - kin::Location);
  kinPassword = Bits(Password, kin::Password);
  kinPasswordDiffer = Bits(1 - Password, 1 - kin::Password);
  kinBirth = Bits(BirthSame, kin::BirthSame);
  kinBirthDiffer = Bits(1 - BirthSame - BirthSwapped - BirthDigit, 1 - kin::BirthSame);

  commonPassword = Bits(Password, strangers::CommonPassword);
}

}  // namespace kelmo::callers
