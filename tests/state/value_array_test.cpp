#include "state/value_array.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kelmo {
namespace {

TEST(ValueArray, GivesBackEveryValueAcrossManyBlocks) {
  // Starts are kept per block of values: values on both sides of many block ends, empty ones and full ones among them,
  // and more values than the room was made for (both the count and the bytes, so that the bytes move once); every other
  // value given in room that may be read beyond it.
  std::mt19937 random(5);
  std::vector<std::string> values;
  ValueArray array;
  array.Create(150000, 20);
  for (int k = 0; k < 200000; ++k) {
    const std::size_t length = k % 7 == 0 ? 0 : k > 150000 ? 35 : random() % 36;
    values.push_back(std::string(length, static_cast<char>('a' + k % 26)));
    if (k % 2 == 0) {
      array.Append(values.back());
    } else {
      const std::string readable = values.back() + std::string(ValueArray::ReadAhead, '?');  // read, never kept
      array.AppendReadable({readable.data(), values.back().size()});
    }
  }
  ASSERT_EQ(array.Size(), 200000);
  for (std::int32_t k = 0; k < array.Size(); ++k) ASSERT_EQ(array[k], values[static_cast<std::size_t>(k)]) << k;
  // Each value may be read a whole word further: the values after it, then zeros.
  std::string all;
  std::vector<std::size_t> startOf;
  for (const std::string& value : values) {
    startOf.push_back(all.size());
    all += value;
  }
  all += std::string(ValueArray::ReadAhead, '\0');
  for (std::int32_t k = 0; k < array.Size(); ++k)
    ASSERT_EQ(std::string(array[k].data(), ValueArray::ReadAhead),
              all.substr(startOf[static_cast<std::size_t>(k)], ValueArray::ReadAhead))
        << k;
  ValueArray empty;
  EXPECT_FALSE(empty.Allocated());
  EXPECT_EQ(empty.Size(), 0);
}

TEST(ValueArray, BlocksOfTheLongestCountedStringsKeepTheirStarts) {
  // Blocks of 255-byte values only, and then such values among empty ones: the most a
  // block's starts reach.
  std::vector<std::string> values;
  for (int k = 0; k < 1000; ++k)
    values.push_back(k < 600 || k % 3 == 0 ? std::string(255, static_cast<char>('A' + k % 26)) : std::string());
  ValueArray array;
  array.Create(static_cast<std::int32_t>(values.size()), 255);
  for (const std::string& value : values) array.Append(value);
  ASSERT_EQ(array.Size(), 1000);
  for (std::int32_t k = 0; k < array.Size(); ++k) ASSERT_EQ(array[k], values[static_cast<std::size_t>(k)]) << k;
}

TEST(ValueArray, ValuesInPlaceAreReadFromTheirRecordsAndOthersCopied) {
  // Records of 10 bytes, a value at byte 2 of each; the last record's value too near the
  // end of what may be read, one user whose record is another's (through recordOf), one
  // user with no record, and a value given from elsewhere.
  std::string file;
  for (int r = 0; r < 6; ++r) file += "..rec" + std::to_string(r) + "....";
  const char* first = file.data() + 2;
  const std::int32_t recordOf[] = {0, 1, 4, -1, 3, 5, 2};
  const std::string elsewhere = "copied";
  struct Case {
    std::string_view given;
    std::string_view expected;
  } cases[] = {
      {{first, 4}, "rec0"},
      {{first + 10, 3}, "rec"},
      {{first + 40, 4}, "rec4"},  // user 2 reads record 4
      {{}, ""},                   // no record: empty
      {elsewhere, "copied"},      // not where its record is
      {{first + 50, 4}, "rec5"},  // its record, but not a whole word from the end
      {{first + 20, 0}, ""},
  };
  ValueArray array;
  array.CreateInPlace(7, first, 10, recordOf, file.data() + file.size());
  for (const Case& c : cases) array.Append(c.given);
  file[2] = 'R';  // seen in place: the record's bytes themselves
  file[52] = 'R';
  ASSERT_EQ(array.Size(), 7);
  EXPECT_EQ(array[0], "Rec0");
  for (std::int32_t k = 1; k < 7; ++k) EXPECT_EQ(array[k], cases[k].expected) << k;
  EXPECT_EQ(array[4].data()[ValueArray::ReadAhead - 1], '\0') << "a copy may be read a whole word on";
}

}  // namespace
}  // namespace kelmo
