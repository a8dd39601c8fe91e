#include "userdb/loading.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "console/file_presence.h"
#include "console/progress.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "state/run.h"
#include "state/session.h"
#include "text/phones.h"
#include "userdb/fields.h"
#include "userdb/layout.h"

namespace kelmo {

std::int64_t LastIndexForLength(std::int64_t fileLength) {
  return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(fileLength) / UserRecordSize - 1.0));
}

namespace {

// Records read a few kilobytes at a time: each is the bytes PeekRecord gives for it, with
// one call to the file services for many records.
class RecordReader {
 public:
  std::string_view Of(const FieldRow& row, std::int32_t k) {
    const auto size = static_cast<std::size_t>(row.recordSize);
    const std::int64_t at = static_cast<std::int64_t>(row.file == UsersFile ? k : ExtensionIndex(k)) * row.recordSize;
    if (row.file != file || at < start || at + row.recordSize > start + static_cast<std::int64_t>(window.size())) {
      file = row.file;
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

}  // namespace

bool CountUserRecords() {
  platform::OpenForReading(UsersFile, "USERS.BBS");
  Run.FileLength = platform::FileLengthOf(UsersFile);
  const std::int64_t last = LastIndexForLength(Run.FileLength);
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
  Run.FieldValues.Create(count, row.layout.capacity);
  if (row.phones) Run.HomePhoneValues.Create(count, HomePhoneField.capacity);
  // Without USERSXI.BBS a name or password run goes on: handles and birthdates read empty.
  if (row.needsExtension || FileExists("USERSXI.BBS")) platform::OpenForReading(UsersExtFile, "USERSXI.BBS");
}

void LoadFieldValues() {
  ProgressLine progress("Loading Record ", Run.LastRecordIndex);
  const FieldRow& row = SearchedField();
  RecordReader records;
  for (Run.RecordIndex = 0; Run.RecordIndex <= Run.LastRecordIndex; ++Run.RecordIndex) {
    CheckAbort();
    platform::SetColours(Session.ColourTable[LightGreen], Session.ColourTable[Black]);
    if (Run.RecordIndex == Run.LastRecordIndex) platform::ShowThisTurn();  // stays while the index is made
    progress.Show(3, 5);
    progress.Next();
    const std::string_view record = records.Of(row, Run.RecordIndex);
    if (!row.phones) {
      Run.FieldValues.Append(FieldOf(record, row.layout));
    } else {
      // The data phone first, then the home phone whose length byte follows its area.
      char room[256];  // more than a counted string holds, and a word more
      Run.FieldValues.AppendReadable(NormalisePhoneInto(FieldOf(record, row.layout), room));
      Run.HomePhoneValues.AppendReadable(NormalisePhoneInto(FieldOf(record, HomePhoneField), room));
    }
    platform::Pulse();
  }
}

}  // namespace kelmo
