#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelmo::platform {

// The UTF-8 form of a code page 437 byte as the PC screen draws it (graphics for 0-31).
std::string_view Cp437ToUtf8(std::uint8_t byte);
char32_t Cp437ToCodePoint(std::uint8_t byte);

// The code page 437 byte of a typed Unicode character, or -1 when it has none.
int UnicodeToCp437(char32_t codePoint);
// The code page 437 byte of one whole, valid UTF-8 sequence as a character typed into a
// field, or -1 when it has no such form (a control character, or none at all).
int TypedCp437(std::string_view sequence);

// A code page 437 byte string rendered as UTF-8.
std::string Cp437StringToUtf8(std::string_view text);

}  // namespace kelmo::platform
