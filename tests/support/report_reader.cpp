/*
 * Splits the bytes of a report into blocks and pieces and judges whether they are complete.
 * ReadReport accepts damaged input and marks it through the whole flag instead of failing.
 * OnlyWholeGroups and BlocksOfSeparateRuns then test its result, the second also looking at the
 * raw bytes for the title. GroupIndexes turns the lines of a block's groups into numbers.
 */
#include "support/report_reader.h"

#include <cstdlib>

namespace kelmo::test {

bool ReportContents::AllWhole() const {
  for (const ReportBlock& block : blocks)
    if (!block.whole) return false;
  return true;
}

ReportContents ReadReport(std::string_view bytes) {
  std::vector<std::string> lines;
  bool cut = false;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", at);
    // Text after the last CR LF is kept as a line, but `cut` remembers that its ending is absent.
    if (end == std::string_view::npos) {
      lines.emplace_back(bytes.substr(at));
      cut = true;
      break;
    }
    lines.emplace_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  ReportContents report;
  std::size_t k = 0;
  if (lines.size() >= 3 && lines[0] == "RA USERS.BBS KELMO List") {
    report.title = true;
    // The title takes up three lines, so the first block starts at the fourth.
    k = 3;
  }
  while (k < lines.size()) {
    ReportBlock block;
    // The third header line tells the two kinds apart, and with them whether the header has five
    // lines or six.
    block.specific = k + 2 < lines.size() && lines[k + 2].rfind("   Search for: [", 0) == 0;
    const std::size_t headerLines = block.specific ? 5 : 6;
    // At least one line is consumed here even if it is not "******", so the outer loop always
    // moves on.
    for (std::size_t h = 0; h < headerLines && k < lines.size(); ++h) block.header.push_back(lines[k++]);
    block.whole = block.header.size() == headerLines && !(cut && k == lines.size());
    std::vector<std::string> piece;
    while (k < lines.size() && lines[k] != "******") {
      if (lines[k].empty()) {
        block.pieces.push_back(piece);
        piece.clear();
      } else {
        piece.push_back(lines[k]);
      }
      ++k;
    }
    // Lines left over had no empty line to close them: the piece is kept, but the block is not
    // whole.
    if (!piece.empty()) {
      block.pieces.push_back(piece);
      block.whole = false;
    }
    if (block.specific)
      for (const auto& entry : block.pieces) block.whole = block.whole && entry.size() == 7;
    if (cut && k == lines.size()) block.whole = false;
    report.blocks.push_back(block);
  }
  return report;
}

bool OnlyWholeGroups(std::string_view report, std::size_t lines) {
  const ReportContents contents = ReadReport(report);
  if (!contents.AllWhole()) return false;
  for (const ReportBlock& block : contents.blocks)
    for (const auto& group : block.pieces)
      if (group.size() != lines) return false;
  return true;
}

std::string BlocksOfSeparateRuns(std::string_view report) {
  const std::string_view title = "RA USERS.BBS KELMO List\r\n";
  const std::size_t firstTitle = report.find(title);
  if (firstTitle != std::string_view::npos && firstTitle != 0) return "the title is not first";
  // The first title is at 0 by now, so a search from 1 finds only a second one.
  if (firstTitle != std::string_view::npos && report.find(title, 1) != std::string_view::npos) return "two titles";
  const ReportContents contents = ReadReport(report);
  static const char* const entryLabels[] = {
      "Rec #       ", "User:       ", "Location:   ", "Password:   ", "Birthdate:  ", "Home Phone: ", "Data Phone: "};
  for (std::size_t b = 0; b < contents.blocks.size(); ++b) {
    const ReportBlock& block = contents.blocks[b];
    const std::string where = "block " + std::to_string(b) + ": ";
    if (!block.whole) return where + "not whole";
    if (block.header.empty() || block.header[0] != "******") return where + "no start of its own";
    // Below every record number, so that an entry for record 0 passes the rising-order test.
    long long previous = -1;
    for (const auto& piece : block.pieces) {
      if (block.specific) {
        if (piece.size() != 7) return where + "an entry of " + std::to_string(piece.size()) + " lines";
        for (std::size_t k = 0; k < 7; ++k)
          if (piece[k].rfind(entryLabels[k], 0) != 0) return where + "a foreign line in an entry: " + piece[k];
        // The labels are 12 characters wide, so the number starts at offset 12. Equal numbers fail
        // as well as falling ones.
        const long long record = std::atoll(piece[0].c_str() + 12);
        if (record <= previous) return where + "entries out of order";
        previous = record;
      } else {
        // A group line starts with a blank and has a digit at offset 2, which none of the entry
        // labels above does.
        for (const std::string& line : piece)
          if (line.size() < 3 || line[0] != ' ' || line[2] < '0' || line[2] > '9')
            return where + "a foreign line in a group: " + line;
      }
    }
  }
  return {};
}

std::vector<std::vector<std::int32_t>> GroupIndexes(const ReportBlock& block) {
  std::vector<std::vector<std::int32_t>> groups;
  for (const auto& piece : block.pieces) {
    std::vector<std::int32_t> group;
    // The number lies within the eight characters after the leading one, and atoi stops at the
    // first non-digit. Lines here are never empty, because ReadReport takes empty lines as
    // separators, so substr(1) stays in range.
    for (const std::string& line : piece) group.push_back(std::atoi(line.substr(1, 8).c_str()));
    groups.push_back(group);
  }
  return groups;
}

}  // namespace kelmo::test
