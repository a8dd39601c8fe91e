#pragma once

#include <cstdint>
#include <string>

namespace kelmo {

// The request of a run, set by the main menu, and its result.
extern std::string SearchField;  // "1" name, "2" handle, "3" password, "4" phones, "5" birthdate
extern std::string SearchKind;   // "S" specific, else duplicates
extern std::int64_t MatchCount;

}  // namespace kelmo

namespace kelmo {
// The trimmed, upper-cased pattern of the last specific run; the report's header reads it.
extern std::string SearchPattern;
}  // namespace kelmo
