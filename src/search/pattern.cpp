#include "search/pattern.h"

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

// FoldToUpper into a buffer kept from one user to the next.
std::string_view Upper(std::string_view value) {
  Run.UpperValue.assign(value);
  FoldInPlace(Run.UpperValue.data(), Run.UpperValue.size());
  return Run.UpperValue;
}

// Folding goes byte by byte and keeps the length: only the part of the value that meets
// the key is folded, and nothing when the key is empty.
bool FoldedMatches(std::string_view value, std::string_view key, MatchKindType kind) {
  if (key.empty()) return ValueMatches(value, key, kind);
  if (kind != Contains) {
    if (value.size() < key.size()) return false;
    value = kind == BeginsWith ? value.substr(0, key.size()) : value.substr(value.size() - key.size());
  }
  return ValueMatches(Upper(value), key, kind);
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
