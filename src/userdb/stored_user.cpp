/*
 * Gives a user's record bytes as views and picks fields, the deleted flag and the password out of
 * them by the board format's offsets. ReadStoredUser fetches one user through the file services,
 * while StoredUsersInOrder serves a sweep from its own two blocks, one per file. Both find the
 * extension record through ExtensionRecordOf. A format without an extension file gets the user
 * record in both views.
 */
#include "userdb/stored_user.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "state/run.h"
#include "userdb/layout.h"
#include "userdb/loading.h"

namespace kelmo {

std::string_view StoredUser::operator()(UserField field) const {
  const FieldPlace& place = format->Place(field);
  return FieldOf(place.file == UsersFile ? user : ext, place.layout);
}

// A record cut short before its attribute byte counts as not deleted.
bool StoredUser::Deleted() const {
  const auto at = static_cast<std::size_t>(format->attributeOffset);
  return user.size() > at && (static_cast<unsigned char>(user[at]) & 1) != 0;
}

StoredPassword StoredUser::Password() const {
  const std::string_view text = (*this)(UserField::Password);
  if (format->passwordCrcOffset < 0) return {text, 0};
  // The text wins where there is one; the stored checksum is read only when the text is empty.
  const std::uint32_t checksum =
      text.empty() ? LittleEndianAt(user, format->passwordCrcOffset, 4) : PasswordChecksum(text);
  // An empty checksum becomes 0, the value Empty() tests for.
  return {text, IsEmptyChecksum(checksum) ? 0 : checksum};
}

// Widened to 64 bits before multiplying, as ForgettingReads passes INT32_MAX for the end.
void ForgetStoredUsers(std::int32_t first, std::int32_t end) {
  const BoardFormat& format = RunFormat();
  for (const auto& [file, size] :
       {std::pair{UsersFile, format.userRecordSize}, std::pair{UsersExtFile, format.extRecordSize}})
    platform::ForgetPages(file, std::int64_t{first} * size, std::int64_t{end} * size);
}

StoredUser ReadStoredUser(std::int32_t k, bool extension) {
  const BoardFormat& format = RunFormat();
  if (!format.ExtensionFileUsed()) {
    const std::string_view user = PeekRecord(UsersFile, k, format.userRecordSize);
    return {user, user, &format};
  }
  if (!extension) return {PeekRecord(UsersFile, k, format.userRecordSize), {}, &format};
  // The extension record first: finding it may read USERS.BBS, and each file keeps its own
  // buffer, so both views stand.
  const std::int32_t record = ExtensionRecordOf(k);
  const std::string_view ext = record < 0 ? std::string_view() : PeekRecord(UsersExtFile, record, format.extRecordSize);
  return {PeekRecord(UsersFile, k, format.userRecordSize), ext, &format};
}

std::string_view StoredUsersInOrder::Record(Block& block, int fileNumber, std::int32_t record, int recordSize) {
  const auto size = static_cast<std::size_t>(recordSize);
  // As many records as fill a few dozen kilobytes: one read for many users, still in the cache.
  constexpr std::size_t Wanted = 128 * 1024;
  const std::size_t records = std::max<std::size_t>(1, Wanted / size);
  const auto at = [&]() { return static_cast<std::size_t>(record - block.first) * size; };
  // Refills when the record lies before the block or is not whole in it: with 1000-byte records a
  // block begun at 0 holds 131, so record 131 would need 132000 of its 131000 bytes and starts a
  // new one. A block that met the end of the file is kept for later records, which have nothing
  // more to read.
  if (!block.bytes || record < block.first ||
      (at() + size > block.held && !(block.toTheEnd && record >= block.first))) {
    if (!block.bytes) block.bytes = std::make_unique_for_overwrite<char[]>(records * size + ReadablePast);
    block.first = record;
    block.held = platform::CopyFile(fileNumber, std::int64_t{record} * recordSize, block.bytes.get(), records * size);
    block.toTheEnd = block.held < records * size;
    // The allocation has ReadablePast bytes beyond the records, so this fits even when the block
    // is full.
    std::memset(block.bytes.get() + block.held, 0, ReadablePast);
  }
  if (at() >= block.held) return {};  // past the end of the file
  return {block.bytes.get() + at(), std::min(size, block.held - at())};
}

StoredUser StoredUsersInOrder::Of(std::int32_t k) {
  const BoardFormat& format = RunFormat();
  const std::string_view user = Record(users, UsersFile, k, format.userRecordSize);
  if (!format.ExtensionFileUsed()) return {user, user, &format, ReadablePast};
  const std::int32_t record = ExtensionRecordOf(k);
  if (record < 0) return {user, {}, &format, ReadablePast};
  // This extension view comes from the file services, not from a block, so readable stays 0.
  if (record != k) return {user, PeekRecord(UsersExtFile, record, format.extRecordSize), &format};
  return {user, Record(ext, UsersExtFile, record, format.extRecordSize), &format, ReadablePast};
}

void PrefetchStoredUser(std::int32_t k) {
  const BoardFormat& format = RunFormat();
  const platform::FileInPlace users = platform::InPlace(UsersFile);
  // With links, the record numbered k may belong to another user, so no extension bytes are asked
  // for.
  const platform::FileInPlace ext = format.ExtensionFileUsed() && Run.ExtensionLinks.empty()
                                        ? platform::InPlace(UsersExtFile)
                                        : platform::FileInPlace{};
  for (const FieldPlace& place : format.places) {
    const platform::FileInPlace& file = place.file == UsersExtFile ? ext : users;
    const std::size_t at = static_cast<std::size_t>(k) * static_cast<std::size_t>(format.RecordSizeOf(place.file)) +
                           static_cast<std::size_t>(place.layout.offset);
    if (at < file.length) __builtin_prefetch(file.bytes + at);
  }
}

}  // namespace kelmo
