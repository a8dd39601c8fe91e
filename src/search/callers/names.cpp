#include "search/callers/names.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "search/kit/hashes.h"
#include "text/fold.h"

namespace kelmo {
namespace {

bool IsWordByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c >= 0x80 && c <= 0xA5);
}

// Soundex classes of A to Z: 0 for the letters that only part others.
constexpr std::array<char, 26> SoundexClass = {'0', '1', '2', '3', '0', '1', '2', '0', '0', '2', '2', '4', '5',
                                               '5', '0', '1', '2', '6', '2', '3', '0', '1', '0', '2', '0', '2'};

// Every word of `shorter` is matched to its own word of `longer`: the same word, or an
// initial standing for a word that begins with it; the words of `longer` left over are
// initials; and some word of two letters or more is matched whole.
bool WordsCover(std::vector<std::string> shorter, std::vector<std::string> longer) {
  bool whole = false;
  for (auto it = shorter.begin(); it != shorter.end();) {
    const auto same = std::find(longer.begin(), longer.end(), *it);
    if (same == longer.end()) {
      ++it;
      continue;
    }
    whole = whole || it->size() >= 2;
    longer.erase(same);
    it = shorter.erase(it);
  }
  for (const std::string& word : shorter) {
    const auto initial = std::find_if(longer.begin(), longer.end(), [&word](const std::string& other) {
      return (word.size() == 1 || other.size() == 1) && word[0] == other[0];
    });
    if (initial == longer.end()) return false;
    longer.erase(initial);
  }
  for (const std::string& left : longer)
    if (left.size() > 1) return false;
  return whole;
}

}  // namespace

std::vector<std::string> NameWords(std::string_view name) {
  const std::string upper = FoldToUpper(name);
  std::vector<std::string> words;
  std::string word;
  for (const char c : upper) {
    if (IsWordByte(static_cast<unsigned char>(c))) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::string SortedWords(const std::vector<std::string>& words) {
  std::vector<std::string> sorted = words;
  std::sort(sorted.begin(), sorted.end());
  std::string joined;
  for (const std::string& word : sorted) joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

std::uint64_t NameKeyHash(std::string_view text) { return text.empty() ? 0 : WordHashOf(text) | 1; }

std::uint64_t SortedWordsHash(std::string_view name) {
  char folded[64];
  std::array<std::string_view, 16> words{};
  std::size_t count = 0, at = 0;
  if (name.size() > sizeof folded) return NameKeyHash(SortedWords(NameWords(name)));
  for (std::size_t k = 0; k <= name.size(); ++k) {
    const unsigned char c = k < name.size() ? FoldByte(static_cast<unsigned char>(name[k])) : ' ';
    const bool word = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c >= 0x80 && c <= 0xA5);
    if (word) {
      folded[at++] = static_cast<char>(c);
      continue;
    }
    const std::size_t start =
        count == 0 ? 0 : static_cast<std::size_t>(words[count - 1].data() + words[count - 1].size() - folded);
    if (at > start) {
      if (count == words.size()) return NameKeyHash(SortedWords(NameWords(name)));
      words[count++] = std::string_view(folded + start, at - start);
    }
  }
  std::sort(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(count));
  char joined[80];
  std::size_t length = 0;
  for (std::size_t w = 0; w < count; ++w) {
    if (w > 0) joined[length++] = ' ';
    std::memcpy(joined + length, words[w].data(), words[w].size());
    length += words[w].size();
  }
  return NameKeyHash(std::string_view(joined, length));
}

std::string Soundex(std::string_view word) {
  std::string code;
  char last = 0;
  for (const char c : word) {
    if (c < 'A' || c > 'Z') continue;
    const char cls = SoundexClass[static_cast<std::size_t>(c - 'A')];
    if (code.empty()) {
      code += c;
    } else if (cls != '0' && cls != last) {
      code += cls;
    }
    if (c != 'H' && c != 'W') last = cls;
    if (code.size() == 4) break;
  }
  if (code.empty()) return std::string(word);  // digits or accented letters only: as they are
  code.resize(4, '0');
  return code;
}

std::string SoundsLike(const std::vector<std::string>& words) {
  std::vector<std::string> codes;
  for (const std::string& word : words)
    if (word.size() >= 2) codes.push_back(Soundex(word));
  return SortedWords(codes);
}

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

NameLikeness CompareNames(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.empty() || b.empty()) return NameLikeness::Unlike;
  if (a == b) return NameLikeness::Same;
  if (a.size() <= b.size() ? WordsCover(a, b) : WordsCover(b, a)) return NameLikeness::SameWords;
  const std::string sortedA = SortedWords(a), sortedB = SortedWords(b);
  if (OneTypingError(sortedA, sortedB) || JaroWinkler(sortedA, sortedB) >= 0.93) return NameLikeness::Typo;
  const std::string soundA = SoundsLike(a);
  if (!soundA.empty() && soundA == SoundsLike(b)) return NameLikeness::SoundsLike;
  for (const std::string& word : a)
    if (word.size() >= 2 && std::find(b.begin(), b.end(), word) != b.end()) return NameLikeness::OneWord;
  return NameLikeness::Unlike;
}

}  // namespace kelmo
