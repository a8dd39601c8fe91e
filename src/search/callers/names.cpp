#include "search/callers/names.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "search/kit/hashes.h"
#include "text/fold.h"

namespace kelmo {
namespace {

constexpr bool IsWordByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c >= 0x80 && c <= 0xA5);
}

// Soundex classes of A to Z: 0 for the letters that only part others.
constexpr std::array<char, 26> SoundexClass = {'0', '1', '2', '3', '0', '1', '2', '0', '0', '2', '2', '4', '5',
                                               '5', '0', '1', '2', '6', '2', '3', '0', '1', '0', '2', '0', '2'};

// The code into `room` (4 bytes); a word without a letter A-Z is its own code.
std::string_view SoundexInto(std::string_view word, char* room) {
  std::size_t length = 0;
  char last = 0;
  for (const char c : word) {
    if (c < 'A' || c > 'Z') continue;
    const char cls = SoundexClass[static_cast<std::size_t>(c - 'A')];
    if (length == 0) {
      room[length++] = c;
    } else if (cls != '0' && cls != last) {
      room[length++] = cls;
    }
    if (c != 'H' && c != 'W') last = cls;
    if (length == 4) break;
  }
  if (length == 0) return word;  // digits or accented letters only: as they are
  while (length < 4) room[length++] = '0';
  return {room, 4};
}

// The words of `words`, as views, sorted.
std::size_t SortedViews(const NameWords& words, std::string_view* out) {
  for (std::size_t k = 0; k < words.size(); ++k) out[k] = words[k];
  std::sort(out, out + words.size());
  return words.size();
}

// Every word of `shorter` is matched to its own word of `longer`: the same word, or an
// initial standing for a word that begins with it; the words of `longer` left over are
// initials; and some word of two letters or more is matched whole.
bool WordsCover(const NameWords& shorter, const NameWords& longer) {
  std::array<bool, NameWords::Room / 2> taken{}, matched{};
  bool whole = false;
  for (std::size_t s = 0; s < shorter.size(); ++s)
    for (std::size_t l = 0; l < longer.size(); ++l)
      if (!taken[l] && longer[l] == shorter[s]) {
        taken[l] = matched[s] = true;
        whole = whole || shorter[s].size() >= 2;
        break;
      }
  for (std::size_t s = 0; s < shorter.size(); ++s) {
    if (matched[s]) continue;
    const std::string_view word = shorter[s];
    std::size_t l = 0;
    while (l < longer.size() && (taken[l] || !((word.size() == 1 || longer[l].size() == 1) && word[0] == longer[l][0])))
      ++l;
    if (l == longer.size()) return false;
    taken[l] = true;
  }
  for (std::size_t l = 0; l < longer.size(); ++l)
    if (!taken[l] && longer[l].size() > 1) return false;
  return whole;
}

// The phonetic codes of the words of two letters or more, sorted: `room` holds 4 bytes a word.
std::size_t SoundCodes(const NameWords& words, char* room, std::string_view* out) {
  std::size_t count = 0;
  for (std::size_t k = 0; k < words.size(); ++k)
    if (words[k].size() >= 2) out[count++] = SoundexInto(words[k], room + 4 * k);
  std::sort(out, out + count);
  return count;
}

}  // namespace

// Each byte upper-cased where it belongs to a word, 0 where it parts words.
constexpr std::array<unsigned char, 256> WordByte = [] {
  std::array<unsigned char, 256> table{};
  for (std::size_t b = 0; b < table.size(); ++b) {
    const unsigned char folded = UpperTable[b];
    table[b] = IsWordByte(folded) ? folded : 0;
  }
  return table;
}();

NameWords::NameWords(std::string_view name) {
  const std::size_t n = std::min(name.size(), Room);
  std::size_t at = 0;
  for (std::size_t k = 0; k < n;) {
    unsigned char c = WordByte[static_cast<unsigned char>(name[k])];
    if (c == 0) {
      if (name[k] == ',' && count_ == 1) surnameFirst_ = true;
      ++k;
      continue;
    }
    // A word's bytes at once, its length told at its end.
    const std::size_t begin = at;
    start_[count_] = static_cast<std::uint8_t>(at);
    do {
      text_[at++] = static_cast<char>(c);
      ++k;
    } while (k < n && (c = WordByte[static_cast<unsigned char>(name[k])]) != 0);
    length_[count_++] = static_cast<std::uint8_t>(at - begin);
  }
}

bool NameWords::operator==(const NameWords& other) const {
  if (count_ != other.count_) return false;
  for (std::size_t k = 0; k < count_; ++k)
    if ((*this)[k] != other[k]) return false;
  return true;
}

std::vector<std::string> NameWords::List() const {
  std::vector<std::string> words;
  for (std::size_t k = 0; k < count_; ++k) words.emplace_back((*this)[k]);
  return words;
}

std::string_view SortedWords(const NameWords& words, char* room) {
  std::array<std::string_view, NameWords::Room / 2> sorted;
  const std::size_t count = SortedViews(words, sorted.data());
  std::size_t length = 0;
  for (std::size_t w = 0; w < count; ++w) {
    if (w > 0) room[length++] = ' ';
    std::memcpy(room + length, sorted[w].data(), sorted[w].size());
    length += sorted[w].size();
  }
  return {room, length};
}

std::string SortedWords(const NameWords& words) {
  char room[SortedRoom];
  return std::string(SortedWords(words, room));
}

std::uint64_t NameKeyHash(std::string_view text) { return text.empty() ? 0 : WordHashOf(text) | 1; }

std::uint64_t SortedWordsHash(std::string_view name) {
  char room[SortedRoom];
  return NameKeyHash(SortedWords(NameWords(name), room));
}

std::string Soundex(std::string_view word) {
  char room[4];
  return std::string(SoundexInto(word, room));
}

namespace {

// Short forms of given names that are not the name's first letters, each with the name
// it stands for, in upper case.
constexpr std::pair<std::string_view, std::string_view> Nicknames[] = {
    {"BETH", "ELIZABETH"},   {"BETSY", "ELIZABETH"},   {"BETTY", "ELIZABETH"},   {"LIZ", "ELIZABETH"},
    {"LIZZIE", "ELIZABETH"}, {"LISA", "ELISABETH"},    {"BILL", "WILLIAM"},      {"BILLY", "WILLIAM"},
    {"BOB", "ROBERT"},       {"BOBBY", "ROBERT"},      {"BERT", "ALBERT"},       {"BERT", "ROBERT"},
    {"CHUCK", "CHARLES"},    {"DICK", "RICHARD"},      {"RICK", "RICHARD"},      {"RICKY", "RICHARD"},
    {"RICH", "RICHARD"},     {"PEGGY", "MARGARET"},    {"MAGGIE", "MARGARET"},   {"MEG", "MARGARET"},
    {"JACK", "JOHN"},        {"JOHNNY", "JOHN"},       {"JIM", "JAMES"},         {"JIMMY", "JAMES"},
    {"JAMIE", "JAMES"},      {"HANK", "HENRY"},        {"HARRY", "HENRY"},       {"HARRY", "HAROLD"},
    {"HAL", "HAROLD"},       {"TED", "EDWARD"},        {"NED", "EDWARD"},        {"TED", "THEODORE"},
    {"TONY", "ANTHONY"},     {"ANDY", "ANDREW"},       {"DREW", "ANDREW"},       {"SALLY", "SARAH"},
    {"PATTY", "PATRICIA"},   {"TRISH", "PATRICIA"},    {"SANDY", "SANDRA"},      {"SANDY", "ALEXANDRA"},
    {"SASHA", "ALEXANDER"},  {"ALEX", "ALEXANDER"},    {"BECKY", "REBECCA"},     {"CINDY", "CYNTHIA"},
    {"DEBBIE", "DEBORAH"},   {"DEB", "DEBORAH"},       {"JERRY", "GERALD"},      {"GERRY", "GERALD"},
    {"LARRY", "LAWRENCE"},   {"LARRY", "LAURENCE"},    {"POLLY", "MARY"},        {"MOLLY", "MARY"},
    {"NAN", "NANCY"},        {"KATE", "KATHERINE"},    {"KATHY", "KATHERINE"},   {"KATIE", "KATHERINE"},
    {"KATE", "CATHERINE"},   {"CATHY", "CATHERINE"},   {"JENNY", "JENNIFER"},    {"JEN", "JENNIFER"},
    {"MANDY", "AMANDA"},     {"MEL", "MELISSA"},       {"MISSY", "MELISSA"},     {"BUD", "WILLIAM"},
    {"WOODY", "WOODROW"},    {"CHIP", "CHARLES"},      {"ZACH", "ZACHARY"},      {"ZACK", "ZACHARY"},
    {"STEVE", "STEPHEN"},    {"HANS", "JOHANNES"},     {"HANS", "JOHANN"},       {"SEPP", "JOSEF"},
    {"KLAUS", "NIKOLAUS"},   {"FRITZ", "FRIEDRICH"},   {"WILLI", "WILHELM"},     {"LENA", "HELENA"},
    {"GRETE", "MARGARETE"},  {"MISHA", "MIKHAIL"},     {"KOLYA", "NIKOLAI"},     {"DIMA", "DMITRI"},
    {"VOVA", "VLADIMIR"},    {"VANYA", "IVAN"},        {"PACO", "FRANCISCO"},    {"PEPE", "JOSE"},
    {"NACHO", "IGNACIO"},    {"JAY", "JASON"},         {"JAY", "JAMES"},         {"SUE", "SUSAN"},
    {"SUSIE", "SUSAN"},      {"MIKE", "MICHAEL"},      {"MICKEY", "MICHAEL"},    {"DAVE", "DAVID"},
    {"DAVEY", "DAVID"},      {"TOM", "THOMAS"},        {"TOMMY", "THOMAS"},      {"JOE", "JOSEPH"},
    {"JOEY", "JOSEPH"},      {"ED", "EDWARD"},         {"EDDIE", "EDWARD"},      {"STEVE", "STEVEN"},
    {"STEVIE", "STEVEN"},    {"PETE", "PETER"},        {"DANNY", "DANIEL"},      {"KENNY", "KENNETH"},
    {"FRANK", "FRANCIS"},    {"FRANKIE", "FRANCIS"},   {"MARTY", "MARTIN"},      {"WALLY", "WALTER"},
    {"CHARLIE", "CHARLES"},  {"CHAS", "CHARLES"},      {"FREDDIE", "FREDERICK"}, {"NATE", "NATHAN"},
    {"NATE", "NATHANIEL"},   {"GUS", "AUGUST"},        {"GUS", "AUGUSTUS"},      {"TERRY", "TERENCE"},
    {"VICKY", "VICTORIA"},   {"ABBY", "ABIGAIL"},      {"TINA", "CHRISTINA"},    {"TERRI", "TERESA"},
    {"SHELLY", "MICHELLE"},  {"JUDY", "JUDITH"},       {"PENNY", "PENELOPE"},    {"LIBBY", "ELIZABETH"},
    {"ELLIE", "ELEANOR"},    {"NELL", "ELEANOR"},      {"DOT", "DOROTHY"},       {"DOTTIE", "DOROTHY"},
    {"GINNY", "VIRGINIA"},   {"CONNIE", "CONSTANCE"},  {"ANNIE", "ANNA"},        {"ANNIE", "ANN"},
    {"PEG", "MARGARET"},     {"MARGE", "MARGARET"},    {"MARGIE", "MARGARET"},   {"GENE", "EUGENE"},
    {"ANGIE", "ANGELA"},     {"NIKKI", "NICOLE"},      {"LENNY", "LEONARD"},     {"BERNIE", "BERNARD"},
    {"RANDY", "RANDALL"},    {"RANDY", "RANDOLPH"},    {"WILLIE", "WILLIAM"},    {"JAKE", "JACOB"},
    {"RONNIE", "RONALD"},    {"DONNIE", "DONALD"},     {"DONNY", "DONALD"},      {"SAMMY", "SAMUEL"},
    {"TIMMY", "TIMOTHY"},    {"BENNY", "BENJAMIN"},    {"FREDDY", "FREDERICK"},  {"TEDDY", "EDWARD"},
    {"TEDDY", "THEODORE"},   {"AL", "ALAN"},           {"AL", "ALBERT"},         {"AL", "ALFRED"},
    {"AL", "ALLEN"},         {"ABE", "ABRAHAM"},       {"GABE", "GABRIEL"},      {"JACKIE", "JACQUELINE"},
    {"SUZY", "SUSAN"},       {"SUZIE", "SUSAN"},       {"PATSY", "PATRICIA"},    {"TRISHA", "PATRICIA"},
    {"PATTI", "PATRICIA"},   {"CHRISSY", "CHRISTINE"}, {"CHRISTY", "CHRISTINA"}, {"ROBBIE", "ROBERT"},
    {"ROBBY", "ROBERT"},     {"BOBBIE", "ROBERTA"},    {"MIKEY", "MICHAEL"},     {"RUDY", "RUDOLPH"},
    {"OLLIE", "OLIVER"},     {"VINNIE", "VINCENT"},    {"VINNY", "VINCENT"},     {"TONI", "ANTOINETTE"},
    {"JOSIE", "JOSEPHINE"},  {"BESS", "ELIZABETH"},    {"BESSIE", "ELIZABETH"},  {"ELIZA", "ELIZABETH"},
    {"LIZA", "ELIZABETH"},   {"KIT", "CHRISTOPHER"},   {"NICKY", "NICHOLAS"},    {"JOHNNIE", "JOHN"},
    {"JIMMIE", "JAMES"},     {"DAVY", "DAVID"},        {"JERRY", "JEROME"},      {"KATHY", "KATHLEEN"},
    {"KATIE", "KATHLEEN"},   {"KATE", "KATHLEEN"},     {"KATHY", "KATHRYN"},     {"KITTY", "KATHERINE"},
    {"TESS", "TERESA"},      {"TESSA", "TERESA"},      {"CASSIE", "CASSANDRA"},  {"ALLIE", "ALLISON"},
    {"SADIE", "SARAH"},      {"BECCA", "REBECCA"},     {"MINDY", "MELINDA"},
};

// A short form made of the name's first letters: "DAN" for "DANIEL", "CHRIS" for "CHRISTOPHER".
bool IsLeadingForm(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  return a.size() >= 3 && b.size() >= a.size() + 2 && b.starts_with(a);
}

// Words of two names matched whole: the words of each that are left, in their order.
struct Unmatched {
  std::array<std::size_t, NameWords::Room / 2> a{}, b{};
  std::size_t countA = 0, countB = 0;
  std::size_t common = 0;  // words of two letters or more matched
};

Unmatched Unmatch(const NameWords& a, const NameWords& b) {
  Unmatched u;
  std::array<bool, NameWords::Room / 2> taken{};
  for (std::size_t k = 0; k < a.size(); ++k) {
    std::size_t l = 0;
    while (l < b.size() && (taken[l] || b[l] != a[k])) ++l;
    if (l < b.size()) {
      taken[l] = true;
      u.common += a[k].size() >= 2 ? 1 : 0;
    } else {
      u.a[u.countA++] = k;
    }
  }
  for (std::size_t l = 0; l < b.size(); ++l)
    if (!taken[l]) u.b[u.countB++] = l;
  return u;
}

// The words left of a name less its initials, where it has other words left.
void DropInitials(const NameWords& words, std::array<std::size_t, NameWords::Room / 2>& left, std::size_t& count) {
  std::size_t kept = 0;
  for (std::size_t k = 0; k < count; ++k)
    if (words[left[k]].size() >= 2) left[kept++] = left[k];
  if (kept > 0) count = kept;
}

}  // namespace

namespace {

// The short forms both ways, sorted: looked up by halves for every user of a board.
const std::vector<std::pair<std::string_view, std::string_view>>& NicknamePairs() {
  static const std::vector<std::pair<std::string_view, std::string_view>> pairs = [] {
    std::vector<std::pair<std::string_view, std::string_view>> both;
    for (const auto& [nick, name] : Nicknames) both.insert(both.end(), {{nick, name}, {name, nick}});
    std::sort(both.begin(), both.end());
    return both;
  }();
  return pairs;
}

// The short forms alone, each with the name it stands for, sorted.
const std::vector<std::pair<std::string_view, std::string_view>>& ShortForms() {
  static const std::vector<std::pair<std::string_view, std::string_view>> forms = [] {
    std::vector<std::pair<std::string_view, std::string_view>> sorted(std::begin(Nicknames), std::end(Nicknames));
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }();
  return forms;
}

}  // namespace

bool IsNickname(std::string_view a, std::string_view b) {
  if (IsLeadingForm(a, b)) return true;
  const auto& pairs = NicknamePairs();
  return std::binary_search(pairs.begin(), pairs.end(), std::pair{a, b});
}

namespace {

// The first letters and lengths of the short forms: most given names are told to be none
// without looking them up.
constexpr std::size_t ShortFormLength = 8;
constexpr std::array<std::uint8_t, 256> ShortFormLengths = [] {
  std::array<std::uint8_t, 256> lengths{};
  for (const auto& [nick, name] : Nicknames)
    lengths[static_cast<unsigned char>(nick[0])] |= static_cast<std::uint8_t>(1U << (nick.size() - 1));
  return lengths;
}();
static_assert(std::ranges::all_of(Nicknames, [](const auto& pair) { return pair.first.size() <= ShortFormLength; }));

}  // namespace

char GivenInitial(std::string_view given) {
  if (given.empty()) return 0;
  if (given.size() > ShortFormLength ||
      (ShortFormLengths[static_cast<unsigned char>(given[0])] >> (given.size() - 1) & 1U) == 0)
    return given[0];
  // The first name a short form stands for; a full name stands for itself.
  const auto& forms = ShortForms();
  const auto at = std::lower_bound(forms.begin(), forms.end(), std::pair{given, std::string_view()});
  return at != forms.end() && at->first == given ? at->second[0] : given[0];
}

std::uint16_t SoundHash(std::string_view word) {
  if (word.size() < 2) return 0;
  char room[4];
  return static_cast<std::uint16_t>(NameKeyHash(SoundexInto(word, room)) >> 48) | 1;
}

std::uint64_t WordBits(const NameWords& words) {
  std::uint64_t bits = 0;
  for (std::size_t k = 0; k < words.size(); ++k)
    if (words[k].size() >= 2) bits |= std::uint64_t{1} << (WordHashOf(words[k]) % 64);
  return bits;
}

std::uint32_t SoundsKey(const NameWords& words) {
  char room[NameWords::Room * 2];
  std::array<std::string_view, NameWords::Room / 2> codes;
  const std::size_t count = SoundCodes(words, room, codes.data());
  if (count == 0) return 0;
  std::uint64_t hash = 0;
  for (std::size_t k = 0; k < count; ++k) hash = (hash ^ WordHashOf(codes[k])) * 0x9E3779B97F4A7C15ULL;
  return static_cast<std::uint32_t>(hash >> 32) | 1;
}

std::uint64_t SurnameKeyHash(const NameWords& words) {
  if (words.size() < 2) return 0;
  char room[NameWords::Room + 2];
  const std::string_view surname = words[words.Surname()];
  std::memcpy(room, surname.data(), surname.size());
  room[surname.size()] = ' ';
  room[surname.size() + 1] = words[words.Given()][0];
  return NameKeyHash(std::string_view(room, surname.size() + 2));
}

namespace {

// The words in their order joined by one space, into `room` of at least SortedRoom bytes.
std::string_view WordsInOrder(const NameWords& words, char* room) {
  std::size_t length = 0;
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (k > 0) room[length++] = ' ';
    std::memcpy(room + length, words[k].data(), words[k].size());
    length += words[k].size();
  }
  return {room, length};
}

}  // namespace

bool OnlyTheGivenNameInCommon(const NameWords& a, const NameWords& b) {
  if (a.Given() >= a.size() || b.Given() >= b.size()) return false;
  const std::string_view given = a[a.Given()];
  if (given.size() < 2 || given != b[b.Given()]) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    for (std::size_t l = 0; l < b.size() && k != a.Given(); ++l)
      if (a[k].size() >= 2 && a[k] == b[l]) return false;
  return true;
}

NameLikeness CompareNames(const NameWords& a, const NameWords& b, bool soundsMayMatch) {
  if (a.empty() || b.empty()) return NameLikeness::Unlike;
  if (a == b) return NameLikeness::Same;
  if (a.size() <= b.size() ? WordsCover(a, b) : WordsCover(b, a)) return NameLikeness::SameWords;
  // A typing error that joins or parts words: sorted words whose lengths are one apart at most.
  const auto sortedLength = [](const NameWords& words) {
    std::size_t length = words.size() - 1;
    for (std::size_t k = 0; k < words.size(); ++k) length += words[k].size();
    return length;
  };
  const std::size_t lengthA = sortedLength(a), lengthB = sortedLength(b);
  char roomA[SortedRoom], roomB[SortedRoom];
  // The words sorted, and where a blank was left out or added as typed: "RichardHolowickle"
  // joins words that sort apart.
  if ((lengthA > lengthB ? lengthA - lengthB : lengthB - lengthA) <= 1 &&
      (OneTypingError(SortedWords(a, roomA), SortedWords(b, roomB)) ||
       (a.size() != b.size() && OneTypingError(WordsInOrder(a, roomA), WordsInOrder(b, roomB)))))
    return NameLikeness::Typo;
  // The words that are not the same, given name against given name: a shared surname
  // with the prefix of a typing error's measure would make any two first names alike.
  Unmatched u = Unmatch(a, b);
  DropInitials(a, u.a, u.countA);
  DropInitials(b, u.b, u.countB);
  if (u.countA == 1 && u.countB == 1) {
    const std::string_view x = a[u.a[0]], y = b[u.b[0]];
    if (u.common > 0 || (a.size() == 1 && b.size() == 1)) {
      if (OneTypingError(x, y) || (x.size() >= 2 && y.size() >= 2 && JaroWinklerAtLeast(x, y, AlikeAtLeast)))
        return NameLikeness::Typo;
      if (IsNickname(x, y)) return NameLikeness::Nickname;
    }
  }
  char codeRoomA[NameWords::Room * 2], codeRoomB[NameWords::Room * 2];
  std::array<std::string_view, NameWords::Room / 2> codesA, codesB;
  const std::size_t countA = soundsMayMatch ? SoundCodes(a, codeRoomA, codesA.data()) : 0;
  if (countA > 0 && countA == SoundCodes(b, codeRoomB, codesB.data()) &&
      std::equal(codesA.begin(), codesA.begin() + static_cast<std::ptrdiff_t>(countA), codesB.begin()))
    return NameLikeness::SoundsLike;
  if (u.common == 0) return NameLikeness::Unlike;
  // All but one word the same, the one left another given name: unless both are where the
  // surnames stand (the same given name, another surname), a household's way to differ.
  if (u.countA == 1 && u.countB == 1 && !(u.a[0] == a.Surname() && u.b[0] == b.Surname()))
    return NameLikeness::OtherGiven;
  return NameLikeness::OneWord;
}

}  // namespace kelmo
