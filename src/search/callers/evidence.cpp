#include "search/callers/evidence.h"

#include <algorithm>

#include "text/fold.h"

namespace kelmo::callers {

void SayEvidence(const Board& board, const Levels& l, const Terms& terms, std::int32_t i, std::int32_t j,
                 const Shown& shownI, const Shown& shownJ, std::vector<Said>& said) {
  said.clear();
  const auto quoted = [](std::string_view value) { return ControlsShown(value); };
  const auto names = [&](const char* how) {
    return "name " + quoted(board.name[i]) + (l.name == NameLikeness::Same ? " = " : " ~ ") + quoted(board.name[j]) +
           how;
  };
  const auto births = [&](const char* same, const char* how) {
    return "birthdate " + quoted(shownI.birth) + same + quoted(shownJ.birth) + how;
  };
  for (const Terms::Weighed& t : terms) {
    // Only what speaks for the pair is said; what weighs against it is in the score alone.
    if (t.weight <= 0) continue;
    std::string words;
    switch (t.term) {
      case Term::NameSame:
      case Term::NameSameWords: words = names(""); break;
      case Term::NameTypo: words = names(" (one typing error)"); break;
      case Term::NameSoundsLike: words = names(" (sounds alike)"); break;
      case Term::NameOneWord: words = names(" (a word in common)"); break;
      case Term::HandleIsName: {
        const std::int32_t owner = l.handleOfI ? i : j, other = l.handleOfI ? j : i;
        words = "handle " + quoted(board.handle[owner]) + " = name of #" + std::to_string(other);
        break;
      }
      case Term::HandleSame: words = "handle " + quoted(board.handle[i]) + " = " + quoted(board.handle[j]); break;
      case Term::HandleAlike: words = "handle " + quoted(board.handle[i]) + " ~ " + quoted(board.handle[j]); break;
      case Term::PhoneSame:
        words = "phone " + quoted(shownI.phone[l.phoneOfI]) + " = " + quoted(shownJ.phone[l.phoneOfJ]);
        break;
      case Term::BirthSame: words = births(" = ", ""); break;
      case Term::BirthSwapped: words = births(" = ", " (day and month swapped)"); break;
      case Term::BirthDigit: words = births(" ~ ", " (one digit off)"); break;
      case Term::PasswordSame: words = "same password"; break;
      case Term::LocationSame: words = "location " + quoted(shownI.location); break;
      // Differing says nothing in words.
      case Term::NameUnlike:
      case Term::HandleUnlike:
      case Term::PhoneApart:
      case Term::BirthDiffer:
      case Term::PasswordDiffer:
      case Term::LocationDiffer: break;
    }
    if (!words.empty()) said.push_back({std::move(words), t.weight});
  }
  std::stable_sort(said.begin(), said.end(), [](const Said& a, const Said& b) { return a.weight > b.weight; });
}

}  // namespace kelmo::callers
