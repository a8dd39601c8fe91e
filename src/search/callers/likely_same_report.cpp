#include "search/callers/likely_same_report.h"

#include <cstdio>

#include "platform/system.h"
#include "report/json.h"
#include "report/report.h"
#include "report/report_lines.h"
#include "state/request.h"
#include "state/run.h"
#include "text/fold.h"
#include "userdb/board_format.h"
#include "userdb/layout.h"

namespace kelmo {
namespace {

std::string Score(double score) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", score);
  return text;
}

// The block's lines stay within this many characters: longer texts are cut.
constexpr std::size_t LineWidth = 100;

std::string Cut(std::string line) {
  if (line.size() > LineWidth) line.resize(LineWidth);
  return line + "\r\n";
}

// A weight as evidence shows it: its sign always.
std::string Weight(double weight) {
  char text[32];
  std::snprintf(text, sizeof text, "%+6.1f", weight);
  return text;
}

}  // namespace

std::int64_t SuspectUsers(const SuspectFindings& findings) {
  std::int64_t users = 0;
  for (const SuspectGroup& group : findings.groups) users += static_cast<std::int64_t>(group.users.size());
  return users;
}

void ReportSuspects(const SuspectFindings& findings) {
  SuspectReport report;
  for (const SuspectGroup& group : findings.groups) report.Group(findings, group);
  report.Done();
}

void SuspectReport::Group(const SuspectFindings& findings, const SuspectGroup& group) {
  platform::Pulse();  // a signal ends the run between two whole groups
  BeginReportBlock(ReportBlock::LikelySameCallers);
  if (Run.Options.ReportForm == RunOptions::Form::Json) {
    ++number;
    for (const SuspectPair& pair : group.pairs) {
      std::string evidence;
      for (const Evidence& e : pair.evidence) {
        if (!evidence.empty()) evidence += ", ";
        evidence += "{\"field\": " + JsonString(e.field) + ", \"kind\": " + JsonString(e.kind) +
                    ", \"weight\": " + Score(e.weight) + ", \"text\": " + JsonString(e.text) + "}";
      }
      WriteReportPiece("{\"kind\": \"suspect\", \"records\": [" + std::to_string(pair.first) + ", " +
                       std::to_string(pair.second) + "], \"score\": " + Score(pair.score) +
                       ", \"group\": " + std::to_string(number) + ", \"evidence\": [" + evidence + "], \"users\": [" +
                       UserJson(pair.first) + ", " + UserJson(pair.second) + "]}\n");
    }
    ++Request.MatchCount;
    users += static_cast<std::int64_t>(group.users.size());
    return;
  }
  std::string text = "Group " + std::to_string(++number) + ": " + std::to_string(group.users.size()) +
                     " users, strongest pair " + Score(group.pairs[0].score) + "\r\n";
  for (std::size_t k = 0; k < group.users.size(); ++k) {
    const std::int32_t user = group.users[k];
    std::string line = " Rec # " + std::to_string(user);
    PadToColumn(line, 16);
    line += ControlsShown(group.names[k]);
    if (findings.deleted[static_cast<std::size_t>(user)]) line += " (deleted)";
    text += Cut(line);
    const std::string_view about = findings.About(user);
    if (!about.empty()) {
      std::string aboutLine;
      PadToColumn(aboutLine, 16);
      text += Cut(aboutLine + std::string(about));
    }
  }
  // Each pair, then its evidence a line, for it and against it.
  for (const SuspectPair& pair : group.pairs) {
    text += "   #" + std::to_string(pair.first) + " ~ #" + std::to_string(pair.second) + "  score " +
            Score(pair.score) + "\r\n";
    for (const Evidence& e : pair.evidence) text += Cut("     " + Weight(e.weight) + "  " + ControlsShown(e.text));
  }
  WriteReportPiece(text + "\r\n");
  ++Request.MatchCount;
  users += static_cast<std::int64_t>(group.users.size());
}

void SuspectReport::Done() { FinishReport(); }

}  // namespace kelmo
