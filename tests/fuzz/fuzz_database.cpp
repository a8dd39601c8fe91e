// Arbitrary bytes as the two database files, a field, a kind and a pattern:
// loading, both searches and the report must never crash or hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "support/program_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  // Head: field, kind, pattern length, split point; then the pattern and the two files.
  const char field = static_cast<char>('1' + static_cast<unsigned char>(input[0]) % 5);
  const bool specific = static_cast<unsigned char>(input[1]) % 2 == 0;
  const std::size_t patternLength = std::min<std::size_t>(static_cast<unsigned char>(input[2]) % 31, size - 4);
  const std::string rest = input.substr(4);
  const std::string pattern = rest.substr(0, patternLength);
  const std::string files = rest.substr(patternLength);
  const std::size_t split = files.empty() ? 0 : (static_cast<unsigned char>(input[3]) * files.size()) / 255;
  static kelmo::test::ProgramHarness* program = nullptr;
  delete program;
  program = new kelmo::test::ProgramHarness();
  kelmo::test::WriteBytes("USERS.BBS", files.substr(0, split));
  kelmo::test::WriteBytes("USERSXI.BBS", files.substr(split));
  program->Type("y").Type(std::string(1, field) + "\r" + (specific ? "s\r" : "d\r"));
  if (specific) {
    for (char c : pattern) program->Key(std::string(1, c));
    program->Type("\r");
  }
  program->Run();
  kelmo::platform::CloseAllFiles();
  return 0;
}
