// Writes a deterministic sample user database (USERS.BBS and USERSXI.BBS) for the
// demo, the tests and the benchmarks: realistic variety, with planted duplicates.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "userdb/board_format.h"
#include "userdb/layout.h"

namespace {

using kelmo::FieldLayout;

struct Random {
  std::uint64_t state;
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  bool Chance(int percent) { return Below(1000) < percent * 10; }
  bool PerMille(int perMille) { return Below(1000) < perMille; }
};

const char* const FirstNames[] = {
    "John",    "Mary",     "Robert",    "Patricia",  "Michael",  "Linda",     "William",  "Barbara",     "David",
    "Susan",   "Richard",  "Jessica",   "Joseph",    "Sarah",    "Thomas",    "Karen",    "Charles",     "Nancy",
    "Daniel",  "Lisa",     "Matthew",   "Betty",     "Anthony",  "Sandra",    "Mark",     "Ashley",      "Paul",
    "Donna",   "Steven",   "Emily",     "Andrew",    "Michelle", "Kenneth",   "Carol",    "Joshua",      "Amanda",
    "Kevin",   "Melissa",  "Brian",     "Deborah",   "George",   "Stephanie", "Edward",   "Rebecca",     "Ronald",
    "Laura",   "Timothy",  "Sharon",    "Jason",     "Cynthia",  "J\x81rgen", "Bj\x94rn", "Fran\x87ois", "Jos\x82",
    "Ren\x82", "G\x94ran", "M\x81ller", "Ma\x84lle", "Peter",    "Hans",      "Ingrid",   "Klaus",       "Sven",
    "Olga",    "Ivan",     "Pierre",    "Marco",     "Luca"};
const char* const LastNames[] = {
    "Smith",    "Johnson",   "Williams",    "Brown",    "Jones",       "Garcia",    "Miller",  "Davis",   "Rodriguez",
    "Martinez", "Hernandez", "Lopez",       "Gonzalez", "Wilson",      "Anderson",  "Thomas",  "Taylor",  "Moore",
    "Jackson",  "Martin",    "Lee",         "Perez",    "Thompson",    "White",     "Harris",  "Sanchez", "Clark",
    "Ramirez",  "Lewis",     "Robinson",    "Walker",   "Young",       "Allen",     "King",    "Wright",  "Scott",
    "Torres",   "Nguyen",    "Hill",        "Flores",   "Green",       "Adams",     "Nelson",  "Baker",   "Hall",
    "Rivera",   "Campbell",  "Mitchell",    "Carter",   "Roberts",     "Robertson", "Johnson", "Sonja",   "Smithers",
    "Smithson", "M\x81ller", "Schr\224der", "Nu\244ez", "Fran\207ais", "Peterson",  "Olsen",   "Jensen",  "Hansen",
    "Larsen",   "Berg",      "Holm",        "Lind",     "Dahl",        "Strand"};
const char* const Cities[] = {
    "Springfield, IL", "Portland, OR", "Austin, TX",  "Denver, CO",  "Boston, MA", "Hamburg",   "Stockholm", "Lyon",
    "Toronto, ON",     "Phoenix, AZ",  "Madison, WI", "Raleigh, NC", "Tucson, AZ", "Omaha, NE", "Fargo, ND", ""};
const char* const HandleWords[] = {"Dark",  "Night", "Cyber", "Blue",  "Iron",   "Ghost", "Neon", "Byte",  "Zero",
                                   "Storm", "Wolf",  "Hawk",  "Rider", "Phreak", "Lord",  "Star", "Modem", "Viper"};
const char* const CommonPasswords[] = {"PASSWORD", "SECRET", "LETMEIN", "QWERTY", "DRAGON", "MONKEY", "BBS", "SYSOP"};

constexpr int NameCombinations = static_cast<int>(sizeof FirstNames / sizeof *FirstNames) * 26 *
                                 static_cast<int>(sizeof LastNames / sizeof *LastNames);

std::string Name(std::int64_t user) {
  const std::int64_t k = (user * 7919 + 13) % NameCombinations;
  const int lasts = static_cast<int>(sizeof LastNames / sizeof *LastNames);
  const std::string first = FirstNames[k / (26 * lasts)];
  const char initial = static_cast<char>('A' + (k / lasts) % 26);
  // A board keeps user names unique: past the plain combinations, a double surname.
  const std::int64_t round = user / NameCombinations;
  const std::string second = round == 0 ? "" : std::string("-") + LastNames[(round - 1) % lasts];
  return first + " " + initial + ". " + LastNames[k % lasts] + second;
}

// Handles are chosen by their users, so they are mostly distinct: two words and a number,
// a different combination for every user.
std::string Handle(std::int64_t user) {
  constexpr int words = static_cast<int>(sizeof HandleWords / sizeof *HandleWords);
  const std::int64_t first = user % words, second = (user / words + user) % words;
  return std::string(HandleWords[first]) + HandleWords[second] + std::to_string(user / (words * words));
}

std::string Digits(Random& random, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('0' + random.Below(10));
  return text;
}

// A phone number the way users type them.
std::string FormatPhone(const std::string& area, const std::string& local, int style) {
  const std::string a = local.substr(0, 3), b = local.substr(3);
  switch (style) {
    case 0: return area + "-" + a + "-" + b;
    case 1: return "(" + area + ")" + a + b;
    case 2: return area + " " + a + " " + b;
    case 3: return a + "-" + b;
    default: return area + a + b;
  }
}

struct User {
  std::string name, location, password, dataPhone, homePhone, handle, birthDate;
  std::string dataLocal;  // the data phone's local number, for planting duplicates
};

User MakeUser(Random& random, std::int64_t index, const std::vector<User>& recent) {
  User u;
  u.name = Name(index);
  u.location = Cities[random.Below(sizeof Cities / sizeof *Cities)];
  u.password = random.PerMille(3) ? CommonPasswords[random.Below(sizeof CommonPasswords / sizeof *CommonPasswords)]
                                  : Digits(random, 2) + static_cast<char>('A' + random.Below(26)) +
                                        static_cast<char>('A' + random.Below(26)) + Digits(random, 3 + random.Below(4));
  const std::string area = Digits(random, 3);
  u.dataLocal = Digits(random, 7);
  u.dataPhone = random.Chance(10) ? std::string() : FormatPhone(area, u.dataLocal, random.Below(5));
  u.homePhone = random.Chance(15) ? std::string() : FormatPhone(Digits(random, 3), Digits(random, 7), random.Below(5));
  if (!random.Chance(25)) u.handle = Handle(index);
  if (!random.Chance(8)) {
    char date[40];
    std::snprintf(date, sizeof date, "%02d-%02d-%02d", 1 + random.Below(12), 1 + random.Below(28),
                  40 + random.Below(50));
    u.birthDate = date;
  }
  // Planted duplicates, one kind of each, among the last few users.
  // Every hundred users, one duplicate of each kind; a few more at random.
  const int slot = static_cast<int>(index % 100);
  const bool planted = slot >= 10 && slot < 17;
  if (recent.size() >= 8 && (planted || random.Chance(1))) {
    const User& other = recent[static_cast<std::size_t>(random.Below(static_cast<int>(recent.size())))];
    switch (planted ? slot - 10 : random.Below(7)) {
      case 0: u.name = other.name; break;
      case 1: u.handle = other.handle; break;
      case 2: u.password = other.password; break;
      case 3: u.birthDate = other.birthDate; break;
      case 4: u.homePhone = other.dataLocal.substr(0, 3) + "-" + other.dataLocal.substr(3); break;  // without area code
      case 5: u.dataPhone = other.dataPhone; break;
      default: {
        // The same name, but for letter case: not a duplicate.
        u.name = other.name;
        for (char& c : u.name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      }
    }
  }
  return u;
}

// A board as it is out there, with second accounts planted: names shared by strangers
// (half the users give no middle initial), common passwords, households sharing a phone
// and a town, and each planted account made from its first by a few of the changes a
// caller makes, the other fields kept.
// Short forms callers give for their given names.
const std::pair<const char*, const char*> ShortForms[] = {
    {"Robert", "Bob"},   {"William", "Bill"},  {"Michael", "Mike"},  {"Richard", "Dick"},   {"Thomas", "Tom"},
    {"Joseph", "Joe"},   {"Charles", "Chuck"}, {"Daniel", "Dan"},    {"Matthew", "Matt"},   {"Anthony", "Tony"},
    {"Steven", "Steve"}, {"Andrew", "Andy"},   {"Kenneth", "Ken"},   {"Timothy", "Tim"},    {"Edward", "Ed"},
    {"Ronald", "Ron"},   {"Patricia", "Pat"},  {"Susan", "Sue"},     {"Deborah", "Debbie"}, {"David", "Dave"},
    {"Jessica", "Jess"}, {"Rebecca", "Becky"}, {"Cynthia", "Cindy"}, {"Barbara", "Barb"},   {"Jason", "Jay"}};

struct Realism {
  Random random;
  std::vector<User> all;               // every user made so far
  std::vector<std::int64_t> callerOf;  // per user: the first account of the caller behind it
  // Two people of one household, the later second; `twins` born the same day.
  struct Kin {
    std::int64_t first, second;
    bool twins;
  };
  std::vector<Kin> kin;
  // With reasons: names drawn as common names are (a few very often, most rarely), kept
  // unique as the board keeps them, and each second account made for a reason, its pair
  // told in `why`.
  bool reasons = false;
  // Of a hundred second accounts, how many are made for more time and after a ban (the
  // rest after a forgotten password).
  int forTime = 40, afterBan = 30;
  std::unordered_set<std::string> taken;
  struct Why {
    std::int64_t first, second;
    const char* reason;
    bool shares;
    std::string changes;
  };
  std::vector<Why> why;
  // With reasons: each household's members, and the household of each user in one.
  std::vector<std::vector<std::int64_t>> households;
  std::unordered_map<std::int64_t, std::size_t> householdOf;
  std::vector<std::int64_t>& HouseholdOf(std::size_t user) {
    const auto [at, made] = householdOf.emplace(static_cast<std::int64_t>(user), households.size());
    if (made) households.push_back({static_cast<std::int64_t>(user)});
    return households[at->second];
  }

  // A rank from 0 to `ranks` - 1, the first ones most often (about as 1 / (rank + 3)).
  int Zipf(int ranks) {
    const double u = static_cast<double>(random.Next() >> 11) / 9007199254740992.0;
    const double top = std::log((ranks + 3.0) / 3.0);
    return std::min(ranks - 1, static_cast<int>(3.0 * std::exp(u * top) - 3.0));
  }
  // A surname of the long tail: made of syllables, the same for a rank every time.
  static std::string TailSurname(int rank) {
    static const char* const Heads[] = {"Kal",  "Zab", "Ulf", "Mor", "Tren", "Bel", "Dra",  "Hol", "Vin", "Gar",
                                        "Lund", "Pet", "Ros", "Wen", "Crai", "Ash", "Bram", "Fen", "Orl", "Stav"};
    static const char* const Middles[] = {"", "o", "er", "in", "an", "is", "el", "ow"};
    static const char* const Tails[] = {"worth", "riskie", "olmore", "ton", "berg", "ley",   "ford", "ski",
                                        "son",   "man",    "ez",     "ard", "ick",  "strom", "ini",  "ov"};
    const int h = rank % 20, m = rank / 20 % 8, t = rank / 160 % 16, extra = rank / 2560;
    std::string name = std::string(Heads[h]) + Middles[m] + Tails[t];
    if (extra > 0) name += std::string(1, static_cast<char>('a' + extra % 26)) + "e";
    return name;
  }
  std::string ZipfName() {
    constexpr int firsts = static_cast<int>(sizeof FirstNames / sizeof *FirstNames);
    constexpr int lasts = static_cast<int>(sizeof LastNames / sizeof *LastNames);
    const int f = Zipf(firsts), l = Zipf(40000);
    return std::string(FirstNames[f]) + " " + (l < lasts ? LastNames[l] : TailSurname(l - lasts));
  }
  // The name as the board lets it in: a name taken gets a middle initial, then another.
  std::string Unique(const std::string& name) {
    std::string tried = name;
    const std::size_t space = name.find(' ');
    for (int attempt = 0; !taken.insert(Folded(tried)).second; ++attempt) {
      std::string initials;
      for (int k = 0; k <= attempt / 26; ++k)
        initials += std::string(1, static_cast<char>('A' + random.Below(26))) + ". ";
      if (space == std::string::npos) {
        tried = name;
        tried += " ";
        tried += initials;
      } else {
        tried = name.substr(0, space + 1);
        tried += initials;
        tried += name.substr(space + 1);
      }
    }
    return tried;
  }
  static std::string Folded(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return text;
  }

  void MakeReal(User& u) {
    Renotated(u.dataPhone);
    Renotated(u.homePhone);
    if (reasons) u.name = ZipfName();
    if (!reasons && random.Chance(50)) {
      const std::size_t dot = u.name.find(". ");
      if (dot != std::string::npos && dot >= 2) u.name.erase(dot - 2, 3);
    }
    if (random.Chance(4)) u.password = CommonPasswords[random.Below(sizeof CommonPasswords / sizeof *CommonPasswords)];
    // With reasons, households of two to four, about one pair of them for ten users.
    if (all.size() > 10 && random.Chance(reasons ? 7 : 3)) {
      // A household: the phone and town of another user, the surname too; some share a
      // password, a few are twins.
      const auto at = static_cast<std::size_t>(random.Below(static_cast<int>(all.size())));
      if (reasons && HouseholdOf(at).size() >= 4) {
        u.name = Unique(u.name);
        return;
      }
      const User& other = all[at];
      u.homePhone = other.homePhone.empty() ? other.dataPhone : other.homePhone;
      u.location = other.location;
      const std::size_t space = other.name.rfind(' '), mine = u.name.rfind(' ');
      if (space != std::string::npos && mine != std::string::npos)
        u.name = u.name.substr(0, mine) + other.name.substr(space);
      // With reasons, two people of a household have given names of their own.
      const auto given = [](const std::string& name) { return name.substr(0, name.find(' ')); };
      for (int again = 0; reasons && space != std::string::npos && again < 20 && given(u.name) == given(other.name);
           ++again)
        u.name = given(ZipfName()) + other.name.substr(space);
      if (random.Chance(30)) u.password = other.password;
      const bool twins = random.Chance(10);
      if (twins) u.birthDate = other.birthDate;
      if (reasons) u.name = Unique(u.name);
      if (u.name == other.name) return;
      const auto self = static_cast<std::int64_t>(all.size());
      if (!reasons) {
        kin.push_back({static_cast<std::int64_t>(at), self, twins});
        return;
      }
      // Everyone of the household is kin to the new member; a twin only to the one born the same day.
      std::vector<std::int64_t>& members = HouseholdOf(at);
      for (const std::int64_t member : members)
        kin.push_back({member, self, twins && member == static_cast<std::int64_t>(at)});
      members.push_back(self);
      householdOf.emplace(self, householdOf.at(static_cast<std::int64_t>(at)));
      return;
    }
    if (reasons) u.name = Unique(u.name);
  }

  // Digits only.
  static std::string DigitsOf(const std::string& phone) {
    std::string digits;
    for (const char c : phone)
      if (c >= '0' && c <= '9') digits += c;
    return digits;
  }
  // One phone's digits end the other's, seven at least.
  static bool PhonesMeet(const std::string& a, const std::string& b) {
    const std::string x = DigitsOf(a), y = DigitsOf(b);
    if (x.size() < 7 || y.size() < 7) return false;
    const std::string& shorter = x.size() < y.size() ? x : y;
    const std::string& longer = x.size() < y.size() ? y : x;
    return longer.compare(longer.size() - shorter.size(), shorter.size(), shorter) == 0;
  }
  static bool OneDigitApart(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    int differ = 0;
    for (std::size_t k = 0; k < a.size(); ++k) differ += a[k] != b[k] ? 1 : 0;
    return differ == 1;
  }
  // More than a changed name in common: a phone's digits, the birthdate (or nearly), the
  // password or the handle.
  static bool Shares(const User& a, const User& b) {
    for (const std::string* p : {&a.dataPhone, &a.homePhone})
      for (const std::string* q : {&b.dataPhone, &b.homePhone})
        if (PhonesMeet(*p, *q)) return true;
    const bool swapped =
        a.birthDate.size() == 8 && b.birthDate.size() == 8 && a.birthDate.substr(0, 2) == b.birthDate.substr(3, 2) &&
        a.birthDate.substr(3, 2) == b.birthDate.substr(0, 2) && a.birthDate.substr(6) == b.birthDate.substr(6);
    return (!a.birthDate.empty() &&
            (a.birthDate == b.birthDate || swapped || OneDigitApart(a.birthDate, b.birthDate))) ||
           (!a.password.empty() && a.password == b.password) || (!a.handle.empty() && a.handle == b.handle);
  }

  // A second account of `first` made for `reason`, changing what a caller changes then:
  // for more time a new name and handle, the rest kept; after a ban most of what the sysop
  // would look at; after a forgotten password the password, the rest kept or written anew.
  // `again`: the caller's next second account, made after a ban.
  User SecondFor(const User& first, std::int64_t index, std::int64_t at, bool again = false) {
    User u = first;
    std::string changes;
    const auto change = [&changes](const char* what) { changes += changes.empty() ? what : std::string(",") + what; };
    const int pick = again ? forTime : random.Below(100);
    const bool time = pick < forTime, ban = again || (!time && pick < forTime + afterBan);
    const char* reason = time ? "time" : ban ? "ban" : "password";
    // The name: the board keeps names unique, so it always changes somehow.
    if (random.Chance(ban ? 60 : time ? 30 : 10)) {
      u.name = ZipfName();
      change("new-name");
    } else {
      u.name = OtherWayOf(first.name, index);
      change("name");
    }
    u.name = Unique(u.name);
    // The handle.
    const int h = random.Below(100);
    if (h < (ban ? 85 : time ? 70 : 30)) {
      u.handle = random.Chance(20) ? std::string() : Handle(index) + "x";
      change("handle");
    } else if (h < (ban ? 90 : time ? 80 : 50)) {
      u.handle = first.handle.empty() ? first.handle : first.handle + std::to_string(random.Below(10));
      change("handle-alike");
    }
    // The phones.
    const int p = random.Below(100);
    const std::string some = first.dataPhone.empty() ? first.homePhone : first.dataPhone;
    if (p < (ban ? 35 : 10)) {
      u.dataPhone = FormatPhone(Digits(random, 3), Digits(random, 7), random.Below(5));
      u.homePhone =
          random.Chance(50) ? std::string() : FormatPhone(Digits(random, 3), Digits(random, 7), random.Below(5));
      change("new-phone");
    } else if (p < (ban ? 55 : time ? 30 : 25)) {
      std::swap(u.dataPhone, u.homePhone);
      change("phones-swapped");
    } else if (p < (ban ? 70 : time ? 40 : 35)) {
      const std::string digits = DigitsOf(some);
      u.dataPhone =
          digits.size() >= 7 ? digits.substr(digits.size() - 7, 3) + "-" + digits.substr(digits.size() - 4) : some;
      u.homePhone.clear();
      change("area-dropped");
    } else if (p < (ban ? 90 : time ? 70 : 65)) {
      u.dataPhone = Reformatted(some);
      if (!first.homePhone.empty() && random.Chance(50)) u.homePhone = Reformatted(first.homePhone);
      change("phone-notation");
    } else if (ban && p < 95) {
      u.dataPhone.clear();
      u.homePhone.clear();
      change("no-phone");
    }
    // The birthdate.
    const int b = random.Below(100);
    if (b < (ban ? 30 : time ? 8 : 3)) {
      char date[40];
      std::snprintf(date, sizeof date, "%02d-%02d-%02d", 1 + random.Below(12), 1 + random.Below(28),
                    40 + random.Below(50));
      u.birthDate = date;
      change("new-birthdate");
    } else if (b < (ban ? 60 : time ? 18 : 8)) {
      u.birthDate = OtherBirthDate(first.birthDate);
      change("birthdate");
    }
    // The password.
    if (random.Chance(ban ? 60 : time ? 40 : 100)) {
      u.password = Digits(random, 2) + static_cast<char>('A' + random.Below(26)) + Digits(random, 4);
      change("password");
    }
    // The town.
    if (random.Chance(ban ? 40 : 10)) {
      u.location = Cities[random.Below(sizeof Cities / sizeof *Cities)];
      change("town");
    }
    why.push_back({at, index, reason, Shares(first, u), changes});
    return u;
  }

  // A second account of `first`: a few fields changed the ways callers change them.
  User SecondOf(const User& first, std::int64_t index) {
    User u = first;
    const int changes = 1 + random.Below(3);
    for (int c = 0; c < changes; ++c) {
      switch (random.Below(6)) {
        case 0: u.name = OtherWayOf(first.name, index); break;
        case 1: u.handle = random.Chance(50) ? first.name : random.Chance(50) ? std::string() : Handle(index); break;
        case 2:
          u.dataPhone = Reformatted(first.dataPhone.empty() ? first.homePhone : first.dataPhone);
          u.homePhone = random.Chance(50) ? std::string() : u.homePhone;
          break;
        case 3: u.birthDate = OtherBirthDate(first.birthDate); break;
        case 4: u.password = Digits(random, 6); break;
        default: u.location = Cities[random.Below(sizeof Cities / sizeof *Cities)]; break;
      }
    }
    return u;
  }

  std::string OtherWayOf(const std::string& name, std::int64_t index) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at < name.size();) {
      const std::size_t space = std::min(name.find(' ', at), name.size());
      words.push_back(name.substr(at, space - at));
      at = space + 1;
    }
    if (words.size() < 2) return name;
    if (random.Chance(15)) {
      for (const auto& [full, nick] : ShortForms)
        if (words[0] == full) return nick + name.substr(words[0].size());  // a short form of the given name
      if (random.Chance(50)) return std::string(FirstNames[random.Below(20)]) + " " + words.back();  // a new given name
    }
    switch (random.Below(6)) {
      case 0: {  // "WILSON, JOHN A."
        std::string turned = words.back() + ",";
        for (std::size_t k = 0; k + 1 < words.size(); ++k) turned += " " + words[k];
        for (char& ch : turned) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
        return turned;
      }
      case 1: return words[0].substr(0, 1) + ". " + words.back();  // the first name as its initial
      case 2: {                                                    // one typing error
        std::string typo = name;
        const std::size_t at = 1 + static_cast<std::size_t>(random.Below(static_cast<int>(name.size()) - 2));
        if (typo[at] != ' ' && typo[at + 1] != ' ')
          std::swap(typo[at], typo[at + 1]);
        else
          typo.erase(at, 1);
        return typo;
      }
      case 3: return words[0] + " " + words.back();  // the middle initial left out
      case 4: return Name(index + 7);                // another name altogether
      default: {
        std::string upper = name;
        for (char& ch : upper) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
        return upper;
      }
    }
  }

  std::string Reformatted(const std::string& phone) {
    std::string digits;
    for (const char c : phone)
      if (c >= '0' && c <= '9') digits += c;
    if (digits.size() < 7) return Digits(random, 7);
    const std::string local = digits.substr(digits.size() - 7);
    if (random.Chance(40) || digits.size() < 10) return local.substr(0, 3) + "-" + local.substr(3);
    const std::string area = digits.substr(digits.size() - 10, 3);
    return Notation(area, local, random.Below(reasons ? 6 : 4));
  }

  // A number in one of the notations callers type, some longer than a 1.x field holds.
  static std::string Notation(const std::string& area, const std::string& local, int style) {
    switch (style) {
      case 0: return area + "." + local.substr(0, 3) + "." + local.substr(3);
      case 1: return area + "/" + local.substr(0, 3) + "-" + local.substr(3);
      case 2: return "(" + area + ")" + local;
      case 3: return "(" + area + ") " + local.substr(0, 3) + "-" + local.substr(3);
      case 4: return "1-" + area + "-" + local.substr(0, 3) + "-" + local.substr(3);
      default: return "+1 " + area + " " + local.substr(0, 3) + " " + local.substr(3);
    }
  }
  // With reasons, a quarter of the phones typed in a notation of their own.
  void Renotated(std::string& phone) {
    const std::string digits = DigitsOf(phone);
    if (!reasons || digits.size() != 10 || !random.Chance(25)) return;
    phone = Notation(digits.substr(0, 3), digits.substr(3), random.Below(6));
  }

  std::string OtherBirthDate(const std::string& date) {
    if (date.size() != 8) return date;
    std::string other = date;
    if (random.Chance(50) && date.substr(3, 2) <= "12" && date.substr(0, 2) != date.substr(3, 2)) {
      other = date.substr(3, 2) + "-" + date.substr(0, 2) + date.substr(5);  // day and month swapped
    } else {
      const std::size_t at = random.Chance(50) ? 7 : 4;  // a digit of the day or the year
      other[at] = static_cast<char>('0' + (other[at] - '0' + 1 + random.Below(8)) % 10);
    }
    return other;
  }
};

const char* const UsageText =
    "Usage: kelmo-sample-db [--users N] [--seed S] [--dir DIRECTORY] [--version 1|2]\n"
    "                       [--checksums-only] [--permute] [--alts N [--reasons [--mix T,B] [--again P]]]\n"
    "                       [--copies N [--vary P]]\n";

const char* const HelpText =
    "Usage: kelmo-sample-db [--users N] [--seed S] [--dir DIRECTORY] [--version 1|2]\n"
    "                       [--checksums-only] [--permute] [--alts N [--reasons [--mix T,B] [--again P]]]\n"
    "                       [--copies N [--vary P]]\n"
    "Writes a sample RemoteAccess user database, USERS.BBS and USERSXI.BBS, for trying\n"
    "kelmo: realistic names, handles, phones and birthdates, with some duplicates.\n"
    "The same seed always gives the same database.\n"
    "  --users N        how many users (default 200)\n"
    "  --seed S         the seed of the generator (default 1)\n"
    "  --dir DIRECTORY  where to write them (default: the current directory; created\n"
    "                   when missing)\n"
    "  --version 2      RemoteAccess 2.x files (1016- and 200-byte records) instead\n"
    "                   of 1.x (158 and 253); the same users either way\n"
    "  --checksums-only with --version 2: passwords kept as checksums only, as a\n"
    "                   board that does not save them as text writes them\n"
    "  --permute        with --version 1: the USERSXI.BBS records in another order,\n"
    "                   each user's link in USERS.BBS following its record (at most\n"
    "                   65536 users: a link holds 16 bits)\n"
    "  --alts N         a realistic board (names strangers share, common passwords,\n"
    "                   households sharing a phone) with N second accounts planted,\n"
    "                   each made from its first by a few changes; every two accounts of\n"
    "                   one caller go to ALTS.TXT beside the board, a pair a line, and\n"
    "                   two people of one household to KIN.TXT ('household' or 'twins')\n"
    "  --reasons        with --alts: names as common as names are, unique as the board\n"
    "                   keeps them, households of two to four (each account of their\n"
    "                   callers in KIN.TXT), and each second account made for more time,\n"
    "                   after a ban or after a forgotten password, changing what such a\n"
    "                   caller changes; each to WHY.TXT with its first, the reason, 'shares' or\n"
    "                   'name-only' (whether a phone, the birthdate nearly, the password\n"
    "                   or the handle is kept) and what changed\n"
    "  --mix T,B        with --reasons: T of a hundred second accounts made for more\n"
    "                   time and B after a ban, the rest after a forgotten password\n"
    "                   (default 40,30): a board of callers who change more or less\n"
    "  --again P        with --reasons: P of a hundred second accounts are a caller's\n"
    "                   next one, made after a ban from the first account of a caller\n"
    "                   who made one before, once (default 0)\n"
    "  --copies N       each user N times in a row, alike in every field\n"
    "  --vary P         with --copies: P percent of the copies after the first of each\n"
    "                   user given phones of their own\n";

int Wrong(const std::string& message) {
  std::fprintf(stderr, "kelmo-sample-db: %s\n%s", message.c_str(), UsageText);
  return 2;
}

// A whole number of at most `most`, and nothing else, or false.
bool WholeNumber(const char* text, unsigned long long most, unsigned long long& out) {
  if (*text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  out = std::strtoull(text, &end, 10);
  return errno == 0 && *end == '\0' && out <= most;
}

// Where user k's extension record goes: the identity, or a fixed shuffle of the records.
std::vector<std::int64_t> ExtensionOrder(std::int64_t users, bool permute) {
  std::vector<std::int64_t> order(static_cast<std::size_t>(users));
  for (std::int64_t k = 0; k < users; ++k) order[static_cast<std::size_t>(k)] = k;
  Random shuffle{static_cast<std::uint64_t>(users) * 7919 + 1};
  for (std::int64_t k = users - 1; permute && k > 0; --k)
    std::swap(order[static_cast<std::size_t>(k)], order[static_cast<std::size_t>(shuffle.Next() % (k + 1))]);
  return order;
}

void PutLittleEndian(char* at, std::uint32_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) at[k] = static_cast<char>(value >> (8 * k));
}

void Upper(std::string& text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long users = 200;
  unsigned long long seed = 1;
  unsigned long long version = 1;
  unsigned long long alts = 0;
  unsigned long long copies = 1;
  unsigned long long vary = 0;
  bool checksumsOnly = false, permute = false, reasons = false;
  int forTime = 40, afterBan = 30;
  bool mixed = false;
  unsigned long long again = 0;
  std::string dir = ".";
  // A file-size limit is a failed write like a full disk, not the end of the process.
  std::signal(SIGXFSZ, SIG_IGN);
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help") {
      std::fputs(HelpText, stdout);
      return 0;
    }
    if (option == "--checksums-only" || option == "--permute" || option == "--reasons") {
      (option == "--permute" ? permute : option == "--reasons" ? reasons : checksumsOnly) = true;
      continue;
    }
    if (option != "--users" && option != "--seed" && option != "--dir" && option != "--version" && option != "--alts" &&
        option != "--copies" && option != "--vary" && option != "--mix" && option != "--again")
      return Wrong("unknown option '" + option + "'");
    if (i + 1 >= argc) return Wrong(option + " needs a value");
    const char* value = argv[++i];
    if (option == "--mix") {
      const std::string text = value;
      const std::size_t comma = text.find(',');
      unsigned long long t = 0, b = 0;
      if (comma == std::string::npos || !WholeNumber(text.substr(0, comma).c_str(), 100, t) ||
          !WholeNumber(text.substr(comma + 1).c_str(), 100, b) || t + b > 100)
        return Wrong("--mix takes two whole numbers of at most 100 together, as 40,30, not '" + text + "'");
      forTime = static_cast<int>(t);
      afterBan = static_cast<int>(b);
      mixed = true;
    } else if (option == "--again") {
      if (!WholeNumber(value, 100, again))
        return Wrong("--again takes a whole number from 0 to 100, not '" + std::string(value) + "'");
    } else if (option == "--dir") {
      dir = value;
    } else if (option == "--version") {
      if (!WholeNumber(value, 2, version) || version < 1)
        return Wrong("--version takes 1 or 2, not '" + std::string(value) + "'");
    } else if (option == "--alts") {
      if (!WholeNumber(value, 100000000ULL, alts))
        return Wrong("--alts takes a whole number, not '" + std::string(value) + "'");
    } else if (option == "--copies") {
      if (!WholeNumber(value, 1000000ULL, copies) || copies < 1)
        return Wrong("--copies takes a whole number from 1 to 1000000, not '" + std::string(value) + "'");
    } else if (option == "--vary") {
      if (!WholeNumber(value, 100, vary))
        return Wrong("--vary takes a whole number from 0 to 100, not '" + std::string(value) + "'");
    } else if (!WholeNumber(value, option == "--users" ? 100000000ULL : ~0ULL, option == "--users" ? users : seed)) {
      return Wrong(option + " takes a whole number" + (option == "--users" ? " up to 100000000" : "") + ", not '" +
                   value + "'");
    }
  }
  if (checksumsOnly && version != 2) return Wrong("--checksums-only goes with --version 2");
  if (permute && version != 1) return Wrong("--permute goes with --version 1");
  // Past that a link of 16 bits cannot name its record.
  if (permute && users > 65536) return Wrong("--permute takes at most 65536 users");
  if (alts > 0 && alts * 10 > users) return Wrong("--alts takes at most a tenth of the users");
  if (alts > 0 && copies > 1) return Wrong("--copies goes without --alts");
  if (vary > 0 && copies < 2) return Wrong("--vary goes with --copies");
  if (reasons && alts == 0) return Wrong("--reasons goes with --alts");
  if (mixed && !reasons) return Wrong("--mix goes with --reasons");
  if (again > 0 && !reasons) return Wrong("--again goes with --reasons");
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "kelmo-sample-db: cannot make %s: %s\n", dir.c_str(), error.message().c_str());
    return 1;
  }
  const bool two = version == 2;
  const kelmo::BoardFormat& format = kelmo::FormatOfVersion(static_cast<int>(version));
  const auto userSize = static_cast<std::size_t>(format.userRecordSize);
  const auto extSize = static_cast<std::size_t>(format.extRecordSize);
  Random random{seed};
  std::vector<char> records(static_cast<std::size_t>(users) * userSize, 0);
  std::vector<char> extensions(static_cast<std::size_t>(users) * extSize, 0);
  const std::vector<std::int64_t> order = ExtensionOrder(static_cast<std::int64_t>(users), permute);
  std::vector<User> recent;
  Realism real{Random{seed ^ 0x5DEECE66DULL}, {}, {}, {}, reasons, forTime, afterBan, {}, {}, {}, {}};
  // Where the second accounts stand: spread over the board, each after its first.
  std::vector<std::int64_t> secondAt;
  for (unsigned long long m = 0; m < alts; ++m)
    secondAt.push_back(static_cast<std::int64_t>(users / 20 + m * (users - users / 20) / alts));
  std::size_t nextSecond = 0;
  std::vector<std::int64_t> onceOnly;           // with --again: first accounts made one second account from
  User copied;                                  // the user of the current run of copies
  Random varied{seed ^ 0xC2B2AE3D27D4EB4FULL};  // apart, so that the copies' users stay as they were
  for (std::int64_t k = 0; k < static_cast<std::int64_t>(users); ++k) {
    if (static_cast<unsigned long long>(k) % copies == 0) copied = MakeUser(random, k, recent);
    User u = copied;
    if (static_cast<unsigned long long>(k) % copies != 0 && varied.Chance(static_cast<int>(vary))) {
      u.dataPhone = FormatPhone(Digits(varied, 3), Digits(varied, 7), varied.Below(5));
      u.homePhone = FormatPhone(Digits(varied, 3), Digits(varied, 7), varied.Below(5));
    }
    if (alts > 0) {
      real.MakeReal(u);
      if (nextSecond < secondAt.size() && secondAt[nextSecond] == k) {
        auto first = static_cast<std::int64_t>(real.random.Next() % static_cast<std::uint64_t>(k));
        // A caller's next second account is made from the same first account as the one
        // before, once: of the firsts with one second account so far.
        const bool next = again > 0 && !onceOnly.empty() && real.random.Below(100) < static_cast<int>(again);
        if (next) {
          const auto at = static_cast<std::size_t>(real.random.Below(static_cast<int>(onceOnly.size())));
          first = onceOnly[at];
          onceOnly[at] = onceOnly.back();
          onceOnly.pop_back();
        } else if (again > 0) {
          onceOnly.push_back(first);
        }
        u = reasons ? real.SecondFor(real.all[static_cast<std::size_t>(first)], k, first, next)
                    : real.SecondOf(real.all[static_cast<std::size_t>(first)], k);
        while (!real.kin.empty() && real.kin.back().second == k) real.kin.pop_back();  // not a household after all
        if (const auto in = real.householdOf.find(k); in != real.householdOf.end()) {
          real.households[in->second].pop_back();
          real.householdOf.erase(in);
        }
        real.callerOf.push_back(real.callerOf[static_cast<std::size_t>(first)]);
        ++nextSecond;
      } else {
        real.callerOf.push_back(k);
      }
      real.all.push_back(u);
    }
    char* record = records.data() + static_cast<std::size_t>(k) * userSize;
    const std::int64_t xi = order[static_cast<std::size_t>(k)];
    char* extension = extensions.data() + static_cast<std::size_t>(xi) * extSize;
    // The board keeps a 2.x password in upper case, always as a checksum and, where it saves
    // passwords, as text too.
    std::string password = u.password;
    if (two) Upper(password);
    const std::pair<kelmo::UserField, const std::string*> values[] = {
        {kelmo::UserField::Name, &u.name},           {kelmo::UserField::Location, &u.location},
        {kelmo::UserField::Password, &password},     {kelmo::UserField::DataPhone, &u.dataPhone},
        {kelmo::UserField::HomePhone, &u.homePhone}, {kelmo::UserField::Handle, &u.handle},
        {kelmo::UserField::BirthDate, &u.birthDate}};
    for (const auto& [field, value] : values) {
      if (field == kelmo::UserField::Password && checksumsOnly) continue;
      const kelmo::FieldPlace& place = format.Place(field);
      kelmo::PutCountedString(place.file == kelmo::UsersFile ? record : extension, place.layout, *value);
    }
    PutLittleEndian(record + format.xiRecordOffset, static_cast<std::uint32_t>(xi), format.xiRecordBytes);
    if (two)
      PutLittleEndian(record + format.passwordCrcOffset, password.empty() ? 0 : kelmo::PasswordChecksum(password), 4);
    if (recent.size() < 16)
      recent.push_back(std::move(u));
    else
      recent[static_cast<std::size_t>(k % 16)] = std::move(u);
  }
  if (alts > 0) {
    const std::string path = dir + "/ALTS.TXT";
    std::FILE* file = std::fopen(path.c_str(), "w");
    // Every two accounts of one caller: a second account of a second account counts too.
    std::vector<std::vector<std::int64_t>> accounts(static_cast<std::size_t>(users));
    for (std::size_t k = 0; k < real.callerOf.size(); ++k)
      accounts[static_cast<std::size_t>(real.callerOf[k])].push_back(static_cast<std::int64_t>(k));
    std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
    for (const auto& of : accounts)
      for (std::size_t a = 0; a < of.size(); ++a)
        for (std::size_t b = a + 1; b < of.size(); ++b) pairs.emplace_back(of[a], of[b]);
    std::sort(pairs.begin(), pairs.end());
    for (const auto& [first, second] : pairs)
      if (file) std::fprintf(file, "%lld %lld\n", static_cast<long long>(first), static_cast<long long>(second));
    if (!file || std::fclose(file) != 0) {
      std::fprintf(stderr, "kelmo-sample-db: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
    // Two people of one household, not one caller: "household" or "twins" after the pair.
    const std::string kinPath = dir + "/KIN.TXT";
    std::FILE* kinFile = std::fopen(kinPath.c_str(), "w");
    // The other accounts of each one's caller are of the household too.
    std::vector<std::tuple<std::int64_t, std::int64_t, bool>> kinPairs;
    for (const Realism::Kin& k : real.kin) {
      const auto& of = accounts[static_cast<std::size_t>(real.callerOf[static_cast<std::size_t>(k.first)])];
      const auto& ofOther = accounts[static_cast<std::size_t>(real.callerOf[static_cast<std::size_t>(k.second)])];
      if (&of == &ofOther) continue;
      for (const std::int64_t a : of)
        for (const std::int64_t b : ofOther) kinPairs.emplace_back(std::min(a, b), std::max(a, b), k.twins);
    }
    std::sort(kinPairs.begin(), kinPairs.end());
    kinPairs.erase(std::unique(kinPairs.begin(), kinPairs.end(),
                               [](const auto& x, const auto& y) {
                                 return std::get<0>(x) == std::get<0>(y) && std::get<1>(x) == std::get<1>(y);
                               }),
                   kinPairs.end());
    for (const auto& [first, second, twins] : kinPairs)
      if (kinFile)
        std::fprintf(kinFile, "%lld %lld %s\n", static_cast<long long>(first), static_cast<long long>(second),
                     twins ? "twins" : "household");
    if (!kinFile || std::fclose(kinFile) != 0) {
      std::fprintf(stderr, "kelmo-sample-db: cannot write %s: %s\n", kinPath.c_str(), std::strerror(errno));
      return 1;
    }
  }
  if (reasons) {
    // Each second account and the account it was made from: why, whether they share more
    // than a changed name, and what changed.
    const std::string path = dir + "/WHY.TXT";
    std::FILE* file = std::fopen(path.c_str(), "w");
    for (const Realism::Why& w : real.why)
      if (file)
        std::fprintf(file, "%lld %lld %s %s %s\n", static_cast<long long>(w.first), static_cast<long long>(w.second),
                     w.reason, w.shares ? "shares" : "name-only", w.changes.c_str());
    if (!file || std::fclose(file) != 0) {
      std::fprintf(stderr, "kelmo-sample-db: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
  }
  for (const auto& [name, bytes] : {std::pair{"USERS.BBS", &records}, std::pair{"USERSXI.BBS", &extensions}}) {
    const std::string path = dir + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file && std::fwrite(bytes->data(), 1, bytes->size(), file) == bytes->size();
    if (!file || std::fclose(file) != 0 || !written) {
      const int error = errno;
      if (file) std::remove(path.c_str());  // a board cut short would pass for a damaged one
      std::fprintf(stderr, "kelmo-sample-db: cannot write %s: %s\n", path.c_str(), std::strerror(error));
      return 1;
    }
  }
  return 0;
}
