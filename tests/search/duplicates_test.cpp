#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "search/duplicates/groups.h"
#include "search/duplicates/phone_keys.h"
#include "search/duplicates/rule.h"
#include "search/find_duplicates.h"
#include "state/run.h"
#include "state/value_array.h"
#include "support/program_harness.h"
#include "support/report_reader.h"
#include "text/phones.h"

namespace kelmo::test {
namespace {

std::string Strip(const std::string& phone) { return NormalisePhone(phone); }

using Groups = std::vector<std::vector<std::int32_t>>;

ValueArray ArrayOf(const std::vector<std::string>& values) {
  ValueArray array;
  array.Create(static_cast<std::int32_t>(values.size()));
  for (const std::string& value : values) array.Append(value);
  return array;
}

// The rule itself, every later user compared one pair at a time.
Groups AllPairs(const std::vector<std::string>& values, const std::vector<std::string>& home, bool phones,
                long long& pairs) {
  const ValueArray valueArray = ArrayOf(values);
  const ValueArray homeArray = ArrayOf(phones ? home : std::vector<std::string>{});
  Groups groups;
  pairs = 0;
  const auto n = static_cast<std::int32_t>(values.size());
  for (std::int32_t i = 0; i < n; ++i) {
    std::vector<std::int32_t> group;
    for (std::int32_t j = i + 1; j < n; ++j) {
      if (!IsDuplicate(valueArray, phones ? &homeArray : nullptr, i, j)) continue;
      if (group.empty()) group.push_back(i);
      group.push_back(j);
      ++pairs;
    }
    if (!group.empty()) groups.push_back(group);
  }
  return groups;
}

constexpr PhoneWay EveryWay[] = {PhoneWay::Auto, PhoneWay::Quick, PhoneWay::Table, PhoneWay::PerUser};

const char* NameOf(PhoneWay way) {
  switch (way) {
    case PhoneWay::Auto: return "Auto";
    case PhoneWay::Quick: return "Quick";
    case PhoneWay::Table: return "Table";
    case PhoneWay::PerUser: return "PerUser";
  }
  return "?";
}

// Each user with its later duplicates, as an index gives them.
template <typename Index>
Groups LaterGroups(Index& index, std::int32_t users) {
  Groups got;
  std::vector<std::int32_t> later;
  for (std::int32_t i = 0; i < users; ++i) {
    index.LaterDuplicates(i, later);
    if (later.empty()) continue;
    got.push_back({i});
    got.back().insert(got.back().end(), later.begin(), later.end());
  }
  return got;
}

// The users standing in any of the groups, ascending.
std::vector<std::int32_t> UsersIn(const Groups& groups) {
  std::vector<std::int32_t> users;
  for (const auto& group : groups) users.insert(users.end(), group.begin(), group.end());
  std::sort(users.begin(), users.end());
  users.erase(std::unique(users.begin(), users.end()), users.end());
  return users;
}

// The groups the index gives, each user with its later duplicates; for phones, the same
// by every way of finding them.
Groups IndexGroups(const ValueArray& values, const ValueArray* homePhones) {
  if (homePhones == nullptr) {
    EqualValueIndex index, asFound;
    index.Build(values);
    asFound.Build(values, nullptr, EqualValueIndex::Compared::AsFound);
    Groups got = LaterGroups(index, values.Size());
    EXPECT_EQ(index.UsersWithDuplicates(), UsersIn(got));
    EXPECT_EQ(LaterGroups(asFound, values.Size()), got) << "values compared as found";
    // Gathered a few users at a time, as loading hands them over: 1, 2, 3, ... of them.
    EqualValueIndex::Gathering gathering(values.Size());
    for (std::int32_t end = 0, step = 1; end < values.Size(); ++step) {
      end = std::min(values.Size(), end + step);
      gathering.Take(values, end);
    }
    EqualValueIndex gathered;
    gathered.Build(values, gathering);
    EXPECT_EQ(LaterGroups(gathered, values.Size()), got) << "gathered as loaded";
    return got;
  }
  Groups first;
  for (const PhoneWay way : EveryWay) {
    PhoneIndex index;
    index.Build(values, *homePhones, way);
    const Groups got = LaterGroups(index, values.Size());
    const std::vector<std::int32_t> users = UsersIn(got);
    const std::vector<std::int32_t> marked = index.UsersWithDuplicates();
    // Every user in a group is marked; for phones found user by user, a few more may be.
    EXPECT_TRUE(std::includes(marked.begin(), marked.end(), users.begin(), users.end())) << NameOf(way);
    if (way != PhoneWay::PerUser) {
      EXPECT_EQ(marked, users) << NameOf(way);
    }
    if (way == PhoneWay::Auto) {
      first = got;
    } else {
      EXPECT_EQ(got, first) << "the way " << NameOf(way);
    }
  }
  return first;
}

// The groups of the last duplicate block of a report, by the record numbers of their lines.
Groups GroupsInReport(const std::string& report) {
  const ReportContents contents = ReadReport(report);
  return contents.blocks.empty() ? Groups{} : GroupIndexes(contents.blocks.back());
}

std::string RandomText(std::mt19937& random, const std::string& alphabet, int maxLength) {
  std::string text;
  const int length = std::uniform_int_distribution<int>(0, maxLength)(random);
  for (int k = 0; k < length; ++k)
    text += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
  return text;
}

std::vector<FixtureUser> CollidingBoard(std::mt19937& random, int users) {
  std::vector<FixtureUser> board;
  const std::string names[] = {"Ann", "ann", "Ann ", "Bob", "", "Bob Lee", "Cy"};
  for (int k = 0; k < users; ++k) {
    FixtureUser u;
    u.name = names[random() % 7];
    u.handle = names[random() % 7];
    u.password = RandomText(random, "ab", 2);
    u.birthDate = RandomText(random, "01", 2);
    u.dataPhone = RandomText(random, "12- ", 5);
    u.homePhone = random() % 5 == 0 ? "555-1234" : random() % 5 == 0 ? "1234" : RandomText(random, "123 ", 4);
    board.push_back(u);
  }
  return board;
}

std::string FieldOf(const FixtureUser& u, const std::string& field) {
  if (field == "1") return u.name;
  if (field == "2") return u.handle;
  if (field == "3") return u.password;
  if (field == "4") return Strip(u.dataPhone);
  return u.birthDate;
}

TEST(Duplicates, SameReportAsTheAllPairsRuleOnCollidingBoards) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 40; ++round) {
    const std::vector<FixtureUser> board = CollidingBoard(random, 2 + static_cast<int>(random() % 60));
    for (const std::string field : {"1", "2", "3", "4", "5"}) {
      ProgramHarness program;
      WriteDatabase(board);
      std::string count;
      program.backend.onPulse = [&](long long) { count = program.Text(5, 5, 30); };
      program.Type("y").Search(field, "D");
      ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
      std::vector<std::string> values, home;
      for (const auto& u : board) {
        values.push_back(FieldOf(u, field));
        home.push_back(Strip(u.homePhone));
      }
      long long pairs = 0;
      const Groups expected = AllPairs(values, home, field == "4", pairs);
      EXPECT_EQ(GroupsInReport(program.Report()), expected) << "round " << round << " field " << field;
      if (pairs > 0) {
        EXPECT_EQ(count,
                  "Duplicates Found:  " + std::to_string(pairs) + std::string(11 - std::to_string(pairs).size(), ' '));
      } else {
        EXPECT_EQ(program.Report(), "");
      }
    }
  }
}

TEST(Duplicates, IndexAgreesWithThePairRuleOnManyRandomValues) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    const int users = 1 + static_cast<int>(random() % 80);
    const bool phones = round % 2 == 1;
    ValueArray valueArray, homeArray;
    valueArray.Create(users);
    homeArray.Create(users);
    std::vector<std::string> values, home;
    // Phones of digits only, or with other bytes as well: pieces holding those are looked
    // for only where some phone of their length has them.
    const bool onlyDigits = round % 4 == 1;
    for (int k = 0; k < users; ++k) {
      values.push_back(RandomText(random, !phones ? "ab" : onlyDigits ? "123" : "12(+", 4));
      home.push_back(RandomText(random, onlyDigits ? "12" : "1(", 3));
      valueArray.Append(values.back());
      homeArray.Append(home.back());
    }
    long long pairs = 0;
    EXPECT_EQ(IndexGroups(valueArray, phones ? &homeArray : nullptr), AllPairs(values, home, phones, pairs))
        << "round " << round;
  }
}

TEST(Duplicates, ValuesWhoseHashesAgreeAreStillTwoValues) {
  // Two names whose hashes agree in the bits that group a small board: grouped together
  // at first, then told apart when the values are compared.
  const std::vector<std::string> values = {"USER 1379", "USER 58103", "x", "USER 58103", "USER 1379", "x", ""};
  ValueArray valueArray;
  valueArray.Create(static_cast<std::int32_t>(values.size()));
  for (const std::string& value : values) valueArray.Append(value);
  long long pairs = 0;
  EXPECT_EQ(IndexGroups(valueArray, nullptr), AllPairs(values, values, false, pairs));
  EXPECT_EQ(IndexGroups(valueArray, nullptr), (Groups{{0, 4}, {1, 3}, {2, 5}}));
}

TEST(Duplicates, ManyUsersAgreeWithThePairRule) {
  // Enough phones, repeats, pieces and pairs for every step of sorting them to run on
  // more than a handful.
  std::mt19937 random(17);
  const int users = 3000;
  ValueArray valueArray, homeArray;
  valueArray.Create(users);
  homeArray.Create(users);
  std::vector<std::string> values, home;
  for (int k = 0; k < users; ++k) {
    values.push_back(RandomText(random, "0123456789", 7));
    home.push_back(random() % 4 == 0 && k > 0 ? values[random() % values.size()].substr(0, 4)
                                              : RandomText(random, "0123", 3));
    valueArray.Append(values.back());
    homeArray.Append(home.back());
  }
  long long pairs = 0;
  const Groups expected = AllPairs(values, home, true, pairs);
  EXPECT_GT(pairs, 10000);
  EXPECT_EQ(IndexGroups(valueArray, &homeArray), expected);
}

TEST(Duplicates, LongPhonesFindTheirPiecesOfEveryLength) {
  // Pieces are hashed from words: every piece length up to 15 bytes, and phones longer
  // than that, each cut from a longer phone of another user.
  std::mt19937 random(13);
  for (int round = 0; round < 60; ++round) {
    const int users = 2 + static_cast<int>(random() % 40);
    std::vector<std::string> values, home;
    for (int k = 0; k < users; ++k) {
      std::string phone = RandomText(random, "0123456789()", 20);
      if (k > 0 && random() % 2 == 0) {
        const std::string& other = values[random() % values.size()];
        if (!other.empty()) {
          const std::size_t from = random() % other.size();
          phone = other.substr(from, 1 + random() % (other.size() - from));
        }
      }
      values.push_back(phone);
      home.push_back(random() % 3 == 0 ? values[random() % values.size()].substr(0, 9) : "");
    }
    ValueArray valueArray, homeArray;
    valueArray.Create(users);
    homeArray.Create(users);
    for (int k = 0; k < users; ++k) {
      valueArray.Append(values[static_cast<std::size_t>(k)]);
      homeArray.Append(home[static_cast<std::size_t>(k)]);
    }
    long long pairs = 0;
    EXPECT_EQ(IndexGroups(valueArray, &homeArray), AllPairs(values, home, true, pairs)) << "round " << round;
  }
}

TEST(Duplicates, PhonesOfFewDigitsAreFoundByTheirValue) {
  // Phones of up to seven digits are told apart by their value, pieces of digits looked up
  // by theirs: leading zeros, the first and last piece of a long phone (one in its second
  // word), digits inside a phone that holds other bytes, seven bytes that are not all
  // digits, and eight digits or more, which are looked for otherwise: there a phone that
  // both repeats another and is a piece of a third is found twice over.
  const std::vector<std::string> data = {
      "0000123",   "9990000123",      "",        "12345678", "2345678", "(555)7654321", "", "12(4567",
      "912(45678", "876543210987654", "0987654", "0000001",  "",        "55598765432",  "", "955598765432"};
  const std::vector<std::string> home = {"", "", "0000124", "", "",        "", "7654321",     "",
                                         "", "", "",        "", "0000001", "", "55598765432", ""};
  long long pairs = 0;
  const Groups expected = {{0, 1}, {3, 4}, {5, 6}, {6, 9}, {7, 8}, {9, 10}, {11, 12}, {13, 14, 15}, {14, 15}};
  ASSERT_EQ(AllPairs(data, home, true, pairs), expected);
  const ValueArray homeArray = ArrayOf(home);
  EXPECT_EQ(IndexGroups(ArrayOf(data), &homeArray), expected);
}

TEST(Duplicates, OnASmallBoardPiecesThatOnlyShareABitWithAShortPhoneAreNoPair) {
  // A small board keeps its phones of few digits in a bit per hash, so that many pieces of
  // its long phones share a bit with a short phone they do not equal: those make no pair,
  // and the pieces that do equal one, before and after them in order, still do.
  std::mt19937 random(29);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::string> data, home;
    for (int k = 0; k < 40; ++k) {
      data.push_back(std::to_string(1000000 + random() % 9000000));
      std::string longer = std::to_string(1000000000ULL + random() % 9000000000ULL);
      if (k % 3 == 0) longer.replace(random() % 4, 7, data[random() % data.size()]);
      home.push_back(longer);
    }
    long long pairs = 0;
    const Groups expected = AllPairs(data, home, true, pairs);
    ASSERT_GT(pairs, 5) << "round " << round;
    const ValueArray homeArray = ArrayOf(home);
    EXPECT_EQ(IndexGroups(ArrayOf(data), &homeArray), expected) << "round " << round;
  }
}

TEST(Duplicates, PhoneKeysHoldTheirBytes) {
  // Every byte value at every place of phones of every length a key holds exactly: a key
  // and a piece's key are equal exactly when their bytes are, and the digit tests agree
  // with a look at each byte.
  const std::string digits = "012345678901234";
  for (std::size_t n = 0; n <= PhoneKey::Exact; ++n)
    for (std::size_t at = 0; at < std::max<std::size_t>(n, 1); ++at)
      for (int byte = 0; byte < 256; byte += n == 0 ? 256 : 1) {
        std::string phone = digits.substr(0, n);
        if (n > 0) phone[at] = static_cast<char>(byte);
        std::string readable = phone + std::string(ValueArray::ReadAhead, 'x');  // room read beyond the phone
        const PhoneKey key = KeyOfReadable(readable.data(), n);
        ASSERT_EQ(key, KeyOf(phone)) << n << " " << at << " " << byte;
        std::uint32_t notDigits = 0;
        for (std::size_t k = 0; k < n; ++k)
          notDigits |= static_cast<std::uint32_t>(phone[k] < '0' || phone[k] > '9') << k;
        ASSERT_EQ(NotDigitsOf(key), notDigits) << n << " " << at << " " << byte;
        ASSERT_EQ(AllDigits(key), notDigits == 0) << n << " " << at << " " << byte;
        const std::uint64_t code = CodeOf(key);
        if (n > 0) {
          ASSERT_EQ(IsHashedCode(code), notDigits != 0) << n << " " << at << " " << byte;
        }
        for (std::size_t from = 0; from < n; ++from)
          for (std::size_t length = 1; from + length <= n && length < n; ++length) {
            ASSERT_EQ(PieceOf(key, from, length), KeyOf(phone.substr(from, length)))
                << n << " " << from << " " << length;
            if (notDigits == 0) {
              ASSERT_EQ(PieceCode(code, from, length), CodeOf(KeyOf(phone.substr(from, length))))
                  << n << " " << from << " " << length;
            }
          }
      }
  EXPECT_NE(KeyOf("12"), KeyOf(std::string("12\0", 3)));  // the length counts
}

TEST(Duplicates, PhonesOfDigitsHaveCodesOfTheirOwn) {
  // Every phone of up to four digits, and fifteen-digit ones that differ in one digit: no
  // two share a code, or a spread code, and none looks hashed.
  std::vector<std::string> phones;
  for (std::size_t n = 1; n <= 4; ++n)
    for (int k = 0, end = n == 1 ? 10 : n == 2 ? 100 : n == 3 ? 1000 : 10000; k < end; ++k) {
      const std::string digits = std::to_string(k);
      phones.push_back(std::string(n - digits.size(), '0') + digits);
    }
  for (std::size_t at = 0; at < PhoneKey::Exact; ++at)
    for (char digit = '0'; digit <= '9'; ++digit) {
      std::string phone = "555012345678901";
      phone[at] = digit;
      phones.push_back(phone);
    }
  std::sort(phones.begin(), phones.end());
  phones.erase(std::unique(phones.begin(), phones.end()), phones.end());
  std::set<std::uint64_t> codes, spread;
  for (const std::string& phone : phones) {
    const std::uint64_t code = CodeOf(KeyOf(phone));
    EXPECT_FALSE(IsHashedCode(code)) << phone;
    codes.insert(code);
    spread.insert(SpreadCode(code));
  }
  EXPECT_EQ(codes.size(), phones.size());
  EXPECT_EQ(spread.size(), phones.size());
}

// Lines of different lengths, some as long as their room and some shorter.
struct TestLines {
  // Lines of random lengths, or (alike) all of one length, as most report lines are.
  TestLines(std::mt19937& random, int users, bool alike = false) {
    for (int k = 0; k < users; ++k) {
      const std::string number = std::to_string(k);
      lineOf.push_back(number + std::string(alike ? 4 - number.size() : random() % 5, '.') + "\n");
      longest = std::max(longest, lineOf.back().size());
    }
  }
  LineMaker Maker() const {
    return {[this](char* room, std::size_t size, std::int32_t u) {
              const std::string& line = lineOf[static_cast<std::size_t>(u)];
              if (line.size() > size) return std::size_t{0};
              std::memcpy(room, line.data(), line.size());
              return line.size();
            },
            [this](std::int32_t) { return longest; }};
  }
  // The same lines kept as what they are made from: the count of their dots.
  LineMaker PackedMaker() const {
    LineMaker maker = Maker();
    maker.pack = [this](char* room, std::size_t size, std::int32_t u) {
      if (size < 1) return std::size_t{0};
      room[0] = static_cast<char>(lineOf[static_cast<std::size_t>(u)].size() - std::to_string(u).size() - 1);
      return std::size_t{1};
    };
    maker.putPacked = [](char* room, std::size_t size, std::int32_t u, std::string_view packed) {
      const std::string line = std::to_string(u) + std::string(static_cast<std::size_t>(packed.at(0)), '.') + "\n";
      if (line.size() > size) return std::size_t{0};
      std::memcpy(room, line.data(), line.size());
      return line.size();
    };
    maker.packedMost = 1;
    return maker;
  }
  std::string TextOf(const std::vector<std::int32_t>& group) const {
    std::string text;
    for (std::int32_t u : group) text += lineOf[static_cast<std::size_t>(u)];
    return text;
  }
  std::vector<std::string> lineOf;
  std::size_t longest = 0;
};

// Each user's group, asked in increasing order and then backwards, against the groups of
// the rule: its users' lines in one piece, and how many are later.
void ExpectGroupsInAnyOrder(DuplicateGroups& groups, const TestLines& lines, const Groups& expected, int users,
                            const std::string& label) {
  // As the pass goes when it takes the turns of users without a group at once: from each
  // group to the next that NextWithGroup names, which passes over none.
  std::size_t g = 0;
  for (std::int32_t i = 0; i < users;) {
    const std::int32_t next = groups.NextWithGroup(i);
    EXPECT_GE(next, i) << label;
    const std::int32_t nextExpected = g < expected.size() ? expected[g][0] : users;
    EXPECT_LE(std::min(next, users), nextExpected) << label << " from user " << i;
    if (next >= users) break;
    const DuplicateGroup got = groups.GroupFrom(next);
    if (next == nextExpected) {
      EXPECT_EQ(got.lines, lines.TextOf(expected[g])) << label << " skipping to user " << next;
      ++g;
    } else {
      EXPECT_EQ(got.laterCount, 0) << label << " skipping to user " << next;
    }
    i = next + 1;
  }
  EXPECT_EQ(g, expected.size()) << label << " skipping";
  g = 0;
  for (std::int32_t i = 0; i < users; ++i) {
    const DuplicateGroup got = groups.GroupFrom(i);
    if (g < expected.size() && expected[g][0] == i) {
      EXPECT_EQ(got.lines, lines.TextOf(expected[g])) << label << " user " << i;
      EXPECT_EQ(got.laterCount, static_cast<std::int64_t>(expected[g].size()) - 1) << label << " user " << i;
      ++g;
    } else {
      EXPECT_EQ(got.laterCount, 0) << label << " user " << i;
    }
  }
  for (auto it = expected.rbegin(); it != expected.rend(); ++it)
    EXPECT_EQ(groups.GroupFrom((*it)[0]).lines, lines.TextOf(*it)) << label << " backwards";
}

TEST(Duplicates, EachGroupIsItsUsersLinesInOnePieceAskedInAnyOrder) {
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    const int users = 1 + static_cast<int>(random() % 60);
    std::vector<std::string> values;
    for (int k = 0; k < users; ++k) values.push_back(RandomText(random, "ab", 3));
    const ValueArray valueArray = ArrayOf(values);
    const TestLines lines(random, users, round % 2 == 1);
    DuplicateGroups groups(valueArray, nullptr, lines.Maker());
    long long pairs = 0;
    ExpectGroupsInAnyOrder(groups, lines, AllPairs(values, {}, false, pairs), users, "round " + std::to_string(round));
  }
}

TEST(Duplicates, PhoneGroupsAreTheirUsersLinesInOnePieceAskedInAnyOrder) {
  // Random boards, and a crowded one whose lines fill more than one window; the lines kept
  // as they are and as what they are made from.
  std::mt19937 random(17);
  for (int round = 0; round < 61; ++round) {
    const int users = round == 60 ? 200 : 1 + static_cast<int>(random() % 60);
    std::vector<std::string> values, home;
    for (int k = 0; k < users; ++k) {
      values.push_back(round == 60 ? "1" : RandomText(random, "123", 4));
      home.push_back(round == 60 ? "" : RandomText(random, "12", 3));
    }
    const ValueArray valueArray = ArrayOf(values), homeArray = ArrayOf(home);
    const TestLines lines(random, users);
    long long pairs = 0;
    const Groups expected = AllPairs(values, home, true, pairs);
    for (const PhoneWay way : EveryWay)
      for (const bool packed : {false, true}) {
        DuplicateGroups groups(valueArray, &homeArray, packed ? lines.PackedMaker() : lines.Maker(), way);
        ExpectGroupsInAnyOrder(groups, lines, expected, users,
                               "round " + std::to_string(round) + " " + NameOf(way) + (packed ? " packed" : ""));
      }
  }
}

// Boards that only one way meets in Auto today: phones too long for a key (the table),
// a long stretch of users without a mark (per user), a board whose phones are all pieces
// of each other (the quick way hands over), and plain ones (the quick way).
TEST(Duplicates, EveryWayByNameAgreesWithTheRule) {
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> boards = {
      {"long phones alike but for their last byte",
       {{"12345678901234567", ""}, {"12345678901234568", ""}, {"", "12345678901234567"}, {"4567890123456", ""}}},
      {"pieces of every length", {{"1", ""}, {"11", "111"}, {"1111111111111111", ""}, {"", "11111"}}},
      {"plain", {{"555-1234", "800 555 1234"}, {"5551234", ""}, {"", "123"}, {"999", "1"}}},
  };
  // 200 users, of whom only 0, 130 and 199 share a phone: words of marks stand empty between.
  std::vector<std::pair<std::string, std::string>> sparse(200, {"", ""});
  for (std::size_t k = 0; k < sparse.size(); ++k) sparse[k] = {std::to_string(1000000 + 7 * k), ""};
  sparse[130].second = sparse[0].first;
  sparse[199].second = sparse[130].second.substr(2);
  boards.push_back({"a long stretch without a mark", sparse});
  for (const auto& [name, phones] : boards) {
    std::vector<std::string> values, home;
    for (const auto& [data, homePhone] : phones) {
      values.push_back(NormalisePhone(data));
      home.push_back(NormalisePhone(homePhone));
    }
    long long pairs = 0;
    const Groups expected = AllPairs(values, home, true, pairs);
    EXPECT_GT(pairs, 0) << name;
    const ValueArray valueArray = ArrayOf(values), homeArray = ArrayOf(home);
    EXPECT_EQ(IndexGroups(valueArray, &homeArray), expected) << name;
  }
}

TEST(Duplicates, BuildingTheIndexLooksAtTheKeyboardAndMayBeAbandoned) {
  std::mt19937 random(5);
  std::vector<std::string> values, home;
  for (int k = 0; k < 200000; ++k) {
    values.push_back(std::to_string(1000000000 + random() % 1000000000));
    home.push_back(k % 3 == 0 ? values[static_cast<std::size_t>(k / 2)].substr(0, 7) : "");
  }
  const ValueArray valueArray = ArrayOf(values), homeArray = ArrayOf(home);
  static int pulses;
  for (const PhoneWay way : EveryWay) {
    pulses = 0;
    PhoneIndex index;
    index.Build(valueArray, homeArray, way, [] { ++pulses; });
    // Every few thousand phones: 400,000 of them in each pass over the phones.
    EXPECT_GE(pulses, 400000 / static_cast<int>(ItemsBetweenPulses)) << NameOf(way);
  }
  pulses = 0;
  EqualValueIndex equal;
  equal.Build(valueArray, [] { ++pulses; });
  EXPECT_GE(pulses, 200000 / static_cast<int>(ItemsBetweenPulses));
  struct Abandoned {};
  PhoneIndex abandoned;
  EXPECT_THROW(abandoned.Build(valueArray, homeArray, PhoneWay::Auto, [] { throw Abandoned{}; }), Abandoned);
}

TEST(Duplicates, PhoneLinesOfABigReportStayWhole) {
  // Pairs of users sharing a phone, their long lines far more than one piece of memory holds.
  constexpr int Users = 60000;
  std::vector<std::string> phones;
  for (int k = 0; k < Users; ++k) phones.push_back(std::to_string(5550000000LL + k / 2));
  const ValueArray values = ArrayOf(phones), home = ArrayOf(std::vector<std::string>(Users, ""));
  const auto lineOf = [](std::int32_t u) {
    return std::string(200 + u % 50, static_cast<char>('a' + u % 26)) + std::to_string(u) + "\n";
  };
  const LineMaker lines{[&](char* room, std::size_t roomSize, std::int32_t u) {
                          const std::string line = lineOf(u);
                          if (line.size() > roomSize) return std::size_t{0};
                          std::memcpy(room, line.data(), line.size());
                          return line.size();
                        },
                        [](std::int32_t) { return std::size_t{255}; }};
  DuplicateGroups groups(values, &home, lines);
  for (std::int32_t u = 0; u < Users; u += 2) {
    const DuplicateGroup group = groups.GroupFrom(u);
    ASSERT_EQ(group.lines, lineOf(u) + lineOf(u + 1)) << u;
    ASSERT_EQ(group.laterCount, 1) << u;
  }
}

TEST(Duplicates, MakingTheLinesLooksAtTheKeyboard) {
  // Every user shares one value: a line for each, made once the index is built.
  constexpr int Users = 100000;
  const ValueArray values = ArrayOf(std::vector<std::string>(Users, "5551234"));
  const ValueArray home = ArrayOf(std::vector<std::string>(Users, ""));
  static long long pulses;
  for (const bool phones : {false, true}) {
    pulses = 0;
    long long atFirstLine = -1, atLastLine = 0;
    const LineMaker lines{[&](char* room, std::size_t, std::int32_t) {
                            if (atFirstLine < 0) atFirstLine = pulses;
                            atLastLine = pulses;
                            room[0] = 'x';
                            return std::size_t{1};
                          },
                          [](std::int32_t) { return std::size_t{1}; }};
    const DuplicateGroups groups(values, phones ? &home : nullptr, lines, PhoneWay::Auto, [] { ++pulses; });
    EXPECT_GE(atLastLine - atFirstLine, Users / static_cast<long long>(ItemsBetweenPulses) - 1) << phones;
  }
}

TEST(Duplicates, ExamplesOfTheRule) {
  struct {
    const char* name;
    const char* field;
    std::vector<FixtureUser> board;
    Groups groups;
    // clang-format off
  } cases[] = {
      {"same password", "3", {{"A", "", "pw"}, {"B", "", "x"}, {"C", "", "pw"}}, {{0, 2}}},
      {"case and trailing spaces count", "1", {{"Ann"}, {"ANN"}, {"Ann "}}, {}},
      {"empty birthdates are not duplicates", "5", {{"A"}, {"B"}}, {}},
      {"three alike: two groups", "1", {{"X"}, {"X"}, {"X"}}, {{0, 1, 2}, {1, 2}}},
      {"local number and the same with an area code", "4",
       {{"u0"}, {"u1"}, {"u2", "", "", "555-1234"}, {"u3"}, {"u4"}, {"u5"}, {"u6"}, {"u7", "", "", "", "800 555 1234"}},
       {{2, 7}}},
      {"a single digit overlaps every phone holding it", "4",
       {{"a", "", "", "7"}, {"b", "", "", "", "1-7"}, {"c", "", "", "22"}, {"d", "", "", "", "77"}},
       {{0, 1, 3}}},
      {"overlap is not transitive", "4",
       {{"a", "", "", "12"}, {"b", "", "", "1"}, {"c", "", "", "2"}}, {{0, 1, 2}}},
  };
  // clang-format on
  for (const auto& c : cases) {
    ProgramHarness program;
    WriteDatabase(c.board);
    program.Type("y").Search(c.field, "D");
    ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
    EXPECT_EQ(GroupsInReport(program.Report()), c.groups) << c.name;
  }
}

TEST(Duplicates, PacedLikeATerminalThePassTakesTheQuietTurnsOfUsersWithoutAGroupAtOnce) {
  // Groups at the first and last users, side by side, and a long way apart: the turns
  // taken at once stop at each, and every turn still counts one user.
  std::vector<FixtureUser> board;
  for (int k = 0; k < 300; ++k) board.push_back({"User " + std::to_string(k), "Loc", "pw"});
  // The same groups by phone: phones of ten digits, which only an equal phone overlaps.
  for (int k = 0; k < 300; ++k) board[static_cast<std::size_t>(k)].dataPhone = std::to_string(4000000000LL + k);
  for (const int k : {0, 17, 18, 150, 151, 152, 280, 299}) {
    board[static_cast<std::size_t>(k)].name = "Shared";
    board[static_cast<std::size_t>(k)].dataPhone = "9999999999";
  }
  board[40].name = board[41].name = "Pair";
  board[40].dataPhone = board[41].dataPhone = "8888888888";
  for (const std::string field : {"1", "4"}) {
    const auto report = [&board, &field](bool paced, std::vector<std::string>* misplaced) {
      ProgramHarness program;
      program.backend.framesLikeATerminal = paced;
      WriteDatabase(board);
      program.backend.onPulse = [misplaced](long long pulse) {
        if (misplaced == nullptr || pulse <= 300 || pulse > 600) return;
        if (kelmo::Run.RecordIndex != pulse - 301)
          misplaced->push_back("turn " + std::to_string(pulse) + " at user " + std::to_string(kelmo::Run.RecordIndex));
      };
      program.Type("y").Search(field, "D");
      EXPECT_EQ(program.Run(), Outcome::WaitingForKeys);
      return WithoutDates(program.Report());
    };
    std::vector<std::string> misplaced;
    const std::string pacedReport = report(true, &misplaced);
    EXPECT_EQ(pacedReport, report(false, nullptr)) << "field " << field;
    std::vector<std::int32_t> firstUsers;
    for (const auto& group : GroupsInReport(pacedReport)) firstUsers.push_back(group.front());
    EXPECT_EQ(firstUsers, (std::vector<std::int32_t>{0, 17, 18, 40, 150, 151, 152, 280})) << "field " << field;
    EXPECT_TRUE(misplaced.empty()) << "field " << field << ": " << misplaced.front();
  }
}

TEST(Duplicates, CtrlCInsideAGroupKeepsTheGroupWhole) {
  ProgramHarness program;
  std::vector<FixtureUser> board(30, FixtureUser{"Same"});
  WriteDatabase(board);
  program.backend.CtrlCAtPulse(30 + 3);  // during the pass, after user 2's group
  program.Type("y").Search("1", "D");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  const Groups groups = GroupsInReport(program.Report());
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[2].size(), 28u) << "user 2 and every later one";
  EXPECT_EQ(program.Row(22), std::string(80, ' '));
}

}  // namespace
}  // namespace kelmo::test
