/*
 * Chooses between equal values and overlapping phones once, by whether home phones are given, and
 * passes every later question to the kind held in the variant.
 */
#include "search/duplicates/groups.h"

namespace kelmo {

DuplicateGroups::DuplicateGroups(const ValueArray& values, const ValueArray* homePhones, const LineMaker& lines,
                                 PhoneWay way, void (*pulse)(), EqualValueIndex::Gathering* gathered) {
  if (homePhones != nullptr) {
    // Built in place, since the groups keep a pointer to the index beside them, which must not
    // move.
    Phones& phones = made.emplace<Phones>();
    phones.index.Build(values, *homePhones, way, pulse);
    phones.groups.Make(phones.index, values.Size(), lines, pulse);
    return;
  }
  EqualValues& equal = made.emplace<EqualValues>();
  if (gathered != nullptr)
    equal.index.Build(values, *gathered, pulse);
  else
    equal.index.Build(values, pulse);
  equal.lines.Make(equal.index, lines, pulse);
  // Both questions are answered from the lines alone from here on.
  equal.index.Release();
}

DuplicateGroup DuplicateGroups::GroupFrom(std::int32_t i) {
  return std::visit([i](auto& kind) { return kind.GroupFrom(i); }, made);
}

std::int32_t DuplicateGroups::NextWithGroup(std::int32_t i) const {
  return std::visit([i](const auto& kind) { return kind.NextWithGroup(i); }, made);
}

}  // namespace kelmo
