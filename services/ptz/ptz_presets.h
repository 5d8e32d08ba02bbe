// PTZ presets: GetPresets, SetPreset, GotoPreset and RemovePreset over the
// camera's "/Ptz/Preset" commands (the adapters are services/ptz/ptz_device.h).
// Called by the handler table.
#pragma once

#include <string>
#include <vector>

struct XmlDetail;

int OnvifAction_GetPresets(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_SetPreset(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GotoPreset(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_RemovePreset(std::string *reply, XmlDetail *detail, const char *body);
