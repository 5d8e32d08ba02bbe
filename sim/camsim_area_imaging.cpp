// camsim's imaging and OSD area: image attributes, lens commands, the OSD
// slots. Used by camsim's URI dispatch and fresh state.
#include "sim/camsim_area.h"

namespace {

const char kFresh[] = R"({
 "BoardSys": {
  "Image": {"Attribute": {"Device0": {"Brightness": 128, "Contrast": 128, "Saturation": 128,
    "Hue": 128, "Enable": 1, "Level": 128}}, "Cmd": {}},
  "Osd": {
   "ChannelName": {"Attribute": {"All": {"NameOsdList": [{"String": "Camera 01", "Enable": 1,
     "Size": 1, "UseRemoteBm": 0, "BitMapSize": 0, "X": 16, "Y": 920}]}}},
   "Time": {"Attribute": {"All": {"TimeOsdList": [{"Enable": 1, "Size": 1, "X": 16, "Y": 16,
     "Style": 0, "HourStyle": 0}]}}},
   "MulString": {"Attribute": {"All": {"MulOsdList": [{"String": "", "Enable": 0, "X": 16,
     "Y": 600, "Size": 1, "UseRemoteBm": 0, "BitMapSize": 0}]}}}
  }
 }
})";

const CamsimUriRow kRows[] = {
    {"/BoardSys/Image/Cmd", nullptr, CamsimArea_Accept, nullptr, nullptr},
};

}  // namespace

extern const CamsimArea kCamsimAreaImaging = {"imaging", kFresh, kRows,
                                              sizeof(kRows) / sizeof(kRows[0])};
