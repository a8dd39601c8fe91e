#include "userdb/loading.h"

#include <cmath>
#include <limits>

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

std::string_view PeekRecordOf(const FieldRow& row, std::int32_t k) {
  return PeekRecord(row.file, row.file == UsersFile ? k : ExtensionIndex(k), row.recordSize);
}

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
  for (Run.RecordIndex = 0; Run.RecordIndex <= Run.LastRecordIndex; ++Run.RecordIndex) {
    CheckAbort();
    platform::SetColours(Session.ColourTable[LightGreen], Session.ColourTable[Black]);
    if (Run.RecordIndex == Run.LastRecordIndex) platform::ShowThisTurn();  // stays while the index is made
    progress.Show(3, 5);
    progress.Next();
    const std::string_view record = PeekRecordOf(row, Run.RecordIndex);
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
