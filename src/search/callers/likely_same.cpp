#include "search/callers/likely_same.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <span>
#include <string_view>

#include "console/file_presence.h"
#include "platform/files.h"
#include "search/callers/names.h"
#include "search/kit/big_pages.h"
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

// How many users hold a user's value of a field (0 for none), by field.
enum Held { HeldName, HeldHandle, HeldBirth, HeldPassword, HeldLocation, HeldDataPhone, HeldHomePhone, HeldFields };

// Everything a comparison reads of the users, loaded once. The texts a comparison needs
// stay in memory; the ones only the evidence shows (phones as typed, birthdates,
// locations) are read again from the records of the pairs kept.
struct Board {
  std::int32_t users = 0;
  ValueArray name, handle, dataPhone, homePhone;  // the phones without their dashes and blanks
  // What scoring a pair reads of each user, together: the hashes its keys and comparisons
  // start from (0: none), and its counts.
  struct User {
    std::uint64_t sorted, handle, phone[2], password, location;
    std::uint64_t birth;  // the birthdate's bytes, those after its end 0 (0: none)
    std::uint32_t held[HeldFields];
    bool deleted;
  };
  std::vector<User> user;
  std::size_t handles = 0, secondPhones = 0;  // users with a handle; with a home phone not their data phone
  const User& operator[](std::int32_t k) const { return user[static_cast<std::size_t>(k)]; }
  // Asks for what a comparison reads of user k: where its texts are, or (then) the texts.
  void Prefetch(std::int32_t k, bool texts) const {
    for (const ValueArray* values : {&name, &handle, &dataPhone, &homePhone})
      texts ? values->PrefetchValue(k) : values->Prefetch(k);
    if (!texts) __builtin_prefetch(&user[static_cast<std::size_t>(k)]);
  }
};

// A birthdate as text again, from its bytes.
struct BirthText {
  char text[8];
  std::size_t length = 0;
  explicit BirthText(std::uint64_t bytes) {
    std::memcpy(text, &bytes, 8);
    length = 8;
    while (length > 0 && text[length - 1] == 0) --length;
  }
  std::string_view View() const { return {text, length}; }
};

std::uint64_t BirthBytes(std::string_view birth) {
  std::uint64_t bytes = 0;
  std::memcpy(&bytes, birth.data(), std::min<std::size_t>(birth.size(), 8));
  return bytes;
}

// The password as compared, hashed: its text on 1.x; on 2.x its checksum, from the text
// where it is stored, so that two users pair however each keeps it.
std::uint64_t PasswordKey(std::string_view record, const BoardFormat& format) {
  const std::string_view text = FieldOf(record, format.Place(UserField::Password).layout);
  if (format.passwordCrcOffset < 0) return NameKeyHash(text);
  const std::uint32_t checksum =
      text.empty() ? LittleEndianAt(record, format.passwordCrcOffset, 4) : PasswordChecksum(text);
  if (IsEmptyChecksum(checksum)) return 0;
  return NameKeyHash(std::string_view(reinterpret_cast<const char*>(&checksum), 4));
}

// The hash of a phone's last seven digits, 0 for a phone of fewer: no copy of the phone.
std::uint64_t PhoneKeyHash(std::string_view phone) {
  char last[PhoneDigits];
  std::size_t found = 0;
  for (std::size_t k = phone.size(); k-- > 0 && found < PhoneDigits;)
    if (phone[k] >= '0' && phone[k] <= '9') last[PhoneDigits - 1 - found++] = phone[k];
  return found < PhoneDigits ? 0 : NameKeyHash(std::string_view(last, PhoneDigits));
}

// The fields of a user as stored, from its records.
struct StoredUser {
  std::string_view user, ext;
  const BoardFormat& format;
  std::string_view operator()(UserField field) const {
    const FieldPlace& place = format.Place(field);
    return FieldOf(place.file == UsersFile ? user : ext, place.layout);
  }
};
StoredUser ReadUser(std::int32_t k, const BoardFormat& format) {
  // The extension record first: each peek holds its own file's buffer.
  std::string_view ext;
  if (format.ExtensionFileUsed()) ext = PeekRecord(UsersExtFile, ExtensionRecordOf(k), format.extRecordSize);
  return {PeekRecord(UsersFile, k, format.userRecordSize), ext, format};
}

void Load(Board& board, void (*pulse)()) {
  const BoardFormat& format = RunFormat();
  const std::int32_t users = Run.LastRecordIndex + 1;
  board.users = users;
  board.name.Create(users, 36);
  board.handle.Create(users, 36);
  board.dataPhone.Create(users, 16);
  board.homePhone.Create(users, 16);
  // Touched user by user as they are loaded, in big pages: a run that ends gives them back
  // to the system at once.
  ReserveOnBigPages(board.user, static_cast<std::size_t>(users));
  for (std::int32_t k = 0; k < users; ++k) {
    if (pulse && (k & 4095) == 4095) pulse();
    const StoredUser stored = ReadUser(k, format);
    Board::User& u = board.user.emplace_back();
    const std::string_view name = stored(UserField::Name), handle = stored(UserField::Handle);
    board.name.Append(name);
    board.handle.Append(handle);
    u.sorted = SortedWordsHash(name);
    u.handle = handle.size() >= 2 ? SortedWordsHash(handle) : 0;
    char room[256];
    const UserField phones[2] = {UserField::DataPhone, UserField::HomePhone};
    ValueArray* normalised[2] = {&board.dataPhone, &board.homePhone};
    for (int p = 0; p < 2; ++p) {
      const std::string_view phone = NormalisePhoneInto(stored(phones[p]), room);
      normalised[p]->Append(phone);
      u.phone[p] = PhoneKeyHash(phone);
    }
    u.birth = BirthBytes(stored(UserField::BirthDate));
    u.password = PasswordKey(stored.user, format);
    char town[32];
    const std::string_view location = stored(UserField::Location);
    const std::size_t townLength = std::min(location.size(), sizeof town);
    for (std::size_t c = 0; c < townLength; ++c)
      town[c] = static_cast<char>(FoldByte(static_cast<unsigned char>(location[c])));
    u.location = NameKeyHash(std::string_view(town, townLength));
    u.deleted = stored.user.size() > static_cast<std::size_t>(format.attributeOffset) &&
                (static_cast<unsigned char>(stored.user[static_cast<std::size_t>(format.attributeOffset)]) & 1) != 0;
    board.handles += u.handle != 0 ? 1 : 0;
    board.secondPhones += u.phone[1] != u.phone[0] ? 1 : 0;
  }
}

// The hash of each user's key (0: none), sorted with its user: runs of equal keys.
struct KeyedUser {
  std::uint64_t key;
  std::int32_t user;
  // What the key is of the user's: of names and handles 0 the name, 1 the handle; of
  // phones 0 the data phone, 1 the home phone, 2 both.
  std::uint32_t which = 0;
  bool operator<(const KeyedUser& other) const {
    return key != other.key ? key < other.key : user != other.user ? user < other.user : which < other.which;
  }
};

// Runs of users that share a key, kept for pairing once every count is known: the users of
// the runs one after another, and for a run of names against handles where its handles begin.
struct Runs {
  struct Run {
    std::uint32_t begin, split, end;  // split == end: every pair within the run
  };
  std::vector<std::int32_t> users;
  std::vector<Run> runs;
  // The users of a run of keys, every pair within it.
  void Add(const KeyedUser* first, const KeyedUser* end) {
    const auto begin = static_cast<std::uint32_t>(users.size());
    for (const KeyedUser* k = first; k != end; ++k) users.push_back(k->user);
    runs.push_back({begin, static_cast<std::uint32_t>(users.size()), static_cast<std::uint32_t>(users.size())});
  }
  // A run of `first`, every pair within it; or with `second`, every pair across the two.
  void Add(const std::vector<std::int32_t>& first, const std::vector<std::int32_t>* second = nullptr) {
    const auto begin = static_cast<std::uint32_t>(users.size());
    users.insert(users.end(), first.begin(), first.end());
    const auto split = static_cast<std::uint32_t>(users.size());
    if (second) users.insert(users.end(), second->begin(), second->end());
    const auto end = static_cast<std::uint32_t>(users.size());
    runs.push_back({begin, second ? split : end, end});
  }
};

// Sorts the keys, the empty ones dropped, and calls `run` with each run of equal keys.
template <typename Run>
void ForEachRun(std::vector<KeyedUser>& keys, void (*pulse)(), const Run& run) {
  std::size_t kept = 0;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (pulse && (k & 65535) == 65535) pulse();
    if (keys[k].key != 0) keys[kept++] = keys[k];
  }
  keys.resize(kept);
  SortWithPulses(keys, pulse, [](const KeyedUser& k) { return k.key; });
  for (std::size_t first = 0, end = 0, due = 0; first < keys.size(); first = end) {
    if (pulse && first >= due) {
      pulse();
      due = first + 16384;
    }
    for (end = first + 1; end < keys.size() && keys[end].key == keys[first].key; ++end) {
    }
    run(keys.data() + first, keys.data() + end);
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

// Two names' sorted words, alike as handles are.
bool HandlesAlike(std::string_view a, std::string_view b) {
  char roomA[SortedRoom], roomB[SortedRoom];
  return JaroWinklerAtLeast(SortedWords(NameWords(a), roomA), SortedWords(NameWords(b), roomB), AlikeAtLeast);
}

Levels Compare(const Board& b, std::int32_t i, std::int32_t j) {
  Levels l;
  const Board::User& kI = b[i];
  const Board::User& kJ = b[j];
  l.name = CompareNames(NameWords(b.name[i]), NameWords(b.name[j]));
  if (kI.handle != 0 && kI.handle == kJ.sorted) {
    l.handle = HandleLikeness::IsName;
    l.handleOfI = true;
  } else if (kJ.handle != 0 && kJ.handle == kI.sorted) {
    l.handle = HandleLikeness::IsName;
    l.handleOfI = false;
  } else if (kI.handle != 0 && kJ.handle != 0) {
    l.handle = kI.handle == kJ.handle                   ? HandleLikeness::Same
               : HandlesAlike(b.handle[i], b.handle[j]) ? HandleLikeness::Alike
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
        if (PhonesOverlap((*of[p])[i], (*of[q])[j])) {
          l.phone = 1;
          l.phoneOfI = p;
          l.phoneOfJ = q;
        }
      }
  }
  if (kI.birth != 0 && kJ.birth != 0) {
    const BirthText bI(kI.birth), bJ(kJ.birth);
    l.birth = kI.birth == kJ.birth                    ? 1
              : DayMonthSwapped(bI.View(), bJ.View()) ? 2
              : OneDigitOff(bI.View(), bJ.View())     ? 3
                                                      : 0;
  }
  if (kI.password != 0 && kJ.password != 0) l.password = kI.password == kJ.password ? 1 : 0;
  if (kI.location != 0 && kJ.location != 0) l.location = kI.location == kJ.location ? 1 : 0;
  return l;
}

// The users' data a comparison reads is asked for this many comparisons ahead of it.
constexpr std::size_t Ahead = 16;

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
  std::vector<std::pair<std::int32_t, std::int32_t>> drawn;
  drawn.reserve(samples);
  for (std::uint32_t s = 0; s < samples; ++s) {
    const std::int32_t i = next(b.users), j = next(b.users);
    if (i != j) drawn.emplace_back(i, j);
  }
  for (std::size_t s = 0; s < drawn.size(); ++s) {
    if (pulse && (s & 1023) == 1023) pulse();
    for (const auto& [ahead, texts] : {std::pair{Ahead, false}, std::pair{Ahead / 2, true}})
      if (s + ahead < drawn.size()) {
        b.Prefetch(drawn[s + ahead].first, texts);
        b.Prefetch(drawn[s + ahead].second, texts);
      }
    const auto [i, j] = drawn[s];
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

// One agreement of a pair in plain words, and its weight, while the evidence is put in words.
struct Said {
  std::string text;
  double weight;
};

// What the evidence shows of a user that the comparisons do not keep, read again from its records.
struct Shown {
  std::string phone[2], birth, location;
};

struct Scorer {
  const Board& b;
  Chance chance;
  double n;
  // The chance that a stranger holds the value `count` users hold.
  double Holding(std::uint32_t count) const { return std::max(1.0, static_cast<double>(count)) / n; }

  // What agreeing on a value weighs, by how many users hold it: Bits(m, the chance of
  // holding it, or `floor` where that is more), worked out once for the common counts.
  struct ByCount {
    static constexpr std::uint32_t Known = 1024;
    const Scorer* scorer = nullptr;
    double m = 0, floor = 0;
    std::array<double, Known> known{};
    void Set(const Scorer& s, double agree, double least) {
      scorer = &s;
      m = agree;
      floor = least;
      for (std::uint32_t c = 0; c < Known; ++c) known[c] = Work(c);
    }
    double Work(std::uint32_t count) const { return Bits(m, std::max(floor, scorer->Holding(count))); }
    double operator()(std::uint32_t count) const { return count < Known ? known[count] : Work(count); }
  };
  ByCount nameSame, nameSameWords, handleSame, handleIsName, phone, birthSame, password, location;
  // What the other ways of agreeing and disagreeing weigh.
  double nameTypo = 0, nameSounds = 0, nameOneWord = 0, nameUnlike = 0, bestUnlikeName = 0;
  double handleIsNameAtMost = 0, handleAlike = 0, handleUnlike = 0, phoneApart = 0;
  double birthSwapped = 0, birthDigit = 0, birthDiffer = 0, passwordDiffer = 0, locationDiffer = 0;
  static constexpr Held PhoneHeld[2] = {HeldDataPhone, HeldHomePhone};

  Scorer(const Board& board, const Chance& learnt)
      : b(board), chance(learnt), n(static_cast<double>(std::max(board.users, 1))) {
    using namespace prior;
    nameSame.Set(*this, NameSame, 0);
    nameSameWords.Set(*this, NameSameWords, chance.name[1]);
    handleSame.Set(*this, HandleSame, 0);
    handleIsName.Set(*this, HandleIsName, chance.handle[0]);
    phone.Set(*this, Phone, chance.withPhones / 4);
    birthSame.Set(*this, BirthSame, 0);
    password.Set(*this, Password, 0);
    location.Set(*this, Location, 0);
    nameTypo = Bits(NameTypo, chance.name[2]);
    nameSounds = Bits(NameSoundsLike, chance.name[3]);
    nameOneWord = Bits(NameOneWord, chance.name[4]);
    nameUnlike = Bits(1 - NameSame - NameSameWords - NameTypo - NameSoundsLike - NameOneWord, chance.name[5]);
    bestUnlikeName = std::max({Bits(NameSameWords, chance.name[1]), nameTypo, nameSounds, nameOneWord, nameUnlike});
    handleIsNameAtMost = Bits(HandleIsName, chance.handle[0]);
    handleAlike = Bits(HandleAlike, chance.handle[2]);
    handleUnlike = Bits(1 - HandleIsName - HandleSame - HandleAlike, chance.handle[3]);
    phoneApart = Bits(1 - Phone, 1 - chance.withPhones);
    birthSwapped = Bits(BirthSwapped, chance.birthSwapped);
    birthDigit = Bits(BirthDigit, chance.birthDigit);
    birthDiffer = Bits(1 - BirthSame - BirthSwapped - BirthDigit, 1.0);
    passwordDiffer = Bits(1 - Password, 1.0);
    locationDiffer = Bits(1 - Location, 1.0);
  }
  Scorer(const Scorer&) = delete;
  Scorer& operator=(const Scorer&) = delete;

  // The most the pair can score, from the keys alone (no comparison of texts): most pairs
  // that blocking brings together agree in one way only, and are passed over on this.
  // Phones are taken to overlap only where their last seven digits are the same.
  double UpperBound(std::int32_t i, std::int32_t j) const {
    const Board::User& a = b[i];
    const Board::User& c = b[j];
    double bound = 0;
    const bool sameWords = a.sorted != 0 && a.sorted == c.sorted;
    bound += sameWords ? std::max(nameSame(a.held[HeldName]), nameSameWords(a.held[HeldName])) : bestUnlikeName;
    // The handles as Compare tells them: one's handle as the other's name first.
    if ((a.handle != 0 && a.handle == c.sorted) || (c.handle != 0 && c.handle == a.sorted))
      bound += sameWords ? 0 : handleIsNameAtMost;
    else if (a.handle != 0 && c.handle != 0)
      bound += a.handle == c.handle ? handleSame(a.held[HeldHandle]) : std::max(handleAlike, handleUnlike);
    const bool phonesI = a.phone[0] != 0 || a.phone[1] != 0, phonesJ = c.phone[0] != 0 || c.phone[1] != 0;
    bool phoneMet = false;
    // A phone weighs the more the fewer hold it: the least held of the phones that may overlap.
    std::uint32_t held = UINT32_MAX;
    for (int p = 0; p < 2; ++p)
      for (int q = 0; q < 2; ++q)
        if (a.phone[p] != 0 && a.phone[p] == c.phone[q]) {
          phoneMet = true;
          held = std::min({held, a.held[PhoneHeld[p]], c.held[PhoneHeld[q]]});
        }
    if (phoneMet)
      bound += phone(held);
    else if (phonesI && phonesJ)
      bound += phoneApart;
    if (a.birth != 0 && c.birth != 0) {
      if (a.birth == c.birth) {
        bound += birthSame(std::min(a.held[HeldBirth], c.held[HeldBirth]));
      } else {
        const BirthText bI(a.birth), bJ(c.birth);
        bound += DayMonthSwapped(bI.View(), bJ.View()) ? birthSwapped
                 : OneDigitOff(bI.View(), bJ.View())   ? birthDigit
                                                       : birthDiffer;
      }
    }
    if (a.password != 0 && c.password != 0)
      bound += a.password == c.password ? password(a.held[HeldPassword]) : passwordDiffer;
    if (a.location != 0 && c.location != 0)
      bound += a.location == c.location ? location(a.held[HeldLocation]) : locationDiffer;
    return bound;
  }
  // The pair's score; with `evidence`, its agreements in plain words too, from what the
  // board keeps and what `shown` (of i, of j) holds.
  double Score(const Levels& l, std::int32_t i, std::int32_t j, std::vector<Said>* evidence = nullptr,
               const Shown* shownI = nullptr, const Shown* shownJ = nullptr) const {
    double score = 0;
    // The words are made only for the evidence of the pairs kept.
    const auto add = [&](double weight, const auto& text) {
      score += weight;
      if (!evidence || weight <= 0) return;
      std::string words = text();
      if (!words.empty()) evidence->push_back({std::move(words), weight});
    };
    const auto none = [] { return std::string(); };
    const auto quoted = [](std::string_view value) { return ControlsShown(value); };
    const Board::User& a = b[i];
    const Board::User& c = b[j];
    // Names: the same name weighs by how many hold it; the other ways by the board's chance.
    const auto names = [&](const char* how) {
      return [&, how] {
        return "name " + quoted(b.name[i]) + (l.name == NameLikeness::Same ? " = " : " ~ ") + quoted(b.name[j]) + how;
      };
    };
    switch (l.name) {
      case NameLikeness::Same: add(nameSame(a.held[HeldName]), names("")); break;
      case NameLikeness::SameWords: add(nameSameWords(a.held[HeldName]), names("")); break;
      case NameLikeness::Typo: add(nameTypo, names(" (one typing error)")); break;
      case NameLikeness::SoundsLike: add(nameSounds, names(" (sounds alike)")); break;
      case NameLikeness::OneWord: add(nameOneWord, names(" (a word in common)")); break;
      case NameLikeness::Unlike: add(nameUnlike, none); break;
    }
    switch (l.handle) {
      case HandleLikeness::IsName: {
        // A handle that is its own user's name too says nothing the names do not: only
        // an alias that is the other's real name, and not one's own, counts.
        if (l.name == NameLikeness::Same || l.name == NameLikeness::SameWords) break;
        const std::int32_t owner = l.handleOfI ? i : j, other = l.handleOfI ? j : i;
        add(handleIsName(b[other].held[HeldName]),
            [&] { return "handle " + quoted(b.handle[owner]) + " = name of #" + std::to_string(other); });
        break;
      }
      case HandleLikeness::Same:
        add(handleSame(a.held[HeldHandle]),
            [&] { return "handle " + quoted(b.handle[i]) + " = " + quoted(b.handle[j]); });
        break;
      case HandleLikeness::Alike:
        add(handleAlike, [&] { return "handle " + quoted(b.handle[i]) + " ~ " + quoted(b.handle[j]); });
        break;
      case HandleLikeness::Unlike: add(handleUnlike, none); break;
      case HandleLikeness::Missing: break;
    }
    if (l.phone == 1) {
      add(phone(std::max(a.held[PhoneHeld[l.phoneOfI]], c.held[PhoneHeld[l.phoneOfJ]])),
          [&] { return "phone " + quoted(shownI->phone[l.phoneOfI]) + " = " + quoted(shownJ->phone[l.phoneOfJ]); });
    } else if (l.phone == 0) {
      add(phoneApart, none);
    }
    const auto births = [&](const char* same, const char* how) {
      return [&, same, how] { return "birthdate " + quoted(shownI->birth) + same + quoted(shownJ->birth) + how; };
    };
    switch (l.birth) {
      case 1: add(birthSame(a.held[HeldBirth]), births(" = ", "")); break;
      case 2: add(birthSwapped, births(" = ", " (day and month swapped)")); break;
      case 3: add(birthDigit, births(" ~ ", " (one digit off)")); break;
      case 0: add(birthDiffer, none); break;
      default: break;
    }
    if (l.password == 1)
      add(password(a.held[HeldPassword]), [] { return std::string("same password"); });
    else if (l.password == 0)
      add(passwordDiffer, none);
    if (l.location == 1)
      add(location(a.held[HeldLocation]), [&] { return "location " + quoted(shownI->location); });
    else if (l.location == 0)
      add(locationDiffer, none);
    return score;
  }
};

// A pair of users, the first the lower, as one number: pairs sort by their first user.
std::uint64_t PairKey(std::int32_t a, std::int32_t b) {
  const std::int32_t i = std::min(a, b), j = std::max(a, b);
  return static_cast<std::uint64_t>(i) << 32 | static_cast<std::uint32_t>(j);
}
std::pair<std::int32_t, std::int32_t> PairOf(std::uint64_t pair) {
  return {static_cast<std::int32_t>(pair >> 32), static_cast<std::int32_t>(pair & 0xFFFFFFFFU)};
}

// Every user's keys in one list per kind: each sorted, the users holding each value
// counted, and the runs it can pair users by kept. One list at a time, in one buffer.
Runs CountAndGather(Board& board, void (*pulse)()) {
  const std::size_t users = static_cast<std::size_t>(board.users);
  // The big arrays in big pages, which a run that ends gives back to the system at once.
  std::vector<KeyedUser> keys;
  ReserveOnBigPages(keys, users + std::max(board.handles, board.secondPhones));
  Runs runs;
  ReserveOnBigPages(runs.users, 2 * users);
  ReserveOnBigPages(runs.runs, users);
  // The counts are written where the sorted keys say, all over the board: into a small
  // array first, which the processor keeps at hand, then into the users in their order.
  std::vector<std::uint32_t> held, heldToo;
  ReserveOnBigPages(held, users);
  ReserveOnBigPages(heldToo, users);
  for (std::vector<std::uint32_t>* counts : {&held, &heldToo})
    for (std::size_t k = 0; k < users; k += 65536) {
      if (pulse) pulse();
      counts->resize(std::min(users, k + 65536), 0);
    }
  const auto keep = [&](std::vector<std::uint32_t>& counts, Held field) {
    for (std::size_t k = 0; k < users; ++k) {
      if (pulse && (k & 65535) == 65535) pulse();
      board.user[k].held[field] = counts[k];
      counts[k] = 0;
    }
  };
  // Each user's key, and (by `more`) what else of the user belongs in the list.
  const auto fill = [&](auto keyOf, auto more) {
    keys.clear();
    for (std::size_t k = 0; k < users; ++k) {
      if (pulse && (k & 16383) == 16383) pulse();
      keys.push_back({keyOf(board.user[k]), static_cast<std::int32_t>(k)});
      more(board.user[k], static_cast<std::int32_t>(k));
    }
  };
  const auto nothingMore = [](const Board::User&, std::int32_t) {};
  std::vector<std::int32_t> side[2];  // of a run of names and handles: its names' users, its handles'
  const auto pairable = [](std::size_t size) { return size >= 2 && size <= BlockCap; };

  // Names and handles in one list: a handle meets the names it equals, one caller's alias
  // as another's real name.
  fill([](const Board::User& u) { return u.sorted; },
       [&keys](const Board::User& u, std::int32_t k) {
         if (u.handle != 0) keys.push_back({u.handle, k, 1});
       });
  ForEachRun(keys, pulse, [&](const KeyedUser* first, const KeyedUser* end) {
    side[0].clear();
    side[1].clear();
    for (const KeyedUser* k = first; k != end; ++k) side[k->which].push_back(k->user);
    for (int s = 0; s < 2; ++s) {
      for (const std::int32_t user : side[s])
        (s == 0 ? held : heldToo)[static_cast<std::size_t>(user)] = static_cast<std::uint32_t>(side[s].size());
      if (pairable(side[s].size())) runs.Add(side[s]);
    }
    if (!side[0].empty() && !side[1].empty() && side[0].size() * side[1].size() <= BlockCap * BlockCap / 2)
      runs.Add(side[0], &side[1]);
  });
  keep(held, HeldName);
  keep(heldToo, HeldHandle);

  // Both phones of every user in one list, so that one user's data phone meets another's
  // home phone; two phones that are one are in it once, for both (2).
  fill([](const Board::User& u) { return u.phone[0]; },
       [&keys](const Board::User& u, std::int32_t k) {
         if (u.phone[1] == u.phone[0])
           keys.back().which = 2;
         else
           keys.push_back({u.phone[1], k, 1});
       });
  ForEachRun(keys, pulse, [&](const KeyedUser* first, const KeyedUser* end) {
    const auto count = static_cast<std::uint32_t>(end - first);
    for (const KeyedUser* k = first; k != end; ++k) {
      if (k->which != 1) held[static_cast<std::size_t>(k->user)] = count;
      if (k->which != 0) heldToo[static_cast<std::size_t>(k->user)] = count;
    }
    if (pairable(count)) runs.Add(first, end);
  });
  keep(held, HeldDataPhone);
  keep(heldToo, HeldHomePhone);

  // Passwords pair users; birthdates and locations are only counted.
  const auto count = [&](auto keyOf, Held field, bool pairs) {
    fill(keyOf, nothingMore);
    ForEachRun(keys, pulse, [&](const KeyedUser* first, const KeyedUser* end) {
      const auto size = static_cast<std::uint32_t>(end - first);
      for (const KeyedUser* k = first; k != end; ++k) held[static_cast<std::size_t>(k->user)] = size;
      if (pairs && pairable(size)) runs.Add(first, end);
    });
    keep(held, field);
  };
  count([](const Board::User& u) { return u.password; }, HeldPassword, true);
  count([](const Board::User& u) { return u.birth; }, HeldBirth, false);
  count([](const Board::User& u) { return u.location; }, HeldLocation, false);
  return runs;
}

// The pairs of the runs whose upper bound, less `singledOut`, reaches `minScore`: sorted, each once.
std::vector<std::uint64_t> PairsWorthComparing(const Board& board, const Runs& runs, const Scorer& scorer,
                                               double singledOut, double minScore, void (*pulse)()) {
  std::vector<std::uint64_t> worth;
  std::size_t looked = 0;
  const auto consider = [&](std::int32_t a, std::int32_t b) {
    if (pulse && (++looked & 4095) == 0) pulse();
    if (a == b) return;
    const std::uint64_t pair = PairKey(a, b);
    const auto [i, j] = PairOf(pair);
    if (scorer.UpperBound(i, j) - singledOut >= minScore) worth.push_back(pair);
  };
  const std::int32_t* users = runs.users.data();
  for (std::size_t r = 0; r < runs.runs.size(); ++r) {
    // A run's users are all over the board: the next run's are asked for while this one is paired.
    if (r + 1 < runs.runs.size())
      for (std::uint32_t k = runs.runs[r + 1].begin; k < runs.runs[r + 1].end; ++k)
        __builtin_prefetch(&board[users[k]]);
    const Runs::Run& run = runs.runs[r];
    if (run.split == run.end) {
      for (std::uint32_t a = run.begin; a < run.end; ++a)
        for (std::uint32_t b = a + 1; b < run.end; ++b) consider(users[a], users[b]);
    } else {
      for (std::uint32_t a = run.begin; a < run.split; ++a)
        for (std::uint32_t b = run.split; b < run.end; ++b) consider(users[a], users[b]);
    }
  }
  SortWithPulses(worth, pulse, [](std::uint64_t pair) { return pair; });
  worth.erase(std::unique(worth.begin(), worth.end()), worth.end());
  return worth;
}

// The shown texts of every user of the kept pairs, read from the records in their order.
std::vector<std::pair<std::int32_t, Shown>> ShownOf(std::vector<std::int32_t> users, void (*pulse)()) {
  std::sort(users.begin(), users.end());
  users.erase(std::unique(users.begin(), users.end()), users.end());
  const BoardFormat& format = RunFormat();
  std::vector<std::pair<std::int32_t, Shown>> shown;
  shown.reserve(users.size());
  for (const std::int32_t k : users) {
    if (pulse && (shown.size() & 1023) == 1023) pulse();
    const StoredUser stored = ReadUser(k, format);
    shown.push_back({k,
                     {{std::string(stored(UserField::DataPhone)), std::string(stored(UserField::HomePhone))},
                      std::string(stored(UserField::BirthDate)),
                      std::string(stored(UserField::Location))}});
  }
  return shown;
}

// The kept pairs with their evidence in words: the words of every pair in one store, as a
// few arrays are quick to give back when a signal ends the run.
struct FoundPairs {
  struct Piece {
    std::size_t at, length;
    double weight;
  };
  std::vector<char> texts;
  std::vector<Piece> pieces;
  std::vector<std::size_t> evidenceStart;  // pair k's pieces: from evidenceStart[k] to evidenceStart[k + 1]
  std::vector<SuspectPair> pairs;          // without their evidence yet
  std::size_t Keep(std::string_view text) {
    const std::size_t at = texts.size();
    texts.insert(texts.end(), text.begin(), text.end());
    return at;
  }
  void Keep(std::string_view text, double weight) { pieces.push_back({Keep(text), text.size(), weight}); }
};

// Pairs that share a user, grouped: strongest group first, then by its first user; in each
// group its pairs strongest first.
SuspectFindings Grouped(FoundPairs found, const Board& board, void (*pulse)()) {
  const auto every = [pulse](std::size_t k) {
    if (pulse && (k & 1023) == 1023) pulse();
  };
  const std::vector<SuspectPair>& pairs = found.pairs;
  // The users of the pairs, ascending: a user's place among them is its place in the union-find.
  std::vector<std::int32_t> users;
  for (const SuspectPair& pair : pairs) users.insert(users.end(), {pair.first, pair.second});
  SortWithPulses(users, pulse, [](std::int32_t user) { return static_cast<std::uint32_t>(user); });
  users.erase(std::unique(users.begin(), users.end()), users.end());
  const auto place = [&users](std::int32_t user) {
    return static_cast<std::size_t>(std::lower_bound(users.begin(), users.end(), user) - users.begin());
  };
  std::vector<std::size_t> parent(users.size());
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  const auto root = [&parent](std::size_t u) {
    while (parent[u] != u) u = parent[u] = parent[parent[u]];
    return u;
  };
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    every(k);
    parent[root(place(pairs[k].first))] = root(place(pairs[k].second));
  }
  // Each pair's group, numbered as the groups are first met.
  std::vector<std::size_t> groupOfRoot(users.size(), SIZE_MAX), groupOf(pairs.size());
  std::size_t groupCount = 0;
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    every(k);
    std::size_t& group = groupOfRoot[root(place(pairs[k].first))];
    if (group == SIZE_MAX) group = groupCount++;
    groupOf[k] = group;
  }
  // The pairs by group, and in each the strongest first.
  std::vector<std::size_t> order(pairs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const SuspectPair &p = pairs[a], &q = pairs[b];
    if (groupOf[a] != groupOf[b]) return groupOf[a] < groupOf[b];
    return p.score != q.score ? p.score > q.score : p.first != q.first ? p.first < q.first : p.second < q.second;
  });
  std::vector<std::size_t> groupStart(groupCount + 1, pairs.size());  // in `order`
  for (std::size_t k = pairs.size(); k-- > 0;) groupStart[groupOf[order[k]]] = k;
  // Each group's users, ascending.
  std::vector<std::int32_t> groupUsers;
  std::vector<std::size_t> usersStart{0};
  for (std::size_t g = 0; g < groupCount; ++g) {
    every(g);
    const std::size_t from = groupUsers.size();
    for (std::size_t k = groupStart[g]; k < groupStart[g + 1]; ++k)
      groupUsers.insert(groupUsers.end(), {pairs[order[k]].first, pairs[order[k]].second});
    std::sort(groupUsers.begin() + static_cast<std::ptrdiff_t>(from), groupUsers.end());
    groupUsers.erase(std::unique(groupUsers.begin() + static_cast<std::ptrdiff_t>(from), groupUsers.end()),
                     groupUsers.end());
    usersStart.push_back(groupUsers.size());
  }
  // Strongest group first; two groups never share a user, so their first users tell them apart.
  std::vector<std::size_t> groupOrder(groupCount);
  std::iota(groupOrder.begin(), groupOrder.end(), std::size_t{0});
  std::sort(groupOrder.begin(), groupOrder.end(), [&](std::size_t a, std::size_t b) {
    const double sa = pairs[order[groupStart[a]]].score, sb = pairs[order[groupStart[b]]].score;
    return sa != sb ? sa > sb : groupUsers[usersStart[a]] < groupUsers[usersStart[b]];
  });

  // The findings' own arrays, each made whole before any view into it is taken.
  std::vector<std::size_t> nameAt(groupUsers.size());
  for (std::size_t k = 0; k < groupUsers.size(); ++k) {
    every(k);
    nameAt[k] = found.Keep(board.name[groupUsers[k]]);
  }
  SuspectFindings findings;
  findings.texts = std::move(found.texts);
  const auto text = [&findings](std::size_t at, std::size_t length) {
    return std::string_view(findings.texts.data() + at, length);
  };
  findings.evidence.reserve(found.pieces.size());
  for (const FoundPairs::Piece& piece : found.pieces)
    findings.evidence.push_back({text(piece.at, piece.length), piece.weight});
  findings.pairs.reserve(pairs.size());
  findings.users.reserve(groupUsers.size());
  findings.names.reserve(groupUsers.size());
  findings.groups.reserve(groupCount);
  for (std::size_t n = 0; n < groupCount; ++n) {
    every(n);
    const std::size_t g = groupOrder[n];
    const std::size_t firstPair = findings.pairs.size(), firstUser = findings.users.size();
    for (std::size_t k = groupStart[g]; k < groupStart[g + 1]; ++k) {
      const std::size_t p = order[k];
      SuspectPair pair = pairs[p];
      pair.evidence = std::span<const Evidence>(findings.evidence.data() + found.evidenceStart[p],
                                                found.evidenceStart[p + 1] - found.evidenceStart[p]);
      findings.pairs.push_back(pair);
    }
    for (std::size_t k = usersStart[g]; k < usersStart[g + 1]; ++k) {
      findings.users.push_back(groupUsers[k]);
      findings.names.push_back(text(nameAt[k], board.name[groupUsers[k]].size()));
    }
    findings.groups.push_back(
        {std::span<const std::int32_t>(findings.users.data() + firstUser, usersStart[g + 1] - usersStart[g]),
         std::span<const std::string_view>(findings.names.data() + firstUser, usersStart[g + 1] - usersStart[g]),
         std::span<const SuspectPair>(findings.pairs.data() + firstPair, groupStart[g + 1] - groupStart[g])});
  }
  return findings;
}

}  // namespace

bool OpenSuspectBoard(void (*pulse)()) {
  if (!CountUserRecords()) return false;
  if (RunFormat().ExtensionFileUsed() && FileExists("USERSXI.BBS"))
    platform::OpenForReading(UsersExtFile, "USERSXI.BBS");
  ExtensionPairing(pulse);  // the links are read before any record is
  return true;
}

SuspectFindings FindSuspects(double minScore, void (*pulse)()) {
  SuspectFindings findings;
  struct Closing {
    ~Closing() { CleanUpSearch(); }
  } closing;
  if (!OpenSuspectBoard(pulse)) return findings;
  Board board;
  Load(board, pulse);
  const std::size_t users = static_cast<std::size_t>(board.users);

  const Runs runs = CountAndGather(board, pulse);
  const Scorer scorer(board, LearnChance(board, pulse));
  // The evidence it takes to single out one user among the board's: a pair's score is what
  // its evidence has beyond that, so that one threshold serves boards of any size.
  const double singledOut = std::log2(std::max(2.0, static_cast<double>(board.users)));
  std::vector<std::uint64_t> worth = PairsWorthComparing(board, runs, scorer, singledOut, minScore, pulse);
  struct Kept {
    std::int32_t i, j;
    double score;
    Levels levels;
  };
  std::vector<Kept> kept;
  for (std::size_t c = 0; c < worth.size(); ++c) {
    if (pulse && (c & 1023) == 1023) pulse();
    for (const auto& [ahead, texts] : {std::pair{Ahead, false}, std::pair{Ahead / 2, true}})
      if (c + ahead < worth.size()) {
        board.Prefetch(PairOf(worth[c + ahead]).first, texts);
        board.Prefetch(PairOf(worth[c + ahead]).second, texts);
      }
    const auto [i, j] = PairOf(worth[c]);
    const Levels levels = Compare(board, i, j);
    const double score = scorer.Score(levels, i, j) - singledOut;
    if (score >= minScore) kept.push_back({i, j, score, levels});
  }

  // The evidence of the kept pairs, in plain words.
  std::vector<std::int32_t> shownUsers;
  for (const Kept& k : kept) {
    shownUsers.push_back(k.i);
    shownUsers.push_back(k.j);
  }
  const std::vector<std::pair<std::int32_t, Shown>> shown = ShownOf(std::move(shownUsers), pulse);
  const auto shownOf = [&shown](std::int32_t user) {
    return &std::lower_bound(shown.begin(), shown.end(), user,
                             [](const std::pair<std::int32_t, Shown>& s, std::int32_t u) { return s.first < u; })
                ->second;
  };
  // Each pair's evidence, strongest first, one after another in one store.
  FoundPairs found;
  std::vector<Said> said;
  found.evidenceStart.push_back(0);
  for (std::size_t k = 0; k < kept.size(); ++k) {
    if (pulse && (k & 1023) == 1023) pulse();
    said.clear();
    scorer.Score(kept[k].levels, kept[k].i, kept[k].j, &said, shownOf(kept[k].i), shownOf(kept[k].j));
    std::stable_sort(said.begin(), said.end(), [](const Said& a, const Said& b) { return a.weight > b.weight; });
    for (const Said& words : said) found.Keep(words.text, words.weight);
    found.evidenceStart.push_back(found.pieces.size());
    found.pairs.push_back({kept[k].i, kept[k].j, kept[k].score, {}});
  }
  std::vector<Kept>().swap(kept);
  findings = Grouped(std::move(found), board, pulse);
  findings.deleted.resize(users);
  for (std::size_t k = 0; k < users; ++k) {
    if (pulse && (k & 65535) == 65535) pulse();
    findings.deleted[k] = board.user[k].deleted;
  }
  return findings;
}

}  // namespace kelmo
