#include "userdb/name_cache.h"

#include <limits>
#include <string>

#include "userdb/layout.h"
#include "userdb/values.h"

namespace kelmo {
namespace {

constexpr std::uint32_t Absent = std::numeric_limits<std::uint32_t>::max();
std::vector<std::uint32_t> slot;  // per user: where its name starts in `bytes`, or Absent
std::vector<char> bytes;          // each name: its length byte, then its characters

void Store(std::int32_t userIndex) {
  if (slot.empty()) slot.assign(static_cast<std::size_t>(LastRecordIndex) + 1, Absent);
  auto& at = slot[static_cast<std::size_t>(userIndex)];
  if (at != Absent) return;
  const std::string name = ReadUserField(userIndex, UserNameField);
  at = static_cast<std::uint32_t>(bytes.size());
  bytes.push_back(static_cast<char>(name.size()));
  bytes.insert(bytes.end(), name.begin(), name.end());
}

}  // namespace

std::string_view StoredUserName(std::int32_t userIndex) {
  Store(userIndex);
  const std::uint32_t at = slot[static_cast<std::size_t>(userIndex)];
  return {bytes.data() + at + 1, static_cast<unsigned char>(bytes[at])};
}

void PreloadUserNames(const std::vector<std::int32_t>& users) {
  bytes.reserve(users.size() * 20);
  for (std::int32_t userIndex : users) Store(userIndex);
}

void ReleaseUserNames() {
  std::vector<std::uint32_t>().swap(slot);
  std::vector<char>().swap(bytes);
}

}  // namespace kelmo
