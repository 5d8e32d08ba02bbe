// Motion-detection adapters of the configuration service
// ("/BoardSys/Event/Motion/Attribute/Device0/Channel0"). Called by the
// analytics actions and the media profiles.
#pragma once

#include <functional>

#include "services/analytics/active_cells.h"

// "get" of the motion attributes into *attr: Enable, Sensitivity, BlockW,
// BlockH and Rect (cleared when the reply has none). 0, or -1 after logging
// "error\n" with *attr left as it was.
int RestOnvif_RequestMotionAttr(MotionAttr *attr);
// "put" of Enable, Sensitivity and Rect (only these three). 0, or -1.
int RestOnvif_SetMotionAttr(const MotionAttr &attr);
// A change of the motion attributes under their lock: read whole (a read
// that fails, answers without Data or lacks Enable, Sensitivity or Rect is
// DEVICE_UNREADABLE: nothing is written), `change` edits the record (its
// non-zero value stops it unwritten), then the three members are put.
// DEVICE_CHANGED, DEVICE_UNREADABLE, DEVICE_UNWRITTEN or the change's value.
int RestOnvif_ChangeMotionAttr(const std::function<int(MotionAttr *attr)> &change);
