#include "text/fold.h"

#include <cstdint>
#include <cstring>

#include "text/word_bytes.h"

namespace kelmo {

void FoldInPlace(char* text, std::size_t length) {
  using word_bytes::High;
  using word_bytes::Ones;
  std::size_t k = 0;
  for (; k + 8 <= length; k += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + k, 8);
    if (word & High) {  // an accented letter or graphics among them: byte by byte
      for (std::size_t j = k; j < k + 8; ++j)
        text[j] = static_cast<char>(FoldByte(static_cast<unsigned char>(text[j])));
      continue;
    }
    // High bit of each byte set where the byte lies in 'a'..'z'; those lose their 0x20 bit.
    const std::uint64_t fromA = word + (0x80 - 'a') * Ones;
    const std::uint64_t pastZ = word + (0x80 - 'z' - 1) * Ones;
    word ^= ((fromA ^ pastZ) & High) >> 2;
    std::memcpy(text + k, &word, 8);
  }
  for (; k < length; ++k) text[k] = static_cast<char>(FoldByte(static_cast<unsigned char>(text[k])));
}

std::string FoldToUpper(std::string_view text) {
  std::string out(text);
  FoldInPlace(out.data(), out.size());
  return out;
}

std::string_view TrimSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string ControlsShown(std::string_view text) {
  std::string shown(text);
  for (char& c : shown)
    if (IsControlByte(static_cast<unsigned char>(c))) c = '?';
  return shown;
}

}  // namespace kelmo
