#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "state/request.h"

namespace kelmo {

// The grammar: '*' first or last (or both) is a wildcard; one '*' alone matches every value.
struct ParsedPattern {
  MatchKindType kind;
  std::string key;
};
ParsedPattern ParsePattern(std::string_view pattern);
// The rule of one MatchKind for an upper-cased value and key.
bool ValueMatches(std::string_view value, std::string_view key, MatchKindType kind);

// SearchPattern into MatchKind and SearchKey (and the run's normalised phone key).
void ParseSearchPattern();
bool RecordMatches(std::int32_t k);
// After a password search of a board that keeps some passwords only as checksums: how many,
// and how many of them the pattern was tested on. Empty when there were none.
std::string ChecksumUsersNote();

}  // namespace kelmo
