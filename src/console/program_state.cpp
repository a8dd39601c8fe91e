/*
 * Holds the storage for the program-wide settings: empty strings and zeros until start-up fills
 * them.
 */
#include "console/program_state.h"

namespace kelmo {

std::string ProgramVersion;
std::int16_t VideoMode = 0;
std::array<std::int16_t, 16> ColourTable{};
std::string UpperLetters, LowerLetters, DigitChars, PunctuationChars, PrintableChars;
std::string PatternChars;
std::string ExitOnEnter, ExitOnEscOrEnter;

}  // namespace kelmo
