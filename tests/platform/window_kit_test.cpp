/*
 * Checks the text-mode window layer on a headless backend by drawing through its calls and reading
 * back characters and colour attributes from the shared screen. The fixture resets that screen
 * before each window test, and rows and columns count from 1. Colours, print position and open
 * windows are state that one call leaves for the next, so the order of calls within a test
 * matters. The last test needs no screen and checks the code page 437 tables in both directions.
 */
#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/headless/headless_backend.h"
#include "platform/screen.h"

namespace kelmo::platform {
namespace {

class WindowKit : public testing::Test {
 protected:
  void SetUp() override {
    SetActiveBackend(&backend);
    ResetScreen();
  }
  // The active backend is a pointer to this fixture's member, so it is cleared before the member
  // is destroyed.
  void TearDown() override { SetActiveBackend(nullptr); }
  static std::string At(int row, int column, int length) {
    return RowText(row).substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length));
  }
  static std::uint8_t AttributeAt(int row, int column) {
    return Screen().cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)].attribute;
  }
  HeadlessBackend backend;
};

TEST_F(WindowKit, AttributeRule) {
  // Background times 16 plus foreground: 7 * 16 + 4 = 0x74.
  EXPECT_EQ(MakeAttribute(4, 7), 0x74);
  EXPECT_EQ(MakeAttribute(14, 0), 0x0E);
  EXPECT_EQ(MakeAttribute(15, 9), 0x1F);  // background mod 8
  // 20 gives foreground 4 and the blink bit 0x80; background 1 adds 0x10, in all 0x94.
  EXPECT_EQ(MakeAttribute(20, 1), 0x94);  // above 15: blink, foreground mod 16
}

TEST_F(WindowKit, BoxDrawsDoubleFrameAndTitlesAtTheirPositions) {
  // Row 5 and 11 rows put the bottom edge on row 15; column 10 and 60 columns put the right edge
  // on column 69.
  MakeBox(5, 10, 11, 60, 4, 7, 2, 0, 0, -1, -1);
  EXPECT_EQ(At(5, 10, 1), "\xC9");
  EXPECT_EQ(At(5, 69, 1), "\xBB");
  EXPECT_EQ(At(15, 10, 1), "\xC8");
  EXPECT_EQ(At(15, 69, 1), "\xBC");
  EXPECT_EQ(At(6, 10, 1), "\xBA");
  EXPECT_EQ(At(5, 11, 1), "\xCD");
  EXPECT_EQ(At(6, 11, 58), std::string(58, ' '));
  EXPECT_EQ(AttributeAt(6, 11), 0x74);
  struct {
    int position;
    int row;
    int column;
    std::string shown;
  } titles[] = {
      {1, 5, 11, "AB "},  {2, 5, 38, " AB "},  {3, 5, 66, " AB"},
      {4, 15, 11, "AB "}, {5, 15, 38, " AB "}, {6, 15, 66, " AB"},
  };
  for (const auto& t : titles) {
    // Six rounds without the RemoveBox below would run into the limit of five open windows.
    MakeBox(5, 10, 11, 60, 4, 7, 2, 0, 0, -1, -1);
    BoxTitle(t.position, "AB", -1, -1);
    EXPECT_EQ(At(t.row, t.column, static_cast<int>(t.shown.size())), t.shown) << "position " << t.position;
    EXPECT_EQ(AttributeAt(t.row, t.column), 0x74);
    RemoveBox();
  }
  MakeBox(5, 10, 11, 60, 4, 7, 2, 0, 0, -1, -1);
  BoxTitle(5, "X", 10, -1);
  EXPECT_EQ(At(15, 39, 3), " X ");
  EXPECT_EQ(AttributeAt(15, 40), 0x7A) << "a given colour on the frame's background";
}

TEST_F(WindowKit, RemoveBoxGivesBackWhatLayUnderneath) {
  Locate(6, 12);
  Print("under");
  // A copy of the cells, so later drawing does not change it.
  const auto before = Screen().cells;
  MakeBox(5, 10, 4, 20, 14, 0, 2, 0, 0, -1, -1);
  MakeBox(6, 11, 3, 10, 14, 1, 2, 0, 0, -1, -1);
  RemoveBox();
  RemoveBox();
  EXPECT_EQ(Screen().cells, before);
  RemoveBox();  // none open: nothing happens
  EXPECT_EQ(Screen().cells, before);
}

TEST_F(WindowKit, AtMostFiveWindows) {
  for (int i = 0; i < 5; ++i) MakeBox(1 + i, 1, 3, 10, 7, 0, 2, 0, 0, -1, -1);
  const auto before = Screen().cells;
  // Placed clear of the other five, so a frame drawn despite the limit would change the cells.
  MakeBox(20, 20, 3, 10, 7, 0, 2, 0, 0, -1, -1);
  EXPECT_EQ(OpenWindowCount(), 5);
  EXPECT_EQ(Screen().cells, before);
}

TEST_F(WindowKit, WindowOperationsKeepColoursAndPrintPosition) {
  SetColours(10, 0);
  Locate(3, 5);
  MakeBox(5, 10, 4, 20, 14, 1, 2, 0, 0, -1, -1);
  BoxTitle(2, "T", -1, -1);
  RemoveBox();
  Print("x");
  EXPECT_EQ(At(3, 5, 1), "x");
  EXPECT_EQ(AttributeAt(3, 5), 0x0A);
}

TEST_F(WindowKit, PrintWrapsAtColumnEightyAndScrollsAtRowTwentyFive) {
  SetColours(7, 0);
  ClearScreen();
  Locate(1, 79);
  Print("abc");
  EXPECT_EQ(At(1, 79, 2), "ab");
  EXPECT_EQ(At(2, 1, 1), "c");
  Locate(25, 1);
  Print("last");
  // Ending a line on row 25 scrolls: row 24 receives "last" and row 1 the "c" from row 2.
  PrintLine("");
  EXPECT_EQ(At(24, 1, 4), "last") << "the screen scrolled up one row";
  EXPECT_EQ(RowText(25), std::string(80, ' '));
  EXPECT_EQ(At(1, 1, 1), "c");
}

TEST_F(WindowKit, ClearScreenUsesTheCurrentBackground) {
  SetColours(14, 1);
  Locate(9, 9);
  ClearScreen();
  EXPECT_EQ(AttributeAt(25, 80), 0x1E);
  Print("z");
  EXPECT_EQ(At(1, 1, 1), "z");
}

TEST_F(WindowKit, PutScreenBlockWritesCellsWithoutMovingAnything) {
  Locate(2, 2);
  PutScreenBlock(17, 43, 1, 2, "1 ", "\x70\x70");
  EXPECT_EQ(At(17, 43, 2), "1 ");
  EXPECT_EQ(AttributeAt(17, 44), 0x70);
  EXPECT_EQ(Screen().printRow, 2);
}

TEST(Cp437, EveryCharacterTypedComesBackAsItsByte) {
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte == 0x7F) continue;
    const std::string_view utf8 = Cp437ToUtf8(static_cast<std::uint8_t>(byte));
    char32_t code = 0;
    // Goes through unsigned char because a signed char from 0x80 up would be sign-extended into
    // the code.
    const auto u = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(utf8[i])); };
    // Undoes UTF-8 by length: E2 95 94 gives 0x2000 + 0x540 + 0x14 = 0x2554, the corner checked
    // below.
    if (utf8.size() == 1)
      code = u(0);
    else if (utf8.size() == 2)
      code = ((u(0) & 0x1F) << 6) | (u(1) & 0x3F);
    else
      code = ((u(0) & 0x0F) << 12) | ((u(1) & 0x3F) << 6) | (u(2) & 0x3F);
    EXPECT_EQ(UnicodeToCp437(code), byte) << "byte " << byte;
  }
  EXPECT_EQ(Cp437ToUtf8(0xC9), "╔");
  EXPECT_EQ(Cp437ToUtf8(0xCD), "═");
  EXPECT_EQ(UnicodeToCp437(U'€'), -1);
}

}  // namespace
}  // namespace kelmo::platform
