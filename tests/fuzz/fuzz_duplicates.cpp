// Random boards shaped to move between the ways of finding duplicates (short phones,
// digits only, pieces of one another, separators, long phones, many equal values): every
// way's groups must be the rule's, pair for pair.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "search/duplicates/equal_index.h"
#include "search/duplicates/phone_index.h"
#include "search/duplicates/rule.h"
#include "state/value_array.h"
#include "text/phones.h"

namespace {

using kelmo::PhoneWay;
using kelmo::ValueArray;

// A value from the bytes at `at`: its length from the first byte, its characters from an
// alphabet chosen by the board's shape, or a piece of an earlier value.
std::string Value(const std::uint8_t* data, std::size_t size, std::size_t& at, const std::string& alphabet,
                  std::size_t longest, const std::vector<std::string>& earlier) {
  if (at >= size) return {};
  const std::uint8_t head = data[at++];
  if ((head & 0xC0) == 0xC0 && !earlier.empty()) {
    // A piece of an earlier value: what makes phones overlap.
    const std::string& other = earlier[head % earlier.size()];
    if (other.empty() || at >= size) return other;
    const std::size_t from = data[at++] % other.size();
    return other.substr(from, 1 + (at < size ? data[at++] : 0) % (other.size() - from));
  }
  std::string value;
  for (std::size_t n = head % (longest + 1); n > 0 && at < size; --n) value += alphabet[data[at++] % alphabet.size()];
  return value;
}

// Each user's later duplicates, as an index gives them.
template <typename Index>
std::vector<std::vector<std::int32_t>> Groups(Index& index, std::int32_t users) {
  std::vector<std::vector<std::int32_t>> groups(static_cast<std::size_t>(users));
  std::vector<std::int32_t> later;
  for (std::int32_t i = 0; i < users; ++i) {
    index.LaterDuplicates(i, later);
    groups[static_cast<std::size_t>(i)] = later;
  }
  return groups;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t shape = data[0];
  const bool phones = (shape & 1) != 0;
  static const std::string alphabets[] = {"0123456789", "12", "1- ", "0123456789()+ -", "ab", "aA "};
  const std::string& alphabet = alphabets[(shape >> 1) % (phones ? 4 : 6)];
  const std::size_t longest = (shape & 0x80) != 0 ? 24 : 8;  // past 15 bytes: phones too long for a key
  const std::size_t users = 1 + data[1] % 96;
  std::vector<std::string> values, home;
  std::size_t at = 2;
  for (std::size_t k = 0; k < users; ++k) {
    values.push_back(Value(data, size, at, alphabet, longest, values));
    home.push_back(phones ? Value(data, size, at, alphabet, longest, values) : std::string());
  }
  ValueArray valueArray, homeArray;
  valueArray.Create(static_cast<std::int32_t>(users), 64);
  homeArray.Create(static_cast<std::int32_t>(users), 64);
  for (std::size_t k = 0; k < users; ++k) {
    valueArray.Append(phones ? kelmo::NormalisePhone(values[k]) : values[k]);
    homeArray.Append(kelmo::NormalisePhone(home[k]));
  }
  const ValueArray* homePhones = phones ? &homeArray : nullptr;
  std::vector<std::vector<std::int32_t>> rule(users);
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(users); ++i)
    for (std::int32_t j = i + 1; j < static_cast<std::int32_t>(users); ++j)
      if (kelmo::IsDuplicate(valueArray, homePhones, i, j)) rule[static_cast<std::size_t>(i)].push_back(j);
  if (!phones) {
    for (const auto compared : {kelmo::EqualValueIndex::Compared::Grouped, kelmo::EqualValueIndex::Compared::AsFound}) {
      kelmo::EqualValueIndex index;
      index.Build(valueArray, nullptr, compared);
      if (Groups(index, valueArray.Size()) != rule) std::abort();
    }
    // Gathered a few users at a time, as loading hands them over.
    kelmo::EqualValueIndex::Gathering gathering(valueArray.Size());
    for (std::int32_t end = 0; end < valueArray.Size();) {
      end = std::min(valueArray.Size(), end + 1 + static_cast<std::int32_t>(data[size - 1] % 17));
      gathering.Take(valueArray, end);
    }
    kelmo::EqualValueIndex gathered;
    gathered.Build(valueArray, gathering);
    if (Groups(gathered, valueArray.Size()) != rule) std::abort();
    return 0;
  }
  for (const PhoneWay way : {PhoneWay::Auto, PhoneWay::Quick, PhoneWay::Table, PhoneWay::PerUser}) {
    kelmo::PhoneIndex index;
    index.Build(valueArray, homeArray, way);
    if (Groups(index, valueArray.Size()) != rule) std::abort();
  }
  return 0;
}
