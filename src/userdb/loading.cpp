#include "userdb/loading.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "console/file_presence.h"
#include "console/progress.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "state/request.h"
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

// Bad links said in words by --check; the rest are counted.
constexpr std::size_t BadLinksSaid = 10;
constexpr std::int32_t LinkMissing = -1;
// A file seen in place comes from memory as slowly as any array: a sweep asks for the
// record this many users on ahead of its turn.
constexpr std::size_t UsersAhead = 48;

// Asks the processor for the bytes `distance` on from `at`, where a sweep soon will be: only
// a hint, so an address past the end of the file costs nothing.
void AskAhead(const char* at, std::size_t distance) {
  __builtin_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(at) + distance));
}

std::string ReadsAfterBadLink(std::int32_t record) {
  return record < 0 ? "reads no extension record" : "reads record " + std::to_string(record) + " (its own position)";
}

// As much as the file services show at once.
constexpr std::size_t PeekWanted = 4096;

// Records read a few kilobytes at a time: each is the bytes PeekRecord gives for it, with
// one call to the file services for many records.
class RecordReader {
 public:
  std::string_view Of(int fileNumber, std::int32_t k) {
    const int recordSize = RunFormat().RecordSizeOf(fileNumber);
    const auto size = static_cast<std::size_t>(recordSize);
    const std::int32_t record = fileNumber == UsersFile ? k : ExtensionRecordOf(k);
    if (record < 0) return {};  // a user who reads no extension record
    const std::int64_t at = static_cast<std::int64_t>(record) * recordSize;
    if (!Cover(fileNumber, at, size)) return std::exchange(window, {});  // the end of the file
    return window.substr(static_cast<std::size_t>(at - start), size);
  }
  // Records k, k + 1, ... of a file whose records follow the users: as many of `count` as
  // the window holds whole, none near the end of the file, where Of tells them one by one.
  std::string_view Following(int fileNumber, std::int32_t k, std::size_t count) {
    const auto size = static_cast<std::size_t>(RunFormat().RecordSizeOf(fileNumber));
    const std::int64_t at = static_cast<std::int64_t>(k) * static_cast<std::int64_t>(size);
    if (!Cover(fileNumber, at, size)) return {};
    const std::size_t from = static_cast<std::size_t>(at - start);
    return window.substr(from, std::min(count, (window.size() - from) / size) * size);
  }

 private:
  // The window made to hold the record of `size` bytes at `at`, from there on when it does
  // not: false where the file ends first (the window then holds what is left of it).
  bool Cover(int fileNumber, std::int64_t at, std::size_t size) {
    if (fileNumber == file && at >= start &&
        at + static_cast<std::int64_t>(size) <= start + static_cast<std::int64_t>(window.size()))
      return true;
    file = fileNumber;
    start = at;
    window = platform::PeekFile(file, at, std::max<std::size_t>(1, PeekWanted / size) * size);
    return window.size() >= size;
  }
  int file = -1;
  std::int64_t start = 0;
  std::string_view window;
};

void FindExtensionLinks(void (*pulse)()) {
  Run.ExtensionLinksKnown = true;
  Run.ExtensionLinks.clear();
  Run.ExtensionRecords = 0;
  Run.BadLinksSaid.clear();
  Run.BadLinkCount = 0;
  Run.UsersWithoutExtension = 0;
  Request.BadLinkCount = 0;
  const BoardFormat& format = RunFormat();
  const std::int32_t users = Run.LastRecordIndex + 1;
  if (!format.ExtensionFileUsed() || !platform::IsOpen(UsersExtFile)) {
    Run.ExtensionPairingReason = format.ExtensionFileUsed() ? "no USERSXI.BBS" : "no USERSXI.BBS records are read";
    Run.UsersWithoutExtension = format.ExtensionFileUsed() ? users : 0;
    return;
  }
  const std::int64_t extRecords =
      (platform::FileLengthOf(UsersExtFile) + format.extRecordSize - 1) / format.extRecordSize;
  Run.ExtensionRecords = extRecords;
  // The link of user k, from its bytes: the record it names, or LinkMissing.
  const auto linkIn = [&format](std::string_view bytes, std::int32_t k) {
    if (bytes.size() < static_cast<std::size_t>(format.xiRecordBytes)) return LinkMissing;
    const std::uint32_t word = LittleEndianAt(bytes, 0, format.xiRecordBytes);
    // A word cannot name a record past 65535: on a larger board a user whose link is its own
    // number less the bits the word lost links to its own record.
    const std::uint64_t span = std::uint64_t{1} << (8 * format.xiRecordBytes);
    if (static_cast<std::uint64_t>(k) >= span && word == static_cast<std::uint64_t>(k) % span) return k;
    return static_cast<std::int32_t>(std::min<std::uint32_t>(word, std::numeric_limits<std::int32_t>::max()));
  };
  // Most boards link every user to a record of its own number, or none at all: told by the
  // links alone, before any array is made for them.
  bool allZero = true, inStep = true, ownRecords = users <= extRecords;
  const auto recordSize = static_cast<std::size_t>(format.userRecordSize);
  // The records' pages given back as the sweep passes them: a board's whole USERS.BBS left
  // mapped would take the exit after a Ctrl-C tens of milliseconds to unmap.
  const auto passed = [&](std::int32_t k) {
    if ((k & 16383) != 16383) return;
    if (pulse) pulse();
    platform::ForgetPages(UsersFile, std::int64_t{k - 16383} * format.userRecordSize,
                          std::int64_t{k + 1} * format.userRecordSize);
  };
  // Every user's link in turn to `each`, read from windows of whole records, a record cut
  // short at the end of the file on its own.
  const auto xi = static_cast<std::size_t>(format.xiRecordOffset),
             xiBytes = static_cast<std::size_t>(format.xiRecordBytes);
  const auto sweep = [&](const auto& each) {
    RecordReader records;
    for (std::int32_t k = 0; k < users;) {
      const std::string_view run = records.Following(UsersFile, k, static_cast<std::size_t>(users - k));
      for (std::size_t at = xi; at < run.size(); at += recordSize, ++k) {
        passed(k);
        AskAhead(run.data() + at, UsersAhead * recordSize);
        each(k, linkIn(run.substr(at, xiBytes), k));
      }
      if (!run.empty()) continue;
      for (; k < users; ++k) {
        passed(k);
        each(k, linkIn(platform::PeekFile(UsersFile,
                                          static_cast<std::int64_t>(k) * format.userRecordSize + format.xiRecordOffset,
                                          xiBytes),
                       k));
      }
    }
  };
  sweep([&](std::int32_t k, std::int32_t link) {
    allZero = allZero && link <= 0;
    inStep = inStep && (link == k || link == LinkMissing);
    ownRecords = ownRecords && link == k;
  });
  if (ownRecords && !allZero) {
    Run.ExtensionPairingReason = "by position: every user links to its own record number";
    return;
  }
  std::vector<std::int32_t> links;
  if (!allZero) {
    links.resize(static_cast<std::size_t>(users));
    sweep([&links](std::int32_t k, std::int32_t link) { links[static_cast<std::size_t>(k)] = link; });
  }
  const std::int64_t positionOnly = std::max<std::int64_t>(0, users - extRecords);
  if (allZero) {
    Run.ExtensionPairingReason = "by position: every link is zero";
    Run.UsersWithoutExtension = positionOnly;
    return;
  }
  // Who keeps each record: the first user whose link names it.
  std::vector<std::int32_t> keeper(static_cast<std::size_t>(extRecords), -1);
  for (std::int32_t k = 0; k < users; ++k) {
    const std::int32_t link = links[static_cast<std::size_t>(k)];
    if (link >= 0 && link < extRecords && keeper[static_cast<std::size_t>(link)] < 0)
      keeper[static_cast<std::size_t>(link)] = k;
  }
  // Each user's link becomes, in place, the record the user reads.
  for (std::int32_t k = 0; k < users; ++k) {
    if (pulse && (k & 16383) == 16383) pulse();
    const std::int32_t link = links[static_cast<std::size_t>(k)];
    std::int32_t& record = links[static_cast<std::size_t>(k)];
    if (link >= 0 && link < extRecords && keeper[static_cast<std::size_t>(link)] == k) {
      record = static_cast<std::int32_t>(link);
      continue;
    }
    record = k < extRecords && keeper[static_cast<std::size_t>(k)] < 0 ? k : -1;
    Run.UsersWithoutExtension += record < 0 ? 1 : 0;
    if (++Run.BadLinkCount > static_cast<std::int64_t>(BadLinksSaid)) continue;
    std::string said = "user " + std::to_string(k);
    if (link == LinkMissing)
      said += " has no link (its record is cut short)";
    else if (link >= extRecords)
      said += " links to record " + std::to_string(link) + ", past the " + std::to_string(extRecords) +
              " records of USERSXI.BBS";
    else
      said += " links to record " + std::to_string(link) + ", kept by user " +
              std::to_string(keeper[static_cast<std::size_t>(link)]);
    Run.BadLinksSaid.push_back(said + ": " + ReadsAfterBadLink(record));
  }
  Request.BadLinkCount = Run.BadLinkCount;
  if (inStep) {
    Run.ExtensionPairingReason = "by position: every user links to its own record number";
    return;
  }
  Run.ExtensionLinks = std::move(links);
  Run.ExtensionPairingReason = "by the links of USERS.BBS";
}

}  // namespace

std::int32_t ExtensionRecordOf(std::int32_t k) {
  if (!Run.ExtensionLinksKnown) FindExtensionLinks(nullptr);
  if (!Run.ExtensionLinks.empty()) return Run.ExtensionLinks[static_cast<std::size_t>(k)];
  return ExtensionIndex(k) < Run.ExtensionRecords ? ExtensionIndex(k) : -1;
}

std::string ExtensionPairing(void (*pulse)()) {
  if (!Run.ExtensionLinksKnown) FindExtensionLinks(pulse);
  return Run.ExtensionPairingReason;
}

namespace {

// A password of a board that keeps its checksum: a specific search takes the text where it
// is stored and the checksum where only that is; a duplicate search compares checksums
// (worked out from the text where it is stored), so two users pair however each is kept.
void LoadPassword(std::string_view record, std::int32_t k) {
  const std::string_view text = FieldOf(record, RunFormat().Place(UserField::Password).layout);
  // The stored checksum lies in another part of the record: read only where it is needed.
  const auto stored = [record]() { return LittleEndianAt(record, RunFormat().passwordCrcOffset, 4); };
  if (!Run.PasswordChecksums.empty()) {
    Run.FieldValues.AppendSeenInPlace(text);
    if (text.empty() && !IsEmptyChecksum(stored())) Run.PasswordChecksums[static_cast<std::size_t>(k)] = stored();
    return;
  }
  const std::uint32_t checksum = text.empty() ? stored() : PasswordChecksum(text);
  if (IsEmptyChecksum(checksum)) {
    Run.FieldValues.Append({});
    return;
  }
  const char bytes[4] = {static_cast<char>(checksum), static_cast<char>(checksum >> 8),
                         static_cast<char>(checksum >> 16), static_cast<char>(checksum >> 24)};
  Run.FieldValues.Append(std::string_view(bytes, 4));
}

// Values as stored are left where they are when the file is seen in place: a byte a user
// where a copy takes the value and more, memory that would be fresh and cost time too.
void SeeValuesInPlace(const FieldPlace& place) {
  const platform::FileInPlace file = platform::InPlace(place.file);
  if (file.bytes == nullptr) return;
  const std::int32_t* recordOf = nullptr;
  if (place.file == UsersExtFile) {
    ExtensionPairing();
    if (!Run.ExtensionLinks.empty()) recordOf = Run.ExtensionLinks.data();
  }
  Run.FieldValues.CreateInPlace(Run.LastRecordIndex + 1, file.bytes + place.layout.offset + 1,
                                static_cast<std::size_t>(RunFormat().RecordSizeOf(place.file)), recordOf,
                                file.bytes + file.readable);
}

// The values of users [from, from + count) whose records follow them in a file seen in
// place: each a counted string where its record lies, as Of gives it, with no call a user.
void LoadInPlace(const FieldPlace& place, std::int32_t from, std::int32_t count, RecordReader& records) {
  const auto size = static_cast<std::size_t>(RunFormat().RecordSizeOf(place.file));
  const auto offset = static_cast<std::size_t>(place.layout.offset);
  const auto capacity = static_cast<std::size_t>(place.layout.capacity);
  for (std::int32_t k = from, end = from + count; k < end;) {
    const std::string_view run = records.Following(place.file, k, static_cast<std::size_t>(end - k));
    if (run.empty()) {
      for (; k < end; ++k) Run.FieldValues.Append(FieldOf(records.Of(place.file, k), place.layout));
      return;
    }
    for (std::size_t at = offset; at < run.size(); at += size) {
      const char* field = run.data() + at;
      AskAhead(field, UsersAhead * size);
      AskAhead(field, UsersAhead * size + capacity);  // a value may end in the next cache line
      Run.FieldValues.AppendSeenInPlace(
          {field + 1, std::min<std::size_t>(static_cast<unsigned char>(*field), capacity)});
    }
    k += static_cast<std::int32_t>(run.size() / size);
  }
}

// The passwords of users [from, from + count), as LoadPassword takes them one by one: from
// windows of whole records, with no call to the file services a user.
void LoadPasswords(const FieldPlace& place, std::int32_t from, std::int32_t count, RecordReader& records) {
  const auto size = static_cast<std::size_t>(RunFormat().RecordSizeOf(place.file));
  for (std::int32_t k = from, end = from + count; k < end;) {
    const std::string_view run = records.Following(place.file, k, static_cast<std::size_t>(end - k));
    if (run.empty()) {
      for (; k < end; ++k) LoadPassword(records.Of(place.file, k), k);
      return;
    }
    for (std::size_t at = 0; at < run.size(); at += size, ++k) LoadPassword(run.substr(at, size), k);
  }
}

// A user's two phones, without their dashes and blanks: the data phone first, then the
// home phone whose length byte follows its area.
void LoadPhones(std::string_view record, const FieldLayout& dataPhone, const FieldLayout& homePhone) {
  char room[256];  // more than a counted string holds, and a word more
  Run.FieldValues.AppendReadable(NormalisePhoneInto(FieldOf(record, dataPhone), room));
  Run.HomePhoneValues.AppendReadable(NormalisePhoneInto(FieldOf(record, homePhone), room));
}

// The phones of users [from, from + count), as LoadPhones takes them one by one: from
// windows of whole records, with no call to the file services a user.
void LoadPhonesOf(const FieldPlace& place, const FieldLayout& homePhone, std::int32_t from, std::int32_t count,
                  RecordReader& records) {
  const auto size = static_cast<std::size_t>(RunFormat().RecordSizeOf(place.file));
  for (std::int32_t k = from, end = from + count; k < end;) {
    const std::string_view run = records.Following(place.file, k, static_cast<std::size_t>(end - k));
    if (run.empty()) {
      for (; k < end; ++k) LoadPhones(records.Of(place.file, k), place.layout, homePhone);
      return;
    }
    for (std::size_t at = 0; at < run.size(); at += size, ++k)
      LoadPhones(run.substr(at, size), place.layout, homePhone);
  }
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
  // Without USERSXI.BBS a name or password run goes on.
  OpenExtensionFile(row.needsExtension);
}

void OpenExtensionFile(bool needed) {
  if (RunFormat().ExtensionFileUsed() && (needed || FileExists("USERSXI.BBS")))
    platform::OpenForReading(UsersExtFile, "USERSXI.BBS");
}

void LoadFieldValues(void (*loaded)(std::int32_t end)) {
  ProgressLine progress("Loading Record ", Run.LastRecordIndex);
  const FieldRow& row = SearchedField();
  const FieldPlace& place = PlaceOf(row.value);
  const FieldLayout homePhone = PlaceOf(UserField::HomePhone).layout;
  const bool checksums = row.secret && RunFormat().passwordCrcOffset >= 0;
  // A specific search takes the passwords' texts as stored, and their checksums beside them.
  if (!row.phones && (!checksums || !Run.PasswordChecksums.empty())) SeeValuesInPlace(place);
  // The field of a record some users on, asked for ahead (where records follow the users).
  const platform::FileInPlace file = platform::InPlace(place.file);
  const bool byPosition = place.file == UsersFile || Run.ExtensionLinks.empty();
  const auto recordSize = static_cast<std::size_t>(RunFormat().RecordSizeOf(place.file));
  RecordReader records;
  // The turns that neither show the screen nor reach the backend are taken at once, the
  // values of their users read in one sweep; the last user's turn is always its own.
  const bool sweeping =
      (checksums || (byPosition && (row.phones || file.bytes != nullptr))) && !Run.Options.ProgressObserver;
  for (Run.RecordIndex = 0; Run.RecordIndex <= Run.LastRecordIndex; ++Run.RecordIndex) {
    if (const int quiet = sweeping ? static_cast<int>(std::min<std::int64_t>(Run.LastRecordIndex - Run.RecordIndex,
                                                                             platform::QuietTurnsAhead()))
                                   : 0;
        quiet > 0) {
      if (checksums)
        LoadPasswords(place, Run.RecordIndex, quiet, records);
      else if (row.phones)
        LoadPhonesOf(place, homePhone, Run.RecordIndex, quiet, records);
      else
        LoadInPlace(place, Run.RecordIndex, quiet, records);
      if (loaded) loaded(Run.RecordIndex + quiet);
      for (int k = 0; k < quiet; ++k) progress.Next();
      platform::PassQuietTurns(quiet);
      Run.RecordIndex += quiet;
    }
    if (const std::size_t ahead = (static_cast<std::size_t>(Run.RecordIndex) + UsersAhead) * recordSize +
                                  static_cast<std::size_t>(place.layout.offset);
        byPosition && ahead < file.length)
      __builtin_prefetch(file.bytes + ahead);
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
      LoadPhones(record, place.layout, homePhone);
    }
    if (loaded) loaded(Run.RecordIndex + 1);
    platform::Pulse();
  }
}

}  // namespace kelmo
