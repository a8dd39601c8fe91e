// The figures of one threshold of kelmo --suspects against the truth of caller boards:
// reads pairs of files (a board's truth, the JSON Lines kelmo wrote for it) and prints one
// line of figures, the counts of all the pairs of files summed.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// One line of the truth file. The two flags are true only for a field that reads exactly 1, and
// the default values stand for no pair, as an entry is made only from a line with its five leading
// fields.
struct Truth {
  std::string kind;
  bool shares = false, twinlike = false;
  std::string reason, changes;  // of an alt pair
};

using Pair = std::pair<long, long>;

// Clears ok when the file does not open or when a line has fewer than five tab-separated fields.
// It reads on after such a line, but main drops the whole board then, so a damaged truth cannot
// lower the counts unseen.
std::map<Pair, Truth> ReadTruth(const std::string& path, bool& ok) {
  std::map<Pair, Truth> truth;
  std::ifstream in(path);
  ok = static_cast<bool>(in);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string a, b, kind, shares, twinlike, reason, changes;
    if (!std::getline(fields, a, '\t') || !std::getline(fields, b, '\t') || !std::getline(fields, kind, '\t') ||
        !std::getline(fields, shares, '\t') || !std::getline(fields, twinlike, '\t')) {
      ok = false;
      continue;
    }
    // The last two fields may be missing and then stay empty. The names that follow them on the
    // line are not read.
    std::getline(fields, reason, '\t');
    std::getline(fields, changes, '\t');
    // The key keeps the order of the line, so the truth must give the smaller record first to be
    // matched by the reported pairs. A pair listed twice keeps its later line.
    truth[{std::atol(a.c_str()), std::atol(b.c_str())}] = {kind, shares == "1", twinlike == "1", reason, changes};
  }
  return truth;
}

// The first value of `key` in a JSON object's line: the keys kelmo writes come before any
// user's text, so the first match is the key itself.
std::size_t After(const std::string& line, const std::string& key) {
  // Gives the position where the value starts, past the colon and any blanks, or npos when the key
  // or its colon is not there. The position can equal the line's length when nothing follows the
  // colon.
  const std::size_t at = line.find("\"" + key + "\"");
  if (at == std::string::npos) return at;
  std::size_t k = line.find(':', at);
  if (k == std::string::npos) return k;
  ++k;
  while (k < line.size() && line[k] == ' ') ++k;
  return k;
}

// The pairs kelmo reported, each by the two records of its object; a missing file is none
// (kelmo writes nothing when it finds nothing).
std::set<Pair> ReadReported(const std::string& path) {
  std::set<Pair> reported;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t kind = After(line, "kind");
    // The 9 is the length of "suspect" with its two quotes, so a longer word that only starts the
    // same way does not match.
    if (kind == std::string::npos || line.compare(kind, 9, "\"suspect\"") != 0) continue;
    std::size_t at = After(line, "records");
    if (at == std::string::npos || line[at] != '[') continue;
    // From [12, 34] the first strtol reads 12 and leaves end at the comma. The loop steps over the
    // comma and the blank, and the second call reads 34. The loop stops at the string's closing
    // zero too.
    char* end = nullptr;
    const long a = std::strtol(line.c_str() + at + 1, &end, 10);
    while (*end == ',' || *end == ' ') ++end;
    const long b = std::strtol(end, nullptr, 10);
    // Smaller record first, as in the truth's keys, so that the lookup in main finds the pair. The
    // set also makes a pair reported twice, or once each way round, count once.
    reported.insert(a < b ? Pair{a, b} : Pair{b, a});
  }
  return reported;
}

// A share kept as two counts, so that boards can be summed before the division: large boards then
// weigh more than small ones, unlike in Spread.
struct Tally {
  long found = 0, all = 0;
  void Add(bool hit) {
    ++all;
    found += hit ? 1 : 0;
  }
  std::string Text() const {
    char text[64];
    // With nothing counted there is no share to give. The dash is padded to five characters, the
    // width of a figure such as 0.750, which keeps the columns in line.
    if (all == 0) {
      std::snprintf(text, sizeof text, "    - (0/0)");
    } else {
      std::snprintf(text, sizeof text, "%5.3f (%ld/%ld)", static_cast<double>(found) / static_cast<double>(all), found,
                    all);
    }
    return text;
  }
};

// The mean and the spread of one figure over the boards that have it.
struct Spread {
  std::vector<double> values;
  void Add(const Tally& t) {
    // A board with nothing to count for this figure is left out, not taken as 0, which would pull
    // the mean down.
    if (t.all) values.push_back(static_cast<double>(t.found) / static_cast<double>(t.all));
  }
  std::string Text() const {
    if (values.empty()) return "-";
    double sum = 0, squares = 0;
    for (const double v : values) sum += v;
    const double mean = sum / static_cast<double>(values.size());
    for (const double v : values) squares += (v - mean) * (v - mean);
    char text[48];
    // The spread divides by one less than the number of boards. For 0.5 and 0.7 the mean is 0.6,
    // the squares add up to 0.02, and the spread is the root of 0.02 / 1, 0.141. A single board
    // has a spread of 0.
    std::snprintf(text, sizeof text, "%.3f sd %.3f", mean,
                  values.size() > 1 ? std::sqrt(squares / static_cast<double>(values.size() - 1)) : 0.0);
    return text;
  }
};

// The recall of alt pairs by why the second account was made and by what it changed
// (field=change); a pair of two second accounts counts under "two seconds" only.
struct Detail {
  std::map<std::string, Tally> byReason;
  std::map<std::string, std::map<std::string, Tally>> byChange;  // field, then change
  void Add(const Truth& t, bool hit) {
    // The truth joins the reasons of two second accounts with a plus, as in time+ban.
    const bool two = t.reason.find('+') != std::string::npos;
    byReason[two ? "two seconds" : t.reason].Add(hit);
    // Such a pair has two lists of changes joined by a bar, and splitting them at the commas would
    // mix one account's changes with the other's.
    if (two) return;
    std::istringstream changes(t.changes);
    for (std::string change; std::getline(changes, change, ',');) {
      // name=typo is counted under the field name and the change typo. A piece without an equals
      // sign is passed over.
      const std::size_t is = change.find('=');
      if (is != std::string::npos) byChange[change.substr(0, is)][change.substr(is + 1)].Add(hit);
    }
  }
  void Print() const {
    std::printf("%20s", "recall by reason:");
    for (const auto& [reason, tally] : byReason) std::printf("  %s %s", reason.c_str(), tally.Text().c_str());
    std::printf("\n");
    for (const auto& [field, changes] : byChange) {
      std::printf("%20s", (field + ":").c_str());
      for (const auto& [change, tally] : changes) std::printf("  %s %s", change.c_str(), tally.Text().c_str());
      std::printf("\n");
    }
  }
};

const char* const Usage =
    "Usage: kelmo-caller-figures [--header] [--detail] MIN_SCORE TRUTH JSON [TRUTH JSON...]\n"
    "Prints a line of figures of kelmo --suspects: the pairs it reported (each object's\n"
    "two records), precision (of them, the pairs that are one caller), recall over the\n"
    "alt pairs that share more than a changed name and over all alt pairs, the alt pairs\n"
    "that look like twins and how many were found, the share of household and twin pairs\n"
    "reported, and what the wrong pairs were. Counts are summed over the files given;\n"
    "with more than one board, a second line gives the mean of each board's figures.\n"
    "--detail adds the recall of alt pairs by reason and by each field's change.\n";

}  // namespace

int main(int argc, char** argv) {
  int k = 1;
  bool header = false, detail = false;
  // Options end at the first argument that does not begin with two dashes, so they must all come
  // before the score.
  for (; k < argc && std::string(argv[k]).rfind("--", 0) == 0; ++k) {
    const std::string option = argv[k];
    if (option == "--header") {
      header = true;
    } else if (option == "--detail") {
      detail = true;
    } else {
      std::fputs(Usage, stderr);
      return 2;
    }
  }
  // One score and then whole pairs of files make an odd number of arguments, three at the least.
  if (argc - k < 3 || (argc - k) % 2 != 1) {
    std::fputs(Usage, stderr);
    return 2;
  }
  // Only printed at the head of the line, never compared with anything: the reports must already
  // have been made with this threshold.
  const std::string minScore = argv[k++];
  long reported = 0;
  Tally precision, shares, alts, twinlike, households, twins;
  long wrongHousehold = 0, wrongTwin = 0, wrongStranger = 0;
  Spread meanPrecision, meanShares, meanAlts;
  Detail details;
  int boards = 0;
  for (; k + 1 < argc; k += 2, ++boards) {
    Tally boardPrecision, boardShares, boardAlts;
    bool ok = false;
    const std::map<Pair, Truth> truth = ReadTruth(argv[k], ok);
    if (!ok) {
      std::fprintf(stderr, "kelmo-caller-figures: cannot read the truth %s\n", argv[k]);
      return 3;
    }
    const std::set<Pair> found = ReadReported(argv[k + 1]);
    reported += static_cast<long>(found.size());
    for (const Pair& pair : found) {
      const auto it = truth.find(pair);
      // A reported pair the truth does not list has an empty kind, which stands for two strangers.
      // It counts against precision like a household or a twin pair.
      const std::string kind = it == truth.end() ? "" : it->second.kind;
      precision.Add(kind == "alt");
      boardPrecision.Add(kind == "alt");
      wrongHousehold += kind == "household" ? 1 : 0;
      wrongTwin += kind == "twin" ? 1 : 0;
      wrongStranger += kind.empty() ? 1 : 0;
    }
    // Recall goes the other way, from the truth to the reports, so that pairs that were missed
    // count as well. A pair absent from the reports adds to the total and not to the found.
    for (const auto& [pair, t] : truth) {
      const bool hit = found.count(pair) > 0;
      if (t.kind == "alt") {
        alts.Add(hit);
        boardAlts.Add(hit);
        details.Add(t, hit);
        if (t.shares) shares.Add(hit);
        if (t.shares) boardShares.Add(hit);
        if (t.twinlike) twinlike.Add(hit);
      }
      if (t.kind == "household") households.Add(hit);
      if (t.kind == "twin") twins.Add(hit);
    }
    // The board's own tallies go into the means here, after both loops have filled them, while the
    // tallies outside the loop go on adding up over all boards.
    meanPrecision.Add(boardPrecision);
    meanShares.Add(boardShares);
    meanAlts.Add(boardAlts);
  }
  if (header)
    std::printf("%-9s %8s  %-20s %-20s %-20s %-14s %-20s %-14s %s\n", "min-score", "reported", "precision",
                "recall(shares)", "recall(all alts)", "twin-like", "households", "twins",
                "wrong: household/twin/stranger");
  char twinlikeText[32];
  std::snprintf(twinlikeText, sizeof twinlikeText, "%ld/%ld", twinlike.found, twinlike.all);
  std::printf("%-9s %8ld  %-20s %-20s %-20s %-14s %-20s %-14s %ld/%ld/%ld\n", minScore.c_str(), reported,
              precision.Text().c_str(), shares.Text().c_str(), alts.Text().c_str(), twinlikeText,
              households.Text().c_str(), twins.Text().c_str(), wrongHousehold, wrongTwin, wrongStranger);
  if (boards > 1)
    std::printf("%-9s %8s  %-20s %-20s %-20s (mean of %d boards)\n", "", "", meanPrecision.Text().c_str(),
                meanShares.Text().c_str(), meanAlts.Text().c_str(), boards);
  if (detail) details.Print();
  return 0;
}
