/*
 * Keeps the record texts that the evidence shows and turns a compared pair's terms into worded,
 * weighted statements. The texts of all users are appended to one run of bytes, with an entry per
 * user giving its offset and four lengths, and are handed back as views into that run. Adding
 * therefore comes first, in ascending user order, because the lookup by user is a binary search.
 * The wording takes names and handles from the board but phones, birthdates and locations from
 * these texts, and uses the levels to tell which phone or whose handle a term is about.
 */
#include "search/callers/evidence.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "text/fold.h"

namespace kelmo::callers {

namespace {

std::string Quoted(std::string_view value) { return ControlsShown(value); }
// An empty field becomes "-", so that both sides of a " / " are filled.
std::string OrNone(std::string_view value) { return value.empty() ? "-" : Quoted(value); }

// A user's phone as shown: the data phone, or the home phone where there is none.
std::string_view FirstPhone(const Shown& shown) { return shown.phone[0].empty() ? shown.phone[1] : shown.phone[0]; }

}  // namespace
void ShownTexts::Add(std::int32_t user, const Shown& texts) {
  // The offset is taken before the bytes grow, so it marks where this user's first text will
  // start.
  Entry entry{user, {}, bytes.size()};
  const std::string_view parts[4] = {texts.phone[0], texts.phone[1], texts.birth, texts.location};
  for (std::size_t p = 0; p < 4; ++p) {
    // A field's text is a counted string of a record: far shorter than this.
    const std::string_view part = parts[p].substr(0, UINT16_MAX);
    // The cut above keeps the size within 16 bits, so the cast cannot wrap and put the later parts
    // at wrong offsets.
    entry.length[p] = static_cast<std::uint16_t>(part.size());
    bytes.insert(bytes.end(), part.begin(), part.end());
  }
  entries.push_back(entry);
}

// The user must have been added: the search stops at the first entry not below it, and nothing
// checks that it is the same user.
Shown ShownTexts::Of(std::int32_t user) const {
  const auto at =
      std::lower_bound(entries.begin(), entries.end(), user, [](const Entry& e, std::int32_t u) { return e.user < u; });
  return At(static_cast<std::size_t>(at - entries.begin()));
}

// The views point into the shared bytes, so a later Add, which may move them, can leave them
// dangling.
Shown ShownTexts::At(std::size_t k) const {
  const Entry& entry = entries[k];
  std::string_view parts[4];
  std::size_t at = entry.at;
  // Only the first offset is stored; the others are sums of lengths. With lengths 8, 0, 8, 5 and
  // offset 100, the birthdate starts at 108 and the location at 116.
  for (std::size_t p = 0; p < 4; ++p) {
    parts[p] = std::string_view(bytes.data() + at, entry.length[p]);
    at += entry.length[p];
  }
  return {{parts[0], parts[1]}, parts[2], parts[3]};
}

// The levels, the terms and both shown texts must be of this pair in this order, since phoneOfI
// and handleOfI speak of i. What `said` held before is dropped.
void SayEvidence(const Board& board, const Levels& l, const Terms& terms, std::int32_t i, std::int32_t j,
                 const Shown& shownI, const Shown& shownJ, std::vector<Said>& said) {
  said.clear();
  const std::string nameI = Quoted(board.name[i]), nameJ = Quoted(board.name[j]);
  const auto names = [&](const char* between, const char* how) { return "name " + nameI + between + nameJ + how; };
  const auto namesApart = [&](const char* how) {
    std::string text = "names ";
    text += nameI;
    text += " / ";
    text += nameJ;
    return text += how;
  };
  const auto births = [&](const char* between, const char* how) {
    return "birthdate " + Quoted(shownI.birth) + between + Quoted(shownJ.birth) + how;
  };
  // A pair likelier two people of one household than two strangers is weighed against a
  // household, where what it shares says little.
  const bool household = Judge(terms, SinglingOut(board.users)).household;
  const char* kin = household ? " (as in a household)" : "";
  for (const Terms::Weighed& t : terms) {
    // This weight decides the cut-off, the order and what is reported: a term of weight 3.0 but
    // kin 0.02 goes unsaid for a household.
    const double weight = household ? t.kin : t.weight;
    // What rounds to nothing says nothing either way.
    if (std::fabs(weight) < 0.05) continue;
    std::string words;
    // Cases set only what differs from these. A term with no case of its own would be reported
    // with empty words.
    std::string_view field = "name", kind = "equal";
    switch (t.term) {
      case Term::NameSame: words = names(" = ", ""); break;
      case Term::NameSameWords: {
        // The same words in another order, or an initial for a word (or a middle initial aside).
        const bool order = board[i].sorted == board[j].sorted;
        kind = order ? "order" : "initial";
        words = names(" ~ ", order ? " (words in another order)" : " (an initial for a name)");
        break;
      }
      case Term::NameTypo: kind = "typo", words = names(" ~ ", " (one typing error)"); break;
      case Term::NameNickname: kind = "nickname", words = names(" ~ ", " (a short form of the given name)"); break;
      case Term::NameSoundsLike: kind = "sounds-alike", words = names(" ~ ", " (sounds alike)"); break;
      case Term::NameOneWord: kind = "alike", words = names(" ~ ", " (a word in common)"); break;
      case Term::NameOtherGiven: kind = "other-given", words = namesApart(" (another given name)"); break;
      case Term::NameUnlike: kind = "apart", words = namesApart(""); break;
      case Term::HandleIsName: {
        // With i = 3, j = 9 and handleOfI false, 9's handle is quoted as the name of #3.
        const std::int32_t owner = l.handleOfI ? i : j, other = l.handleOfI ? j : i;
        field = "handle-name";
        words = "handle " + Quoted(board.handle[owner]) + " = name of #" + std::to_string(other);
        break;
      }
      case Term::HandleSame:
        field = "handle", words = "handle " + Quoted(board.handle[i]) + " = " + Quoted(board.handle[j]);
        break;
      case Term::HandleAlike:
        field = "handle", kind = "alike", words = "handle " + Quoted(board.handle[i]) + " ~ " + Quoted(board.handle[j]);
        break;
      case Term::HandleUnlike:
        field = "handle", kind = "apart",
        words = "handles " + Quoted(board.handle[i]) + " / " + Quoted(board.handle[j]);
        break;
      case Term::PhoneSame: {
        field = "phone";
        const ValueArray& of = l.phoneOfI == 0 ? board.dataPhone : board.homePhone;
        const ValueArray& ofJ = l.phoneOfJ == 0 ? board.dataPhone : board.homePhone;
        // The same digits, or one without the other's area or country code.
        kind = of[i] == ofJ[j] ? "equal" : "alike";
        // Bit 0 of `cut` is the data phone and bit 1 the home phone, the numbering phoneOfI and
        // phoneOfJ use. One cut phone of the two is enough for the remark.
        const bool cut = (board[i].cut >> l.phoneOfI & 1U) != 0 || (board[j].cut >> l.phoneOfJ & 1U) != 0;
        words = "phone " + Quoted(shownI.phone[l.phoneOfI]) + " = " + Quoted(shownJ.phone[l.phoneOfJ]) +
                (cut ? " (cut short)" : "") + kin;
        break;
      }
      case Term::PhoneApart:
        field = "phone", kind = "apart";
        // No two phones met here, so there is no matching pair to name and each user's first phone
        // stands for it.
        words = "phones " + OrNone(FirstPhone(shownI)) + " / " + OrNone(FirstPhone(shownJ));
        break;
      case Term::BirthSame: field = "birthdate", words = births(" = ", kin); break;
      case Term::BirthSwapped:
        field = "birthdate", kind = "swapped", words = births(" = ", " (day and month swapped)");
        break;
      case Term::BirthDigit: field = "birthdate", kind = "one-digit", words = births(" ~ ", " (one digit off)"); break;
      case Term::BirthDiffer:
        field = "birthdate", kind = "apart";
        words = "birthdates " + Quoted(shownI.birth) + " / " + Quoted(shownJ.birth);
        break;
      // The board holds passwords only as hashes, so the words tell whether they agree and show
      // neither.
      case Term::PasswordSame: field = "password", words = std::string("same password") + kin; break;
      case Term::PasswordDiffer: field = "password", kind = "apart", words = "other passwords"; break;
      case Term::LocationSame: field = "location", words = "location " + Quoted(shownI.location) + kin; break;
      case Term::LocationDiffer:
        field = "location", kind = "apart";
        words = "locations " + Quoted(shownI.location) + " / " + Quoted(shownJ.location);
        break;
    }
    said.push_back({std::move(words), weight, field, kind});
  }
  // Strongest support comes first and what speaks against the pair last; terms of equal weight
  // keep their order in `terms`.
  std::stable_sort(said.begin(), said.end(), [](const Said& a, const Said& b) { return a.weight > b.weight; });
}

std::string AboutUser(const Shown& shown) {
  // A user with no texts gives "phones - / -; born -; no town".
  return "phones " + OrNone(shown.phone[0]) + " / " + OrNone(shown.phone[1]) + "; born " + OrNone(shown.birth) + "; " +
         (shown.location.empty() ? std::string("no town") : Quoted(shown.location));
}

}  // namespace kelmo::callers
