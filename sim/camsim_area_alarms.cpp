// camsim's alarms area: motion detection attributes and grid (alarm events
// themselves come from camsimctl). Used by camsim's URI dispatch and fresh state.
#include "sim/camsim_area.h"

namespace {

const char kFresh[] = R"({
 "BoardSys": {
  "Event": {"Motion": {"Attribute": {"Device0": {"Channel0": {"Enable": 1, "Sensitivity": 3,
    "BlockW": 22, "BlockH": 18,
    "Rect": "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"}}}}}
 }
})";

}  // namespace

extern const CamsimArea kCamsimAreaAlarms = {"alarms", kFresh, nullptr, 0};
