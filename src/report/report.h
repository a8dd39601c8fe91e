#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelmo {

constexpr int ReportFile = 3;

extern bool BlockStarted;

void OpenReport();
void BeginReportBlock();
void ReportMatch(std::int32_t i);
void WriteDuplicateLine(std::int32_t r);
// The duplicate line of r as WriteDuplicateLine writes it, and writing such lines.
std::string DuplicateLineText(std::int32_t r);
void WriteDuplicateLines(std::string_view lines);
void EndDuplicateGroup();
// The text with every character replaced by an asterisk: passwords never reach the file.
std::string Masked(std::string_view secret);
// Appends a value from the database with each control byte (00h-1Fh, 7Fh) as '?', one for
// one: no stored byte can end, break or hide a report line, or reach a terminal as a sequence.
void AppendValue(std::string& out, std::string_view value);
// Everything whole reaches the disk; throws platform::FileFault when it cannot.
void FinishReport();

}  // namespace kelmo
