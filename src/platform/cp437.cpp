/*
 * Converts between code page 437 bytes and Unicode by one 256-entry table of UTF-8 strings. Going
 * out, a byte indexes the table directly; coming back, a code point is looked up in a hash map
 * derived from that same table, so the two directions cannot drift apart.
 */
#include "platform/cp437.h"

#include <array>
#include <unordered_map>

#include "text/utf8.h"

namespace kelmo::platform {
namespace {

// clang-format off
constexpr std::array<std::string_view, 256> Table = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",
};
// clang-format on

const std::unordered_map<char32_t, int>& ReverseMap() {
  // Built at the first lookup and kept for the rest of the run.
  static const std::unordered_map<char32_t, int> map = [] {
    std::unordered_map<char32_t, int> m;
    // Bytes 0 to 31 and 0x7F get no entry, so their graphics, such as ☺, come back as -1.
    for (int byte = 0x20; byte < 0x7F; ++byte) m[static_cast<char32_t>(byte)] = byte;
    // Byte 0x80 is Ç in the table, so U+00C7 maps to 0x80. The counter is an int because an 8-bit
    // one would wrap after 0xFF and never end the loop.
    for (int byte = 0x80; byte <= 0xFF; ++byte) m[Cp437ToCodePoint(static_cast<std::uint8_t>(byte))] = byte;
    return m;
  }();
  return map;
}

}  // namespace

// The view points at a string literal, so it stays valid after the call.
std::string_view Cp437ToUtf8(std::uint8_t byte) { return Table[byte]; }

char32_t Cp437ToCodePoint(std::uint8_t byte) { return DecodeUtf8(Table[byte]); }

int UnicodeToCp437(char32_t codePoint) {
  const auto& map = ReverseMap();
  auto it = map.find(codePoint);
  return it == map.end() ? -1 : it->second;
}

int TypedCp437(std::string_view sequence) {
  const int byte = UnicodeToCp437(DecodeUtf8(sequence));
  // -1 is below 0x20 too, so a character without a byte also ends here.
  return byte < 0x20 ? -1 : byte;
}

std::string Cp437StringToUtf8(std::string_view text) {
  std::string out;
  // Only a lower bound: a byte such as 0xB0 (░) becomes three.
  out.reserve(text.size());
  // Without the cast, a signed char from 0x80 up would be negative.
  for (char c : text) out += Cp437ToUtf8(static_cast<std::uint8_t>(c));
  return out;
}

}  // namespace kelmo::platform
