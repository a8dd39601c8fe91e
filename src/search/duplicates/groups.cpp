#include "search/duplicates/groups.h"

namespace kelmo {

DuplicateGroups::DuplicateGroups(const ValueArray& values, const ValueArray* homePhones, const LineMaker& lines,
                                 PhoneWay way, void (*pulse)()) {
  index.Build(values, homePhones, way, pulse);
  if (homePhones != nullptr) {
    groups.emplace<PhoneGroups>().Make(index, values.Size(), lines);
    return;
  }
  groups.emplace<DuplicateLines>().Make(index, lines);
  index.Release();  // the lines are all the pass needs of equal values
}

DuplicateGroup DuplicateGroups::GroupFrom(std::int32_t i) {
  return std::visit([i](auto& made) { return made.GroupFrom(i); }, groups);
}

}  // namespace kelmo
