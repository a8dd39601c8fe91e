#include "search/callers/spelling.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace kelmo {

double JaroWinkler(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return a == b ? 1.0 : 0.0;
  const std::size_t window = std::max(a.size(), b.size()) / 2 > 0 ? std::max(a.size(), b.size()) / 2 - 1 : 0;
  // Names and handles are short: the marks fit on the stack.
  constexpr std::size_t Most = 64;
  a = a.substr(0, Most);
  b = b.substr(0, Most);
  std::array<bool, Most> usedA{}, usedB{};
  double matches = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::size_t from = i > window ? i - window : 0, to = std::min(b.size(), i + window + 1);
    for (std::size_t j = from; j < to; ++j) {
      if (usedB[j] || a[i] != b[j]) continue;
      usedA[i] = usedB[j] = true;
      ++matches;
      break;
    }
  }
  if (matches == 0) return 0.0;
  double transposed = 0;
  for (std::size_t i = 0, j = 0; i < a.size(); ++i) {
    if (!usedA[i]) continue;
    while (!usedB[j]) ++j;
    transposed += a[i] != b[j] ? 0.5 : 0.0;
    ++j;
  }
  const double jaro = (matches / static_cast<double>(a.size()) + matches / static_cast<double>(b.size()) +
                       (matches - transposed) / matches) /
                      3.0;
  std::size_t prefix = 0;
  while (prefix < 4 && prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  return jaro + static_cast<double>(prefix) * 0.1 * (1.0 - jaro);
}

bool JaroWinklerAtLeast(std::string_view a, std::string_view b, double least) {
  if (a.empty() || b.empty()) return JaroWinkler(a, b) >= least;
  // Most pairs are far apart: told so without the matching. The matches are no more than
  // the bytes the two have in common wherever they stand (counted by their low five bits,
  // which can only count more), and the similarity grows with the matches.
  const std::string_view cutA = a.substr(0, 64), cutB = b.substr(0, 64);
  std::array<std::uint8_t, 32> count{};
  for (const char c : cutA) ++count[static_cast<unsigned char>(c) & 31U];
  double common = 0;
  for (const char c : cutB) {
    std::uint8_t& left = count[static_cast<unsigned char>(c) & 31U];
    if (left == 0) continue;
    --left;
    ++common;
  }
  std::size_t prefix = 0;
  while (prefix < 4 && prefix < cutA.size() && prefix < cutB.size() && cutA[prefix] == cutB[prefix]) ++prefix;
  const double jaro =
      (common / static_cast<double>(cutA.size()) + common / static_cast<double>(cutB.size()) + 1.0) / 3.0;
  constexpr double Rounding = 1e-9;  // the bound is worked out in doubles too
  if (jaro + static_cast<double>(prefix) * 0.1 * (1.0 - jaro) < least - Rounding) return false;
  return JaroWinkler(a, b) >= least;
}

bool OneTypingError(std::string_view a, std::string_view b) {
  if (a == b) return false;
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  std::size_t k = 0;
  while (k < a.size() && a[k] == b[k]) ++k;
  if (a.size() == b.size()) {
    if (a.substr(k + 1) == b.substr(k + 1)) return true;  // one letter wrong
    return k + 1 < a.size() && a[k] == b[k + 1] && a[k + 1] == b[k] && a.substr(k + 2) == b.substr(k + 2);
  }
  return a.substr(k) == b.substr(k + 1);  // one letter more
}

}  // namespace kelmo
