#include "text/utf8.h"

namespace kelmo {
namespace {

int LengthFromLead(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `b` may stand at place `i` (1 or more) of a sequence led by `lead`: the second
// byte's range also rules out overlong forms, surrogates and code points past 10FFFFh.
bool Continues(unsigned char lead, std::size_t i, unsigned char b) {
  unsigned char low = 0x80, high = 0xBF;
  if (i == 1) {
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  return b >= low && b <= high;
}

}  // namespace

int Utf8SequenceLength(std::string_view bytes) {
  if (bytes.empty()) return -1;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const int length = LengthFromLead(lead);
  if (length == 0) return 0;
  for (std::size_t i = 1; i < static_cast<std::size_t>(length); ++i) {
    if (i >= bytes.size()) return -1;
    if (!Continues(lead, i, static_cast<unsigned char>(bytes[i]))) return 0;
  }
  return length;
}

char32_t DecodeUtf8(std::string_view sequence) {
  if (sequence.size() == 1) return static_cast<unsigned char>(sequence[0]);
  char32_t code = static_cast<unsigned char>(sequence[0]) & (0x7F >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i)
    code = (code << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  return code;
}

}  // namespace kelmo
