/*
 * Decides one pair of users by comparing their values directly.
 */
#include "search/duplicates/rule.h"

#include "text/phones.h"

namespace kelmo {

bool IsDuplicate(const ValueArray& values, const ValueArray* homePhones, std::int32_t i, std::int32_t j) {
  // Testing i alone is enough: a j equal to it is then non-empty too.
  if (homePhones == nullptr) return !values[i].empty() && values[i] == values[j];
  const ValueArray& home = *homePhones;
  return UsersPhonesOverlap(values[i], home[i], values[j], home[j]);
}

}  // namespace kelmo
