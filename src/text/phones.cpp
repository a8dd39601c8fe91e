#include "text/phones.h"

namespace kelmo {

std::string NormalisePhone(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '-' && c != ' ') out += c;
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
