#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "userdb/board_format.h"

namespace kelmo {

// A user's password as it is compared: its text where the board keeps one, and the board's
// checksum (of that text, else as stored; 0 where there is none, and always on 1.x).
struct StoredPassword {
  std::string_view text;
  std::uint32_t checksum = 0;
  bool Empty() const { return text.empty() && checksum == 0; }
  // Kept only as its checksum: a pattern can meet it only through the checksum.
  bool OnlyChecksum() const { return text.empty() && checksum != 0; }
};

// One user's fields as the board stores them, across both files: views of the user's
// records as far as the files hold them (ext empty where the user reads no extension record;
// on 2.x the USERS.BBS record again). Valid until the next read of either file.
struct StoredUser {
  std::string_view user, ext;
  const BoardFormat* format = nullptr;
  // How many bytes past its end each view may be read (what lies there is no part of the
  // user): values copied a few words at a time, whatever their length.
  std::size_t readable = 0;
  std::string_view operator()(UserField field) const;
  bool Deleted() const;
  StoredPassword Password() const;
};

// User k of the current run's board: USERS.BBS open as file 1, USERSXI.BBS as file 2 where
// the board has one, each user paired with its extension record as ExtensionRecordOf says.
// Without `extension`, only what USERS.BBS holds (on 1.x the handle and birthdate read empty).
StoredUser ReadStoredUser(std::int32_t k, bool extension = true);
// Asks the processor for user k's fields ahead of reading them, where the files are seen
// in place and k's records follow the users (a sweep that will read k soon).
void PrefetchStoredUser(std::int32_t k);
// Users read in order, as ReadStoredUser reads them: the records of many users of each file
// at a time, copied by one read into memory of its own that stays in the processor's cache,
// where the pages of a file seen in place would each cost a fault on first touch and misses
// from memory. An extension record away from its user's number is read as ReadStoredUser
// does. The views stand until the next Of.
class StoredUsersInOrder {
 public:
  // The bytes after each block's last record that may be read too (zeros past the file).
  static constexpr std::size_t ReadablePast = 64;
  StoredUser Of(std::int32_t k);

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::int64_t first = 0;  // its first record
    std::size_t held = 0;    // bytes read
    bool toTheEnd = false;   // the file ends within it
  };
  std::string_view Record(Block& block, int fileNumber, std::int32_t record, int recordSize);
  Block users, ext;
};
// The pages of the records of users `first` to before `end` given back where the files are
// seen in place, out of the run's memory (a user's extension record taken to be at its own
// number: where it is not, less is given back, or a page is mapped again later).
void ForgetStoredUsers(std::int32_t first, std::int32_t end);
// Reads that give back what they read every so many records, so that a run reading many
// users holds few of their pages: a few megabytes of them when read in order, and when
// scattered over the board (where each read maps the pages around it too, as much as the
// system keeps of the file in one piece: at 64 reads between, a million users' JSON briefly
// held 80 MB of them).
class ForgettingReads {
 public:
  static constexpr std::size_t InOrder = 16384, Scattered = 16;
  explicit ForgettingReads(std::size_t between) : between(between) {}
  void Read() {
    if (++reads % between == 0) ForgetStoredUsers(0, INT32_MAX);
  }

 private:
  std::size_t between, reads = 0;
};
}  // namespace kelmo
