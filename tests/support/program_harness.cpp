/*
 * Runs the whole program against scripted keys and reads back what it showed, sounded and wrote.
 * Keys are queued with Type, Key or Search before Run, because a script that runs dry ends the
 * run. The backend is active from construction to destruction, so the screen can still be
 * inspected after Run returns.
 */
#include "support/program_harness.h"

#include <filesystem>
#include <regex>

#include "control/startup.h"
#include "platform/screen.h"

namespace kelmo::test {

ProgramHarness::ProgramHarness() { platform::SetActiveBackend(&backend); }
ProgramHarness::~ProgramHarness() { platform::SetActiveBackend(nullptr); }

ProgramHarness& ProgramHarness::Search(const std::string& field, const std::string& kind, const std::string& pattern) {
  Type(field + "\r" + kind + "\r");
  // Only the S kind is given a pattern; for other kinds the argument is ignored, so no stray keys
  // are queued.
  if (kind == "S" || kind == "s") Type(pattern + "\r");
  return *this;
}

Outcome ProgramHarness::Run() {
  try {
    return RunProgram() ? Outcome::EndedKeepingScreen : Outcome::Ended;
  } catch (const platform::ScriptExhausted&) {
    return Outcome::WaitingForKeys;
  }
}

std::string ProgramHarness::Row(int row) const { return platform::RowText(row); }

std::string ProgramHarness::Text(int row, int column, int length) const {
  return Row(row).substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length));
}

std::uint8_t ProgramHarness::Attribute(int row, int column) const {
  return platform::Screen().cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)].attribute;
}

int ProgramHarness::Beeps() const {
  int count = 0;
  for (const auto& sound : backend.sounds) count += sound.beep ? 1 : 0;
  return count;
}

int ProgramHarness::ErrorBeeps() const {
  int count = 0;
  const auto& s = backend.sounds;
  // Counts a 540 tone only when a 380 tone comes directly after it. Writing i + 1 < size, not i <
  // size - 1, keeps an empty list from wrapping around.
  for (std::size_t i = 0; i + 1 < s.size(); ++i)
    if (!s[i].beep && s[i].frequency == 540 && s[i + 1].frequency == 380) ++count;
  return count;
}

std::string ProgramHarness::Report() const {
  return std::filesystem::exists("KELMO.LST") ? ReadBytes("KELMO.LST") : std::string();
}

std::string WithoutDates(const std::string& report) {
  static const std::regex dateLine(R"(\d\d-\d\d-\d\d\d\d  \d\d:\d\d:\d\d\r\n)");
  return std::regex_replace(report, dateLine, "<date>\r\n");
}

}  // namespace kelmo::test
