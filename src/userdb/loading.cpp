#include "userdb/loading.h"

#include <cmath>
#include <limits>
#include <new>

#include "console/program_state.h"
#include "console/services.h"
#include "control/interruption.h"
#include "control/request.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "userdb/layout.h"
#include "userdb/values.h"

namespace kelmo {

std::string NormalisePhone(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '-' && c != ' ') out += c;
  return out;
}

std::int64_t LastIndexForLength(std::int64_t fileLength) {
  return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(fileLength) / UserRecordSize - 1.0));
}

std::string SignedNumber(std::int64_t value) {
  std::string text;
  AppendSigned(text, value);
  return text;
}

void AppendSigned(std::string& text, std::int64_t value) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* at = end;
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  *--at = value < 0 ? '-' : ' ';
  text.append(at, static_cast<std::size_t>(end - at));
}

void PrintNumberLine(int row, int column, std::string_view label, std::int64_t value) {
  static std::string line;
  line.assign(label);
  AppendSigned(line, value);
  platform::Locate(row, column);
  platform::Print(line);
}

ProgressLine::ProgressLine(std::string_view label, std::int64_t last) : text(label) {
  text += " ";  // the sign position of the number
  digitsStart = text.size();
  text += "0";
  digitsEnd = text.size();
  text += " of " + SignedNumber(last);
}

void ProgressLine::Show(int row, int column) const {
  platform::Locate(row, column);
  platform::Print(text);
}

void ProgressLine::Next() {
  std::size_t at = digitsEnd;
  while (at > digitsStart && text[at - 1] == '9') text[--at] = '0';
  if (at > digitsStart) {
    ++text[at - 1];
    return;
  }
  text.insert(digitsStart, 1, '1');  // 9...9 became 10...0
  ++digitsEnd;
}

namespace {

// Where the chosen field of every user lies: the file, its record size and the field.
struct FieldSource {
  int file;
  int recordSize;
  FieldLayout field;
};

FieldSource SourceOf(const std::string& searchField) {
  if (searchField == "1") return {UsersFile, UserRecordSize, UserNameField};
  if (searchField == "2") return {UsersExtFile, UserExtRecordSize, HandleField};
  if (searchField == "3") return {UsersFile, UserRecordSize, PasswordField};
  if (searchField == "4") return {UsersFile, UserRecordSize, DataPhoneField};
  return {UsersExtFile, UserExtRecordSize, BirthDateField};
}

std::string_view ReadField(const FieldSource& source, std::int32_t k, FieldLayout field, CountedStringBuffer& buffer) {
  const std::int32_t record = source.file == UsersFile ? k : ExtensionIndex(k);
  return ReadCountedStringInto(source.file, static_cast<std::int64_t>(record) * source.recordSize + field.offset,
                               field.capacity, buffer);
}

}  // namespace

bool CountUserRecords() {
  platform::OpenForReading(UsersFile, "USERS.BBS");
  FileLength = platform::FileLengthOf(UsersFile);
  const std::int64_t last = LastIndexForLength(FileLength);
  if (last >= std::numeric_limits<std::int32_t>::max()) {
    platform::CloseFile(UsersFile);
    throw OutOfMemoryFor(last + 1);
  }
  LastRecordIndex = static_cast<std::int32_t>(last);
  if (LastRecordIndex >= 0) return true;
  platform::ClearScreen();
  platform::StandardBeep();
  platform::PrintLine("NO Records found in USERS.BBS!");
  platform::WaitSeconds(2);
  platform::CloseFile(UsersFile);
  MatchCount = 0;
  return false;
}

void PrepareRun() {
  const std::int32_t count = LastRecordIndex + 1;
  try {
    FieldValues.Create(count, SourceOf(SearchField).field.capacity);
    if (SearchField == "4") HomePhoneValues.Create(count, HomePhoneField.capacity);
  } catch (const std::bad_alloc&) {
    CleanUpSearch();
    throw OutOfMemoryFor(count);
  }
  // Without USERSXI.BBS a name or password run goes on: handles and birthdates read empty.
  const bool needsExtension = SearchField == "2" || SearchField == "4" || SearchField == "5";
  if (needsExtension || FileExists("USERSXI.BBS")) platform::OpenForReading(UsersExtFile, "USERSXI.BBS");
}

void LoadFieldValues() {
  ProgressLine progress("Loading Record ", LastRecordIndex);
  const FieldSource source = SourceOf(SearchField);
  const bool phones = SearchField == "4";
  CountedStringBuffer buffer;
  try {
    for (RecordIndex = 0; RecordIndex <= LastRecordIndex; ++RecordIndex) {
      CheckAbort();
      platform::SetColours(ColourTable[LightGreen], ColourTable[Black]);
      progress.Show(3, 5);
      progress.Next();
      const std::string_view value = ReadField(source, RecordIndex, source.field, buffer);
      if (!phones) {
        FieldValues.Append(value);
      } else {
        // The data phone first, then the home phone whose length byte follows its area.
        FieldValues.Append(NormalisePhone(value));
        HomePhoneValues.Append(NormalisePhone(ReadField(source, RecordIndex, HomePhoneField, buffer)));
      }
      platform::Pulse();
    }
  } catch (const std::bad_alloc&) {
    CleanUpSearch();
    throw OutOfMemoryFor(static_cast<std::int64_t>(LastRecordIndex) + 1);
  }
}

}  // namespace kelmo
