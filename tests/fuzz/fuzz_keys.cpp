// Arbitrary terminal input decoded into keys and fed to the whole program:
// the warning, the menu, the field editor, the pattern prompt and the runs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/input_decoder.h"
#include "support/program_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kelmo::test::ProgramHarness* program = nullptr;
  delete program;
  program = new kelmo::test::ProgramHarness();
  kelmo::test::WriteDatabase({{"Alice Smith", "Here", "pw", "555-1234", "", "Al", "01-02-70"},
                              {"alice smith", "There", "pw", "", "5551234", "", ""},
                              {"Bob", "", "x", "1", "2", "Bo", "01-02-70"}});
  std::string pending(reinterpret_cast<const char*>(data), size);
  program->Type("y");
  for (const std::string& key : kelmo::platform::DecodeKeys(pending, true)) program->Key(key);
  program->Run();
  kelmo::platform::CloseAllFiles();
  return 0;
}
