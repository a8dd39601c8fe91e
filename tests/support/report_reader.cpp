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
    k = 3;
  }
  while (k < lines.size()) {
    ReportBlock block;
    block.specific = k + 2 < lines.size() && lines[k + 2].rfind("   Search for: [", 0) == 0;
    const std::size_t headerLines = block.specific ? 5 : 6;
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

std::vector<std::vector<std::int32_t>> GroupIndexes(const ReportBlock& block) {
  std::vector<std::vector<std::int32_t>> groups;
  for (const auto& piece : block.pieces) {
    std::vector<std::int32_t> group;
    for (const std::string& line : piece) group.push_back(std::atoi(line.substr(1, 8).c_str()));
    groups.push_back(group);
  }
  return groups;
}

}  // namespace kelmo::test
