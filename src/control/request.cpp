#include "control/request.h"

namespace kelmo {

std::string SearchField;
std::string SearchKind;
std::int64_t MatchCount = 0;

}  // namespace kelmo

namespace kelmo {
std::string SearchPattern;
}  // namespace kelmo
