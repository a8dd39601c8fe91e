#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelmo {

enum MatchKindType : std::int16_t { BeginsWith = 1, Contains = 2, EndsWith = 3 };

extern MatchKindType MatchKind;
extern std::string SearchKey;

void AskSearchPattern();
void ParseSearchPattern();
bool RecordMatches(std::int32_t k);
// The rule of one MatchKind for an upper-cased value and key.
bool ValueMatches(std::string_view value, std::string_view key, MatchKindType kind);

}  // namespace kelmo
