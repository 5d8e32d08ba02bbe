// PTZ presets: GetPresets, SetPreset, GotoPreset and RemovePreset over the
// camera's "/Ptz/Preset" commands, with their device adapters. Called by the
// handler table.
#pragma once

#include <string>
#include <vector>

struct XmlDetail;

// The "Token" of every preset the camera lists. 0, or -1 when the list could
// not be read.
int RestOnvif_RequestGetPresets(std::vector<int> *tokens);
// PUT "/Ptz/Preset?Token=%d", PUT "/Ptz/Preset?Goto=%d", DELETE
// "/Ptz/Preset?Token=%d": the channel's status (0 success).
int RestOnvif_RequestSetPreset(int number);
int RestOnvif_RequestGotoPreset(int number);
int RestOnvif_RequestRemovePreset(int number);

int OnvifAction_GetPresets(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_SetPreset(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GotoPreset(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_RemovePreset(std::string *reply, XmlDetail *detail, const char *body);
