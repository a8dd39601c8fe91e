#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelmo {

void OpenReport();
void BeginReportBlock();
void ReportMatch(std::int32_t i);
void WriteDuplicateLine(std::int32_t r);
// Appends the duplicate line of r as WriteDuplicateLine writes it; and writing such lines.
void AppendDuplicateLineOf(std::string& out, std::int32_t r);
void WriteDuplicateLines(std::string_view lines);
// The most bytes the duplicate line of a user who shares r's value can take, CR LF included.
std::size_t LongestDuplicateLineOf(std::int32_t r);
void EndDuplicateGroup();
// Everything whole reaches the disk; throws platform::FileFault when it cannot.
void FinishReport();

}  // namespace kelmo
