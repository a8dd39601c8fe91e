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

}  // namespace
}  // namespace kelmo
