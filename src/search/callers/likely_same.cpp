#include "search/callers/likely_same.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string_view>

#include "console/file_presence.h"
#include "platform/files.h"
#include "search/callers/names.h"
#include "search/kit/hashes.h"
#include "search/kit/sort_with_pulses.h"
#include "state/run.h"
#include "state/value_array.h"
#include "text/fold.h"
#include "text/phones.h"
#include "userdb/board_format.h"
#include "userdb/loading.h"

namespace kelmo {
namespace {

// A key held by more users than this is too common to pair users by: its pairs are not
// looked at for it (they still are where another key brings them together). A second
// account that changed one field keeps others, so a rare key among them meets its first.
constexpr std::size_t BlockCap = 32;
// Random pairs looked at to learn how often two strangers agree in each way.
constexpr std::uint32_t RandomPairs = 100000;
// A phone counts as evidence from this many digits on: shorter ones are extensions, area
// codes or typing accidents, shared by strangers.
constexpr std::size_t PhoneDigits = 7;

// How often a true second account agrees with its first in each way: the priors, before
// the board says how often strangers do. Estimated from how callers open second accounts:
// most keep their phone and birthdate, many their name (often written another way) and
// password; few keep their handle, which they make up anew. A surname alone in common is
// rarer for a second account than for two people of one household (who share a phone and
// a town too), so it weighs against.
namespace prior {
constexpr double NameSame = 0.30, NameSameWords = 0.25, NameTypo = 0.12, NameSoundsLike = 0.05, NameOneWord = 0.02;
constexpr double HandleSame = 0.10, HandleIsName = 0.15, HandleAlike = 0.05;
constexpr double Phone = 0.60;
constexpr double BirthSame = 0.55, BirthSwapped = 0.08, BirthDigit = 0.08;
constexpr double Password = 0.40;
constexpr double Location = 0.55;
}  // namespace prior

// Everything a comparison reads of the users, loaded once.
struct Board {
  std::int32_t users = 0;
  ValueArray name, handle, location, birth, dataPhone, homePhone, password;
  // Per user, the hashes its keys and comparisons start from (0: none).
  struct Keys {
    std::uint64_t sorted, handle, phone[2], birth, password, location;
  };
  std::vector<Keys> keys;
  std::vector<bool> deleted;
  // How many users hold each user's value of a field (0 for none).
  std::vector<std::uint32_t> nameCount, handleCount, birthCount, passwordCount, locationCount;
  std::vector<std::uint32_t> dataPhoneCount, homePhoneCount;
};

// The password as compared: its text on 1.x; on 2.x its checksum, from the text where it
// is stored, so that two users pair however each keeps it.
std::string PasswordKey(std::string_view record, const BoardFormat& format) {
  const std::string_view text = FieldOf(record, format.Place(UserField::Password).layout);
  if (format.passwordCrcOffset < 0) return std::string(text);
  const std::uint32_t checksum =
      text.empty() ? LittleEndianAt(record, format.passwordCrcOffset, 4) : PasswordChecksum(text);
  if (IsEmptyChecksum(checksum)) return {};
  return std::string(reinterpret_cast<const char*>(&checksum), 4);
}

std::uint64_t KeyHash(std::string_view text) { return NameKeyHash(text); }

// The hash of a phone's last seven digits, 0 for a phone of fewer: no copy of the phone.
std::uint64_t PhoneKeyHash(std::string_view phone) {
  char last[PhoneDigits];
  std::size_t found = 0;
  for (std::size_t k = phone.size(); k-- > 0 && found < PhoneDigits;)
    if (phone[k] >= '0' && phone[k] <= '9') last[PhoneDigits - 1 - found++] = phone[k];
  return found < PhoneDigits ? 0 : KeyHash(std::string_view(last, PhoneDigits));
}

void Load(Board& board, void (*pulse)()) {
  const BoardFormat& format = RunFormat();
  const std::int32_t users = Run.LastRecordIndex + 1;
  board.users = users;
  for (ValueArray* values :
       {&board.name, &board.handle, &board.location, &board.birth, &board.dataPhone, &board.homePhone, &board.password})
    values->Create(users, 40);
  board.keys.resize(static_cast<std::size_t>(users));
  board.deleted.assign(static_cast<std::size_t>(users), false);
  if (format.ExtensionFileUsed()) ExtensionPairing();  // the links are read before the sweep
  for (std::int32_t k = 0; k < users; ++k) {
    if (pulse && (k & 4095) == 4095) pulse();
    std::string_view ext;
    if (format.ExtensionFileUsed()) ext = PeekRecord(UsersExtFile, ExtensionRecordOf(k), format.extRecordSize);
    const std::string_view user = PeekRecord(UsersFile, k, format.userRecordSize);
    const auto stored = [&](UserField field) {
      const FieldPlace& place = format.Place(field);
      return FieldOf(place.file == UsersFile ? user : ext, place.layout);
    };
    board.name.Append(stored(UserField::Name));
    board.handle.Append(stored(UserField::Handle));
    board.location.Append(stored(UserField::Location));
    board.birth.Append(stored(UserField::BirthDate));
    board.dataPhone.Append(stored(UserField::DataPhone));
    board.homePhone.Append(stored(UserField::HomePhone));
    board.password.Append(PasswordKey(user, format));
    Board::Keys& keys = board.keys[static_cast<std::size_t>(k)];
    keys.sorted = SortedWordsHash(stored(UserField::Name));
    const std::string_view handle = stored(UserField::Handle);
    keys.handle = handle.size() >= 2 ? SortedWordsHash(handle) : 0;
    keys.phone[0] = PhoneKeyHash(stored(UserField::DataPhone));
    keys.phone[1] = PhoneKeyHash(stored(UserField::HomePhone));
    keys.birth = KeyHash(stored(UserField::BirthDate));
    keys.password = KeyHash(board.password[k]);
    char town[32];
    const std::string_view location = stored(UserField::Location);
    const std::size_t townLength = std::min(location.size(), sizeof town);
    for (std::size_t c = 0; c < townLength; ++c)
      town[c] = static_cast<char>(FoldByte(static_cast<unsigned char>(location[c])));
    keys.location = KeyHash(std::string_view(town, townLength));
    board.deleted[static_cast<std::size_t>(k)] =
        user.size() > static_cast<std::size_t>(format.attributeOffset) &&
        (static_cast<unsigned char>(user[static_cast<std::size_t>(format.attributeOffset)]) & 1) != 0;
  }
}

// The hash of each user's key (0: none), sorted with its user: runs of equal keys.
struct KeyedUser {
  std::uint64_t key;
  std::int32_t user;
  bool operator<(const KeyedUser& other) const { return key != other.key ? key < other.key : user < other.user; }
};

// Counts into `count` how many users share each one's key, and adds the pairs of every run
// of at most BlockCap users to `candidates`. The keys are left sorted, without the empty ones.
void CountAndBlock(std::vector<KeyedUser>& keys, std::vector<std::uint32_t>* count,
                   std::vector<std::uint64_t>* candidates, void (*pulse)()) {
  keys.erase(std::remove_if(keys.begin(), keys.end(), [](const KeyedUser& k) { return k.key == 0; }), keys.end());
  SortWithPulses(keys, pulse);

  for (std::size_t first = 0, end = 0; first < keys.size(); first = end) {
    for (end = first + 1; end < keys.size() && keys[end].key == keys[first].key; ++end) {
    }
    if (count)
      for (std::size_t k = first; k < end; ++k)
        (*count)[static_cast<std::size_t>(keys[k].user)] = static_cast<std::uint32_t>(end - first);
    if (!candidates || end - first < 2 || end - first > BlockCap) continue;
    for (std::size_t a = first; a < end; ++a)
      for (std::size_t b = a + 1; b < end; ++b) {
        const std::int32_t i = std::min(keys[a].user, keys[b].user), j = std::max(keys[a].user, keys[b].user);
        if (i != j) candidates->push_back(static_cast<std::uint64_t>(i) << 32 | static_cast<std::uint32_t>(j));
      }
  }
}

// Birthdates "MM-DD-YY": the same but for day and month, or for one digit.
bool DayMonthSwapped(std::string_view a, std::string_view b) {
  return a.size() == 8 && b.size() == 8 && a[2] == '-' && a[5] == '-' && b[2] == '-' && b[5] == '-' &&
         a.substr(0, 2) == b.substr(3, 2) && a.substr(3, 2) == b.substr(0, 2) && a.substr(6) == b.substr(6) &&
         a.substr(0, 2) != a.substr(3, 2);
}
bool OneDigitOff(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  int differ = 0;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (a[k] != b[k]) differ += (a[k] >= '0' && a[k] <= '9' && b[k] >= '0' && b[k] <= '9') ? 1 : 2;
  return differ == 1;
}

enum class HandleLikeness { IsName, Same, Alike, Unlike, Missing };

struct Levels {
  NameLikeness name = NameLikeness::Unlike;
  HandleLikeness handle = HandleLikeness::Missing;
  int phone = -1;                    // -1 no evidence, 0 both have phones that do not overlap, 1 overlap
  int birth = -1;                    // -1 missing, 0 differ, 1 same, 2 swapped, 3 one digit off
  int password = -1, location = -1;  // -1 missing, 0 differ, 1 same
  // For the evidence: which phones overlap (0 data, 1 home, of i and of j).
  int phoneOfI = 0, phoneOfJ = 0;
  bool handleOfI = true;  // IsName: i's handle is j's name (else j's handle is i's name)
};

Levels Compare(const Board& b, std::int32_t i, std::int32_t j) {
  Levels l;
  const Board::Keys& kI = b.keys[static_cast<std::size_t>(i)];
  const Board::Keys& kJ = b.keys[static_cast<std::size_t>(j)];
  l.name = CompareNames(NameWords(b.name[i]), NameWords(b.name[j]));
  if (kI.handle != 0 && kI.handle == kJ.sorted) {
    l.handle = HandleLikeness::IsName;
    l.handleOfI = true;
  } else if (kJ.handle != 0 && kJ.handle == kI.sorted) {
    l.handle = HandleLikeness::IsName;
    l.handleOfI = false;
  } else if (kI.handle != 0 && kJ.handle != 0) {
    l.handle = kI.handle == kJ.handle ? HandleLikeness::Same
               : JaroWinkler(SortedWords(NameWords(b.handle[i])), SortedWords(NameWords(b.handle[j]))) >= 0.93
                   ? HandleLikeness::Alike
                   : HandleLikeness::Unlike;
  }
  // Phones meet where the last seven digits of one of each are the same (their keys), and
  // then by the overlap rule of the duplicate search.
  const bool phonesI = kI.phone[0] != 0 || kI.phone[1] != 0, phonesJ = kJ.phone[0] != 0 || kJ.phone[1] != 0;
  if (phonesI && phonesJ) {
    l.phone = 0;
    const ValueArray* of[2] = {&b.dataPhone, &b.homePhone};
    for (int p = 0; p < 2 && l.phone == 0; ++p)
      for (int q = 0; q < 2 && l.phone == 0; ++q) {
        if (kI.phone[p] == 0 || kI.phone[p] != kJ.phone[q]) continue;
        char roomI[256], roomJ[256];
        if (PhonesOverlap(NormalisePhoneInto((*of[p])[i], roomI), NormalisePhoneInto((*of[q])[j], roomJ))) {
          l.phone = 1;
          l.phoneOfI = p;
          l.phoneOfJ = q;
        }
      }
  }
  const std::string_view bI = b.birth[i], bJ = b.birth[j];
  if (!bI.empty() && !bJ.empty()) l.birth = bI == bJ ? 1 : DayMonthSwapped(bI, bJ) ? 2 : OneDigitOff(bI, bJ) ? 3 : 0;
  if (!b.password[i].empty() && !b.password[j].empty()) l.password = b.password[i] == b.password[j] ? 1 : 0;
  if (kI.location != 0 && kJ.location != 0) l.location = kI.location == kJ.location ? 1 : 0;
  return l;
}

// How often strangers agree in each way, learnt from random pairs of the board.
struct Chance {
  std::array<double, 6> name{};    // by NameLikeness
  std::array<double, 5> handle{};  // by HandleLikeness
  double phoneOverlap = 0, birthSwapped = 0, birthDigit = 0;
  double withPhones = 0;  // of the pairs where both have phones: how many overlap
};

Chance LearnChance(const Board& b, void (*pulse)()) {
  Chance chance;
  std::array<double, 6> name{};
  std::array<double, 5> handle{};
  double phoneBoth = 0, phoneOverlap = 0, births = 0, swapped = 0, digit = 0, pairs = 0;
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;  // the same board learns the same
  const auto next = [&state](std::int32_t below) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::int32_t>(state % static_cast<std::uint64_t>(below));
  };
  const std::uint32_t samples = b.users < 2 ? 0 : RandomPairs;
  for (std::uint32_t s = 0; s < samples; ++s) {
    if (pulse && (s & 1023) == 1023) pulse();  // a comparison takes a few microseconds
    const std::int32_t i = next(b.users), j = next(b.users);
    if (i == j) continue;
    const Levels l = Compare(b, i, j);
    ++pairs;
    ++name[static_cast<std::size_t>(l.name)];
    ++handle[static_cast<std::size_t>(l.handle)];
    if (l.phone >= 0) {
      ++phoneBoth;
      phoneOverlap += l.phone;
    }
    if (l.birth >= 0) {
      ++births;
      swapped += l.birth == 2 ? 1 : 0;
      digit += l.birth == 3 ? 1 : 0;
    }
  }
  // Half a pair where none was seen: a way no stranger agreed in still has a chance.
  const auto share = [](double seen, double of) { return (seen + 0.5) / (of + 1.0); };
  for (std::size_t k = 0; k < name.size(); ++k) chance.name[k] = share(name[k], pairs);
  for (std::size_t k = 0; k < handle.size(); ++k) chance.handle[k] = share(handle[k], pairs);
  chance.withPhones = share(phoneOverlap, phoneBoth);
  chance.birthSwapped = share(swapped, births);
  chance.birthDigit = share(digit, births);
  return chance;
}

double Bits(double m, double u) { return std::log2(std::max(m, 1e-9) / std::max(u, 1e-9)); }

struct Scorer {
  const Board& b;
  Chance chance;
  double n;
  // The chance that a stranger holds the value `count` users hold.
  double Holding(std::uint32_t count) const { return std::max(1.0, static_cast<double>(count)) / n; }

  // The most the pair can score, from the keys alone (no comparison of texts): most pairs
  // that blocking brings together agree in one way only, and are passed over on this.
  // Phones are taken to overlap only where their last seven digits are the same.
  double UpperBound(std::int32_t i, std::int32_t j) const {
    const Board::Keys& a = b.keys[static_cast<std::size_t>(i)];
    const Board::Keys& c = b.keys[static_cast<std::size_t>(j)];
    const std::size_t ui = static_cast<std::size_t>(i), uj = static_cast<std::size_t>(j);
    double bound = 0;
    const bool sameWords = a.sorted != 0 && a.sorted == c.sorted;
    bound += sameWords ? std::max(Bits(prior::NameSame, Holding(b.nameCount[ui])),
                                  Bits(prior::NameSameWords, std::max(chance.name[1], Holding(b.nameCount[ui]))))
                       : bestUnlikeName;
    if (a.handle != 0 && c.handle != 0 && a.handle == c.handle)
      bound += Bits(prior::HandleSame, Holding(b.handleCount[ui]));
    else if ((a.handle != 0 && a.handle == c.sorted) || (c.handle != 0 && c.handle == a.sorted))
      bound += sameWords ? 0 : Bits(prior::HandleIsName, chance.handle[0]);
    else if (a.handle != 0 && c.handle != 0)
      bound += MayBeAlike(b.handle[i], b.handle[j])
                   ? std::max(Bits(prior::HandleAlike, chance.handle[2]),
                              Bits(1 - prior::HandleIsName - prior::HandleSame - prior::HandleAlike, chance.handle[3]))
                   : Bits(1 - prior::HandleIsName - prior::HandleSame - prior::HandleAlike, chance.handle[3]);
    const bool phonesI = a.phone[0] != 0 || a.phone[1] != 0, phonesJ = c.phone[0] != 0 || c.phone[1] != 0;
    bool phoneMet = false;
    std::uint32_t held = 0;
    for (int p = 0; p < 2; ++p)
      for (int q = 0; q < 2; ++q)
        if (a.phone[p] != 0 && a.phone[p] == c.phone[q]) {
          phoneMet = true;
          held = std::max(held, std::min((p == 0 ? b.dataPhoneCount : b.homePhoneCount)[ui],
                                         (q == 0 ? b.dataPhoneCount : b.homePhoneCount)[uj]));
        }
    if (phoneMet)
      bound += Bits(prior::Phone, std::max(Holding(held), chance.withPhones / 4));
    else if (phonesI && phonesJ)
      bound += Bits(1 - prior::Phone, 1 - chance.withPhones);
    if (a.birth != 0 && c.birth != 0)
      bound += a.birth == c.birth ? Bits(prior::BirthSame, Holding(std::min(b.birthCount[ui], b.birthCount[uj])))
               : DayMonthSwapped(b.birth[i], b.birth[j]) ? Bits(prior::BirthSwapped, chance.birthSwapped)
               : OneDigitOff(b.birth[i], b.birth[j])     ? Bits(prior::BirthDigit, chance.birthDigit)
                                                         : BirthDiffer();
    if (a.password != 0 && c.password != 0)
      bound += a.password == c.password ? Bits(prior::Password, Holding(b.passwordCount[ui]))
                                        : Bits(1 - prior::Password, 1.0);
    if (a.location != 0 && c.location != 0)
      bound += a.location == c.location ? Bits(prior::Location, Holding(b.locationCount[ui]))
                                        : Bits(1 - prior::Location, 1.0);
    return bound;
  }
  // Handles Jaro-Winkler can find alike begin alike and are about as long.
  static bool MayBeAlike(std::string_view a, std::string_view b) {
    const std::size_t shorter = std::min(a.size(), b.size()), longer = std::max(a.size(), b.size());
    return shorter > 0 && longer - shorter <= 3 &&
           FoldByte(static_cast<unsigned char>(a[0])) == FoldByte(static_cast<unsigned char>(b[0]));
  }
  static double BirthDiffer() { return Bits(1 - prior::BirthSame - prior::BirthSwapped - prior::BirthDigit, 1.0); }
  // The most a name that is not the same words can weigh.
  double bestUnlikeName = 0;

  double Score(const Levels& l, std::int32_t i, std::int32_t j, std::vector<Evidence>* evidence) const {
    double score = 0;
    const auto add = [&](double weight, const std::string& text) {
      score += weight;
      if (evidence && weight > 0 && !text.empty()) evidence->push_back({text, weight});
    };
    const auto quoted = [](std::string_view value) { return ControlsShown(value); };
    const std::size_t ui = static_cast<std::size_t>(i), uj = static_cast<std::size_t>(j);
    // Names: the same name weighs by how many hold it; the other ways by the board's chance.
    const std::string names =
        "name " + quoted(b.name[i]) + (l.name == NameLikeness::Same ? " = " : " ~ ") + quoted(b.name[j]);
    switch (l.name) {
      case NameLikeness::Same: add(Bits(prior::NameSame, Holding(b.nameCount[ui])), names); break;
      case NameLikeness::SameWords:
        add(Bits(prior::NameSameWords, std::max(chance.name[1], Holding(b.nameCount[ui]))), names);
        break;
      case NameLikeness::Typo: add(Bits(prior::NameTypo, chance.name[2]), names + " (one typing error)"); break;
      case NameLikeness::SoundsLike: add(Bits(prior::NameSoundsLike, chance.name[3]), names + " (sounds alike)"); break;
      case NameLikeness::OneWord: add(Bits(prior::NameOneWord, chance.name[4]), names + " (a word in common)"); break;
      case NameLikeness::Unlike: {
        const double m =
            1 - prior::NameSame - prior::NameSameWords - prior::NameTypo - prior::NameSoundsLike - prior::NameOneWord;
        add(Bits(m, chance.name[5]), "");
        break;
      }
    }
    switch (l.handle) {
      case HandleLikeness::IsName: {
        // A handle that is its own user's name too says nothing the names do not: only
        // an alias that is the other's real name, and not one's own, counts.
        if (l.name == NameLikeness::Same || l.name == NameLikeness::SameWords) break;
        const std::int32_t owner = l.handleOfI ? i : j, other = l.handleOfI ? j : i;
        add(Bits(prior::HandleIsName,
                 std::max(chance.handle[0], Holding(b.nameCount[static_cast<std::size_t>(other)]))),
            "handle " + quoted(b.handle[owner]) + " = name of #" + std::to_string(other));
        break;
      }
      case HandleLikeness::Same:
        add(Bits(prior::HandleSame, Holding(b.handleCount[ui])),
            "handle " + quoted(b.handle[i]) + " = " + quoted(b.handle[j]));
        break;
      case HandleLikeness::Alike:
        add(Bits(prior::HandleAlike, chance.handle[2]), "handle " + quoted(b.handle[i]) + " ~ " + quoted(b.handle[j]));
        break;
      case HandleLikeness::Unlike:
        add(Bits(1 - prior::HandleIsName - prior::HandleSame - prior::HandleAlike, chance.handle[3]), "");
        break;
      case HandleLikeness::Missing: break;
    }
    if (l.phone == 1) {
      const ValueArray& pi = l.phoneOfI == 0 ? b.dataPhone : b.homePhone;
      const ValueArray& pj = l.phoneOfJ == 0 ? b.dataPhone : b.homePhone;
      const std::uint32_t held = std::max((l.phoneOfI == 0 ? b.dataPhoneCount : b.homePhoneCount)[ui],
                                          (l.phoneOfJ == 0 ? b.dataPhoneCount : b.homePhoneCount)[uj]);
      add(Bits(prior::Phone, std::max(Holding(held), chance.withPhones / 4)),
          "phone " + quoted(pi[i]) + " = " + quoted(pj[j]));
    } else if (l.phone == 0) {
      add(Bits(1 - prior::Phone, 1 - chance.withPhones), "");
    }
    switch (l.birth) {
      case 1:
        add(Bits(prior::BirthSame, Holding(b.birthCount[ui])),
            "birthdate " + quoted(b.birth[i]) + " = " + quoted(b.birth[j]));
        break;
      case 2:
        add(Bits(prior::BirthSwapped, chance.birthSwapped),
            "birthdate " + quoted(b.birth[i]) + " = " + quoted(b.birth[j]) + " (day and month swapped)");
        break;
      case 3:
        add(Bits(prior::BirthDigit, chance.birthDigit),
            "birthdate " + quoted(b.birth[i]) + " ~ " + quoted(b.birth[j]) + " (one digit off)");
        break;
      case 0: add(Bits(1 - prior::BirthSame - prior::BirthSwapped - prior::BirthDigit, 1.0), ""); break;
      default: break;
    }
    if (l.password == 1)
      add(Bits(prior::Password, Holding(b.passwordCount[ui])), "same password");
    else if (l.password == 0)
      add(Bits(1 - prior::Password, 1.0), "");
    if (l.location == 1)
      add(Bits(prior::Location, Holding(b.locationCount[ui])), "location " + quoted(b.location[i]));
    else if (l.location == 0)
      add(Bits(1 - prior::Location, 1.0), "");
    return score;
  }
};

// Union-find over the users of the kept pairs.
std::int32_t Root(std::vector<std::int32_t>& parent, std::int32_t u) {
  while (parent[static_cast<std::size_t>(u)] != u)
    u = parent[static_cast<std::size_t>(u)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(u)])];
  return u;
}

}  // namespace

bool OpenSuspectBoard() {
  if (!CountUserRecords()) return false;
  if (RunFormat().ExtensionFileUsed() && FileExists("USERSXI.BBS"))
    platform::OpenForReading(UsersExtFile, "USERSXI.BBS");
  return true;
}

SuspectFindings FindSuspects(double minScore, void (*pulse)()) {
  SuspectFindings findings;
  struct Closing {
    ~Closing() { CleanUpSearch(); }
  } closing;
  if (!OpenSuspectBoard()) return findings;
  Board board;
  Load(board, pulse);
  const std::size_t users = static_cast<std::size_t>(board.users);
  for (std::vector<std::uint32_t>* count :
       {&board.nameCount, &board.handleCount, &board.birthCount, &board.passwordCount, &board.locationCount,
        &board.dataPhoneCount, &board.homePhoneCount})
    count->assign(users, 0);

  // Keys: each user's in one list per kind, counted and blocked.
  std::vector<std::uint64_t> candidates;
  const auto block = [&](std::vector<KeyedUser> keys, std::vector<std::uint32_t>* count, bool pairs) {
    CountAndBlock(keys, count, pairs ? &candidates : nullptr, pulse);
  };
  const auto keysOf = [&](auto keyOf) {
    std::vector<KeyedUser> keys(users);
    for (std::size_t k = 0; k < users; ++k) {
      if (pulse && (k & 16383) == 16383) pulse();
      keys[k] = {keyOf(static_cast<std::int32_t>(k)), static_cast<std::int32_t>(k)};
    }
    return keys;
  };
  const auto key = [&board](std::int32_t k) -> const Board::Keys& { return board.keys[static_cast<std::size_t>(k)]; };
  std::vector<KeyedUser> names = keysOf([&](std::int32_t k) { return key(k).sorted; });
  CountAndBlock(names, &board.nameCount, &candidates, pulse);
  {
    // A handle against the names: one caller's alias as another's real name. The handles
    // sorted, each user's name looked up among them.
    std::vector<KeyedUser> handles = keysOf([&](std::int32_t k) { return key(k).handle; });
    CountAndBlock(handles, &board.handleCount, &candidates, pulse);
    // Both lists are sorted: one walk through them meets every name with its handles.
    std::size_t h = 0;
    for (std::size_t n = 0, nEnd = 0; n < names.size(); n = nEnd) {
      for (nEnd = n + 1; nEnd < names.size() && names[nEnd].key == names[n].key; ++nEnd) {
      }
      while (h < handles.size() && handles[h].key < names[n].key) ++h;
      std::size_t hEnd = h;
      while (hEnd < handles.size() && handles[hEnd].key == names[n].key) ++hEnd;
      if ((nEnd - n) * (hEnd - h) > BlockCap * BlockCap / 2) continue;
      for (std::size_t a = n; a < nEnd; ++a)
        for (std::size_t b = h; b < hEnd; ++b) {
          if (names[a].user == handles[b].user) continue;
          const std::int32_t i = std::min(names[a].user, handles[b].user), j = std::max(names[a].user, handles[b].user);
          candidates.push_back(static_cast<std::uint64_t>(i) << 32 | static_cast<std::uint32_t>(j));
        }
    }
  }
  {
    // Both phones of every user in one list, so that one user's data phone meets another's home phone.
    std::vector<KeyedUser> phones = keysOf([&](std::int32_t k) { return key(k).phone[0]; });
    for (std::size_t k = 0; k < users; ++k) {
      const Board::Keys& own = board.keys[k];
      if (own.phone[1] != own.phone[0]) phones.push_back({own.phone[1], static_cast<std::int32_t>(k)});
    }
    CountAndBlock(phones, nullptr, &candidates, pulse);
    // How many users hold each phone, for its weight: the list is sorted now, a walk through
    // its runs gives every user's phones their counts.
    for (std::size_t first = 0, end = 0; first < phones.size(); first = end) {
      for (end = first + 1; end < phones.size() && phones[end].key == phones[first].key; ++end) {
      }
      for (std::size_t k = first; k < end; ++k) {
        const auto u = static_cast<std::size_t>(phones[k].user);
        const auto held = static_cast<std::uint32_t>(end - first);
        if (board.keys[u].phone[0] == phones[k].key) board.dataPhoneCount[u] = held;
        if (board.keys[u].phone[1] == phones[k].key) board.homePhoneCount[u] = held;
      }
    }
  }
  block(keysOf([&](std::int32_t k) { return key(k).password; }), &board.passwordCount, true);
  block(keysOf([&](std::int32_t k) { return key(k).birth; }), &board.birthCount, false);
  block(keysOf([&](std::int32_t k) { return key(k).location; }), &board.locationCount, false);
  SortWithPulses(candidates, pulse);
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

  Scorer scorer{board, LearnChance(board, pulse), static_cast<double>(std::max<std::int32_t>(board.users, 1))};
  scorer.bestUnlikeName = std::max(
      {Bits(prior::NameSameWords, scorer.chance.name[1]), Bits(prior::NameTypo, scorer.chance.name[2]),
       Bits(prior::NameSoundsLike, scorer.chance.name[3]), Bits(prior::NameOneWord, scorer.chance.name[4]),
       Bits(1 - prior::NameSame - prior::NameSameWords - prior::NameTypo - prior::NameSoundsLike - prior::NameOneWord,
            scorer.chance.name[5])});
  // The evidence it takes to single out one user among the board's: a pair's score is what
  // its evidence has beyond that, so that one threshold serves boards of any size.
  const double singledOut = std::log2(std::max(2.0, static_cast<double>(board.users)));
  std::vector<SuspectPair> kept;
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    if (pulse && (c & 4095) == 4095) pulse();
    const auto i = static_cast<std::int32_t>(candidates[c] >> 32),
               j = static_cast<std::int32_t>(candidates[c] & 0xFFFFFFFFU);
    if (scorer.UpperBound(i, j) - singledOut < minScore) continue;
    const Levels levels = Compare(board, i, j);
    const double score = scorer.Score(levels, i, j, nullptr) - singledOut;
    if (score < minScore) continue;
    SuspectPair pair{i, j, score, {}};
    scorer.Score(levels, i, j, &pair.evidence);
    std::stable_sort(pair.evidence.begin(), pair.evidence.end(),
                     [](const Evidence& a, const Evidence& b) { return a.weight > b.weight; });
    kept.push_back(std::move(pair));
  }

  // Groups: pairs that share a user; strongest group first, then by its first user.
  std::vector<std::int32_t> parent(users);
  std::iota(parent.begin(), parent.end(), 0);
  for (const SuspectPair& pair : kept)
    parent[static_cast<std::size_t>(Root(parent, pair.first))] = Root(parent, pair.second);
  std::vector<std::int32_t> groupOf(users, -1);
  for (SuspectPair& pair : kept) {
    const auto root = static_cast<std::size_t>(Root(parent, pair.first));
    if (groupOf[root] < 0) {
      groupOf[root] = static_cast<std::int32_t>(findings.groups.size());
      findings.groups.emplace_back();
    }
    findings.groups[static_cast<std::size_t>(groupOf[root])].pairs.push_back(std::move(pair));
  }
  for (SuspectGroup& group : findings.groups) {
    std::stable_sort(group.pairs.begin(), group.pairs.end(), [](const SuspectPair& a, const SuspectPair& b) {
      return a.score != b.score ? a.score > b.score : a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    for (const SuspectPair& pair : group.pairs) {
      group.users.push_back(pair.first);
      group.users.push_back(pair.second);
    }
    std::sort(group.users.begin(), group.users.end());
    group.users.erase(std::unique(group.users.begin(), group.users.end()), group.users.end());
    for (const std::int32_t user : group.users) group.names.emplace_back(board.name[user]);
  }
  std::stable_sort(findings.groups.begin(), findings.groups.end(), [](const SuspectGroup& a, const SuspectGroup& b) {
    return a.pairs[0].score != b.pairs[0].score ? a.pairs[0].score > b.pairs[0].score : a.users[0] < b.users[0];
  });
  findings.deleted = board.deleted;
  return findings;
}

}  // namespace kelmo
