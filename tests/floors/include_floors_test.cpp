// Includes only go down the floors of src/, never up: this reads every project include.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace kelmo::test {
namespace {

namespace fs = std::filesystem;

// The floor of a file by its folder under src/; text/ holds pure helpers below everything.
int FloorOf(const std::string& path) {
  // A folder directly under src/ needs an entry here before it holds any .cpp or .h file, or the
  // test below stops at that file.
  static const std::map<std::string, int> floors = {
      {"text", 0},   {"platform", 1}, {"state", 2},  {"console", 3},
      {"userdb", 4}, {"report", 5},   {"search", 6}, {"control", 7},
  };
  const auto slash = path.find('/');
  // A path without a slash ranks above every folder, so a file directly in src/ may include from
  // all of them.
  if (slash == std::string::npos) return 8;  // main.cpp
  const auto floor = floors.find(path.substr(0, slash));
  return floor == floors.end() ? -1 : floor->second;
}

TEST(IncludeFloors, NoFileIncludesAHigherFloor) {
  const fs::path src = fs::path(KELMO_SOURCE_DIR) / "src";
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    ++files;
    const std::string file = fs::relative(entry.path(), src).generic_string();
    const int floor = FloorOf(file);
    // An unknown folder ends the whole test here, since -1 would make every include of that file
    // look too high.
    ASSERT_GE(floor, 0) << file << " is in no floor";
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      if (line.rfind("#include \"", 0) != 0) continue;
      // The opening text is 10 characters long: for #include "text/phones.h" the closing quote is
      // at 23, so 13 characters are kept.
      const std::string included = line.substr(10, line.find('"', 10) - 10);
      // A bare name would get floor 8 from FloorOf and fail in any folder.
      if (included.find('/') == std::string::npos) continue;
      const int target = FloorOf(included);
      EXPECT_GE(target, 0) << file << ":" << number << " includes " << included << ", which is in no floor";
      EXPECT_LE(target, floor) << file << ":" << number << " includes " << included << " from a higher floor";
      if (floor == 0) {
        EXPECT_EQ(target, 0) << file << ":" << number << ": text/ includes nothing of the project";
      }
    }
  }
  // With no files read, the loop would pass without checking anything.
  EXPECT_GT(files, 50) << "the sources were found";
}

}  // namespace
}  // namespace kelmo::test
