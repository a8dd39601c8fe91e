#pragma once

#include <string>

namespace kelmo {

// Every text that depends on the searched field, on screen and in the report.
struct FieldTexts {
  const char* windowTitle;      // the pattern window
  const char* label;            // pass header and specific report header
  const char* duplicatesTitle;  // duplicate report header, before "Duplicates"
  const char* valueTitle;       // duplicate report column at 47
};

FieldTexts TextsFor(const std::string& searchField);

}  // namespace kelmo
