#include "search/pattern.h"

#include <array>
#include <bit>
#include <cstring>

#include "state/run.h"
#include "text/fold.h"
#include "text/phones.h"
#include "userdb/fields.h"

namespace kelmo {

ParsedPattern ParsePattern(std::string_view p) {
  const bool starFirst = !p.empty() && p.front() == '*';
  const bool starLast = !p.empty() && p.back() == '*';
  // One asterisk alone reads as two: every user with a value.
  if (p == "*") return {Contains, ""};
  if (starFirst && starLast) return {Contains, std::string(p.substr(1, p.size() - 2))};
  if (starFirst) return {EndsWith, std::string(p.substr(1))};
  if (starLast) return {BeginsWith, std::string(p.substr(0, p.size() - 1))};
  return {Contains, std::string(p)};
}

bool ValueMatches(std::string_view value, std::string_view key, MatchKindType kind) {
  switch (kind) {
    case BeginsWith: return value.size() >= key.size() && value.substr(0, key.size()) == key;
    case EndsWith: return value.size() >= key.size() && value.substr(value.size() - key.size()) == key;
    case Contains: return !value.empty() && value.find(key) != std::string_view::npos;
  }
  return false;
}

void ParseSearchPattern() {
  ParsedPattern parsed = ParsePattern(Request.SearchPattern);
  Request.MatchKind = parsed.kind;
  Request.SearchKey = std::move(parsed.key);
  Run.PhoneKey = NormalisePhone(Request.SearchKey);
  // The board upper-cases a password with Pascal's UpCase (a-z only) before its checksum:
  // the checksum is taken of the pattern as typed, not as the search folds it.
  Run.PatternChecksum = PasswordChecksum(ParsePattern(Request.TypedPattern).key);
}

namespace {

// The bytes that fold to a key's byte: itself where it folds to itself, and its other case.
struct FoldsTo {
  unsigned char self, other;  // both 0 with a flag below where no byte folds to it
  bool none;
};
constexpr std::array<FoldsTo, 256> FoldsToTable = [] {
  std::array<FoldsTo, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const auto u = static_cast<std::size_t>(c);
    const bool selfFolds = UpperTable[u] == c;
    table[u] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c), !selfFolds};
  }
  for (int c = 0; c < 256; ++c) {
    FoldsTo& to = table[UpperTable[static_cast<std::size_t>(c)]];
    if (UpperTable[static_cast<std::size_t>(c)] == c) continue;
    if (to.none)
      to = {static_cast<unsigned char>(c), static_cast<unsigned char>(c), false};
    else
      to.other = static_cast<unsigned char>(c);
  }
  return table;
}();

bool FoldedEqual(const char* value, std::string_view key) {
  for (std::size_t j = 0; j < key.size(); ++j)
    if (FoldByte(static_cast<unsigned char>(value[j])) != static_cast<unsigned char>(key[j])) return false;
  return true;
}

using Bytes16 = unsigned char __attribute__((vector_size(16)));

// One bit a byte of the 16 at `at`, set where the byte is one of two.
[[gnu::always_inline]] inline std::uint32_t BitsOfEither(const char* at, Bytes16 a, Bytes16 b) {
  Bytes16 bytes;
  std::memcpy(&bytes, at, 16);
  const auto hit = reinterpret_cast<Bytes16>((bytes == a) | (bytes == b));
#if defined(__SSE2__)
  using Chars16 = char __attribute__((vector_size(16)));
  return static_cast<std::uint32_t>(__builtin_ia32_pmovmskb128(reinterpret_cast<Chars16>(hit)));
#else
  std::uint32_t bits = 0;
  for (int k = 0; k < 16; ++k) bits |= static_cast<std::uint32_t>(hit[k] & 1U) << k;
  return bits;
#endif
}

// Values up to this long are looked through sixteen bytes at a time.
constexpr std::size_t WideMost = 64;
static_assert(ValueArray::ReadAhead >= 16, "a short value is loaded as sixteen bytes from its start");

// Whether the key (folded, not empty) lies anywhere in the value folded. Most values hold no
// place where both the key's first and last bytes fit: found for sixteen places at a time,
// without folding or copying the value, and only those places compared whole.
bool ContainsFolded(std::string_view value, std::string_view key) {
  const std::size_t n = value.size(), m = key.size();
  if (n < m) return false;
  if (n > WideMost) return FoldToUpper(value).find(key) != std::string::npos;
  const FoldsTo first = FoldsToTable[static_cast<unsigned char>(key.front())];
  const FoldsTo last = FoldsToTable[static_cast<unsigned char>(key.back())];
  if (first.none || last.none) return false;
  const auto splat = [](unsigned char c) { return Bytes16{} + c; };
  const Bytes16 f1 = splat(first.self), f2 = splat(first.other), l1 = splat(last.self), l2 = splat(last.other);
  const char* v = value.data();
  // Bit j: byte j may stand for the key's first byte, or its last; a value of at most 16
  // bytes is read as 16, a longer one in loads within it, the last one overlapping.
  std::uint64_t firsts, lasts;
  if (n <= 16) {
    firsts = BitsOfEither(v, f1, f2);
    lasts = BitsOfEither(v, l1, l2);
  } else {
    firsts = lasts = 0;
    for (std::size_t k = 0; k + 16 < n; k += 16) {
      firsts |= std::uint64_t{BitsOfEither(v + k, f1, f2)} << k;
      lasts |= std::uint64_t{BitsOfEither(v + k, l1, l2)} << k;
    }
    firsts |= std::uint64_t{BitsOfEither(v + n - 16, f1, f2)} << (n - 16);
    lasts |= std::uint64_t{BitsOfEither(v + n - 16, l1, l2)} << (n - 16);
  }
  const std::size_t places = n - m + 1;
  std::uint64_t candidates = firsts & (lasts >> (m - 1));
  if (places < 64) candidates &= (std::uint64_t{1} << places) - 1;
  for (; candidates != 0; candidates &= candidates - 1)
    if (FoldedEqual(v + std::countr_zero(candidates), key)) return true;
  return false;
}

// Folding goes byte by byte and keeps the length: only the part of the value that meets
// the key is folded, out of line, with the stack it needs.
[[gnu::noinline]] bool FoldedKeyMatches(std::string_view value, std::string_view key, MatchKindType kind) {
  switch (kind) {
    case BeginsWith: return value.size() >= key.size() && FoldedEqual(value.data(), key);
    case EndsWith: return value.size() >= key.size() && FoldedEqual(value.data() + value.size() - key.size(), key);
    case Contains: return ContainsFolded(value, key);
  }
  return false;
}

// An empty key, the search of every user, is met by a value's length alone, with no call.
[[gnu::always_inline]] inline bool FoldedMatches(std::string_view value, std::string_view key, MatchKindType kind) {
  if (key.empty()) return kind != Contains || !value.empty();
  return FoldedKeyMatches(value, key, kind);
}

}  // namespace

namespace {

// A user whose password is kept only as its checksum: an empty key (blank, "*", "**")
// matches, as it matches every password; a pattern with no wildcard at either end is the
// whole password, tested by its checksum; a wildcard at an end with a key cannot be tested.
bool ChecksumMatches(std::uint32_t checksum) {
  ++Request.ChecksumUserCount;
  if (Request.SearchKey.empty()) return true;
  const std::string& p = Request.SearchPattern;
  if (p.front() == '*' || p.back() == '*') {
    ++Request.UntestedCount;
    return false;
  }
  return checksum == Run.PatternChecksum;
}

}  // namespace

std::string ChecksumUsersNote() {
  const std::int64_t users = Request.ChecksumUserCount, untested = Request.UntestedCount;
  if (users == 0) return {};
  return std::to_string(users) + (users == 1 ? " user keeps" : " users keep") +
         " the password only as a checksum: " + std::to_string(users - untested) + " tested as a whole password, " +
         std::to_string(untested) + " could not be tested";
}

bool RecordMatches(std::int32_t k) {
  if (!Run.PasswordChecksums.empty() && Run.PasswordChecksums[static_cast<std::size_t>(k)] != 0 &&
      Run.FieldValues[k].empty())
    return ChecksumMatches(Run.PasswordChecksums[static_cast<std::size_t>(k)]);
  if (!SearchedField().phones) return FoldedMatches(Run.FieldValues[k], Request.SearchKey, Request.MatchKind);
  return FoldedMatches(Run.FieldValues[k], Run.PhoneKey, Request.MatchKind) ||
         FoldedMatches(Run.HomePhoneValues[k], Run.PhoneKey, Request.MatchKind);
}

}  // namespace kelmo
