/*
 * Turns raw terminal bytes into key strings by taking one key at a time off the front of the
 * buffer, until it is empty or ends in something incomplete. A paste in progress is looked at
 * first, then escape sequences, then single bytes and UTF-8 characters. The caller keeps the
 * buffer and the PasteState between calls, and sets timedOut once the rest has not come, which
 * resolves an incomplete ending.
 */
#include "platform/input_decoder.h"

#include <cstdlib>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "text/utf8.h"

namespace kelmo::platform {
namespace {

std::string Scan(int scanCode) { return std::string(1, '\0') + static_cast<char>(scanCode); }

// Pre: the bytes are ESC, the introducer ('[' or 'O'), parameters and a final byte.
std::string MapSequence(char introducer, const std::string& parameters, char final) {
  if (introducer == 'O') {
    if (final == 'M') return "\r";
    // The final letters j to y index this list: 'p' - 'j' is 6, which gives '0', and 'y' - 'j' is
    // 15, which gives '9'.
    if (final >= 'j' && final <= 'y') return std::string(1, "*+,-./0123456789"[final - 'j']);
  }
  switch (final) {
    case 'A': return Scan(72);
    case 'B': return Scan(80);
    case 'C': return Scan(77);
    case 'D': return Scan(75);
    case 'H': return Scan(71);
    case 'F': return Scan(79);
    case 'Z': return Scan(15);
    case 'P': return Scan(59);
    case 'Q': return Scan(60);
    case 'R': return Scan(61);
    case 'S': return Scan(62);
    case 'I':
    case 'O': return {};  // focus reports carry no key
    case '~': break;
    default: return KeyStringRefused;
  }
  // atoi stops at the first non-digit, so a modifier after ';' is dropped: "3;5" counts as 3. No
  // parameter at all gives 0 and so a refused key.
  switch (std::atoi(parameters.c_str())) {
    case 1:
    case 7: return Scan(71);
    case 2: return Scan(82);
    case 3: return Scan(83);
    case 4:
    case 8: return Scan(79);
    case 5: return Scan(73);
    case 6: return Scan(81);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return Scan(59 + std::atoi(parameters.c_str()) - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    // The terminal's numbers skip 16 but the scan codes do not: 15 gives 59 + 4 = 63, and 17 goes
    // on with 64.
    case 21: return Scan(64 + std::atoi(parameters.c_str()) - 17);
    case 23: return Scan(133);
    case 24: return Scan(134);
    default: return KeyStringRefused;
  }
}

// Typed text: the code page 437 character, or a refused key when there is none.
std::string TypedCharacter(std::string_view sequence) {
  const int byte = TypedCp437(sequence);
  if (byte < 0) return KeyStringRefused;
  return std::string(1, static_cast<char>(byte));
}

}  // namespace

int EscapeDelayMs(const char* value) {
  constexpr int DefaultMs = 100;
  if (value == nullptr || *value == '\0') return DefaultMs;
  char* end = nullptr;
  const long ms = std::strtol(value, &end, 10);
  // Text after the number, as in "50ms", leaves end short of the terminator and gives the default.
  // A number too large for long comes back as LONG_MAX and fails the range check.
  if (*end != '\0' || ms < 0 || ms > 10000) return DefaultMs;
  return static_cast<int>(ms);
}

std::vector<std::string> DecodeKeys(std::string& pending, bool timedOut) {
  PasteState paste;
  return DecodeKeys(pending, timedOut, paste);
}

std::vector<std::string> DecodeKeys(std::string& pending, bool timedOut, PasteState& paste) {
  std::vector<std::string> keys;
  auto take = [&](std::size_t count, std::string key) {
    pending.erase(0, count);
    if (!key.empty()) keys.push_back(std::move(key));
  };
  constexpr std::string_view PasteEndMarker = "\x1B[201~";
  while (!pending.empty()) {
    const unsigned char b = static_cast<unsigned char>(pending[0]);
    if (paste.inside) {
      if (std::string_view(pending).substr(0, PasteEndMarker.size()) == PasteEndMarker) {
        if (paste.discarded) keys.push_back(KeyStringRefused);
        paste = {};
        take(PasteEndMarker.size(), KeyStringPasteEnd);
        continue;
      }
      const bool markerArriving =
          pending.size() < PasteEndMarker.size() && PasteEndMarker.substr(0, pending.size()) == pending;
      // A buffer that holds only part of the end marker must wait, or its ESC would count as a
      // control character and cut the paste. After the time-out it does count as one.
      if (markerArriving && !timedOut) break;
      if (paste.cut || b < 0x20 || b == 0x7F) {
        // A pasted "ab\r" gives a and b and no refused key, as only a line end was dropped. In
        // "ab\rc" the c sets discarded, so a refused key comes before the end.
        const bool lineEnd = b == '\r' || b == '\n';
        paste.discarded = paste.discarded || !lineEnd;
        paste.cut = true;
        take(1, {});
        continue;
      }
    }
    if (b == 0x1B) {
      if (pending.size() == 1) {
        if (!timedOut) break;
        take(1, "\x1B");
        continue;
      }
      const char introducer = pending[1];
      if (introducer != '[' && introducer != 'O') {
        // Otherwise only the ESC is used and the byte after it is decoded in the next round, so
        // ESC ESC [ A gives Esc and then Up.
        if (introducer >= 0x20 && introducer <= 0x7E)
          take(2, KeyStringRefused);  // Alt and a key: no scan code of ours, so never Home or Left
        else
          take(1, "\x1B");
        continue;
      }
      std::size_t i = 2;
      if (introducer == '[' && i < pending.size() && pending[i] == '[') {  // Linux console F1-F5
        if (i + 1 < pending.size()) {
          const char f = pending[i + 1];
          take(i + 2, f >= 'A' && f <= 'E' ? Scan(59 + f - 'A') : KeyStringRefused);
          continue;
        }
        if (!timedOut) break;
        take(1, "\x1B");
        continue;
      }
      while (i < pending.size() && pending[i] >= 0x30 && pending[i] <= 0x3F) ++i;
      while (i < pending.size() && pending[i] >= 0x20 && pending[i] <= 0x2F) ++i;
      // The final byte is not here yet. After the time-out only ESC is taken and the rest becomes
      // typed characters: ESC [ 1 gives Esc, '[' and '1'.
      if (i >= pending.size()) {
        if (!timedOut) break;
        take(1, "\x1B");
        continue;
      }
      const char final = pending[i];
      if (final < 0x40 || final > 0x7E) {
        take(1, "\x1B");
        continue;
      }
      const std::string parameters = pending.substr(2, i - 2);
      if (introducer == '[' && final == '~' && (parameters == "200" || parameters == "201")) {
        paste.inside = parameters == "200";
        take(i + 1, paste.inside ? KeyStringPasteStart : std::string());
        continue;
      }
      take(i + 1, MapSequence(introducer, parameters, final));
      continue;
    }
    if (b == 0x7F || b == 0x08) {
      take(1, "\x08");
    } else if (b == '\r' || b == '\n') {
      take(1, "\r");
    } else if (b < 0x80) {
      take(1, std::string(1, static_cast<char>(b)));
    } else {
      const int length = Utf8SequenceLength(pending);
      if (length > 0) {
        take(static_cast<std::size_t>(length), TypedCharacter(std::string_view(pending).substr(0, length)));
      } else if (length < 0 && !timedOut) {
        break;  // the rest of the character is on its way
      } else {
        take(1, KeyStringRefused);  // what follows the lead is decoded afresh
      }
    }
  }
  return keys;
}

}  // namespace kelmo::platform
