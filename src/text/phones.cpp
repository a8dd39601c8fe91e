#include "text/phones.h"

namespace kelmo {

std::string_view NormalisePhoneInto(std::string_view text, char* room) {
  // Every byte is stored and only the kept ones move the end on: where the dashes and
  // blanks fall differs from phone to phone, and a branch on each would be guessed wrong.
  std::size_t length = 0;
  for (char c : text) {
    room[length] = c;
    length += static_cast<std::size_t>(c != '-' && c != ' ');
  }
  return {room, length};
}

std::string NormalisePhone(std::string_view text) {
  std::string out(text.size(), '\0');
  out.resize(NormalisePhoneInto(text, out.data()).size());
  return out;
}

bool PhonesOverlap(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return false;
  return a.size() <= b.size() ? b.find(a) != std::string_view::npos : a.find(b) != std::string_view::npos;
}

bool UsersPhonesOverlap(std::string_view dataI, std::string_view homeI, std::string_view dataJ,
                        std::string_view homeJ) {
  return PhonesOverlap(dataI, dataJ) || PhonesOverlap(dataI, homeJ) || PhonesOverlap(homeI, homeJ) ||
         PhonesOverlap(homeI, dataJ);
}

}  // namespace kelmo
