/*
 * Walks the text one UTF-8 sequence at a time and copies each sequence whole or puts one '?' in
 * its place, so the result is never longer than the text.
 */
#include "text/message_text.h"

#include "text/utf8.h"

namespace kelmo {

std::string ShownInMessage(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const int length = Utf8SequenceLength(text.substr(at));
    if (length <= 0) {
      shown += '?';  // one for each byte of what is not UTF-8
      ++at;
      continue;
    }
    const std::string_view character = text.substr(at, static_cast<std::size_t>(length));
    const char32_t code = DecodeUtf8(character);
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
      shown += '?';
    else
      shown += character;
    at += static_cast<std::size_t>(length);
  }
  return shown;
}

}  // namespace kelmo
