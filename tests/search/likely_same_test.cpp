// Likely the same caller: the name comparisons, and the search on small boards whose
// answer is known.
#include "search/callers/likely_same.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "search/callers/implied.h"
#include "search/callers/names.h"
#include "search/kit/sort_with_pulses.h"
#include "support/fixture_db.h"
#include "support/program_harness.h"
#include "userdb/layout.h"

namespace kelmo::test {
namespace {

TEST(SortWithPulses, SortsAsStdSortDoesAndPulsesBetweenSteps) {
  std::mt19937_64 random(3);
  // Items ordered by a key and then by what else they hold, as the key lists are.
  using Item = std::pair<std::uint64_t, std::uint32_t>;
  const struct {
    const char* what;
    std::size_t n;
    std::uint64_t (*key)(std::mt19937_64&);
  } cases[] = {
      {"empty", 0, [](std::mt19937_64&) { return std::uint64_t{0}; }},
      {"one", 1, [](std::mt19937_64& r) { return std::uint64_t{r()}; }},
      {"hashes", 300001, [](std::mt19937_64& r) { return std::uint64_t{r()}; }},
      {"few values, many equal", 300001, [](std::mt19937_64& r) { return std::uint64_t{r() % 1000}; }},
      {"one key held by most", 200000,
       [](std::mt19937_64& r) { return r() % 10 == 0 ? std::uint64_t{r()} : std::uint64_t{0xABCDEF0123456789}; }},
      {"pairs of users", 70000, [](std::mt19937_64& r) { return (r() % 5000) << 32 | (r() % 5000); }},
  };
  for (const auto& c : cases) {
    std::vector<Item> items(c.n);
    for (Item& item : items) item = {c.key(random), static_cast<std::uint32_t>(random())};
    std::vector<Item> sorted = items;
    std::sort(sorted.begin(), sorted.end());
    static int pulses;
    pulses = 0;
    SortWithPulses(
        items, [] { ++pulses; }, [](const Item& item) { return item.first; });
    EXPECT_EQ(items, sorted) << c.what;
    EXPECT_GE(pulses, static_cast<int>(c.n >> 16)) << c.what;
  }
}

TEST(SuspectNames, WordsCodesAndTypingErrors) {
  EXPECT_EQ(NameWords("WILSON, John A.").List(), (std::vector<std::string>{"WILSON", "JOHN", "A"}));
  EXPECT_EQ(SortedWords(NameWords("John A. Wilson")), "A JOHN WILSON");
  for (const auto& [word, code] : std::vector<std::pair<std::string, std::string>>{{"ROBERT", "R163"},
                                                                                   {"RUPERT", "R163"},
                                                                                   {"ASHCRAFT", "A261"},
                                                                                   {"TYMCZAK", "T522"},
                                                                                   {"PFISTER", "P236"},
                                                                                   {"LEE", "L000"}})
    EXPECT_EQ(Soundex(word), code) << word;
  EXPECT_NEAR(JaroWinkler("MARTHA", "MARHTA"), 0.961, 0.001);
  EXPECT_NEAR(JaroWinkler("DIXON", "DICKSONX"), 0.813, 0.001);
  EXPECT_EQ(JaroWinkler("", ""), 1.0);
  EXPECT_EQ(JaroWinkler("ABC", ""), 0.0);
  const struct {
    const char *a, *b;
    bool one;
  } typos[] = {{"WILSON", "WILSNO", true}, {"WILSON", "WILSN", true},   {"WILSON", "WIILSON", true},
               {"WILSON", "WOLSON", true}, {"WILSON", "WILSON", false}, {"WILSON", "NOSLIW", false},
               {"WILSON", "WIL", false}};
  for (const auto& t : typos) EXPECT_EQ(OneTypingError(t.a, t.b), t.one) << t.a << " " << t.b;
  // A short form's letter is that of the name it stands for; one that begins its name keeps its own.
  for (const auto& [given, letter] : std::vector<std::pair<std::string, char>>{
           {"BOB", 'R'}, {"PEG", 'M'}, {"CHUCK", 'C'}, {"JEFF", 'J'}, {"ROBERT", 'R'}, {"ZORA", 'Z'}})
    EXPECT_EQ(GivenInitial(given), letter) << given;
}

TEST(SuspectNames, TheSortedWordsKeyIsTheSortedWordsHashed) {
  for (const char* name : {"", "  ", "John A. Wilson", "WILSON, JOHN A.", "J\x81rgen M\x81ller",
                           "a-b-c d e f g h i j k l m n o p q", "X", "O'Brien-Smith III", "1234 5678", "..."})
    EXPECT_EQ(SortedWordsHash(name), NameKeyHash(SortedWords(NameWords(name)))) << name;
  EXPECT_EQ(SortedWordsHash("John Wilson"), SortedWordsHash("WILSON, john"));
  EXPECT_NE(SortedWordsHash("John Wilson"), SortedWordsHash("Joan Wilson"));
  EXPECT_EQ(SortedWordsHash(std::string(80, 'a')), NameKeyHash(std::string(80, 'A'))) << "longer than the room";
}

TEST(SuspectNames, HowAlikeTwoNamesAre) {
  const struct {
    const char *a, *b;
    NameLikeness likeness;
  } cases[] = {
      {"John A. Wilson", "JOHN A. WILSON", NameLikeness::Same},
      {"John A. Wilson", "WILSON, JOHN", NameLikeness::SameWords},  // any order, middle initial aside
      {"J. Wilson", "John Wilson", NameLikeness::SameWords},        // an initial for the first name
      {"John Wilson", "Jonh Wilson", NameLikeness::Typo},
      {"Wilson, Jonh", "John Wilson", NameLikeness::Typo},              // word for word, whatever the order
      {"JohnWilson", "John Wilson", NameLikeness::Typo},                // a blank left out
      {"RichardHolowickle", "Richard Holowickle", NameLikeness::Typo},  // of words that sort apart
      {"Steven Wilson", "Stephen Wilson", NameLikeness::SoundsLike},
      {"Rupert Ashcraft", "Robert Ashcroft", NameLikeness::SoundsLike},
      {"Charles Ulfolmore", "Chuck Ulfolmore", NameLikeness::Nickname},
      {"Bob A. Jones", "Jones, Robert", NameLikeness::Nickname},
      {"Dan Brook", "Daniel Brook", NameLikeness::Nickname},  // the name's first letters
      {"Mike Belisle", "Michael Belisle", NameLikeness::Nickname},
      {"Peg Lowry", "LOWRY, MARGARET", NameLikeness::Nickname},
      {"Jake Orr", "Jacob Orr", NameLikeness::Nickname},
      {"Tom Quill", "QUILL, THOMAS", NameLikeness::Nickname},
      {"Dana Brook", "Dan Brook", NameLikeness::Typo},
      // Another given name beside one surname is how two people of a household differ;
      // the surname's likeness never makes two given names one typing error.
      {"Paul Miller", "Joshua Miller", NameLikeness::OtherGiven},
      {"Peter Zabriskie", "Elizabeth Zabriskie", NameLikeness::OtherGiven},
      {"Klaus Kalworth", "Lars Kalworth", NameLikeness::OtherGiven},
      {"Martha Gibson", "Mary A. Gibson", NameLikeness::OtherGiven},
      {"Zabriskie, Peter", "Elizabeth Zabriskie", NameLikeness::OtherGiven},
      {"John Smith", "John Baker", NameLikeness::OneWord},  // the same given name, another surname
      {"John Paul Smith", "Mary Ann Smith", NameLikeness::OneWord},
      {"Paul Miller", "Anne Jones", NameLikeness::Unlike},
      {"", "Anne Jones", NameLikeness::Unlike},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareNames(NameWords(c.a), NameWords(c.b)), c.likeness) << c.a << " / " << c.b;
  }
}

// A board of strangers with distinct names, phones and birthdates, then the users of a case.
std::vector<FixtureUser> Strangers(int count) {
  std::vector<FixtureUser> board;
  const char* const first[] = {"Alan", "Brenda", "Cedric", "Dolores", "Edgar", "Fiona", "Gustav", "Hilda"};
  const char* const last[] = {"Abbott",    "Barlow",   "Cortez",   "Dunham", "Ellison",
                              "Fairbanks", "Garrison", "Holloway", "Ingram", "Jennings"};
  for (int k = 0; k < count; ++k) {
    char phone[32], birth[32];
    std::snprintf(phone, sizeof phone, "%03d-%04d", 200 + k, 1000 + 7 * k);
    std::snprintf(birth, sizeof birth, "%02d-%02d-%02d", 1 + k % 12, 1 + k % 28, 40 + k % 50);
    board.push_back({std::string(first[k % 8]) + " " + static_cast<char>('A' + k % 26) + ". " + last[k / 8 % 10],
                     "Town " + std::to_string(k % 40), "pw" + std::to_string(k * 31), phone, "",
                     "H" + std::to_string(k), birth});
  }
  return board;
}

SuspectFindings Find(std::vector<FixtureUser> board, double minScore = DefaultMinScore) {
  TempDir dir;
  WriteDatabase(board);
  static platform::HeadlessBackend backend;
  platform::SetActiveBackend(&backend);
  return FindSuspects(minScore);
}

TEST(Suspects, FindsASecondAccountAndNotAHouseholdOrNamesakes) {
  std::vector<FixtureUser> board = Strangers(300);
  // 300: a caller's second account: the name the other way round, the phone without its
  // area code, the same birthdate and password.
  board.push_back({"Wilbur Q. Pennington", "Salem", "zebra77", "503-555-1234", "", "Penny", "03-25-78"});
  board.push_back({"PENNINGTON, WILBUR", "Salem", "zebra77", "", "5551234", "", "03-25-78"});
  // 302, 303: one household: a phone, a town and a surname, nothing else.
  board.push_back({"Martha Quimby", "Dover", "apple1", "", "617-555-9876", "Mq", "01-01-60"});
  board.push_back({"Oscar Quimby", "Dover", "pear2", "", "617-555-9876", "Oq", "07-07-88"});
  // 304, 305: namesakes with the most common password, each with a phone and birthdate of
  // their own.
  board.push_back({"John Smith", "Austin", "PASSWORD", "512-555-0101", "", "", "04-11-52"});
  board.push_back({"John Smith", "Boston", "PASSWORD", "617-555-0199", "", "", "09-02-77"});
  // 306, 307: an alias that is the other's real name, with the phone, birthdate and password kept.
  board.push_back({"Ingrid Solberg", "Bergen", "fjord", "47-2233-4455", "", "Ice", "11-30-81"});
  board.push_back({"Nils Hauge", "Oslo", "fjord", "", "47-2233-4455", "Ingrid Solberg", "11-30-81"});
  const SuspectFindings found = Find(board);
  ASSERT_EQ(found.groups.size(), 2u);
  std::vector<std::vector<std::int32_t>> users;
  for (const SuspectGroup& group : found.groups) users.emplace_back(group.users.begin(), group.users.end());
  std::sort(users.begin(), users.end());
  EXPECT_EQ(users, (std::vector<std::vector<std::int32_t>>{{300, 301}, {306, 307}}));
  std::string evidence;
  for (const SuspectGroup& group : found.groups)
    for (const Evidence& e : group.pairs[0].evidence) evidence += std::string(e.text) + "; ";
  for (const char* said : {"phone 503-555-1234 = 5551234", "name Wilbur Q. Pennington ~ PENNINGTON, WILBUR",
                           "birthdate 03-25-78 = 03-25-78", "same password", "handle Ingrid Solberg = name of #306",
                           "phone 47-2233-4455 = 47-2233-4455"})
    EXPECT_NE(evidence.find(said), std::string::npos) << said << " in " << evidence;
  EXPECT_EQ(evidence.find("zebra"), std::string::npos) << "never the password itself";
}

TEST(Suspects, EachKindOfEvidenceForThePairAndAgainstIt) {
  // Two accounts that share a password and a town, whatever else they hold: each case
  // changes a field of the second and looks for what the evidence says of it, of which
  // field and kind, and whether it weighs for the pair or against it.
  const FixtureUser base{"Wilbur Pennington", "Salem", "zebra77", "503-555-1234", "", "ModemHawk", "03-25-78"};
  const struct {
    const char* what;
    FixtureUser second;
    const char *said, *field, *kind;
    bool forPair;
  } cases[] = {
      {"same birthdate",
       {"Ann Other", "Salem", "zebra77", "503-555-1234", "", "", "03-25-78"},
       "birthdate 03-25-78 = 03-25-78",
       "birthdate",
       "equal",
       true},
      {"day and month swapped",
       {"Ann Other", "Salem", "zebra77", "503-555-1234", "", "", "25-03-78"},
       "birthdate 03-25-78 = 25-03-78 (day and month swapped)",
       "birthdate",
       "swapped",
       true},
      {"one digit off",
       {"Ann Other", "Salem", "zebra77", "503-555-1234", "", "", "03-26-78"},
       "birthdate 03-25-78 ~ 03-26-78 (one digit off)",
       "birthdate",
       "one-digit",
       true},
      {"two digits off",
       {"Ann Other", "Salem", "zebra77", "503-555-1234", "", "", "04-26-78"},
       "birthdates 03-25-78 / 04-26-78",
       "birthdate",
       "apart",
       false},
      {"same handle",
       {"Ann Other", "Salem", "zebra77", "503-555-1234", "", "MODEMHAWK", ""},
       "handle ModemHawk = MODEMHAWK",
       "handle",
       "equal",
       true},
      {"handles alike",
       {"Ann Other", "Salem", "zebra77", "503-555-1234", "", "ModemHawke", ""},
       "handle ModemHawk ~ ModemHawke",
       "handle",
       "alike",
       true},
      {"handle is the other's name",
       {"Ann Other", "Salem", "zebra77", "503-555-1234", "", "Wilbur Pennington", ""},
       "handle Wilbur Pennington = name of #300",
       "handle-name",
       "equal",
       true},
      {"handles unlike",
       {"Ann Other", "Salem", "zebra77", "503-555-1234", "", "Zorro", ""},
       "handles ModemHawk / Zorro",
       "handle",
       "apart",
       false},
      {"phone without its area code, as the home phone",
       {"Ann Other", "Salem", "zebra77", "", "5551234", "", ""},
       "phone 503-555-1234 = 5551234",
       "phone",
       "alike",
       true},
      // Phones are their digits: every notation of one number is that number.
      {"phone in brackets",
       {"Ann Other", "Salem", "zebra77", "(503)5551234", "", "", ""},
       "phone 503-555-1234 = (503)5551234",
       "phone",
       "equal",
       true},
      {"phone with a slash",
       {"Ann Other", "Salem", "zebra77", "", "503/555-1234", "", ""},
       "phone 503-555-1234 = 503/555-1234",
       "phone",
       "equal",
       true},
      {"phone with dots",
       {"Ann Other", "Salem", "zebra77", "503.555.1234", "", "", ""},
       "phone 503-555-1234 = 503.555.1234",
       "phone",
       "equal",
       true},
      // A phone longer than the 12 characters a field holds is cut at its end: its first
      // digits are the number's, after a country code.
      {"phone cut at the field's end",
       {"Ann Other", "Salem", "zebra77", "(503) 555-1234", "", "", ""},
       "phone 503-555-1234 = (503) 555-12 (cut short)",
       "phone",
       "alike",
       true},
      {"phone with a country code, cut",
       {"Ann Other", "Salem", "zebra77", "", "+1 503 555 1234", "", ""},
       "phone 503-555-1234 = +1 503 555 1 (cut short)",
       "phone",
       "alike",
       true},
      {"phone cut, of another number",
       {"Ann Other", "Salem", "zebra77", "(503) 556-1234", "", "", ""},
       "phones 503-555-1234 / (503) 556-12",
       "phone",
       "apart",
       false},
      {"the same local number in another area",
       {"Ann Other", "Salem", "zebra77", "617-555-1234", "", "", ""},
       "phones 503-555-1234 / 617-555-1234",
       "phone",
       "apart",
       false},
      {"phones one digit apart",
       {"Ann Other", "Salem", "zebra77", "503-555-1235", "", "", "03-25-78"},
       "phones 503-555-1234 / 503-555-1235",
       "phone",
       "apart",
       false},
      {"other password",
       {"Ann Other", "Salem", "lion", "503-555-1234", "", "", "03-25-78"},
       "other passwords",
       "password",
       "apart",
       false},
      {"town in other case",
       {"Ann Other", "SALEM", "zebra77", "503-555-1234", "", "", ""},
       "location Salem",
       "location",
       "equal",
       true},
      {"another town",
       {"Ann Other", "Dover", "zebra77", "503-555-1234", "", "", "03-25-78"},
       "locations Salem / Dover",
       "location",
       "apart",
       false},
      {"names unlike",
       {"Ann Other", "Salem", "zebra77", "503-555-1234", "", "", "03-25-78"},
       "names Wilbur Pennington / Ann Other",
       "name",
       "apart",
       false},
  };
  for (const auto& c : cases) {
    std::vector<FixtureUser> board = Strangers(300);
    board.push_back(base);
    board.push_back(c.second);
    const SuspectFindings found = Find(board, -30);
    const Evidence* said = nullptr;
    std::string evidence;
    for (const SuspectGroup& group : found.groups)
      for (const SuspectPair& pair : group.pairs)
        if (pair.first == 300 && pair.second == 301)
          for (const Evidence& e : pair.evidence) {
            evidence += std::string(e.text) + "; ";
            if (e.text == c.said) said = &e;
          }
    ASSERT_FALSE(evidence.empty()) << c.what << ": the pair is found by its password";
    ASSERT_NE(said, nullptr) << c.what << ": " << evidence;
    EXPECT_EQ(said->field, c.field) << c.what;
    EXPECT_EQ(said->kind, c.kind) << c.what;
    EXPECT_EQ(said->weight > 0, c.forPair) << c.what << ": " << said->weight;
  }
}

// The pairs a run reports, each as its two records.
std::vector<std::pair<std::int32_t, std::int32_t>> PairsOf(const SuspectFindings& found) {
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  for (const SuspectPair& pair : found.pairs) pairs.emplace_back(pair.first, pair.second);
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

const SuspectPair* PairIn(const SuspectFindings& found, std::int32_t first, std::int32_t second) {
  for (const SuspectPair& pair : found.pairs)
    if (pair.first == first && pair.second == second) return &pair;
  return nullptr;
}

TEST(Suspects, HouseholdsAndTwinsAreNotOneCaller) {
  std::vector<FixtureUser> board = Strangers(300);
  // 300, 301: a household: one surname, phone, town and password, another given name and
  // birthdate.
  board.push_back({"Peter Zabriskie", "Bend", "family1", "", "541-555-0110", "", "02-14-70"});
  board.push_back({"Elizabeth Zabriskie", "Bend", "family1", "", "541-555-0110", "", "06-30-72"});
  // 302, 303: twins: one surname, phone, town and birthdate, another given name.
  board.push_back({"Klaus Kalworth", "Hilo", "k2k2", "808-555-0142", "", "", "09-09-90"});
  board.push_back({"Lars Kalworth", "Hilo", "l3l3", "808-555-0142", "", "", "09-09-90"});
  // 304, 305: one caller, the given name as an initial.
  board.push_back({"Oskar Brandt", "Kiel", "segel", "431-555-0100", "", "", "12-01-66"});
  board.push_back({"O. Brandt", "Kiel", "anker", "431-555-0100", "", "", "12-01-66"});
  // 306, 307: one caller, the given name by its short form, a birthdate one digit off, a new
  // phone and password: met by the surname and the given name's first letter.
  board.push_back({"Charles Ulfolmore", "Yuma", "c1c1", "928-555-0101", "", "", "05-17-66"});
  board.push_back({"Chuck Ulfolmore", "Yuma", "c2c2", "928-555-0177", "", "", "05-17-67"});
  // 308, 309: a household whose given names are a letter apart, as a typing error would be.
  board.push_back({"Mark Tolliver", "Kent", "home9", "206-555-0150", "", "", "03-03-61"});
  board.push_back({"Mary Tolliver", "Kent", "home9", "", "206-555-0150", "", "08-19-64"});
  // 310, 311: one caller under a new name: what a household shares, and the birthdate, with
  // no surname in common, which a household has.
  board.push_back({"Gus Fenwick", "Troy", "gus44", "315-555-0160", "", "", "10-10-70"});
  board.push_back({"Harold Pike", "Troy", "gus44", "315-555-0160", "", "", "10-10-70"});
  // 312, 313: one caller keeping the given name under a new surname, the phone and the
  // birthdate: a given name alone in common is no household's.
  board.push_back({"Walter Quimby", "Reno", "wq1", "775-555-0170", "", "", "04-04-74"});
  board.push_back({"Walter Ostrander", "Reno", "wq2", "775-555-0170", "", "", "04-04-74"});
  // 314-317: households whose names hold more than a surname, or given names a first letter
  // apart (which the surname sorts between).
  board.push_back({"Roy Haskett Jr.", "Ames", "hask1", "515-555-0180", "", "", "01-02-62"});
  board.push_back({"Edna Haskett", "Ames", "hask1", "515-555-0180", "", "", "07-08-64"});
  board.push_back({"Dan Green", "Erie", "grn5", "814-555-0190", "", "", "11-12-75"});
  board.push_back({"Jan Green", "Erie", "grn5", "814-555-0190", "", "", "05-06-77"});
  EXPECT_EQ(PairsOf(Find(board)),
            (std::vector<std::pair<std::int32_t, std::int32_t>>{{304, 305}, {306, 307}, {310, 311}, {312, 313}}));
  // What tells the household apart is said, against the pair.
  const SuspectFindings all = Find(board, -30);
  const SuspectPair* household = PairIn(all, 300, 301);
  ASSERT_NE(household, nullptr);
  bool otherGiven = false, phoneAsKin = false;
  for (const Evidence& e : household->evidence) {
    otherGiven |= e.kind == "other-given" && e.weight < 0 &&
                  e.text == "names Peter Zabriskie / Elizabeth Zabriskie (another given name)";
    phoneAsKin |= e.field == "phone" && e.text == "phone 541-555-0110 = 541-555-0110 (as in a household)";
  }
  EXPECT_TRUE(otherGiven && phoneAsKin) << household->score;
}

// Two accounts each linked to a caller's first are that caller's too, through it: at the
// score of both links together, reported as shown at any threshold; but never two whose
// own comparison finds them two of a household, as twins linked to one account are.
TEST(Suspects, TwoAccountsLinkedToOneAreOneCallerThroughIt) {
  std::vector<FixtureUser> board = Strangers(300);
  // 300-302: a caller's first account; one for more time (the name the other way, the
  // birthdate and handle kept); one after a ban (a new name, the phone and password kept),
  // which shares nothing with the other.
  board.push_back({"Wilbur Q. Pennington", "Salem", "zebra77", "503-555-1234", "", "Penny", "03-25-78"});
  board.push_back({"PENNINGTON, WILBUR", "Salem", "newpw1", "", "", "Penny", "03-25-78"});
  board.push_back({"Dolph Garnett", "Reno", "zebra77", "503-555-1234", "", "Wrex", "11-11-91"});
  // 303, 304: twins; 305: an account linked to both by the phone, birthdate and town.
  board.push_back({"Klaus Kalworth", "Hilo", "k2k2", "808-555-0142", "", "", "09-09-90"});
  board.push_back({"Lars Kalworth", "Hilo", "l3l3", "808-555-0142", "", "", "09-09-90"});
  board.push_back({"Rolf Brenner", "Hilo", "k2k2", "808-555-0142", "", "", "09-09-90"});
  const SuspectFindings found = Find(board);
  EXPECT_EQ(PairsOf(found), (std::vector<std::pair<std::int32_t, std::int32_t>>{
                                {300, 301}, {300, 302}, {301, 302}, {303, 305}, {304, 305}}));
  const SuspectPair *implied = PairIn(found, 301, 302), *first = PairIn(found, 300, 301),
                    *second = PairIn(found, 300, 302);
  ASSERT_TRUE(implied && first && second);
  EXPECT_EQ(implied->through, 300);
  EXPECT_EQ(first->through, -1);
  EXPECT_EQ(implied->score, callers::ImpliedScore(first->score, second->score));
  EXPECT_LE(implied->score, std::min(first->score, second->score));
  ASSERT_EQ(implied->evidence.size(), 2u);
  const double strongest = std::max(first->score, second->score), weakest = std::min(first->score, second->score);
  EXPECT_EQ(implied->evidence[0].weight, strongest);
  EXPECT_EQ(implied->evidence[1].weight, weakest);
  for (const Evidence& e : implied->evidence) {
    EXPECT_EQ(e.field, "link");
    EXPECT_EQ(e.kind, "through");
  }
  EXPECT_EQ(implied->evidence[first->score >= second->score ? 0 : 1].text, "#300 ~ #301 as compared");
  // Reported from the score it shows, not above it.
  EXPECT_NE(PairIn(Find(board, implied->score), 301, 302), nullptr) << implied->score;
  EXPECT_EQ(PairIn(Find(board, implied->score + 0.1), 301, 302), nullptr) << implied->score;
  // Where the two links are below nothing together, nothing is implied, whatever the threshold.
  EXPECT_EQ(callers::ImpliedScore(0.5, 0.5), -0.5);
}

TEST(Suspects, AnAgreementFoundTwoWaysCountsOnce) {
  // Each one's handle is the other's name, and both phones are the same: one piece of
  // evidence for the handles, one for the phones.
  std::vector<FixtureUser> board = Strangers(300);
  board.push_back({"Ivy Quorn", "Ely", "a1", "503-555-0101", "503-555-0102", "Max Dorf", ""});
  board.push_back({"Max Dorf", "Bly", "b2", "503-555-0101", "503-555-0102", "Ivy Quorn", ""});
  const SuspectFindings found = Find(board, -30);
  const SuspectPair* pair = PairIn(found, 300, 301);
  ASSERT_NE(pair, nullptr);
  int handles = 0, phones = 0;
  for (const Evidence& e : pair->evidence) {
    handles += e.field == "handle-name" || e.field == "handle" ? 1 : 0;
    phones += e.field == "phone" ? 1 : 0;
  }
  EXPECT_EQ(handles, 1);
  EXPECT_EQ(phones, 1);
}

TEST(Suspects, SmallBoardsAreWeighedFromHowStrangersAgreeAnywhere) {
  // Seven users, of whom the sysop's two accounts share both phones, the birthdate, the
  // password and the town.
  std::vector<FixtureUser> seven = Strangers(5);
  seven.push_back({"Sysop", "Ely", "ch4rl1e", "775-555-0001", "775-555-0002", "The Boss", "07-04-63"});
  seven.push_back({"Test Account", "Ely", "ch4rl1e", "775-555-0001", "775-555-0002", "", "07-04-63"});
  EXPECT_EQ(PairsOf(Find(seven)), (std::vector<std::pair<std::int32_t, std::int32_t>>{{5, 6}}));
  // Two accounts alike in every field, on boards of 5 and 12 users.
  for (const int strangers : {3, 10}) {
    std::vector<FixtureUser> board = Strangers(strangers);
    for (int k = 0; k < 2; ++k) board.push_back({"Zora Vance", "Ely", "qz81", "555-867-5309", "", "Zee", "01-02-71"});
    const SuspectFindings found = Find(board);
    ASSERT_EQ(found.pairs.size(), 1u) << strangers;
    EXPECT_GT(found.pairs[0].score, 30) << strangers;
  }
}

TEST(Suspects, APairDoesNotCountItselfAmongTheHoldersOfAValue) {
  // A name held by the pair alone says as much written the same as with an initial: more.
  const auto scoreOf = [](const char* second) {
    std::vector<FixtureUser> board = Strangers(200);
    board.push_back({"Peter Zabriskie", "Ely", "", "", "", "", ""});
    board.push_back({second, "Ely", "", "", "", "", ""});
    const SuspectFindings found = Find(board, -30);
    const SuspectPair* pair = PairIn(found, 200, 201);
    return pair ? pair->score : -1000.0;
  };
  EXPECT_GT(scoreOf("Peter Zabriskie"), scoreOf("P. Zabriskie"));
}

TEST(Suspects, AnAgreementWeighsByHowRareItIsOnTheBoard) {
  // The same pair of users, their phone held by them alone, then by twenty others too. Of
  // names unlike, so that they are weighed against strangers only: two of one household
  // share a phone however rare it is.
  std::vector<FixtureUser> board = Strangers(200);
  board.push_back({"Zora Vance", "Ely", "", "", "555-0101", "", ""});
  board.push_back({"Milo Quint", "Ely", "", "", "555-0101", "", ""});
  const SuspectFindings rare = Find(board, 0);
  std::vector<FixtureUser> common = board;
  for (int k = 0; k < 20; ++k) common[static_cast<std::size_t>(k)].homePhone = "555-0101";
  const SuspectFindings shared = Find(common, 0);
  const auto scoreOf = [](const SuspectFindings& f) {
    for (const SuspectGroup& g : f.groups)
      for (const SuspectPair& p : g.pairs)
        if (p.first == 200 && p.second == 201) return p.score;
    return -1000.0;
  };
  EXPECT_GT(scoreOf(rare), scoreOf(shared) + 3) << "a phone of two users says more than one of twenty-two";
}

TEST(Suspects, AnAgreementStrangersOfTheBoardOftenShareWeighsAsTheBoardSays) {
  // A pair of names unlike whose only agreement is a handle of their own: what the handle
  // weighs, on boards of `strangers` others, of whom `sharing` pairs share handles too.
  const auto handleWeight = [](int strangers, int sharing) {
    std::vector<FixtureUser> board = Strangers(strangers);
    for (int k = 0; k < sharing; ++k) board[static_cast<std::size_t>(2 * k + 1)].handle = "H" + std::to_string(2 * k);
    board.push_back({"Zora Vance", "Ely", "", "", "", "Wanderer", ""});
    board.push_back({"Milo Quint", "Ely", "", "", "", "Wanderer", ""});
    const SuspectFindings found = Find(board, -30);
    const SuspectPair* pair = PairIn(found, strangers, strangers + 1);
    if (pair)
      for (const Evidence& e : pair->evidence)
        if (std::string_view(e.text).starts_with("handle ")) return e.weight;
    return -1000.0;
  };
  // Where no others share a handle, the pair's own agreement is not taken for the board's:
  // a handle weighs as much on ten users as on two hundred.
  const double alone = handleWeight(200, 0);
  EXPECT_GT(alone, 10);
  EXPECT_NEAR(handleWeight(10, 0), alone, 0.05);
  // A board whose strangers share handles (one pair in two hundred) weighs a shared handle less.
  EXPECT_LT(handleWeight(200, 100), alone - 5);
}

TEST(Suspects, DeletedUsersTakePartAndEveryRunGivesTheSameAnswer) {
  std::vector<FixtureUser> board = Strangers(100);
  board.push_back({"Wilbur Q. Pennington", "Salem", "zebra77", "(503) 555-1234", "", "Penny", "03-25-78"});
  board.push_back({"Wilbur Pennington", "Salem", "zebra77", "5551234", "", "", "03-25-78"});
  TempDir dir;
  WriteDatabase(board);
  std::string users = ReadBytes("USERS.BBS");
  users[100 * 158 + AttributeOffset] = 1;  // the first account was deleted
  WriteBytes("USERS.BBS", users);
  static platform::HeadlessBackend backend;
  platform::SetActiveBackend(&backend);
  const SuspectFindings once = FindSuspects(DefaultMinScore), again = FindSuspects(DefaultMinScore);
  ASSERT_EQ(once.groups.size(), 1u);
  EXPECT_TRUE(once.deleted[100]);
  EXPECT_FALSE(once.deleted[101]);
  ASSERT_EQ(again.groups.size(), 1u);
  EXPECT_EQ(again.groups[0].pairs[0].score, once.groups[0].pairs[0].score);
}

TEST(Suspects, ABoardWithoutSuspects) {
  EXPECT_TRUE(Find(Strangers(150)).groups.empty());
  EXPECT_TRUE(Find({}).groups.empty());
}

}  // namespace
}  // namespace kelmo::test
