// Motion-detection adapters of the configuration service
// ("/BoardSys/Event/Motion/Attribute/Device0/Channel0"). Called by the
// analytics actions and the media profiles.
#pragma once

#include "services/analytics/active_cells.h"

// "get" of the motion attributes into *attr: Enable, Sensitivity, BlockW,
// BlockH and Rect (cleared when the reply has none). 0, or -1 after logging
// "error\n" with *attr left as it was.
int RestOnvif_RequestMotionAttr(MotionAttr *attr);
// "put" of Enable, Sensitivity and Rect (only these three). 0, or -1.
int RestOnvif_SetMotionAttr(const MotionAttr &attr);
