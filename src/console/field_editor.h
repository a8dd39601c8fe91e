#pragma once

#include <string>

#include "console/key_codes.h"

namespace kelmo {

// The single-line editor behind every typed answer; returns only on an exit key.
void EditField(int MaxLength, int FieldWidth, const std::string& AllowedChars, int Row, int Column, int FieldAttribute,
               const std::string& ExitKeys, std::string& Text, KeyCode& ExitKey);

}  // namespace kelmo
