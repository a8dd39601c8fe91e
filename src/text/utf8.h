#pragma once

#include <cstddef>
#include <string_view>

namespace kelmo {

// The length of the UTF-8 sequence at the start of `bytes` when it is valid (no overlong
// form, surrogate or code point past 10FFFFh); 0 when its first byte begins no valid
// sequence; -1 when the bytes so far are valid but the sequence is cut short.
int Utf8SequenceLength(std::string_view bytes);
// Pre: `sequence` is one whole valid UTF-8 sequence.
char32_t DecodeUtf8(std::string_view sequence);

}  // namespace kelmo
