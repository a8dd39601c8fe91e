#pragma once

#include <cstdint>
#include <string>

#include "platform/headless/headless_backend.h"
#include "support/fixture_db.h"

namespace kelmo::test {

enum class Outcome { Ended, EndedKeepingScreen, WaitingForKeys };

// The whole program on the headless backend, in a temporary directory of its own.
class ProgramHarness {
 public:
  ProgramHarness();
  ~ProgramHarness();

  platform::HeadlessBackend backend;
  // Types text, one key per byte; Enter is "\r", Esc "\x1B".
  ProgramHarness& Type(const std::string& keys) {
    backend.Type(keys);
    return *this;
  }
  ProgramHarness& Key(const std::string& keyString) {
    backend.Key(keyString);
    return *this;
  }
  // Confirms the warning, then one menu choice and kind (and pattern, for "S").
  ProgramHarness& Search(const std::string& field, const std::string& kind, const std::string& pattern = "");

  Outcome Run();

  std::string Row(int row) const;  // the 80 characters of a row
  std::string Text(int row, int column, int length) const;
  std::uint8_t Attribute(int row, int column) const;
  int Beeps() const;           // standard beeps
  int ErrorBeeps() const;      // the two falling tones, counted as one
  std::string Report() const;  // KELMO.LST, empty when absent

  TempDir dir;
};

// A report with its date and time lines replaced by a marker, for comparing blocks.
std::string WithoutDates(const std::string& report);

}  // namespace kelmo::test
