#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelmo {

// The phone without its dashes and spaces.
std::string NormalisePhone(std::string_view text);
// The same into room for text.size() bytes and at least PhoneRoom, for loops over many
// phones.
constexpr std::size_t PhoneRoom = 16;
std::string_view NormalisePhoneInto(std::string_view text, char* room);
// Two phones overlap when both are non-empty and one contains the other.
bool PhonesOverlap(std::string_view a, std::string_view b);
// Two users are duplicates by phone when any phone of one overlaps any phone of the other.
bool UsersPhonesOverlap(std::string_view dataI, std::string_view homeI, std::string_view dataJ, std::string_view homeJ);

}  // namespace kelmo
