#include "search/callers/likely_same_report.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"
#include "report/json.h"
#include "report/report.h"
#include "report/report_lines.h"
#include "state/request.h"
#include "state/run.h"
#include "text/fold.h"
#include "userdb/board_format.h"
#include "userdb/layout.h"
#include "userdb/stored_user.h"

namespace kelmo {
namespace {

// To one decimal, as "%.1f" writes it: std::to_chars gives the same digits, far quicker,
// which counts where a report holds millions of pairs.
void AppendScore(std::string& out, double score) {
  char text[64];
  char* end = std::to_chars(text, text + sizeof text, score, std::chars_format::fixed, 1).ptr;
  out.append(text, static_cast<std::size_t>(end - text));
}

void AppendNumber(std::string& out, std::int32_t number) {
  char text[16];
  char* end = std::to_chars(text, text + sizeof text, number).ptr;
  out.append(text, static_cast<std::size_t>(end - text));
}

std::string Score(double score) {
  std::string text;
  AppendScore(text, score);
  return text;
}

// A weight as evidence shows it, as "%+6.1f" writes it: its sign always, six wide.
void AppendWeight(std::string& out, double weight) {
  char text[64];
  text[0] = '+';
  char* end = std::to_chars(text + 1, text + sizeof text, weight, std::chars_format::fixed, 1).ptr;
  char* begin = text[1] == '-' ? text + 1 : text;
  const auto length = static_cast<std::size_t>(end - begin);
  if (length < 6) out.append(6 - length, ' ');
  out.append(begin, length);
}

// The block's lines stay within this many characters: longer texts are cut.
constexpr std::size_t LineWidth = 100;

// The line begun at `from` of `text` cut to LineWidth and ended.
void EndLine(std::string& text, std::size_t from) {
  if (text.size() - from > LineWidth) text.resize(from + LineWidth);
  text += "\r\n";
}

// A stored text as a line shows it, each control byte as '?'.
void AppendShown(std::string& text, std::string_view value) {
  const std::size_t from = text.size();
  text += value;
  for (std::size_t k = from; k < text.size(); ++k)
    if (IsControlByte(static_cast<unsigned char>(text[k]))) text[k] = '?';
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
    JsonGroup(group);
    return;
  }
  std::string& text = lines;
  text.clear();
  text += "Group ";
  text += std::to_string(++number);
  text += ": ";
  text += std::to_string(group.users.size());
  text += " users, strongest pair ";
  AppendScore(text, group.pairs[0].score);
  text += "\r\n";
  for (std::size_t k = 0; k < group.users.size(); ++k) {
    const std::int32_t user = group.users[k];
    std::size_t from = text.size();
    text += " Rec # ";
    text += std::to_string(user);
    if (text.size() - from < 15) text.append(15 - (text.size() - from), ' ');
    AppendShown(text, group.names[k]);
    if (findings.deleted[static_cast<std::size_t>(user)]) text += " (deleted)";
    EndLine(text, from);
    const std::string_view about = findings.About(user);
    if (!about.empty()) {
      from = text.size();
      text.append(15, ' ');
      text += about;
      EndLine(text, from);
    }
  }
  // Each pair, then its evidence a line, for it and against it: the lines of the pair
  // before again where the search gave it the same evidence.
  std::span<const Evidence> lastEvidence;
  std::size_t lastFrom = 0, lastLength = 0;
  for (const SuspectPair& pair : group.pairs) {
    text += "   #";
    AppendNumber(text, pair.first);
    text += " ~ #";
    AppendNumber(text, pair.second);
    text += "  score ";
    AppendScore(text, pair.score);
    if (pair.through >= 0) {
      text += " through #";
      AppendNumber(text, pair.through);
    }
    text += "\r\n";
    if (!pair.evidence.empty() && pair.evidence.data() == lastEvidence.data() &&
        pair.evidence.size() == lastEvidence.size()) {
      text.reserve(text.size() + lastLength);  // the lines copied stay where they are
      text.append(text.data() + lastFrom, lastLength);
      continue;
    }
    lastEvidence = pair.evidence;
    lastFrom = text.size();
    for (const Evidence& e : pair.evidence) {
      const std::size_t from = text.size();
      text += "     ";
      AppendWeight(text, e.weight);
      text += "  ";
      AppendShown(text, e.text);
      EndLine(text, from);
    }
    lastLength = text.size() - lastFrom;
  }
  text += "\r\n";
  WriteReportPiece(text);
  ++Request.MatchCount;
  users += static_cast<std::int64_t>(group.users.size());
}

// The group's pairs a JSON line each, in one piece: each user's object read and made once,
// and the evidence of a pair made once for the pairs after it given the same.
void SuspectReport::JsonGroup(const SuspectGroup& group) {
  ++number;
  std::vector<std::string> userObjects(group.users.size());
  const auto userObject = [&](std::int32_t user) -> const std::string& {
    std::string& object = userObjects[static_cast<std::size_t>(
        std::lower_bound(group.users.begin(), group.users.end(), user) - group.users.begin())];
    if (object.empty()) {
      reads.Read();
      object = UserJson(user);
    }
    return object;
  };
  std::string& text = lines;
  text.clear();
  std::span<const Evidence> lastEvidence;
  std::string evidence;
  for (const SuspectPair& pair : group.pairs) {
    if (pair.evidence.data() != lastEvidence.data() || pair.evidence.size() != lastEvidence.size() ||
        pair.evidence.empty()) {
      lastEvidence = pair.evidence;
      evidence.clear();
      for (const Evidence& e : pair.evidence) {
        if (!evidence.empty()) evidence += ", ";
        evidence += "{\"field\": " + JsonString(e.field) + ", \"kind\": " + JsonString(e.kind) +
                    ", \"weight\": " + Score(e.weight) + ", \"text\": " + JsonString(e.text) + "}";
      }
    }
    text += "{\"kind\": \"suspect\", \"records\": [";
    AppendNumber(text, pair.first);
    text += ", ";
    AppendNumber(text, pair.second);
    text += "], \"score\": ";
    AppendScore(text, pair.score);
    if (pair.through >= 0) {
      text += ", \"through\": ";
      AppendNumber(text, pair.through);
    }
    text += ", \"group\": ";
    text += std::to_string(number);
    text += ", \"evidence\": [";
    text += evidence;
    text += "], \"users\": [";
    text += userObject(pair.first);
    text += ", ";
    text += userObject(pair.second);
    text += "]}\n";
  }
  WriteReportPiece(text);
  ++Request.MatchCount;
  users += static_cast<std::int64_t>(group.users.size());
}

void SuspectReport::Done() { FinishReport(); }

}  // namespace kelmo
