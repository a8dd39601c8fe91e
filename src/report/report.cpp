#include "report/report.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "console/file_presence.h"
#include "platform/backend.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "report/json.h"
#include "report/report_lines.h"
#include "state/run.h"
#include "state/session.h"
#include "text/fold.h"
#include "text/numbers.h"
#include "userdb/fields.h"
#include "userdb/layout.h"
#include "userdb/loading.h"
#include "userdb/stored_user.h"

namespace kelmo {
namespace {

void Line(std::string_view text) {
  platform::WriteFile(ReportFile, text);
  platform::WriteFile(ReportFile, "\r\n");
}

void WriteSpecificHeader(const FieldRow& field) {
  Line("******");
  Line(DateTimeLine(platform::CurrentDateTime()));
  // The pattern of a password search is a secret too.
  const std::string pattern = field.secret ? Masked(Request.SearchPattern) : Request.SearchPattern;
  Line("   Search for: [" + pattern + "] IN " + field.label);
  Line(std::string(60, '-'));
  Line("");
}

void WriteDuplicatesHeader(const FieldRow& field) {
  Line("******");
  Line(DateTimeLine(platform::CurrentDateTime()));
  Line(std::string(field.duplicatesTitle) + "Duplicates");
  Line("");
  const auto columns = [&field](const char* index, const char* name, const char* value, const char* dataPhone) {
    std::string line;
    PadToColumn(line, 2);
    line += index;
    PadToColumn(line, 10);
    line += name;
    PadToColumn(line, 47);
    line += value;
    if (field.phones) {
      PadToColumn(line, 61);
      line += dataPhone;
    }
    Line(line);
  };
  columns("Rec #", "User Name", field.valueTitle, "Data Phone");
  columns("-----", "----------", "------------", "------------");
}

}  // namespace

bool NamedAsDatabaseFile(const std::string& path) {
  const std::string name = FoldToUpper(path.substr(path.find_last_of('/') + 1));
  return name == "USERS.BBS" || name == "USERSXI.BBS" || name == "CONFIG.RA";
}

const char* NotTheReportBecause(const std::string& dosName) {
  return FoldToUpper(dosName) == "CONFIG.RA" ? "it is the board's CONFIG.RA" : "it is a file of the user database";
}

namespace {

// Another run has the report: wait for it, as the operator (Ctrl-C) or a signal allows.
void WhileReportLocked(std::int64_t waitedMs) {
  if (Run.Options.ReportWaitObserver) Run.Options.ReportWaitObserver(waitedMs);
  platform::ActiveBackend().Present();
  platform::ActiveBackend().PollInput();
  CheckAbort();
}

}  // namespace

void OpenReport() {
  const std::string& target = Run.Options.ReportTarget;
  if (target == "-") {
    platform::OpenStandardOutput(ReportFile);  // the block alone
    if (Run.Options.ReportForm == RunOptions::Form::Utf8) platform::WriteAsUtf8Lines(ReportFile);
    return;
  }
  const std::string name = target.empty() ? "KELMO.LST" : target;
  // Named as it is on disk also when opening it fails.
  Request.ReportName = target.empty() ? platform::ResolveDosName(name).value_or(name) : target;
  // A report of that name would be read as the database by the next run.
  const std::string base = name.substr(name.find_last_of('/') + 1);
  if (NamedAsDatabaseFile(name)) throw platform::FileFault(ReportFile, NotTheReportBecause(base));
  const platform::AppendStart start = platform::OpenForAppending(ReportFile, name,
                                                                 {{{"USERS.BBS", NotTheReportBecause("USERS.BBS")},
                                                                   {"USERSXI.BBS", NotTheReportBecause("USERSXI.BBS")},
                                                                   {"CONFIG.RA", NotTheReportBecause("CONFIG.RA")}},
                                                                  WhileReportLocked});
  Request.ReportName = start.name;
  const RunOptions::Form form = Run.Options.ReportForm;
  if (form != RunOptions::Form::Text) {
    // JSON objects are UTF-8 already: only the text block is turned from code page 437.
    if (form == RunOptions::Form::Utf8) platform::WriteAsUtf8Lines(ReportFile);
    if (!start.endsWithNewline) platform::WriteFile(ReportFile, "\n");  // a torn last line ends first
    if (form == RunOptions::Form::Json || !start.empty) return;
  }
  if (start.empty) {
    Line("RA USERS.BBS KELMO List");
    Line(std::string(38, '='));
    Line("");
  } else if (!start.endsWithLineEnd && form == RunOptions::Form::Text) {
    // A run killed mid-write left half a line: the new block starts on its own.
    platform::WriteFile(ReportFile, start.endsWithReturn ? "\n" : "\r\n");
  }
}

void BeginReportBlock(ReportBlock block) {
  if (Run.BlockStarted) return;
  OpenReport();
  if (Run.Options.ReportForm == RunOptions::Form::Json) {
    Run.BlockStarted = true;  // objects only: no header
    return;
  }
  switch (block) {
    case ReportBlock::Matches: WriteSpecificHeader(SearchedField()); break;
    case ReportBlock::Duplicates: WriteDuplicatesHeader(SearchedField()); break;
    case ReportBlock::LikelySameCallers:
      Line("******");
      Line(DateTimeLine(platform::CurrentDateTime()));
      Line("  Likely Same Caller");
      Line("");
      break;
  }
  // The header reaches the file together with the first entry or group.
  Run.BlockStarted = true;
}

namespace {

// What stands for a user's password, to be masked: the text where it is stored, else eight
// characters where only a checksum is (its length is not known), else nothing.
std::string_view PasswordMaskOf(const StoredUser& stored) {
  // A password kept as text is its own mask: its checksum, worked out from it, is not needed.
  if (const std::string_view text = stored(UserField::Password); !text.empty()) return text;
  return stored.Password().OnlyChecksum() ? "********" : std::string_view();
}

// Every value of an entry is bounded by its field, so that the entry and the room its
// values' copies may take past their ends fit in this many bytes.
constexpr std::size_t MostEntryBytes = 512;
static_assert(std::max({UserNameField.capacity, LocationField.capacity, PasswordField.capacity, DataPhoneField.capacity,
                        HomePhoneField.capacity, HandleField.capacity, BirthDateField.capacity,
                        Ra2UserNameField.capacity, Ra2LocationField.capacity, Ra2HandleField.capacity,
                        Ra2DataPhoneField.capacity, Ra2HomePhoneField.capacity, Ra2BirthDateField.capacity,
                        Ra2PasswordField.capacity}) <= static_cast<int>(ValueAheadMost));

// A user's record that may be read whole and ValueAheadMost bytes on: `present` of its bytes
// are the file's, as the view held them.
struct WholeRecord {
  const char* bytes;
  std::size_t present;
};

// The view itself where it is whole and may be read on; else its bytes in `room`, zeros after.
WholeRecord Whole(std::string_view view, std::size_t recordSize, std::size_t readable, char* room) {
  if (view.size() == recordSize && readable >= ValueAheadMost) return {view.data(), view.size()};
  if (!view.empty()) std::memcpy(room, view.data(), view.size());
  std::memset(room + view.size(), 0, recordSize + ValueAheadMost - view.size());
  return {room, view.size()};
}

// The field as FieldOf reads it from the view: at most its capacity, and the bytes present.
[[gnu::always_inline]] inline std::string_view ValueIn(const WholeRecord& record, FieldLayout field) {
  const auto offset = static_cast<std::size_t>(field.offset);
  const char* at = record.bytes + offset;
  const std::size_t present = record.present > offset ? record.present - offset - 1 : 0;
  return {at + 1, std::min({static_cast<std::size_t>(static_cast<unsigned char>(*at)),
                            static_cast<std::size_t>(field.capacity), present})};
}

// Text and values put one after another, `at` moving on past each.
[[gnu::always_inline]] inline char* Put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}
[[gnu::always_inline]] inline char* PutValue(char* at, std::string_view value) {
  CopyValueAhead(at, value);
  return at + value.size();
}

// The digits of entries' record numbers: most entries are of the user after the one before,
// whose digits change in the last place or two.
class RecordNumberDigits {
 public:
  // Room for 16 bytes at `to`: i's digits put there (the rest is not), and their count.
  std::size_t Put(char* to, std::int32_t i) {
    if (i == number + 1 && length > 0)
      Next();
    else
      length = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, i).ptr - digits);
    number = i;
    std::memcpy(to, digits, sizeof digits);
    return length;
  }

 private:
  void Next() {
    std::size_t at = length;
    while (at > 0 && digits[at - 1] == '9') digits[--at] = '0';
    if (at > 0) {
      ++digits[at - 1];
      return;
    }
    std::memmove(digits + 1, digits, length++);
    digits[0] = '1';
  }
  std::int32_t number = -2;
  char digits[16] = {};
  std::size_t length = 0;
};
RecordNumberDigits recordNumbers;

// User i's entry of text, CR LF line ends, into room for MostEntryBytes: its length.
std::size_t PutMatchEntry(char* room, std::int32_t i, const StoredUser& stored) {
  const BoardFormat& format = *stored.format;
  constexpr std::size_t MostRecord = Ra2UserRecordSize + ValueAheadMost;
  char userRoom[MostRecord], extRoom[MostRecord];
  const WholeRecord user =
      Whole(stored.user, static_cast<std::size_t>(format.userRecordSize), stored.readable, userRoom);
  const WholeRecord ext = format.ExtensionFileUsed() ? Whole(stored.ext, static_cast<std::size_t>(format.extRecordSize),
                                                             stored.readable, extRoom)
                                                     : user;
  const auto field = [&](UserField f) {
    const FieldPlace& place = format.Place(f);
    return ValueIn(place.file == UsersFile ? user : ext, place.layout);
  };
  // Every value looked up before any is copied: their reads wait on no copy.
  const std::string_view name = field(UserField::Name), handle = field(UserField::Handle),
                         location = field(UserField::Location), password = field(UserField::Password),
                         birthDate = field(UserField::BirthDate), homePhone = field(UserField::HomePhone),
                         dataPhone = field(UserField::DataPhone);
  char* at = Put(room, "Rec #       ");
  at += recordNumbers.Put(at, i);
  at = PutValue(Put(at, "\r\nUser:       "), name);
  at = PutValue(Put(at, "  ("), handle);
  at = PutValue(Put(at, ")\r\nLocation:   "), location);
  at = Put(at, "\r\nPassword:   ");
  // A password kept as text is its own mask; one kept only as a checksum shows eight.
  std::memset(at, '*', 16);
  at += !password.empty() ? password.size() : PasswordMaskOf(stored).size();
  at = PutValue(Put(at, "\r\nBirthdate:  "), birthDate);
  at = PutValue(Put(at, "\r\nHome Phone: "), homePhone);
  at = PutValue(Put(at, "\r\nData Phone: "), dataPhone);
  at = Put(at, "\r\n\r\n");
  return static_cast<std::size_t>(at - room);
}

}  // namespace

void ReportMatch(std::int32_t i, const StoredUser& stored) {
  BeginReportBlock(ReportBlock::Matches);
  ++Request.MatchCount;
  platform::SetColours(Session.ColourTable[LightGreen], Session.ColourTable[Black]);
  if (Run.Options.ReportForm == RunOptions::Form::Json) {
    const FieldRow& field = SearchedField();
    const std::string pattern = field.secret ? Masked(Request.SearchPattern) : Request.SearchPattern;
    WriteReportPiece("{\"kind\": \"match\", \"field\": \"" + std::string(JsonFieldName(field)) +
                     "\", \"pattern\": " + JsonString(pattern) + ", \"record\": " + std::to_string(i) +
                     ", \"user\": " + UserJson(i, stored) + "}\n");
    return;
  }
  // Made where the report's text waits (or beside it, for text that is turned on its way).
  char entry[MostEntryBytes];
  char* room = platform::WriteRoom(ReportFile, MostEntryBytes);
  const std::size_t made = PutMatchEntry(room != nullptr ? room : entry, i, stored);
  if (room != nullptr)
    platform::Wrote(ReportFile, made);
  else
    platform::WriteFile(ReportFile, std::string_view(entry, made));
  platform::CommitPiece(ReportFile);
}

namespace {

DuplicateLineItems DuplicateLineItemsOf(std::int32_t r) {
  const FieldRow& field = SearchedField();
  const std::string_view loaded = Run.FieldValues[r];
  DuplicateLineItems items{r, {}, loaded, field.secret, std::nullopt};
  // The name and the phones lie in USERS.BBS on every board.
  const StoredUser stored = ReadStoredUser(r, false);
  if (field.userName) {
    items.name = TrimSpaces(loaded);
    items.value = stored(UserField::HomePhone);
  } else {
    items.name = stored(UserField::Name);
  }
  // A checksum was compared: what is masked is the password as the entry shows it.
  if (field.secret && RunFormat().passwordCrcOffset >= 0) items.value = PasswordMaskOf(stored);
  if (field.phones) {
    items.value = Run.HomePhoneValues[r];
    items.dataPhone = loaded;
    items.blankBeforeDataPhone = true;
  }
  return items;
}

}  // namespace

std::size_t PutDuplicateLineOf(char* room, std::size_t roomSize, std::int32_t r) {
  return PutDuplicateLine(room, roomSize, DuplicateLineItemsOf(r));
}

// The items as three counted strings: the name, the value and the data phone (a count of
// NoDataPhone where there is none). The number is the user's, and the rest is the field's.
constexpr unsigned char NoDataPhone = 0xFF;

std::size_t PackDuplicateLineOf(char* room, std::size_t roomSize, std::int32_t r) {
  const DuplicateLineItems items = DuplicateLineItemsOf(r);
  const std::size_t bytes =
      3 + items.name.size() + items.value.size() + (items.dataPhone ? items.dataPhone->size() : 0);
  if (bytes > roomSize || items.name.size() >= NoDataPhone || items.value.size() >= NoDataPhone ||
      (items.dataPhone && items.dataPhone->size() >= NoDataPhone))
    return 0;
  char* at = room;
  const auto put = [&at](std::string_view text) {
    *at++ = static_cast<char>(text.size());
    std::memcpy(at, text.data(), text.size());
    at += text.size();
  };
  put(items.name);
  put(items.value);
  if (items.dataPhone)
    put(*items.dataPhone);
  else
    *at++ = static_cast<char>(NoDataPhone);
  return bytes;
}

std::size_t PutPackedDuplicateLine(char* room, std::size_t roomSize, std::int32_t r, std::string_view packed) {
  const FieldRow& field = SearchedField();
  std::size_t at = 0;
  const auto take = [&packed, &at]() {
    const auto length = static_cast<unsigned char>(packed[at]);
    const std::string_view text = packed.substr(at + 1, length == NoDataPhone ? 0 : length);
    at += 1 + text.size();
    return std::pair{text, length != NoDataPhone};
  };
  const std::string_view name = take().first, value = take().first;
  const auto [dataPhone, hasDataPhone] = take();
  return PutDuplicateLine(room, roomSize,
                          {r, name, value, field.secret,
                           hasDataPhone ? std::optional<std::string_view>(dataPhone) : std::nullopt, field.phones});
}

std::size_t MostPackedDuplicateLine() {
  // Phones: the name, the home phone and the data phone, each at most its field.
  const BoardFormat& format = RunFormat();
  const auto capacity = [&format](UserField f) { return static_cast<std::size_t>(format.Place(f).layout.capacity); };
  return 3 + capacity(UserField::Name) + capacity(UserField::HomePhone) + capacity(UserField::DataPhone);
}

std::size_t LongestDuplicateLineOf(std::int32_t r) {
  // The users who share r's value differ only in their numbers and names (and, for
  // names, in the home phone that stands as the value).
  const FieldRow& field = SearchedField();
  const BoardFormat& format = RunFormat();
  const auto capacity = [&format](UserField f) { return static_cast<std::size_t>(format.Place(f).layout.capacity); };
  static const std::string filler(256, 'x');
  const std::string_view most(filler);
  const bool checksums = field.secret && format.passwordCrcOffset >= 0;
  const std::size_t valueLength = field.userName || field.phones ? capacity(UserField::HomePhone)
                                  : checksums                    ? capacity(UserField::Password)
                                                                 : Run.FieldValues[r].size();
  // Asked for every line: the last answer stands, within the run, while the value's length does.
  LongestLineCache& cache = Run.LongestLine;
  if (cache.lineLength == 0 || valueLength != cache.valueLength) {
    const std::optional<std::string_view> dataPhone =
        field.phones ? std::optional<std::string_view>(most.substr(0, capacity(UserField::DataPhone))) : std::nullopt;
    cache.valueLength = valueLength;
    cache.lineLength = DuplicateLineLength({Run.LastRecordIndex, most.substr(0, capacity(UserField::Name)),
                                            most.substr(0, valueLength), field.secret, dataPhone, field.phones});
  }
  return cache.lineLength;
}

void WriteDuplicateLines(std::string_view lines, bool lasting) {
  if (lasting)
    platform::WriteLastingBytes(ReportFile, lines);
  else
    platform::WriteFile(ReportFile, lines);
}

void EndDuplicateGroup() {
  Line("");
  platform::CommitPiece(ReportFile);
}

const char* JsonFieldName(const FieldRow& field) {
  switch (field.value) {
    case UserField::Name: return "name";
    case UserField::Handle: return "handle";
    case UserField::Password: return "password";
    case UserField::DataPhone: return "phone";
    default: return "birthdate";
  }
}

void WriteDuplicatePairJson(std::int32_t i, std::int32_t j) {
  WriteReportPiece("{\"kind\": \"duplicate\", \"field\": \"" + std::string(JsonFieldName(SearchedField())) +
                   "\", \"records\": [" + std::to_string(i) + ", " + std::to_string(j) + "], \"users\": [" +
                   UserJson(i) + ", " + UserJson(j) + "]}\n");
}

void ReportNote(std::string_view text) {
  BeginReportBlock(ReportBlock::Matches);  // of JSON only, whose blocks have no header
  WriteReportPiece("{\"kind\": \"note\", \"text\": " + JsonString(text) + "}\n");
}

void WriteReportPiece(std::string_view text) {
  platform::WriteFile(ReportFile, text);
  platform::CommitPiece(ReportFile);
}

void FinishReport() { platform::FlushFile(ReportFile); }

}  // namespace kelmo
