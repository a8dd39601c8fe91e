/*
 * Checks the arithmetic of reading a board on values in memory, without a board on disk: how much
 * of a counted string belongs to its value, which last user a file length stands for, and which
 * extension record goes with a user.
 */
#include "userdb/layout.h"

#include <gtest/gtest.h>

#include "userdb/loading.h"

namespace kelmo {
namespace {

// The value ends at the smallest of three limits: the length byte, the capacity and the bytes at
// hand. \x28 asks for 40 characters and gets the capacity of 35; \x0A asks for ten and gets the
// three there are.
TEST(CountedString, ValueByLengthByteAreaAndFileEnd) {
  const std::string nine = "ABCDEFGHI";
  struct {
    const char* name;
    std::string bytes;  // length byte and what the file holds of the area
    int capacity;
    std::string value;
  } cases[] = {
      {"length 0", std::string("\x00", 1) + "ABC", 35, ""},
      {"length 5 of nine letters", "\x05" + nine, 35, "ABCDE"},
      {"length equal to the capacity",
       "\x03"
       "XYZ",
       3, "XYZ"},
      {"length above the capacity", "\x28" + std::string(35, 'n'), 35, std::string(35, 'n')},
      {"length 255",
       "\xFF"
       "12345678",
       8, "12345678"},
      {"area cut short by the file end",
       "\x0A"
       "abc",
       35, "abc"},
      {"length byte at the end", "\x05", 12, ""},
      {"nothing", "", 12, ""},
      {"bytes kept as stored",
       std::string("\x04"
                   "a\x00\x1A\xFF",
                   5),
       12, std::string("a\x00\x1A\xFF", 4)},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadCountedString(c.bytes, c.capacity), c.value) << c.name;
}

TEST(UserCount, LastRecordIndexFromTheFileLength) {
  // -1 means no users.
  // clang-format off
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {0, -1},   {1, -1},   {78, -1},  {79, 0},   {80, 0},   {157, 0},  {158, 0},  {236, 0},
      {237, 0},  {238, 1},  {316, 1},  {394, 1},  {395, 2},  {396, 2},  {553, 2},  {554, 3},  {474, 2},
      {158LL * 1000000, 999999},     {158LL * 32767, 32766},
  };
  // clang-format on
  for (const auto& [length, last] : cases) EXPECT_EQ(LastIndexForLength(length), last) << length << " bytes";
}

TEST(ExtensionIndex, EveryUserReadsItsOwnRecord) {
  for (std::int32_t k : {0, 3, 4, 5, 6, 1000000}) EXPECT_EQ(ExtensionIndex(k), k);
}

}  // namespace
}  // namespace kelmo
