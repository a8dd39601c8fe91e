/*
 * Keeps user names for the run in one byte buffer, each a length byte followed by its text, with a
 * slot per user holding the offset of that length byte. Both entry points go through Store, which
 * reads a name only while its slot is Absent.
 */
#include "userdb/name_cache.h"

#include <limits>
#include <string>

#include "state/run.h"
#include "userdb/layout.h"

namespace kelmo {
namespace {

constexpr std::uint32_t Absent = std::numeric_limits<std::uint32_t>::max();

void Store(std::int32_t userIndex) {
  UserNameCache& cache = Run.UserNames;
  if (cache.slot.empty()) cache.slot.assign(static_cast<std::size_t>(Run.LastRecordIndex) + 1, Absent);
  auto& at = cache.slot[static_cast<std::size_t>(userIndex)];
  if (at != Absent) return;
  const std::string name = ReadUserField(userIndex, UserNameField);
  // Taken before the length byte is pushed: a first name of 5 letters fills offsets 0 to 5, the
  // next starts at 6.
  at = static_cast<std::uint32_t>(cache.bytes.size());
  cache.bytes.push_back(static_cast<char>(name.size()));
  cache.bytes.insert(cache.bytes.end(), name.begin(), name.end());
}

}  // namespace

// The view points into the shared buffer, so storing another name may move the bytes under it.
std::string_view StoredUserName(std::int32_t userIndex) {
  Store(userIndex);
  const UserNameCache& cache = Run.UserNames;
  const std::uint32_t at = cache.slot[static_cast<std::size_t>(userIndex)];
  return {cache.bytes.data() + at + 1, static_cast<unsigned char>(cache.bytes[at])};
}

void PreloadUserNames(const std::vector<std::int32_t>& users) {
  Run.UserNames.bytes.reserve(users.size() * 20);
  for (std::int32_t userIndex : users) Store(userIndex);
}

}  // namespace kelmo
