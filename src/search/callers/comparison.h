#pragma once

#include <cstdint>
#include <string_view>

#include "search/callers/board.h"
#include "search/callers/names.h"

namespace kelmo::callers {

// One byte each: the levels of every pair kept are held until its evidence is put in words.
enum class HandleLikeness : std::uint8_t { IsName, Same, Alike, Unlike, Missing };
enum class PhoneLikeness : std::uint8_t { Missing, Apart, Overlap };  // Missing: one of the two has no phone
enum class BirthLikeness : std::uint8_t { Missing, Differ, Same, Swapped, DigitOff };
enum class Agreement : std::uint8_t { Missing, Differ, Same };  // of passwords and of locations

// How two users agree, field by field: what a pair's score and evidence are made of.
struct Levels {
  NameLikeness name = NameLikeness::Unlike;
  HandleLikeness handle = HandleLikeness::Missing;
  PhoneLikeness phone = PhoneLikeness::Missing;
  BirthLikeness birth = BirthLikeness::Missing;
  Agreement password = Agreement::Missing, location = Agreement::Missing;
  // Which phones overlap, of i and of j: 0 the data phone, 1 the home phone.
  std::uint8_t phoneOfI = 0, phoneOfJ = 0;
  bool handleOfI = true;  // IsName: i's handle is j's name (else j's handle is i's name)
};

// Birthdates "MM-DD-YY": the same but for day and month; the same but for one digit.
bool DayMonthSwapped(std::string_view a, std::string_view b);
bool OneDigitOff(std::string_view a, std::string_view b);
// The birthdates' likeness, from their bytes (0: none).
BirthLikeness CompareBirths(std::uint64_t a, std::uint64_t b);

// Where two users' phones meet: Missing where one of them has none, Overlap with the first
// phone of each that meets (0 the data phone, 1 the home phone), else Apart.
struct PhonesMet {
  PhoneLikeness phone = PhoneLikeness::Missing;
  std::uint8_t ofI = 0, ofJ = 0;
};
PhonesMet ComparePhones(const Board& board, std::int32_t i, std::int32_t j);

// Users i and j of the board compared.
Levels Compare(const Board& board, std::int32_t i, std::int32_t j);

}  // namespace kelmo::callers
