#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelmo {

// The report opened for appending under its lock: the title when it is new (or empty),
// a line end when a killed run left its last line torn.
void OpenReport();
// A report by that name (in any case) would be taken for the database or CONFIG.RA by the
// next run.
bool NamedAsDatabaseFile(const std::string& path);
// Why a report may not be the board's file of this DOS name.
const char* NotTheReportBecause(const std::string& dosName);
// What a block of the report holds, which its header says.
enum class ReportBlock { Matches, Duplicates, LikelySameCallers };
// The block's header, once a run: before its first entry or group.
void BeginReportBlock(ReportBlock block);
// User i's entry, from its fields as read (ReadStoredUser, or a sweep in order).
struct StoredUser;
void ReportMatch(std::int32_t i, const StoredUser& stored);
// Puts the duplicate line of r into `room`: the bytes written, 0 when it needs more than
// roomSize. And writing such lines.
std::size_t PutDuplicateLineOf(char* room, std::size_t roomSize, std::int32_t r);
// Lines that last (as those of a DuplicateGroup may) are written from where they lie, and
// must then stay until the report is next flushed (FinishReport).
void WriteDuplicateLines(std::string_view lines, bool lasting);
// The few bytes a phone search's duplicate line of r is made from (their count, 0 when they
// need more than roomSize; MostPackedDuplicateLine at most), and the line made from them as
// PutDuplicateLineOf makes it: kept for many users at once, they take less room than their
// lines.
std::size_t PackDuplicateLineOf(char* room, std::size_t roomSize, std::int32_t r);
std::size_t PutPackedDuplicateLine(char* room, std::size_t roomSize, std::int32_t r, std::string_view packed);
std::size_t MostPackedDuplicateLine();
// The most bytes the duplicate line of a user who shares r's value can take, CR LF included.
std::size_t LongestDuplicateLineOf(std::int32_t r);
void EndDuplicateGroup();
// The field's name in JSON objects: name, handle, password, phone, birthdate.
struct FieldRow;
const char* JsonFieldName(const FieldRow& field);
// One JSON object for a pair of duplicates, i < j.
void WriteDuplicatePairJson(std::int32_t i, std::int32_t j);
// One {"kind": "note"} object of JSON with this text.
void ReportNote(std::string_view text);
// A whole piece of the block (lines with their CR LF), as made by the caller.
void WriteReportPiece(std::string_view text);
// Everything whole reaches the disk; throws platform::FileFault when it cannot.
void FinishReport();

}  // namespace kelmo
