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
  std::array<double, 6> name{};
  std::array<double, 5> handle{};
  double phoneBoth = 0, phoneOverlap = 0, births = 0, swapped = 0, digit = 0, pairs = 0;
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
    if (l.phone != PhoneLikeness::Missing) {
      ++phoneBoth;
      phoneOverlap += l.phone == PhoneLikeness::Overlap ? 1 : 0;
    }
    if (l.birth != BirthLikeness::Missing) {
      ++births;
      swapped += l.birth == BirthLikeness::Swapped ? 1 : 0;
      digit += l.birth == BirthLikeness::DigitOff ? 1 : 0;
    }
  }
  // Half a pair where none was seen: a way no stranger agreed in still has a chance.
  const auto share = [](double seen, double of) { return (seen + 0.5) / (of + 1.0); };
  for (std::size_t k = 0; k < name.size(); ++k) chance.name[k] = share(name[k], pairs);
  for (std::size_t k = 0; k < handle.size(); ++k) chance.handle[k] = share(handle[k], pairs);
  chance.withPhones = share(phoneOverlap, phoneBoth);
  chance.birthSwapped = share(swapped, births);
  chance.birthDigit = share(digit, births);
  return chance;
}

void Weights::ByCount::Set(double users, double agree, double least) {
  n = users;
  m = agree;
  floor = least;
  for (std::uint32_t c = 0; c < Known; ++c) known[c] = Work(c);
}

double Weights::ByCount::Work(std::uint32_t count) const {
  // The chance that a stranger holds the value `count` users hold.
  const double holding = std::max(1.0, static_cast<double>(count)) / n;
  return Bits(m, std::max(floor, holding));
}

Weights::Weights(std::int32_t users, const Chance& chance) {
  using namespace prior;
  const double n = static_cast<double>(std::max(users, 1));
  nameSame.Set(n, NameSame, 0);
  nameSameWords.Set(n, NameSameWords, chance.Of(NameLikeness::SameWords));
  handleSame.Set(n, HandleSame, 0);
  handleIsName.Set(n, HandleIsName, chance.Of(HandleLikeness::IsName));
  phone.Set(n, Phone, chance.withPhones * RarestPhoneShare);
  birthSame.Set(n, BirthSame, 0);
  password.Set(n, Password, 0);
  location.Set(n, Location, 0);
  nameTypo = Bits(NameTypo, chance.Of(NameLikeness::Typo));
  nameSounds = Bits(NameSoundsLike, chance.Of(NameLikeness::SoundsLike));
  nameOneWord = Bits(NameOneWord, chance.Of(NameLikeness::OneWord));
  nameUnlike =
      Bits(1 - NameSame - NameSameWords - NameTypo - NameSoundsLike - NameOneWord, chance.Of(NameLikeness::Unlike));
  bestUnlikeName = std::max(
      {Bits(NameSameWords, chance.Of(NameLikeness::SameWords)), nameTypo, nameSounds, nameOneWord, nameUnlike});
  handleIsNameAtMost = Bits(HandleIsName, chance.Of(HandleLikeness::IsName));
  handleAlike = Bits(HandleAlike, chance.Of(HandleLikeness::Alike));
  handleUnlike = Bits(1 - HandleIsName - HandleSame - HandleAlike, chance.Of(HandleLikeness::Unlike));
  phoneApart = Bits(1 - Phone, 1 - chance.withPhones);
  birthSwapped = Bits(BirthSwapped, chance.birthSwapped);
  birthDigit = Bits(BirthDigit, chance.birthDigit);
  birthDiffer = Bits(1 - BirthSame - BirthSwapped - BirthDigit, 1.0);
  passwordDiffer = Bits(1 - Password, 1.0);
  locationDiffer = Bits(1 - Location, 1.0);
}

}  // namespace kelmo::callers
