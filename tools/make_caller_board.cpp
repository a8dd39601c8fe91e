// Writes a board of callers for measuring the likely-same-caller search (kelmo --suspects):
// strangers who share common names, households and twins who share a phone and a town, and
// second accounts, each made by its caller for a reason and changed the way such a caller
// changes it. Beside the board, a truth file tells which records are one caller, one
// household or twins, and what each second account changed. Made apart from the search, so
// that what it measures is not what the search was built to find.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "caller_board_words.h"
#include "userdb/board_format.h"
#include "userdb/layout.h"

namespace {

using namespace callerboard;

// The year the board is copied: ages are counted to it.
constexpr int ThisYear = 1996;

// A SplitMix64 generator. Every choice on the board comes from one such stream, so a draw added,
// removed or moved changes all that is drawn after it, and with it the board that a seed gives.
struct Random {
  std::uint64_t state;
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // From 0 to n - 1; n must be above zero, as it is the divisor.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  // Both ends can be drawn, and high must not be below low.
  int Between(int low, int high) { return low + Below(high - low + 1); }
  // The shift leaves 53 bits, and the divisor is 2 to the 53rd, so the result runs from 0 up to
  // but never reaching 1. Zipf::Draw needs that to stay inside its table.
  double Real() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
  bool Chance(double p) { return Real() < p; }
  // An index drawn by these weights.
  int Pick(std::initializer_list<int> weights) {
    // The weights need not add up to 100. With 25, 35, 22, 12, 6 and a roll of 70, taking off 25
    // leaves 45, taking off 35 leaves 10, and 10 is under 22, so the index is 2. A weight of 0 is
    // never drawn. Many callers cast the index to an enum, so their weights must stand in the
    // order of its values.
    int total = 0;
    for (const int w : weights) total += w;
    int roll = Below(total);
    int index = 0;
    for (const int w : weights) {
      if (roll < w) return index;
      roll -= w;
      ++index;
    }
    return index - 1;
  }
  template <typename T, std::size_t N>
  const T& Of(const T (&items)[N]) {
    return items[Below(static_cast<int>(N))];
  }
};

// Ranks drawn as often as 1 / (rank + shift)^power: a few very common, a long tail.
class Zipf {
 public:
  // Builds running totals of the weights, rising from rank to rank, so that a draw is one binary
  // search. With two ranks, power 1 and shift 0 they are 1 and 1.5, and the first rank gets two
  // draws in three. A larger shift flattens the lead of the first ranks.
  Zipf(int count, double power, double shift) {
    double total = 0;
    for (int r = 1; r <= count; ++r) cumulative.push_back(total += 1.0 / std::pow(r + shift, power));
  }
  int Draw(Random& random) const {
    // The roll lies below the last total, so the first total above it always exists and the index
    // is from 0 to count - 1.
    const double roll = random.Real() * cumulative.back();
    return static_cast<int>(std::upper_bound(cumulative.begin(), cumulative.end(), roll) - cumulative.begin());
  }
  // The part of all draws that falls on a rank, counted from 0: its own step in the running totals
  // over the last total. The constructor of Board uses it to foresee how many callers a town gets.
  double Share(int rank) const {
    return (cumulative[static_cast<std::size_t>(rank)] - (rank ? cumulative[static_cast<std::size_t>(rank) - 1] : 0)) /
           cumulative.back();
  }

 private:
  std::vector<double> cumulative;
};

template <typename T, std::size_t N>
constexpr int Count(const T (&)[N]) {
  return static_cast<int>(N);
}

// Changes the letters a to z only, whatever the locale. Names, passwords and handles are compared
// through it, so that case makes no difference.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return text;
}
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return text;
}

std::string Digits(std::string_view text) {
  std::string digits;
  for (const char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

// Works in either direction, the name first or the nickname first. Two nicknames of one name do
// not match each other unless the table pairs them itself.
bool IsNickOf(const std::string& a, const std::string& b) {
  const std::string ua = Upper(a), ub = Upper(b);
  for (const Nickname& n : Nicknames) {
    const std::string name = Upper(n.name), nick = Upper(n.nick);
    if ((ua == name && ub == nick) || (ua == nick && ub == name)) return true;
  }
  return false;
}

// "J." or "J" for John.
bool IsInitialOf(const std::string& a, const std::string& b) {
  // A lone letter, or two characters of which the second is a dot, so Jo is a name and not an
  // initial. It reads the second character of anything that is not one long, which is why empty
  // strings are turned away before it is called.
  const auto initial = [](const std::string& s) { return s.size() <= 2 && (s.size() == 1 || s[1] == '.'); };
  if (a.empty() || b.empty()) return false;
  return (initial(a) || initial(b)) &&
         std::toupper(static_cast<unsigned char>(a[0])) == std::toupper(static_cast<unsigned char>(b[0]));
}

// ----- People -----

enum class Case { Title, Upper, Lower };

// The parts are kept apart from the written name so that a second account can change one of them,
// and LooksLikeTwins can compare them whatever the order or case in which they were written.
struct Name {
  std::string first, middle, surname, suffix;  // middle: one letter or empty
  bool reversed = false;                       // "SURNAME, FIRST"
  Case style = Case::Title;
};

// John, A, Smith and Jr give "John A. Smith Jr", or reversed "Smith Jr, John A.". The cut to the
// field's length comes last, so in a long name it is the end that is lost.
std::string Render(const Name& n) {
  std::string middle = n.middle.empty() ? "" : " " + n.middle + ".";
  std::string suffix = n.suffix.empty() ? "" : " " + n.suffix;
  std::string text =
      n.reversed ? n.surname + suffix + ", " + n.first + middle : n.first + middle + " " + n.surname + suffix;
  if (n.style == Case::Upper) text = Upper(text);
  if (n.style == Case::Lower) text = Lower(text);
  return text.substr(0, static_cast<std::size_t>(kelmo::UserNameField.capacity));
}

// What is true of the caller, as against Account, which holds what he wrote. Several accounts can
// point to one person. The twin is an index into the people and the household a running number,
// both -1 for none.
struct Person {
  Name name;
  bool male = true;
  int year = 1970, month = 1, day = 1;
  std::string fakeBirth;  // a date given by a caller who would not give his own
  int town = 0;           // into the towns of Places
  int area = 0;           // which of the town's area codes his lines have
  int townStyle = 0;
  std::string voice, data;  // ten digits each, or empty
  std::string junkPhone;    // a phone typed to get past the question
  int phoneStyle = 0;
  int handleKind = 0;  // 0 the real name, 1 an alias, 2 none
  std::string alias, password;
  int household = -1, twin = -1;
};

// The exchanges are the three digits after the area code that numbers in this town may have. The
// list can grow while lines are handed out.
struct Place {
  const Town* town;
  bool local;
  std::vector<int> exchanges;
};

// What a second account changed, field by field.
enum class NameChange { Nickname, Initial, Order, Typo, NewFirst, NewName, Middle };
// The last two are not drawn: FinishSecond sets them when the caller uses his real name as a
// handle or has no handle.
enum class HandleChange { Same, Variant, New, FollowsName, None };
enum class PhoneChange { Same, Reformat, Swap, AreaDropped, New, NewData };
enum class DateChange { Same, Swap, Digit, New };
enum class PasswordChange { Same, New };
enum class TownChange { Same, Respelled, New };
enum class Reason { MoreTime, Ban, Forgot };

// The values of the enums index these tables, and the weights in PlantSecondAccounts follow the
// same order, so a value added or moved must be changed in all three places. The words themselves
// go into the truth file.
const char* const NameChangeText[] = {"nickname", "initial", "order", "typo", "first", "newname", "middle"};
const char* const HandleChangeText[] = {"same", "variant", "new", "name", "none"};
const char* const PhoneChangeText[] = {"same", "reformat", "swap", "areadropped", "new", "newdata"};
const char* const DateChangeText[] = {"same", "swap", "digit", "new"};
const char* const PasswordChangeText[] = {"same", "new"};
const char* const TownChangeText[] = {"same", "respelled", "new"};
const char* const ReasonText[] = {"time", "ban", "forgot"};

// First accounts leave the change fields at their defaults, and the truth never prints those. For
// a second account they begin as the plan and are corrected in FinishSecond where the plan could
// not be carried out, so that the truth tells what was done.
struct Account {
  int person = 0;
  int original = -1;  // the first account of its caller, for a second account
  double time = 0;
  Reason reason = Reason::MoreTime;
  NameChange nameChange = NameChange::Typo;
  HandleChange handleChange = HandleChange::Same;
  PhoneChange phoneChange = PhoneChange::Same;
  DateChange dateChange = DateChange::Same;
  PasswordChange passwordChange = PasswordChange::Same;
  TownChange townChange = TownChange::Same;
  // As written.
  Name parts;
  std::string name, location, password, dataPhone, homePhone, handle, birth;
  int town = 0, townStyle = 0, phoneStyle = 0;
  // Kept beside the written phones so that a second account can write the same line in another
  // style. A junk phone is put in the voice line as it was typed.
  std::string voice, data;  // the lines behind the phones, ten digits
};

// Make must run once before the methods that write, as it fills the people and accounts they read.
// After it, an account's index is its record number in both user files and in the truth.
class Board {
 public:
  Board(std::int64_t users, std::uint64_t seed, int version)
      : random{seed * 0x2545F4914F6CDD1DULL + 17},
        users(users),
        version(version),
        maleNames(Count(MaleNames), 1.0, 4),
        femaleNames(Count(FemaleNames), 1.0, 4),
        surnames(Count(CommonSurnames), 1.0, 8),
        localTowns(Count(LocalTowns), 1.1, 0.6),
        handles(Count(PopularHandles), 1.0, 2),
        passwords(Count(CommonPasswords), 1.0, 1.5),
        tailStarts(Count(SurnameStarts), 0.7, 2),
        tailEnds(Count(SurnameEnds), 0.7, 2) {
    // Local towns come first, in the order of their table, so a rank drawn from localTowns is also
    // an index into places. TownOf relies on this when it adds the number of local towns to reach
    // a far one.
    for (const Town& t : LocalTowns) places.push_back({&t, true, {}});
    for (const Town& t : FarTowns) places.push_back({&t, false, {}});
    // A town has exchanges enough for its callers, a few hundred lines of the board's in each.
    for (std::size_t k = 0; k < places.size(); ++k) {
      // The shares 0.88 and 0.12 are those TownOf draws by and should change together with it.
      const double callers = static_cast<double>(users) *
                             (places[k].local ? 0.88 * localTowns.Share(static_cast<int>(k)) : 0.12 / Count(FarTowns));
      for (int n = std::clamp(static_cast<int>(callers / 400) + 3, 3, 400); n > 0; --n) AddExchange(places[k]);
    }
  }

  void Make();
  bool Write(const std::filesystem::path& dir) const;
  bool WriteTruth(const std::filesystem::path& file) const;
  void Summary(const std::filesystem::path& dir, const std::filesystem::path& truth) const;

 private:
  Random random;
  std::int64_t users;
  int version;
  // Members are made in the order they are declared here, not in the order of the constructor's
  // list.
  Zipf maleNames, femaleNames, surnames, localTowns, handles, passwords, tailStarts, tailEnds;
  std::vector<Place> places;
  std::vector<Person> people;
  std::vector<Account> accounts;
  // Names in capitals, so that two names that differ only in case count as one.
  std::unordered_set<std::string> takenNames;
  // The ten digits of each line handed out, over all towns.
  std::unordered_set<std::string> takenLines;
  int households = 0, twinPairs = 0, seconds = 0;

  std::string FirstName(bool male) {
    return male ? MaleNames[maleNames.Draw(random)] : FemaleNames[femaleNames.Draw(random)];
  }
  std::string Surname();
  std::string OtherFirstName(bool male, const std::vector<std::string>& avoid);
  int TownOf();
  std::string NewLine(int town, int area);
  void AddExchange(Place& place) {
    // Numbers that end in 11 and the number 555 are drawn again. The same exchange may come up
    // twice in a town, which does no harm, since NewLine checks the whole number.
    int exchange = random.Between(200, 999);
    while (exchange % 100 == 11 || exchange == 555) exchange = random.Between(200, 999);
    place.exchanges.push_back(exchange);
  }
  void Birth(Person& p, int lowYear, int highYear);
  int AdultYear();
  int PhoneStyle(bool local);
  std::string Alias(const Person& p);
  std::string Password(const Person& p);
  Person Stranger();
  void Household(int size, bool twins);
  void PlantSecondAccounts(std::int64_t count);
  void Finish(Account& a);
  void FinishSecond(Account& a);
  std::string UniqueName(Name& n);
  std::string Phone(const std::string& line, int style) const;
  std::string Location(int town, int style) const;
  std::string BirthText(int year, int month, int day) const;
  void Draw(Account& a);
};

std::string Board::Surname() {
  // About a third of surnames come from the common list, so unrelated callers often share one. The
  // others are put together from three parts and are mostly rare.
  if (random.Chance(0.36)) return CommonSurnames[surnames.Draw(random)];
  std::string s = SurnameStarts[tailStarts.Draw(random)];
  s += random.Of(SurnameMiddles);
  s += SurnameEnds[tailEnds.Draw(random)];
  return s;
}

// Draws until a name is neither equal to one in the list, nor a nickname or an initial of it.
// Where the list holds "J.", no name with J passes. The list must leave a name free for that sex,
// as there is no other way out of the loop.
std::string Board::OtherFirstName(bool male, const std::vector<std::string>& avoid) {
  for (;;) {
    std::string first = FirstName(male);
    bool clash = false;
    for (const std::string& other : avoid)
      clash = clash || Upper(other) == Upper(first) || IsNickOf(other, first) || IsInitialOf(other, first);
    if (!clash) return first;
  }
}

int Board::TownOf() {
  if (random.Chance(0.88)) return localTowns.Draw(random);
  return Count(LocalTowns) + random.Below(Count(FarTowns));
}

// A line of its own in that town: a number no other line has.
// `area`: the town's first area code or, where it has one, its second.
std::string Board::NewLine(int town, int area) {
  Place& place = places[static_cast<std::size_t>(town)];
  // Callers may ask for a second area code in any town; one that has none gives its first.
  if (!place.town->areaCodes[1]) area = 0;
  for (int tries = 1;; ++tries) {
    // Each exchange holds 10000 numbers. After every 64 misses the town gets another one, so a
    // crowded town finds room instead of drawing taken numbers for ever.
    if (tries % 64 == 0) AddExchange(place);
    const int exchange =
        place.exchanges[static_cast<std::size_t>(random.Below(static_cast<int>(place.exchanges.size())))];
    char line[16];
    std::snprintf(line, sizeof line, "%s%03d%04d", place.town->areaCodes[area], exchange, random.Below(10000));
    // The insertion is also the test: it fails for a number any town has already given, and the
    // loop draws again.
    if (takenLines.insert(line).second) return line;
  }
}

int Board::AdultYear() {
  // In spite of the name it starts with teenagers: a quarter of the callers are 13 to 19, and the
  // ages end at 66. With the year 1996 that gives births from 1930 to 1983.
  switch (random.Pick({25, 35, 22, 12, 6})) {
    case 0: return ThisYear - random.Between(13, 19);
    case 1: return ThisYear - random.Between(20, 29);
    case 2: return ThisYear - random.Between(30, 39);
    case 3: return ThisYear - random.Between(40, 49);
    default: return ThisYear - random.Between(50, 66);
  }
}

void Board::Birth(Person& p, int lowYear, int highYear) {
  // February has 28 days in every year, so no date depends on leap years.
  static const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  p.year = random.Between(lowYear, highYear);
  p.month = random.Between(1, 12);
  p.day = random.Between(1, Days[p.month - 1]);
  if (random.Chance(0.02)) p.month = p.day = 1;  // the first day of the year, for one who would not say
  // The real date stays in the person beside the made-up one. Nothing here clears an earlier
  // made-up date, so a person copied from another has to be cleared first.
  if (random.Chance(0.006)) p.fakeBirth = random.Of({"00-00-00", "01-01-01", "11-11-11", "12-31-99"});
}

// Always two digits a part: 7 March 1975 is 03-07-75. FinishSecond and BirthdatesAgree count on
// these places, the month at 0, the day at 3 and the year at 6.
std::string Board::BirthText(int year, int month, int day) const {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", month, day, year % 100);
  return text;
}

// How a caller types his phone numbers, the styles that do not fit a 1.x field written the
// nearest way that does.
int Board::PhoneStyle(bool local) {
  // Style 7 is the number without its area code, which only local callers use. Its weight below is
  // 0, so it cannot come from the draw.
  if (local && random.Chance(0.1)) return 7;
  int style = random.Pick({15, 5, 8, 5, 30, 10, 3, 0, 8, 3, 3, 2});
  // The four styles replaced come to 13, 14, 15 and 14 characters. Those put in their place, like
  // the others left, have 12 or fewer: (503)555-1234 with 13 becomes (503)5551234 with 12.
  if (version == 1) {
    if (style == 0) style = 10;
    if (style == 1) style = 4;
    if (style == 6) style = 11;
    if (style == 9) style = 5;
  }
  return style;
}

std::string Board::Phone(const std::string& line, int style) const {
  // Only ten characters can be split into area, exchange and number. Anything else, such as an
  // empty line or the junk phone "none", is written as it stands.
  if (line.size() != 10) return line;
  const std::string a = line.substr(0, 3), e = line.substr(3, 3), n = line.substr(6);
  switch (style) {
    case 0: return "(" + a + ")" + e + "-" + n;
    case 1: return "(" + a + ") " + e + "-" + n;
    case 2: return a + "/" + e + "-" + n;
    case 3: return a + "." + e + "." + n;
    case 5: return a + e + n;
    case 6: return "+1 " + a + " " + e + " " + n;
    case 7: return e + "-" + n;
    case 8: return a + " " + e + " " + n;
    case 9: return "1-" + a + "-" + e + "-" + n;
    case 10: return "(" + a + ")" + e + n;
    case 11: return "+1" + a + e + n;
    default: return a + "-" + e + "-" + n;
  }
}

// The town is an index into places. The same town can be written in five ways, so equal towns need
// not have equal text, and a long one is cut to the field.
std::string Board::Location(int town, int style) const {
  const Town& t = *places[static_cast<std::size_t>(town)].town;
  std::string text;
  switch (style) {
    case 1: text = t.name; break;
    case 2: text = std::string(t.name) + ", " + t.stateName; break;
    case 3: text = Upper(std::string(t.name) + ", " + t.state); break;
    case 4: text = std::string(t.name) + " " + t.state; break;
    default: text = std::string(t.name) + ", " + t.state; break;
  }
  return text.substr(0, static_cast<std::size_t>(kelmo::LocationField.capacity));
}

// Nothing makes an alias unique: the popular ones are drawn by rank, and two strangers can well
// have the same. A shared handle on the board is thus no proof of one caller.
std::string Board::Alias(const Person& p) {
  std::string alias;
  switch (random.Pick({30, 40, 15, 15})) {
    case 0: alias = PopularHandles[handles.Draw(random)]; break;
    case 1: alias = std::string(random.Of(HandleAdjectives)) + " " + random.Of(HandleNouns); break;
    case 2: alias = std::string(random.Of(HandleNouns)) + std::to_string(random.Between(1, 99)); break;
    default:
      alias = p.name.first + (random.Chance(0.5) ? std::to_string(random.Between(1, 99)) : random.Of(HandleNouns));
  }
  // A number is added only where the alias has no digit yet, so that no alias gets two numbers.
  // The cut comes after every addition.
  if (random.Chance(0.3) && alias.find_first_of("0123456789") == std::string::npos)
    alias += std::to_string(random.Between(1, 2000));
  if (random.Chance(0.12)) alias = Upper(alias);
  return alias.substr(0, static_cast<std::size_t>(kelmo::HandleField.capacity));
}

// Passwords are not unique either, and a quarter come from the list of common ones, so strangers
// share some. They are put in capitals and then cut to the field, and so two drawings can end up
// equal.
std::string Board::Password(const Person& p) {
  std::string password;
  switch (random.Pick({25, 30, 15, 15, 15})) {
    case 0: password = CommonPasswords[passwords.Draw(random)]; break;
    case 1:
      password = random.Of(PasswordWords);
      if (random.Chance(0.4)) password += std::to_string(random.Between(0, 99));
      break;
    case 2:
      password = random.Chance(0.5) ? p.name.first : p.name.surname;
      password += std::to_string(random.Between(1, 999));
      break;
    case 3: password = std::string(random.Of(PasswordWords)) + random.Of(PasswordWords); break;
    default: {
      static const char Characters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
      for (int k = random.Between(5, 8); k > 0; --k) password += Characters[random.Below(36)];
    }
  }
  return Upper(password).substr(0, static_cast<std::size_t>(kelmo::PasswordField.capacity));
}

// The order matters: the town must be known before the phone style and the lines are drawn, and
// the name before the alias and the password, which may use it.
Person Board::Stranger() {
  Person p;
  p.male = random.Chance(0.85);  // callers of the time were mostly men and boys
  p.name.first = FirstName(p.male);
  p.name.surname = Surname();
  if (random.Chance(0.15)) p.name.middle = std::string(1, static_cast<char>('A' + random.Below(26)));
  p.name.style = static_cast<Case>(random.Pick({80, 15, 5}));
  // Drawn once and given as both ends of the range, which leaves Birth only the month and the day
  // to choose.
  const int year = AdultYear();
  Birth(p, year, year);
  p.town = TownOf();
  p.townStyle = random.Pick({55, 25, 8, 7, 5});
  p.phoneStyle = PhoneStyle(places[static_cast<std::size_t>(p.town)].local);
  // A caller with a junk phone gets no line at all, so voice and data stay empty and no number is
  // used up.
  if (random.Chance(0.015)) {
    p.junkPhone = random.Of(
        {"000-000-0000", "555-1212", "123-4567", "(000)0000000", "none", "N/A", "555-555-5555", "1234567890", "0"});
  } else {
    p.area = random.Chance(0.25) ? 1 : 0;
    p.voice = NewLine(p.town, p.area);
    // Just over half the callers give one line for both phones, a quarter have a separate data
    // line, and a fifth leave the data phone empty.
    const int data = random.Pick({55, 25, 20});
    if (data == 0) p.data = p.voice;
    if (data == 1) p.data = NewLine(p.town, p.area);
  }
  p.handleKind = random.Pick({30, 65, 5});
  if (p.handleKind == 1) p.alias = Alias(p);
  p.password = Password(p);
  return p;
}

// A family under one roof: one surname, one phone, one town; twins among the children when told.
void Board::Household(int size, bool twins) {
  const int id = households++;
  Person head = Stranger();
  // The family is known by its shared phone, so a head who drew a junk one gets a real line here.
  // The data phone then stays empty.
  if (head.junkPhone.size()) {
    head.junkPhone.clear();
    head.voice = NewLine(head.town, head.area);
  }
  const bool sharedPassword = random.Chance(0.3);
  std::vector<std::string> firsts;
  const auto member = [&](bool male, int lowYear, int highYear) {
    // The head is only the pattern and never joins the people himself. Each member copies the
    // surname, the town and both lines from it, and draws the rest anew or, by chance, keeps the
    // head's style.
    Person p = head;
    p.male = male;
    p.name.first = OtherFirstName(male, firsts);
    firsts.push_back(p.name.first);
    p.name.middle = random.Chance(0.15) ? std::string(1, static_cast<char>('A' + random.Below(26))) : "";
    p.name.style = random.Chance(0.6) ? head.name.style : static_cast<Case>(random.Pick({80, 15, 5}));
    // The copy may carry the head's made-up date, and Birth would leave it in place.
    p.fakeBirth.clear();
    Birth(p, lowYear, highYear);
    if (random.Chance(0.6)) p.phoneStyle = PhoneStyle(places[static_cast<std::size_t>(p.town)].local);
    if (random.Chance(0.5)) p.townStyle = random.Pick({55, 25, 8, 7, 5});
    p.handleKind = random.Pick({30, 65, 5});
    p.alias = p.handleKind == 1 ? Alias(p) : "";
    p.password = sharedPassword ? head.password : Password(p);
    p.household = id;
    people.push_back(p);
  };
  // The parents' generation, then the children's.
  int children = twins ? std::max(2, size - random.Between(0, 2)) : random.Between(0, size - 1);
  // With twins there are at least two children, and perhaps no parent. Without twins there is at
  // least one parent, and there may be no child. The limit keeps the number of parents from
  // falling below 0.
  children = std::min(children, size);
  const int parents = size - children;
  // The middle year of the parents' generation: 34 to 55 years ago with children, 22 to 70
  // without. Each parent is then born within three years of it.
  const int parentYear = ThisYear - random.Between(children ? 34 : 22, children ? 55 : 70);
  bool male = random.Chance(0.8);
  for (int k = 0; k < parents; ++k, male = !male) member(male, parentYear - 3, parentYear + 3);
  // Children are born 20 to 38 years after that year and are 11 to 30 years old. For 1950 the
  // range is 1970 to 1985; for 1941 it is 1966 to 1979.
  const int childLow = std::max(parentYear + 20, ThisYear - 30), childHigh = std::min(parentYear + 38, ThisYear - 11);
  for (int k = 0; k < children; ++k) {
    const int low = std::min(childLow, childHigh);
    member(random.Chance(0.7), low, std::max(low, childHigh));
  }
  if (twins) {
    // The children were added last, so the last two people are the twins. The references hold only
    // as long as nobody is added to the list.
    Person& a = people[people.size() - 1];
    Person& b = people[people.size() - 2];
    b.year = a.year;
    b.month = a.month;
    b.day = a.day;
    // A made-up date is shared too. Otherwise one twin would write the real date and the other the
    // false one.
    b.fakeBirth = a.fakeBirth;
    // Each index names the other twin: a is the last person and points to the one before, and b
    // points to the last.
    a.twin = static_cast<int>(people.size() - 2);
    b.twin = static_cast<int>(people.size() - 1);
    if (random.Chance(0.2)) a.password = b.password;
    ++twinPairs;
  }
}

// Needs the first accounts in place with their times, still in the order of the people. It only
// plans the changes here; FinishSecond carries them out once the order of joining is known.
void Board::PlantSecondAccounts(std::int64_t count) {
  std::vector<int> callers;  // people with a second account already
  for (std::int64_t k = 0; k < count; ++k) {
    int person = 0;
    // Now and then a caller who has a second account makes one more. It is derived from his first
    // account too, not from the second, and the truth then has a pair for every two of the
    // accounts.
    if (!callers.empty() && random.Chance(0.12)) {
      person = callers[static_cast<std::size_t>(random.Below(static_cast<int>(callers.size())))];
    } else {
      person = random.Below(static_cast<int>(people.size()));
      callers.push_back(person);
    }
    Account a;
    a.person = person;
    a.original = person;  // its first account is account `person`, as the people were laid out
    a.time = accounts[static_cast<std::size_t>(person)].time;
    // Falls between the first account's time and the end, at least 2 in 100 of the way along. From
    // 0.5 with a draw of 0.5 it is 0.5 + 0.5 * 0.51 = 0.755.
    a.time += (1 - a.time) * (0.02 + 0.98 * random.Real());
    a.reason = static_cast<Reason>(random.Pick({50, 25, 25}));
    switch (a.reason) {
      case Reason::MoreTime:
        a.nameChange = static_cast<NameChange>(random.Pick({25, 15, 15, 15, 20, 5, 5}));
        // Three weights only, for the same, a variant and a new handle.
        a.handleChange = static_cast<HandleChange>(random.Pick({20, 20, 60}));
        a.phoneChange = static_cast<PhoneChange>(random.Pick({45, 20, 10, 10, 10, 5}));
        a.dateChange = static_cast<DateChange>(random.Pick({60, 10, 10, 20}));
        a.passwordChange = static_cast<PasswordChange>(random.Pick({50, 50}));
        a.townChange = static_cast<TownChange>(random.Pick({80, 12, 8}));
        break;
      case Reason::Ban:
        a.nameChange = static_cast<NameChange>(random.Pick({10, 10, 5, 15, 30, 30, 0}));
        // A banned caller never plans to keep his handle, and most change their phone and password
        // as well.
        a.handleChange = static_cast<HandleChange>(random.Pick({0, 15, 85}));
        a.phoneChange = static_cast<PhoneChange>(random.Pick({10, 20, 10, 15, 35, 10}));
        a.dateChange = static_cast<DateChange>(random.Pick({30, 15, 15, 40}));
        a.passwordChange = static_cast<PasswordChange>(random.Pick({15, 85}));
        a.townChange = static_cast<TownChange>(random.Pick({55, 15, 30}));
        break;
      case Reason::Forgot:
        a.nameChange = static_cast<NameChange>(random.Pick({20, 25, 25, 20, 0, 0, 10}));
        a.handleChange = static_cast<HandleChange>(random.Pick({50, 30, 20}));
        a.phoneChange = static_cast<PhoneChange>(random.Pick({60, 25, 5, 5, 3, 2}));
        a.dateChange = static_cast<DateChange>(random.Pick({85, 5, 5, 5}));
        // Fixed and not drawn, as one who forgot his password cannot give it again.
        a.passwordChange = PasswordChange::New;
        a.townChange = static_cast<TownChange>(random.Pick({85, 12, 3}));
        break;
    }
    accounts.push_back(a);
    ++seconds;
  }
}

// Works in steps that depend on each other: the people, their first accounts, the second accounts,
// the order of joining, and last the written fields. For 1000 users that is 40 second accounts and
// 960 people, about 120 of them in households, with 3 pairs of twins.
void Board::Make() {
  // Of the users: one in 25 a second account, one in eight a member of a household, three
  // in a thousand twins; the rest strangers, many with common names.
  const std::int64_t secondAccounts = users >= 2 ? std::max<std::int64_t>(1, std::llround(users * 0.04)) : 0;
  const std::int64_t firsts = users - secondAccounts;
  std::int64_t twins = std::llround(users * 0.003);
  std::int64_t inHouseholds = users >= 7 ? std::max<std::int64_t>(2, std::llround(users * 0.12)) : 0;
  inHouseholds = std::min(inHouseholds, firsts);
  twins = std::min(twins, inHouseholds / 2);
  // Families with twins come first and count towards the number in households, so that the next
  // loop only fills what is left of it.
  while (twins > 0 && firsts - static_cast<std::int64_t>(people.size()) >= 2) {
    const std::int64_t room = firsts - static_cast<std::int64_t>(people.size());
    // The first two weights are 0, so the size is 2, 3 or 4, unless fewer people are left to make.
    const int size = static_cast<int>(std::min<std::int64_t>(random.Pick({0, 0, 40, 35, 25}), room));
    Household(std::max(2, size), true);
    --twins;
  }
  // Runs only while two more people fit. When one place is left over, a stranger takes it.
  while (static_cast<std::int64_t>(people.size()) + 2 <= std::min(inHouseholds, firsts)) {
    const std::int64_t room = std::min(inHouseholds, firsts) - static_cast<std::int64_t>(people.size());
    Household(static_cast<int>(std::min<std::int64_t>(room, 2 + random.Pick({55, 30, 15}))), false);
  }
  while (static_cast<std::int64_t>(people.size()) < firsts) people.push_back(Stranger());
  // Strangers and families joined at any time; each person's first account is account k.
  accounts.resize(people.size());
  // The people stay in this order for good, so an account's person remains a valid index after the
  // accounts are sorted.
  for (std::size_t k = 0; k < people.size(); ++k) {
    accounts[k].person = static_cast<int>(k);
    accounts[k].time = random.Real();
  }
  PlantSecondAccounts(secondAccounts);
  // The board writes users in the order they joined; names are taken in that order too.
  std::vector<std::size_t> order(accounts.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  // At equal times the lower index goes first. Second accounts were added at the end, so even in a
  // tie a first account stands before them, as FinishSecond needs.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return accounts[a].time < accounts[b].time || (accounts[a].time == accounts[b].time && a < b);
  });
  // The reverse of order: from an account's old index to its new one. If order is 2, 0, 1, then
  // position is 1, 2, 0, and an original of 0 becomes 1.
  std::vector<int> position(accounts.size());
  for (std::size_t k = 0; k < order.size(); ++k) position[order[k]] = static_cast<int>(k);
  std::vector<Account> sorted;
  sorted.reserve(accounts.size());
  for (const std::size_t k : order) {
    sorted.push_back(std::move(accounts[k]));
    if (sorted.back().original >= 0)
      sorted.back().original = position[static_cast<std::size_t>(sorted.back().original)];
  }
  accounts = std::move(sorted);
  // One pass is enough, since a first account is always finished before any second account that
  // copies from it.
  for (Account& a : accounts) a.original >= 0 ? FinishSecond(a) : Finish(a);
}

// The name as the board keeps it: one caller a name, so a second "John Smith" joins as
// "John A. Smith" or "John Smith Jr".
std::string Board::UniqueName(Name& n) {
  // Changes the parts as well as the text, so the middle letter or suffix given here is known to a
  // second account later. The plain name is tried first, then six random middle letters, then the
  // four suffixes, and after them the numbers from 2 up.
  static const char* const Suffixes[] = {"Jr", "II", "III", "Sr"};
  for (int tries = 0;; ++tries) {
    std::string text = Render(n);
    if (takenNames.insert(Upper(text)).second) return text;
    if (tries < 6) {
      n.middle = std::string(1, static_cast<char>('A' + random.Below(26)));
    } else if (tries < 10) {
      n.suffix = Suffixes[tries - 6];
    } else {
      n.suffix = std::to_string(tries - 8);
    }
  }
}

// Must run after the town, the lines and the styles are settled. Both phones are written in the
// same style.
void Board::Draw(Account& a) {
  a.location = Location(a.town, a.townStyle);
  a.homePhone = Phone(a.voice, a.phoneStyle);
  a.dataPhone = Phone(a.data, a.phoneStyle);
}

void Board::Finish(Account& a) {
  const Person& p = people[static_cast<std::size_t>(a.person)];
  a.parts = p.name;
  // The name comes before the handle, because a caller who goes by his real name gets the unique
  // form of it as his handle.
  a.name = UniqueName(a.parts);
  a.town = p.town;
  a.townStyle = p.townStyle;
  a.phoneStyle = p.phoneStyle;
  a.voice = p.junkPhone.empty() ? p.voice : p.junkPhone;
  a.data = p.data;
  Draw(a);
  a.handle = p.handleKind == 0 ? a.name : p.handleKind == 1 ? p.alias : "";
  a.password = p.password;
  a.birth = p.fakeBirth.empty() ? BirthText(p.year, p.month, p.day) : p.fakeBirth;
}

// One typing error: a letter swapped with its neighbour, dropped, doubled or mistyped.
std::string Typo(Random& random, std::string word) {
  // Too short to have an inner letter, so the last character is doubled. The word must not be
  // empty.
  if (word.size() < 3) return word + word.back();
  // From the second letter to the last but one, so the first letter always stays, and the
  // neighbour to swap with exists. In Smith, a swap at 1 gives Simth.
  const auto at = static_cast<std::size_t>(random.Between(1, static_cast<int>(word.size()) - 2));
  switch (random.Pick({30, 25, 20, 25})) {
    case 0: std::swap(word[at], word[at + 1]); break;
    case 1: word.erase(at, 1); break;
    case 2: word.insert(at, 1, word[at]); break;
    default: {
      static const char* const Near = "qwertyuiopasdfghjklzxcvbnm";
      char c = Near[random.Below(26)];
      // If the draw gave the letter that is there already, another is taken, so this error always
      // shows. A swap or a drop can do less: two equal letters swapped leave the word as it was.
      if (c == std::tolower(static_cast<unsigned char>(word[at]))) c = c == 'e' ? 'r' : 'e';
      word[at] = std::isupper(static_cast<unsigned char>(word[at])) ? static_cast<char>(std::toupper(c)) : c;
    }
  }
  return word;
}

void Board::FinishSecond(Account& a) {
  const Account& first = accounts[static_cast<std::size_t>(a.original)];
  const Person& p = people[static_cast<std::size_t>(a.person)];
  Name n = first.parts;
  // UniqueName adds a suffix to tell callers apart, so it is not taken over as part of the
  // caller's own name.
  n.suffix.clear();
  const std::string before = Upper(first.name);
  // The first round makes the planned change. If the name still reads as before, up to three
  // rounds of typing errors follow; the account keeps the planned change as its label.
  for (int round = 0; round < 4 && (round == 0 || Upper(Render(n)) == before); ++round) {
    NameChange change = round == 0 ? a.nameChange : NameChange::Typo;
    if (change == NameChange::Nickname) {
      std::vector<std::string> nicks;
      for (const Nickname& k : Nicknames) {
        if (Upper(k.name) == Upper(n.first)) nicks.emplace_back(k.nick);
        if (Upper(k.nick) == Upper(n.first)) nicks.emplace_back(k.name);
      }
      if (nicks.empty()) {
        // A name without a nickname in the table is shortened to its initial instead. Setting the
        // account's own field as well keeps the truth right, and setting the local one lets the
        // switch below do the work.
        change = a.nameChange = NameChange::Initial;
      } else {
        n.first = nicks[static_cast<std::size_t>(random.Below(static_cast<int>(nicks.size())))];
      }
    }
    switch (change) {
      case NameChange::Initial: n.first = std::string(1, n.first[0]) + (random.Chance(0.7) ? "." : ""); break;
      case NameChange::Order:
        n.reversed = !n.reversed;
        if (random.Chance(0.5)) n.style = Case::Upper;
        break;
      case NameChange::Typo:
        if (random.Chance(0.4)) {
          n.first = Typo(random, n.first);
        } else {
          n.surname = Typo(random, n.surname);
        }
        break;
      case NameChange::NewFirst: n.first = OtherFirstName(p.male, {n.first}); break;
      case NameChange::NewName:
        // One in ten of those who take a whole new name also passes for the other sex.
        n.first = OtherFirstName(random.Chance(0.9) ? p.male : !p.male, {n.first});
        n.surname = Surname();
        n.middle.clear();
        break;
      case NameChange::Middle:
        // Adds a middle letter where there was none and drops it where there was one.
        n.middle = n.middle.empty() ? std::string(1, static_cast<char>('A' + random.Below(26))) : "";
        break;
      case NameChange::Nickname: break;
    }
  }
  a.parts = n;
  a.name = UniqueName(a.parts);

  a.town = first.town;
  a.townStyle = first.townStyle;
  // Draws until the style or the town differs from the first account's, so that the change named
  // in the truth did take place.
  if (a.townChange == TownChange::Respelled) {
    while (a.townStyle == first.townStyle) a.townStyle = random.Pick({55, 25, 8, 7, 5});
  } else if (a.townChange == TownChange::New) {
    while (a.town == first.town) a.town = TownOf();
  }

  a.phoneStyle = first.phoneStyle;
  a.voice = first.voice;
  a.data = first.data;
  const bool lines = first.voice.size() == 10;
  // Only a line of ten characters can be written in another style, swapped or shortened.
  if (!lines && a.phoneChange != PhoneChange::New) a.phoneChange = PhoneChange::Same;  // a made-up number, kept
  switch (a.phoneChange) {
    case PhoneChange::Same: break;
    case PhoneChange::Swap:
      // A swap needs two different lines. With one, or the same one twice, it would change
      // nothing, so the phone is reformatted instead and recorded so. The case for that must stay
      // right below, as the code falls through to it.
      if (!first.data.empty() && first.data != first.voice) {
        std::swap(a.voice, a.data);
        break;
      }
      a.phoneChange = PhoneChange::Reformat;
      [[fallthrough]];
    case PhoneChange::Reformat:
      while (a.phoneStyle == first.phoneStyle || a.phoneStyle == 7) a.phoneStyle = PhoneStyle(false);
      break;
    case PhoneChange::AreaDropped: a.phoneStyle = 7; break;
    case PhoneChange::New:
      // Uses the town settled above, so a caller who claims to have moved gets a number from his
      // new town.
      a.voice = NewLine(a.town, p.area);
      // A caller who gave no data phone before gives none now. Otherwise it is the new voice line
      // six times in ten, or a second new line.
      a.data = first.data.empty() ? "" : random.Chance(0.6) ? a.voice : NewLine(a.town, p.area);
      if (random.Chance(0.5)) a.phoneStyle = PhoneStyle(places[static_cast<std::size_t>(a.town)].local);
      break;
    case PhoneChange::NewData: a.data = NewLine(a.town, p.area); break;
  }
  Draw(a);
  // Compares the phones as written, so it has to come after Draw. If the first account was in
  // style 7 already, nothing was dropped.
  if (a.phoneChange == PhoneChange::AreaDropped && a.homePhone == first.homePhone) {
    a.phoneChange = PhoneChange::Same;  // he gave seven digits before as well
  }

  // The kind of handle belongs to the caller and goes before the planned change. A handle that is
  // the real name must follow the new name, which is why the name is settled first.
  if (p.handleKind == 0) {
    a.handle = a.name;
    a.handleChange = HandleChange::FollowsName;
  } else if (p.handleKind == 2) {
    a.handle.clear();
    a.handleChange = HandleChange::None;
  } else if (a.handleChange == HandleChange::Same) {
    a.handle = first.handle;
  } else if (a.handleChange == HandleChange::Variant) {
    a.handle = (first.handle + random.Of({"2", " II", "_", "!", " Jr", "X", "99"}))
                   .substr(0, static_cast<std::size_t>(kelmo::HandleField.capacity));
  } else {
    a.handle = Alias(p);
  }

  // A new password is drawn again until it differs from the old one, since common passwords can
  // repeat.
  a.password = a.passwordChange == PasswordChange::Same ? first.password : Password(p);
  while (a.passwordChange == PasswordChange::New && a.password == first.password) a.password = Password(p);

  const std::string& born = first.birth;
  a.birth = born;
  const int month = std::atoi(born.substr(0, 2).c_str()), day = std::atoi(born.substr(3, 2).c_str());
  if (a.dateChange == DateChange::Swap) {
    // 03-07-75 becomes 07-03-75. A day above 12 would not make a month, and an equal day and month
    // would not change, so in those cases a digit is changed instead.
    if (day >= 1 && day <= 12 && day != month) {
      a.birth = born.substr(3, 2) + "-" + born.substr(0, 2) + born.substr(5);
    } else {
      a.dateChange = DateChange::Digit;
    }
  }
  if (a.dateChange == DateChange::Digit) {
    // The last digit of the day or of the year, one up or down.
    const std::size_t at = random.Chance(0.5) ? 4 : 7;
    char& digit = a.birth[at];
    // A 0 can only go up and a 9 only down, so one character changes and nothing is carried.
    const bool up = digit == '0' || (digit != '9' && random.Chance(0.5));
    digit = static_cast<char>(up ? digit + 1 : digit - 1);
    // A day the calendar has: none past the 31st and no day 0.
    const int newDay = std::atoi(a.birth.substr(3, 2).c_str());
    // From the 31st one up would be 32, and taking off 2 gives 30. From the 1st one down would be
    // 00, and adding 2 gives 02. The date is still one digit away from the old one.
    if (at == 4 && (newDay > 31 || newDay == 0)) digit = static_cast<char>(up ? digit - 2 : digit + 2);
  } else if (a.dateChange == DateChange::New) {
    // A copy, so that the false date does not replace the caller's real one, which his other
    // accounts and his twin rest on.
    Person other = p;
    while (a.birth == born) {
      // Within eight years of his real birth, and never younger than ten.
      Birth(other, p.year - 8, std::min(p.year + 8, ThisYear - 10));
      a.birth = BirthText(other.year, other.month, other.day);
    }
  }
}

// ----- What the truth tells of a pair -----

std::string PhoneDigits(const std::string& phone) {
  std::string d = Digits(phone);
  // Takes off the leading 1 of an eleven-digit number, so +1 503 555 1234 and 503-555-1234 come
  // out the same.
  if (d.size() == 11 && d[0] == '1') d.erase(0, 1);
  return d;
}

bool PhonesAgree(const std::string& x, const std::string& y) {
  const std::string a = PhoneDigits(x), b = PhoneDigits(y);
  // Empty phones and junk such as N/A have too few digits and agree with nothing, not even with
  // each other.
  if (a.size() < 7 || b.size() < 7) return false;
  if (a == b) return true;
  const auto last7 = [](const std::string& s) { return s.substr(s.size() - 7); };
  // The last seven digits are enough only when one of the two has no area code: 555-1234 agrees
  // with 503-555-1234, but two ten-digit numbers with different area codes do not agree.
  return (a.size() == 7 || b.size() == 7) && last7(a) == last7(b);
}

bool BirthdatesAgree(const std::string& a, const std::string& b) {
  if (a.size() != 8 || b.size() != 8) return false;
  if (a == b) return true;
  if (a.substr(0, 2) == b.substr(3, 2) && a.substr(3, 2) == b.substr(0, 2) && a.substr(6) == b.substr(6)) return true;
  // One character off counts as the same date mistyped: 03-07-75 and 03-08-75 agree, 03-07-75 and
  // 03-18-75 do not.
  int differ = 0;
  for (std::size_t k = 0; k < 8; ++k) differ += a[k] != b[k] ? 1 : 0;
  return differ == 1;
}

// Goes by the fields as written and not by the planned changes, so it also holds for pairs of
// strangers to each other's accounts within a household. Each phone of one is held against both of
// the other, which finds a swapped pair of lines.
bool Shares(const Account& a, const Account& b) {
  bool phone = false;
  for (const std::string* x : {&a.dataPhone, &a.homePhone})
    for (const std::string* y : {&b.dataPhone, &b.homePhone}) phone = phone || PhonesAgree(*x, *y);
  // Two empty passwords or two empty handles share nothing.
  const bool password = !a.password.empty() && Upper(a.password) == Upper(b.password);
  const bool handle = !a.handle.empty() && Upper(a.handle) == Upper(b.handle);
  return phone || BirthdatesAgree(a.birth, b.birth) || password || handle;
}

// A pair of accounts that a sysop would take for twins: another first name, the same
// surname, birthdate and phone.
bool LooksLikeTwins(const Account& a, const Account& b) {
  const std::string fa = a.parts.first, fb = b.parts.first;
  if (Upper(fa) == Upper(fb) || IsNickOf(fa, fb) || IsInitialOf(fa, fb)) return false;
  // Here the birthdate must be equal to the character, while Shares also takes a swapped or a
  // mistyped one.
  if (Upper(a.parts.surname) != Upper(b.parts.surname) || a.birth != b.birth) return false;
  bool phone = false;
  for (const std::string* x : {&a.dataPhone, &a.homePhone})
    for (const std::string* y : {&b.dataPhone, &b.homePhone}) phone = phone || PhonesAgree(*x, *y);
  return phone;
}

std::string Changes(const Account& a) {
  // The result is a list such as name=typo,handle=same. The figures tool splits it at the commas
  // and the equals signs, so a change must contain neither, nor the bar that joins two lists.
  return std::string("name=") + NameChangeText[static_cast<int>(a.nameChange)] +
         ",handle=" + HandleChangeText[static_cast<int>(a.handleChange)] +
         ",phone=" + PhoneChangeText[static_cast<int>(a.phoneChange)] +
         ",birthdate=" + DateChangeText[static_cast<int>(a.dateChange)] +
         ",password=" + PasswordChangeText[static_cast<int>(a.passwordChange)] +
         ",town=" + TownChangeText[static_cast<int>(a.townChange)];
}

// Pairs are made inside each group of one caller or one household, never over the whole board,
// which keeps the work small when there are many users. Two strangers get no line.
bool Board::WriteTruth(const std::filesystem::path& file) const {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return false;
  std::fprintf(out,
               "# record_a\trecord_b\tkind\tshares\ttwinlike\treason\tchanges\tname_a\tname_b\n"
               "# records 0-based, a < b; kind alt (one caller), household, twin; shares 1: the pair\n"
               "# agrees on a phone's digits, the birthdate, the password or the handle\n");
  struct Pair {
    int a, b;
    std::string kind;
  };
  std::vector<Pair> pairs;
  std::unordered_map<int, std::vector<int>> byPerson, byHousehold;
  for (std::size_t k = 0; k < accounts.size(); ++k) {
    const int person = accounts[k].person;
    byPerson[person].push_back(static_cast<int>(k));
    if (people[static_cast<std::size_t>(person)].household >= 0)
      byHousehold[people[static_cast<std::size_t>(person)].household].push_back(static_cast<int>(k));
  }
  for (const auto& [person, group] : byPerson)
    for (std::size_t i = 0; i < group.size(); ++i)
      for (std::size_t j = i + 1; j < group.size(); ++j) pairs.push_back({group[i], group[j], "alt"});
  for (const auto& [household, group] : byHousehold)
    for (std::size_t i = 0; i < group.size(); ++i)
      for (std::size_t j = i + 1; j < group.size(); ++j) {
        const int pi = accounts[static_cast<std::size_t>(group[i])].person;
        const int pj = accounts[static_cast<std::size_t>(group[j])].person;
        // Two accounts of one caller are in the same household as well, and they were listed above
        // as one caller.
        if (pi == pj) continue;
        // The twin is looked up by the person, so any account of one twin pairs with any account
        // of the other.
        pairs.push_back({group[i], group[j], people[static_cast<std::size_t>(pi)].twin == pj ? "twin" : "household"});
      }
  for (Pair& p : pairs)
    if (p.a > p.b) std::swap(p.a, p.b);
  // The maps give their groups in no fixed order. Sorting by the two records makes the file the
  // same for the same board.
  std::sort(pairs.begin(), pairs.end(),
            [](const Pair& x, const Pair& y) { return x.a < y.a || (x.a == y.a && x.b < y.b); });
  for (const Pair& p : pairs) {
    const Account& a = accounts[static_cast<std::size_t>(p.a)];
    const Account& b = accounts[static_cast<std::size_t>(p.b)];
    std::string reason = "-", changes = "-";
    if (p.kind == "alt") {
      // If one of the two is the first account, the other was made from it, and its reason and
      // changes describe the pair. A caller has just one first account, so both cannot be.
      if (a.original < 0 || b.original < 0) {
        const Account& second = a.original < 0 ? b : a;
        reason = ReasonText[static_cast<int>(second.reason)];
        changes = Changes(second);
      } else {
        reason = std::string(ReasonText[static_cast<int>(a.reason)]) + "+" + ReasonText[static_cast<int>(b.reason)];
        changes = Changes(a) + "|" + Changes(b);
      }
    }
    std::fprintf(out, "%d\t%d\t%s\t%d\t%d\t%s\t%s\t%s\t%s\n", p.a, p.b, p.kind.c_str(), Shares(a, b) ? 1 : 0,
                 p.kind == "alt" && LooksLikeTwins(a, b) ? 1 : 0, reason.c_str(), changes.c_str(), a.name.c_str(),
                 b.name.c_str());
  }
  // Text may still be in the buffer, so a full disk can show only when the file is closed.
  return std::fclose(out) == 0;
}

// Lowest byte first, and the bytes above the count are dropped: 70000 in two bytes is stored as
// 4464. The count must not be above 4, the size of the value.
void PutLittleEndian(char* at, std::uint32_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) at[k] = static_cast<char>(value >> (8 * k));
}

bool Board::Write(const std::filesystem::path& dir) const {
  std::ofstream usersFile(dir / "USERS.BBS", std::ios::binary | std::ios::trunc);
  std::ofstream extFile(dir / "USERSXI.BBS", std::ios::binary | std::ios::trunc);
  const kelmo::BoardFormat& format = kelmo::FormatOfVersion(version);
  std::string user(static_cast<std::size_t>(format.userRecordSize), '\0');
  std::string ext(static_cast<std::size_t>(format.extRecordSize), '\0');
  // The format tells which of the two files holds a field and where, so the same list of fields
  // below serves both versions.
  const auto put = [&](kelmo::UserField field, const std::string& value) {
    const kelmo::FieldPlace& place = format.Place(field);
    kelmo::PutCountedString(place.file == kelmo::UsersFile ? user.data() : ext.data(), place.layout, value);
  };
  for (std::size_t k = 0; k < accounts.size(); ++k) {
    const Account& a = accounts[k];
    // The buffers are used again for each user, and clearing them keeps the end of a longer name
    // or phone from staying in the next record.
    std::fill(user.begin(), user.end(), '\0');
    std::fill(ext.begin(), ext.end(), '\0');
    put(kelmo::UserField::Name, a.name);
    put(kelmo::UserField::Location, a.location);
    put(kelmo::UserField::Password, a.password);
    put(kelmo::UserField::DataPhone, a.dataPhone);
    put(kelmo::UserField::HomePhone, a.homePhone);
    put(kelmo::UserField::Handle, a.handle);
    put(kelmo::UserField::BirthDate, a.birth);
    // Each user's link to the extension record of its own number (16 bits in 1.x, as the board keeps it).
    PutLittleEndian(user.data() + format.xiRecordOffset, static_cast<std::uint32_t>(k), format.xiRecordBytes);
    // A negative offset means that this format has no place for the checksum.
    if (format.passwordCrcOffset >= 0)
      PutLittleEndian(user.data() + format.passwordCrcOffset, kelmo::PasswordChecksum(a.password), 4);
    usersFile.write(user.data(), static_cast<std::streamsize>(user.size()));
    extFile.write(ext.data(), static_cast<std::streamsize>(ext.size()));
  }
  // Closing writes out what is still buffered, so the state is tested only after it. A file that
  // did not open fails the same test.
  usersFile.close();
  extFile.close();
  return usersFile.good() && extFile.good();
}

void Board::Summary(const std::filesystem::path& dir, const std::filesystem::path& truth) const {
  std::printf(
      "kelmo-caller-board: %zu users (%d second accounts, %d households, %d twin pairs) in %s, the truth in %s\n",
      accounts.size(), seconds, households, twinPairs, dir.c_str(), truth.c_str());
}

int Wrong(const std::string& message) {
  std::fprintf(stderr, "kelmo-caller-board: %s\nTry 'kelmo-caller-board --help'.\n", message.c_str());
  return 2;
}

bool WholeNumber(const char* text, unsigned long long most, unsigned long long& out) {
  // Only digits pass, so a sign, a blank or an empty text is refused. Twelve digits at most keep
  // the number far below what strtoull can hold. A number that is over the limit is still stored,
  // so the caller must look at the result first.
  if (!text || !*text || std::strspn(text, "0123456789") != std::strlen(text) || std::strlen(text) > 12) return false;
  out = std::strtoull(text, nullptr, 10);
  return out <= most;
}

const char* const Usage =
    "Usage: kelmo-caller-board [--users N] [--seed S] [--dir DIRECTORY] [--version 1|2]\n"
    "                          [--truth FILE]\n"
    "Writes a RemoteAccess user database (USERS.BBS and USERSXI.BBS) of callers as a\n"
    "board has them, for measuring kelmo --suspects: strangers with common names,\n"
    "households and twins sharing a phone and a town, and second accounts made to get\n"
    "more time, to come back after a ban or after a forgotten password. The truth file\n"
    "holds a line per pair of records that are one caller, one household or twins.\n"
    "The same seed always gives the same board.\n"
    "  --users N        how many users, 2 to 10000000 (default 1000)\n"
    "  --seed S         the seed of the generator (default 1)\n"
    "  --dir DIRECTORY  where to write them (default: the current directory; created\n"
    "                   when missing)\n"
    "  --version 2      RemoteAccess 2.x files (1016- and 200-byte records) instead\n"
    "                   of 1.x (158 and 253), whose phones hold 15 characters: on\n"
    "                   1.x (12) (503)555-1234 is typed (503)5551234, and\n"
    "                   +1 503 555 1234 as +15035551234\n"
    "  --truth FILE     where the truth goes (default: TRUTH.TXT in DIRECTORY)\n"
    "The truth's lines, their fields separated by tabs (# starts a comment line):\n"
    "  record_a, record_b  0-based, as kelmo numbers them, a < b\n"
    "  kind      alt (one caller), household or twin (by the callers: a second\n"
    "            account of a twin and the other twin are a twin pair too)\n"
    "  shares    1: the two agree on a phone's digits (the last seven, where one\n"
    "            has seven), the birthdate (equal, day and month swapped, a digit\n"
    "            off), the password or the handle; else 0\n"
    "  twinlike  1: an alt pair with another first name and the same surname,\n"
    "            birthdate and phone, which only a twin would also have\n"
    "  reason    of an alt pair: time, ban or forgot (two second accounts of one\n"
    "            caller: both, as time+ban); else -\n"
    "  changes   of an alt pair, what the second account did to each field:\n"
    "            name=nickname|initial|order|typo|first|newname|middle,\n"
    "            handle=same|variant|new|name|none, phone=same|reformat|swap|\n"
    "            areadropped|new|newdata, birthdate=same|swap|digit|new,\n"
    "            password=same|new, town=same|respelled|new (two second accounts:\n"
    "            each one's, joined by |); else -\n"
    "  name_a, name_b  the two names as written\n";

}  // namespace

int main(int argc, char** argv) {
  unsigned long long users = 1000, seed = 1, version = 1;
  std::filesystem::path dir = ".", truth;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    // Null when the option is the last argument. It is tested only after --help, which takes no
    // value, and after the unknown options.
    const char* value = k + 1 < argc ? argv[k + 1] : nullptr;
    if (arg == "--help") {
      std::fputs(Usage, stdout);
      return 0;
    }
    if (arg != "--users" && arg != "--seed" && arg != "--dir" && arg != "--version" && arg != "--truth")
      return Wrong("unknown argument '" + arg + "'");
    if (!value) return Wrong(arg + " wants a value");
    ++k;
    if (arg == "--users" && (!WholeNumber(value, 10000000, users) || users < 2))
      return Wrong("--users wants a whole number from 2 to 10000000, not '" + std::string(value) + "'");
    // The limit given here is the largest number of the type, so in effect the twelve digits
    // WholeNumber allows are the bound.
    if (arg == "--seed" && !WholeNumber(value, ~0ULL, seed))
      return Wrong("--seed wants a whole number, not '" + std::string(value) + "'");
    if (arg == "--version" && (!WholeNumber(value, 2, version) || version < 1))
      return Wrong("--version wants 1 or 2, not '" + std::string(value) + "'");
    if (arg == "--dir") dir = value;
    if (arg == "--truth") truth = value;
  }
  // Settled after all the options are read, so --dir may come before or after --truth.
  if (truth.empty()) truth = dir / "TRUTH.TXT";
  std::error_code error;
  // A directory that is there already is no error. Trouble with files ends with status 3, a wrong
  // argument with 2.
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "kelmo-caller-board: cannot make %s: %s\n", dir.c_str(), error.message().c_str());
    return 3;
  }
  Board board(static_cast<std::int64_t>(users), seed, static_cast<int>(version));
  board.Make();
  if (!board.Write(dir)) {
    std::fprintf(stderr, "kelmo-caller-board: cannot write the board in %s\n", dir.c_str());
    return 3;
  }
  if (!board.WriteTruth(truth)) {
    std::fprintf(stderr, "kelmo-caller-board: cannot write %s\n", truth.c_str());
    return 3;
  }
  board.Summary(dir, truth);
  return 0;
}
