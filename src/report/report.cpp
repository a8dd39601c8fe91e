#include "report/report.h"

#include <cstdio>

#include "console/program_state.h"
#include "console/services.h"
#include "control/interruption.h"
#include "control/request.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "report/field_texts.h"
#include "userdb/layout.h"
#include "userdb/loading.h"
#include "userdb/name_cache.h"
#include "userdb/values.h"

namespace kelmo {

bool BlockStarted = false;

namespace {

int reportColumn = 0;

void Put(std::string_view text) {
  platform::WriteFile(ReportFile, text);
  reportColumn += static_cast<int>(text.size());
}

void PutAt(int column, std::string_view text) {
  if (reportColumn < column - 1) Put(std::string(static_cast<std::size_t>(column - 1 - reportColumn), ' '));
  Put(text);
}

void EndLine() {
  platform::WriteFile(ReportFile, "\r\n");
  reportColumn = 0;
}

void Line(std::string_view text) {
  Put(text);
  EndLine();
}

std::string DateTimeLine() {
  const platform::DateTime t = platform::CurrentDateTime();
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d  %02d:%02d:%02d", t.month, t.day, t.year, t.hour, t.minute,
                t.second);
  return text;
}

void WriteSpecificHeader(const FieldTexts& texts) {
  Line("******");
  Line(DateTimeLine());
  // The pattern of a password search is a secret too.
  const std::string pattern = SearchField == "3" ? Masked(SearchPattern) : SearchPattern;
  Line("   Search for: [" + pattern + "] IN " + texts.label);
  Line(std::string(60, '-'));
  EndLine();
}

void WriteDuplicatesHeader(const FieldTexts& texts) {
  const bool phones = SearchField == "4";
  Line("******");
  Line(DateTimeLine());
  Line(std::string(texts.duplicatesTitle) + "Duplicates");
  EndLine();
  PutAt(2, "Rec #");
  PutAt(10, "User Name");
  PutAt(47, texts.valueTitle);
  if (phones) PutAt(61, "Data Phone");
  EndLine();
  PutAt(2, "-----");
  PutAt(10, "----------");
  PutAt(47, "------------");
  if (phones) PutAt(61, "------------");
  EndLine();
}

}  // namespace

std::string Masked(std::string_view secret) { return std::string(secret.size(), '*'); }

void AppendValue(std::string& out, std::string_view value) {
  const std::size_t start = out.size();
  out.append(value);
  for (std::size_t i = start; i < out.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(out[i]);
    if (b < 0x20 || b == 0x7F) out[i] = '?';
  }
}

void OpenReport() {
  const bool existed = FileExists("KELMO.LST") != 0;
  platform::OpenForAppending(ReportFile, "KELMO.LST");
  reportColumn = 0;
  if (existed) return;
  Line("RA USERS.BBS KELMO List");
  Line(std::string(38, '='));
  EndLine();
}

void BeginReportBlock() {
  if (BlockStarted) return;
  OpenReport();
  const FieldTexts texts = TextsFor(SearchField);
  if (SearchKind == "S")
    WriteSpecificHeader(texts);
  else
    WriteDuplicatesHeader(texts);
  // The header reaches the file together with the first entry or group.
  BlockStarted = true;
}

void ReportMatch(std::int32_t i) {
  BeginReportBlock();
  ++MatchCount;
  platform::SetColours(ColourTable[LightGreen], ColourTable[Black]);
  PrintNumberLine(5, 5, "Matches Found: ", MatchCount);
  // One read of each record; the seven values are taken from it as stored.
  const std::string user = ReadRecord(UsersFile, i, UserRecordSize);
  const std::string ext =
      platform::IsOpen(UsersExtFile) ? ReadRecord(UsersExtFile, ExtensionIndex(i), UserExtRecordSize) : std::string();
  std::string entry;
  entry.reserve(400);
  const auto add = [&entry](std::string_view label, std::string_view value) {
    entry.append(label);
    AppendValue(entry, value);
    entry.append("\r\n");
  };
  entry.append("Rec #       ").append(std::to_string(i)).append("\r\n");
  entry.append("User:       ");
  AppendValue(entry, FieldOf(user, UserNameField));
  entry.append("  (");
  AppendValue(entry, FieldOf(ext, HandleField));
  entry.append(")\r\n");
  add("Location:   ", FieldOf(user, LocationField));
  entry.append("Password:   ").append(Masked(FieldOf(user, PasswordField))).append("\r\n");
  add("Birthdate:  ", FieldOf(ext, BirthDateField));
  add("Home Phone: ", FieldOf(user, HomePhoneField));
  add("Data Phone: ", FieldOf(user, DataPhoneField));
  entry.append("\r\n");
  platform::WriteFile(ReportFile, entry);
  reportColumn = 0;
  platform::CommitPiece(ReportFile);
}

std::string DuplicateLineText(std::int32_t r) {
  std::string line;
  line.reserve(80);
  const auto at = [&line](std::size_t column) {
    if (line.size() < column - 1) line.append(column - 1 - line.size(), ' ');
  };
  line.assign(" ");
  AppendSigned(line, r);
  at(10);
  if (SearchField == "1")
    AppendValue(line, TrimSpaces(FieldValues[r]));
  else
    AppendValue(line, StoredUserName(r));
  at(47);
  if (SearchField == "1")
    AppendValue(line, ReadUserField(r, HomePhoneField));
  else if (SearchField == "3")
    line.append(FieldValues[r].size(), '*');
  else if (SearchField == "4")
    AppendValue(line, HomePhoneValues[r]);
  else
    AppendValue(line, FieldValues[r]);
  if (SearchField == "4") {
    at(61);
    AppendValue(line, FieldValues[r]);
  }
  line.append("\r\n");
  return line;
}

void WriteDuplicateLines(std::string_view lines) {
  platform::WriteFile(ReportFile, lines);
  reportColumn = 0;
}

void WriteDuplicateLine(std::int32_t r) { WriteDuplicateLines(DuplicateLineText(r)); }

void EndDuplicateGroup() {
  EndLine();
  platform::CommitPiece(ReportFile);
}

void FinishReport() { platform::FlushFile(ReportFile); }

}  // namespace kelmo
