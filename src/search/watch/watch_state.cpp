/*
 * Turns each user of the run's board into two keyed hashes, packs a sorted list of them into bytes
 * and back, and finds the records whose hashes an earlier list lacks. BoardIdentities hashes the
 * board, NewOrChanged compares the result with the earlier list and can hand it back sorted, and
 * WatchStateBytes packs it for ParseWatchState to read later. Lists compare only under one key, so
 * tonight's users must be hashed with the earlier state's key.
 */
#include "search/watch/watch_state.h"

#include <algorithm>
#include <cstring>

#include "platform/kept_files.h"
#include "search/kit/keyed_hash.h"
#include "search/kit/pacer.h"
#include "search/kit/sort_with_pulses.h"
#include "state/run.h"
#include "text/fold.h"
#include "userdb/board_format.h"
#include "userdb/stored_user.h"

namespace kelmo {
namespace {

constexpr char Magic[8] = {'K', 'E', 'L', 'M', 'O', 'W', 'S', '\x1A'};
constexpr std::uint32_t FormatVersion = 1;
// The layout is magic at 0, version at 8, count at 12, key at 16 to 47, time at 48 to 54, a zero
// byte at 55 and the check at 56 to 63.
constexpr std::size_t HeaderSize = 64, CheckAt = 56, UserSize = 16;

void Put(std::string& bytes, std::size_t at, std::uint64_t value, std::size_t size) {
  for (std::size_t k = 0; k < size; ++k) bytes[at + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
}
std::uint64_t Get(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint64_t value = 0;
  // The lowest byte comes first on any machine. Without the step through unsigned char, a byte of
  // 80h or more could widen as a negative number and set the bits above it.
  for (std::size_t k = 0; k < size; ++k)
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + k])) << (8 * k);
  return value;
}

// A check of every byte but its own, keyed: a changed byte anywhere shows.
std::uint64_t CheckOf(std::string_view bytes, const std::array<std::uint64_t, 4>& key) {
  KeyedHasher hasher({key[0] ^ key[2], key[1] ^ key[3]});
  hasher.Add(bytes.substr(0, CheckAt));
  hasher.Add(bytes.substr(HeaderSize));
  return hasher.Finish();
}

// Texts one after another, each counted by its length, so that no two sets of them read
// as one. Counted strings hold at most 255 bytes.
struct Fields {
  char bytes[8 * 257];
  std::size_t length = 0;
  // The name as the watch knows it: upper-cased and trimmed.
  void AddFolded(std::string_view text) {
    text = TrimSpaces(text).substr(0, 255);
    bytes[length++] = static_cast<char>(text.size());
    for (const char c : text) bytes[length++] = static_cast<char>(FoldByte(static_cast<unsigned char>(c)));
  }
  // A weighed field as stored: any change the search could weigh makes the user changed.
  void Add(std::string_view raw) {
    raw = raw.substr(0, 255);
    // With lengths in front, "AB" and "C" store 2 A B 1 C, but "A" and "BC" store 1 A 2 B C. The
    // cut at 255 keeps the length in one byte.
    bytes[length++] = static_cast<char>(raw.size());
    for (const char c : raw) bytes[length++] = c;
  }
  std::string_view View() const { return {bytes, length}; }
};

}  // namespace

// The users must come sorted: nothing here sorts them, and ParseWatchState refuses a list out of
// order.
std::string WatchStateBytes(const WatchState& state) {
  std::string bytes(HeaderSize + UserSize * state.users.size(), '\0');
  std::memcpy(bytes.data(), Magic, sizeof Magic);
  Put(bytes, 8, FormatVersion, 4);
  Put(bytes, 12, state.users.size(), 4);
  for (std::size_t k = 0; k < 4; ++k) Put(bytes, 16 + 8 * k, state.key[k], 8);
  const platform::DateTime& t = state.written;
  Put(bytes, 48, static_cast<std::uint64_t>(t.year), 2);
  const int rest[] = {t.month, t.day, t.hour, t.minute, t.second};
  for (std::size_t k = 0; k < 5; ++k) Put(bytes, 50 + k, static_cast<std::uint64_t>(rest[k]), 1);
  for (std::size_t u = 0; u < state.users.size(); ++u) {
    Put(bytes, HeaderSize + UserSize * u, state.users[u].name, 8);
    Put(bytes, HeaderSize + UserSize * u + 8, state.users[u].fields, 8);
  }
  Put(bytes, CheckAt, CheckOf(bytes, state.key), 8);
  return bytes;
}

ReadWatchState ParseWatchState(std::string_view bytes) {
  ReadWatchState read;
  if (bytes.size() < sizeof Magic || std::memcmp(bytes.data(), Magic, sizeof Magic) != 0) {
    read.error = "it does not begin as one";
    return read;
  }
  if (bytes.size() < HeaderSize) {
    read.error = "it is cut short";
    return read;
  }
  const std::uint64_t version = Get(bytes, 8, 4);
  if (version != FormatVersion) {
    read.error = "it is of another version of the format (" + std::to_string(version) + ", this kelmo reads " +
                 std::to_string(FormatVersion) + ")";
    return read;
  }
  const std::uint64_t users = Get(bytes, 12, 4);
  // The count has 32 bits and the product 64, so it cannot overflow; three users need exactly 64 +
  // 48 = 112 bytes. This also bounds the resize below by the bytes at hand.
  if (bytes.size() != HeaderSize + UserSize * users) {
    read.error = bytes.size() < HeaderSize + UserSize * users ? "it is cut short" : "it has bytes past its end";
    return read;
  }
  WatchState& state = read.state;
  // Read before the check, which is keyed with it. After a mismatch the key stays in read.state,
  // so callers must go by `error`.
  for (std::size_t k = 0; k < 4; ++k) state.key[k] = Get(bytes, 16 + 8 * k, 8);
  if (Get(bytes, CheckAt, 8) != CheckOf(bytes, state.key)) {
    read.error = "it is damaged (its check does not match what it holds)";
    return read;
  }
  state.written = {static_cast<int>(Get(bytes, 48, 2)), static_cast<int>(Get(bytes, 50, 1)),
                   static_cast<int>(Get(bytes, 51, 1)), static_cast<int>(Get(bytes, 52, 1)),
                   static_cast<int>(Get(bytes, 53, 1)), static_cast<int>(Get(bytes, 54, 1))};
  state.users.resize(users);
  for (std::size_t u = 0; u < users; ++u)
    state.users[u] = {Get(bytes, HeaderSize + UserSize * u, 8), Get(bytes, HeaderSize + UserSize * u + 8, 8)};
  // NewOrChanged searches forward through this list and could miss users in an unsorted one. Equal
  // neighbours pass.
  if (!std::is_sorted(state.users.begin(), state.users.end())) {
    read.error = "its users are out of order";
    read.state = {};
  }
  return read;
}

std::array<std::uint64_t, 4> NewWatchKey() {
  std::array<std::uint64_t, 4> key{};
  platform::FillRandom(key.data(), sizeof key);
  return key;
}

std::string WatchName(std::string_view storedName) { return FoldToUpper(TrimSpaces(storedName)); }

WatchIdentity IdentityOf(const StoredUser& user, const std::array<std::uint64_t, 4>& key) {
  Fields name, fields;
  name.AddFolded(user(UserField::Name));
  for (const UserField field :
       {UserField::Handle, UserField::DataPhone, UserField::HomePhone, UserField::BirthDate, UserField::Location})
    fields.Add(user(field));
  // The password as the search compares it: on boards that keep checksums, the checksum,
  // however the user's password is kept.
  const StoredPassword password = user.Password();
  if (user.format->passwordCrcOffset >= 0) {
    char checksum[4];
    std::memcpy(checksum, &password.checksum, 4);
    fields.Add(std::string_view(checksum, 4));
  } else {
    fields.Add(password.text);
  }
  KeyedHasher nameHash({key[0], key[1]}), fieldsHash({key[2], key[3]});
  // Without its length byte the hashed text is what WatchName gives, for names of up to 255 bytes,
  // so a name alone can be hashed with key[0] and key[1] and matched.
  nameHash.Add(name.View().substr(1));
  fieldsHash.Add(fields.View());
  return {nameHash.Finish(), fieldsHash.Finish()};
}

std::vector<WatchIdentity> BoardIdentities(const std::array<std::uint64_t, 4>& key, void (*pulse)()) {
  // Entry k of the result is record k, which NewOrChanged depends on for its record numbers.
  const std::int32_t users = Run.LastRecordIndex + 1;
  std::vector<WatchIdentity> identities;
  identities.reserve(static_cast<std::size_t>(users));
  ForgettingReads reads(ForgettingReads::InOrder);
  for (std::int32_t k = 0; k < users; ++k) {
    if (pulse && (k & 4095) == 4095) pulse();
    reads.Read();
    identities.push_back(IdentityOf(ReadStoredUser(k), key));
  }
  return identities;
}

std::vector<std::int32_t> NewOrChanged(const std::vector<WatchIdentity>& now, const std::vector<WatchIdentity>& before,
                                       std::vector<WatchIdentity>* sortedNow, void (*pulse)()) {
  Pacer pacer(pulse);
  std::vector<std::pair<WatchIdentity, std::int32_t>> sorted(now.size());
  // The record is the second sort key, so equal identities stand in record order.
  for (std::size_t k = 0; k < now.size(); ++k) sorted[k] = {now[k], static_cast<std::int32_t>(k)};
  // A million users take a tenth of a second to sort: in steps, a signal looked at between.
  SortInSteps(sorted.begin(), sorted.end(), pacer);
  std::vector<std::int32_t> fresh;
  auto old = before.begin();
  for (std::size_t k = 0; k < sorted.size();) {
    pacer.Did();
    std::size_t end = k;
    while (end < sorted.size() && sorted[end].first == sorted[k].first) ++end;
    // Both lists rise, so the search goes on from where the last one stopped; identities passed
    // over are no longer on the board.
    old = std::lower_bound(old, before.end(), sorted[k].first);
    std::size_t known = 0;
    while (old != before.end() && *old == sorted[k].first) ++old, ++known;
    // Each old entry accounts for one user. With two in `before` and records 3, 7 and 9 now, known
    // is 2, so 3 and 7 are passed over and 9 is new.
    for (std::size_t n = k + std::min(known, end - k); n < end; ++n) fresh.push_back(sorted[n].second);
    k = end;
  }
  SortInSteps(fresh.begin(), fresh.end(), pacer);
  // Filled after the last pulse, so a pulse that throws leaves the caller's list untouched.
  if (sortedNow) {
    sortedNow->resize(sorted.size());
    for (std::size_t k = 0; k < sorted.size(); ++k) (*sortedNow)[k] = sorted[k].first;
  }
  return fresh;
}

}  // namespace kelmo
