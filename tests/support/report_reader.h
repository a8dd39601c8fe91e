#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelmo::test {

// One block of KELMO.LST: its header and its entries (specific) or groups (duplicates).
struct ReportBlock {
  bool specific = false;
  std::vector<std::string> header;               // "******" first
  std::vector<std::vector<std::string>> pieces;  // each without its closing empty line
  bool whole = true;                             // the last piece ends with its empty line
};

struct ReportContents {
  bool title = false;
  std::vector<ReportBlock> blocks;
  bool AllWhole() const;
};

// Reads report bytes into blocks and pieces; lines end with CR LF.
ReportContents ReadReport(std::string_view bytes);
// Every block whole, and every group of `lines` lines (a board of pairs has groups of two).
bool OnlyWholeGroups(std::string_view report, std::size_t lines = 2);
// The report as runs that never overlapped leave it: the title once and first (when any),
// every block whole, and each block one run's: entries of a specific search in rising
// record order, or duplicate groups and nothing else. Empty when so, else what is wrong.
std::string BlocksOfSeparateRuns(std::string_view report);
// The record numbers of a duplicate block's groups, from the start of each line.
std::vector<std::vector<std::int32_t>> GroupIndexes(const ReportBlock& block);

}  // namespace kelmo::test
