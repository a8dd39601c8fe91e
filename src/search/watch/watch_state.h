#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "userdb/stored_user.h"

namespace kelmo {

// How the watch knows a user from one night to the next: the name as stored, upper-cased
// as the search folds letters and trimmed, and the fields the search weighs as stored
// (handle, phones, birthdate, password as compared, town), each hashed with the state's key,
// so that the state holds nothing of a user in the clear. Record numbers play no part:
// a pack that moves every user down renumbers nobody into a new user.
struct WatchIdentity {
  std::uint64_t name = 0, fields = 0;
  auto operator<=>(const WatchIdentity&) const = default;
};

// What the state file holds: its key, when it was written, and every user's identity,
// sorted (a multiset: users who share a name and fields count once each).
struct WatchState {
  std::array<std::uint64_t, 4> key{};
  platform::DateTime written;
  std::vector<WatchIdentity> users;
};

// The bytes of the state file: a header of 64 bytes (what it is, the version of the
// format, the count, the key, the time, a check of everything), then 16 bytes a user.
std::string WatchStateBytes(const WatchState& state);
// The state back from its bytes; `error` says why they are not a state file (damaged, cut
// short, another version), empty when they are.
struct ReadWatchState {
  WatchState state;
  std::string error;
};
ReadWatchState ParseWatchState(std::string_view bytes);

// A new key from the system's random bytes.
std::array<std::uint64_t, 4> NewWatchKey();

// The name as the watch knows it: folded and trimmed.
std::string WatchName(std::string_view storedName);
WatchIdentity IdentityOf(const StoredUser& user, const std::array<std::uint64_t, 4>& key);
// Every user of the run's board (its files open, as the search opens them), by record.
std::vector<WatchIdentity> BoardIdentities(const std::array<std::uint64_t, 4>& key, void (*pulse)() = nullptr);

// The records whose identity `before` does not hold, ascending. Where users share one
// identity and the board now has more of them than `before` did, the last ones by record
// number are the new ones. `before` sorted; `sortedNow`, when given, gets `now` sorted.
// `pulse`, when set, is called every few milliseconds and may throw.
std::vector<std::int32_t> NewOrChanged(const std::vector<WatchIdentity>& now, const std::vector<WatchIdentity>& before,
                                       std::vector<WatchIdentity>* sortedNow = nullptr, void (*pulse)() = nullptr);

}  // namespace kelmo
