#include "userdb/loading.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "console/file_presence.h"
#include "console/progress.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "state/run.h"
#include "state/session.h"
#include "text/phones.h"
#include "userdb/board_format.h"
#include "userdb/fields.h"
#include "userdb/layout.h"

namespace kelmo {

std::int64_t LastIndexForLength(std::int64_t fileLength, int recordSize) {
  return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(fileLength) / recordSize - 1.0));
}

namespace {

// The links of USERS.BBS, followed only when they are a one-to-one map into the records of
// USERSXI.BBS: a board sorted or packed by a tool that moved the records of one file only
// keeps its users' own handles and birthdates that way.
void FindExtensionLinks(void (*pulse)()) {
  Run.ExtensionLinksKnown = true;
  Run.ExtensionLinks.clear();
  const BoardFormat& format = RunFormat();
  if (!format.ExtensionFileUsed() || !platform::IsOpen(UsersExtFile)) {
    Run.ExtensionPairingReason = format.ExtensionFileUsed() ? "no USERSXI.BBS" : "no USERSXI.BBS records are read";
    return;
  }
  const std::int64_t extRecords =
      (platform::FileLengthOf(UsersExtFile) + format.extRecordSize - 1) / format.extRecordSize;
  const std::int32_t users = Run.LastRecordIndex + 1;
  std::vector<std::int32_t> links(static_cast<std::size_t>(users));
  std::vector<bool> taken(static_cast<std::size_t>(extRecords));
  bool identity = true;
  const auto byPosition = [](std::string reason) { Run.ExtensionPairingReason = "by position: " + std::move(reason); };
  for (std::int32_t k = 0; k < users; ++k) {
    if (pulse && (k & 16383) == 16383) pulse();
    const std::string_view bytes =
        platform::PeekFile(UsersFile, static_cast<std::int64_t>(k) * format.userRecordSize + format.xiRecordOffset,
                           static_cast<std::size_t>(format.xiRecordBytes));
    if (bytes.size() < static_cast<std::size_t>(format.xiRecordBytes))
      return byPosition("the last record is too short to hold its link");
    const std::uint32_t link = LittleEndianAt(bytes, 0, format.xiRecordBytes);
    if (link >= static_cast<std::uint64_t>(extRecords))
      return byPosition("user " + std::to_string(k) + " links to record " + std::to_string(link) + ", past the " +
                        std::to_string(extRecords) + " of USERSXI.BBS");
    if (taken[link])
      return byPosition("users share record " + std::to_string(link) + " (user " + std::to_string(k) + ")");
    taken[link] = true;
    links[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(link);
    identity = identity && link == static_cast<std::uint32_t>(k);
  }
  if (identity) {
    Run.ExtensionPairingReason = "by position: every user links to its own record number";
    return;
  }
  Run.ExtensionLinks = std::move(links);
  Run.ExtensionPairingReason = "by the links of USERS.BBS: every user to a record of its own";
}

}  // namespace

std::int32_t ExtensionRecordOf(std::int32_t k) {
  if (!Run.ExtensionLinksKnown) FindExtensionLinks(nullptr);
  return Run.ExtensionLinks.empty() ? ExtensionIndex(k) : Run.ExtensionLinks[static_cast<std::size_t>(k)];
}

std::string ExtensionPairing(void (*pulse)()) {
  if (!Run.ExtensionLinksKnown) FindExtensionLinks(pulse);
  return Run.ExtensionPairingReason;
}

namespace {

// Records read a few kilobytes at a time: each is the bytes PeekRecord gives for it, with
// one call to the file services for many records.
class RecordReader {
 public:
  std::string_view Of(int fileNumber, std::int32_t k) {
    const int recordSize = RunFormat().RecordSizeOf(fileNumber);
    const auto size = static_cast<std::size_t>(recordSize);
    const std::int64_t at = static_cast<std::int64_t>(fileNumber == UsersFile ? k : ExtensionRecordOf(k)) * recordSize;
    if (fileNumber != file || at < start || at + recordSize > start + static_cast<std::int64_t>(window.size())) {
      file = fileNumber;
      start = at;
      window = platform::PeekFile(file, at, std::max<std::size_t>(1, Wanted / size) * size);
      if (window.size() < size) return std::exchange(window, {});  // the end of the file
    }
    return window.substr(static_cast<std::size_t>(at - start), size);
  }

 private:
  static constexpr std::size_t Wanted = 4096;  // as much as the file services show at once
  int file = -1;
  std::int64_t start = 0;
  std::string_view window;
};

// A password of a board that keeps its checksum: a specific search takes the text where it
// is stored and the checksum where only that is; a duplicate search compares checksums
// (worked out from the text where it is stored), so two users pair however each is kept.
void LoadPassword(std::string_view record, std::int32_t k) {
  const std::string_view text = FieldOf(record, RunFormat().Place(UserField::Password).layout);
  const std::uint32_t stored = LittleEndianAt(record, RunFormat().passwordCrcOffset, 4);
  if (!Run.PasswordChecksums.empty()) {
    Run.FieldValues.Append(text);
    if (text.empty() && !IsEmptyChecksum(stored)) Run.PasswordChecksums[static_cast<std::size_t>(k)] = stored;
    return;
  }
  const std::uint32_t checksum = text.empty() ? stored : PasswordChecksum(text);
  if (IsEmptyChecksum(checksum)) {
    Run.FieldValues.Append({});
    return;
  }
  const char bytes[4] = {static_cast<char>(checksum), static_cast<char>(checksum >> 8),
                         static_cast<char>(checksum >> 16), static_cast<char>(checksum >> 24)};
  Run.FieldValues.Append(std::string_view(bytes, 4));
}

}  // namespace

bool CountUserRecords() {
  Run.BoardVersion = static_cast<std::int16_t>(DetectBoardFormat().version);
  platform::OpenForReading(UsersFile, "USERS.BBS");
  Run.FileLength = platform::FileLengthOf(UsersFile);
  const std::int64_t last = LastIndexForLength(Run.FileLength, RunFormat().userRecordSize);
  if (last >= std::numeric_limits<std::int32_t>::max()) {
    platform::CloseFile(UsersFile);
    throw OutOfMemoryFor(last + 1);
  }
  Run.LastRecordIndex = static_cast<std::int32_t>(last);
  if (Run.LastRecordIndex >= 0) return true;
  platform::ClearScreen();
  platform::StandardBeep();
  platform::PrintLine("NO Records found in USERS.BBS!");
  platform::WaitSeconds(2);
  platform::CloseFile(UsersFile);
  Request.MatchCount = 0;
  return false;
}

void PrepareRun() {
  const FieldRow& row = SearchedField();
  const std::int32_t count = Run.LastRecordIndex + 1;
  Run.FieldValues.Create(count, std::max(PlaceOf(row.value).layout.capacity, 4));  // a checksum takes 4
  if (row.phones) Run.HomePhoneValues.Create(count, PlaceOf(UserField::HomePhone).layout.capacity);
  if (row.secret && RunFormat().passwordCrcOffset >= 0 && Request.SearchKind == "S")
    Run.PasswordChecksums.assign(static_cast<std::size_t>(count), 0);
  // Without USERSXI.BBS a name or password run goes on: handles and birthdates read empty.
  if (RunFormat().ExtensionFileUsed() && (row.needsExtension || FileExists("USERSXI.BBS")))
    platform::OpenForReading(UsersExtFile, "USERSXI.BBS");
}

void LoadFieldValues() {
  ProgressLine progress("Loading Record ", Run.LastRecordIndex);
  const FieldRow& row = SearchedField();
  const FieldPlace& place = PlaceOf(row.value);
  const FieldLayout homePhone = PlaceOf(UserField::HomePhone).layout;
  const bool checksums = row.secret && RunFormat().passwordCrcOffset >= 0;
  RecordReader records;
  for (Run.RecordIndex = 0; Run.RecordIndex <= Run.LastRecordIndex; ++Run.RecordIndex) {
    CheckAbort();
    platform::SetColours(Session.ColourTable[LightGreen], Session.ColourTable[Black]);
    if (Run.RecordIndex == Run.LastRecordIndex) platform::ShowThisTurn();  // stays while the index is made
    progress.Show(3, 5);
    progress.Next();
    const std::string_view record = records.Of(place.file, Run.RecordIndex);
    if (checksums) {
      LoadPassword(record, Run.RecordIndex);
    } else if (!row.phones) {
      Run.FieldValues.Append(FieldOf(record, place.layout));
    } else {
      // The data phone first, then the home phone whose length byte follows its area.
      char room[256];  // more than a counted string holds, and a word more
      Run.FieldValues.AppendReadable(NormalisePhoneInto(FieldOf(record, place.layout), room));
      Run.HomePhoneValues.AppendReadable(NormalisePhoneInto(FieldOf(record, homePhone), room));
    }
    platform::Pulse();
  }
}

}  // namespace kelmo
