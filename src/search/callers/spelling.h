#pragma once

#include <string_view>

// How alike two spellings are: the measures the names and handles of two users are
// compared by, apart from what a name's words mean.
namespace kelmo {

// Jaro-Winkler similarity, 0 (nothing alike) to 1 (the same).
double JaroWinkler(std::string_view a, std::string_view b);
// JaroWinkler(a, b) >= least, most often told without working it out.
bool JaroWinklerAtLeast(std::string_view a, std::string_view b, double least);
// The similarity from which two names or handles are alike.
constexpr double AlikeAtLeast = 0.93;
// One letter typed wrong, left out, added or two swapped.
bool OneTypingError(std::string_view a, std::string_view b);

}  // namespace kelmo
