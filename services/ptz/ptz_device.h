// PTZ adapters of the configuration service: move commands (dome query URIs,
// lens commands) and the "/Ptz/Preset" list and commands. Called by the PTZ
// handlers.
#pragma once

#include <string>
#include <vector>

#include "platform/common_json.h"

#include "services/ptz/ptz_params.h"

// PUT "/BoardSys/Image/Cmd" with {"Type", "CmdParam": {"Device": 0, "Speed",
// "Stop": 0}}, or {"Type", "CmdParam": {"Device": 0, "Stop": 1}} for speed 0.
// The channel's status.
int RestOnvif_RequestBoardLensZoom(int type, int speed);
// Sends one move command (a URI put or a lens command): the channel's status,
// -1 for a command of kind NONE.
int RestOnvif_RequestPtzCommand(const PtzCommand &command);

// The "Token" of every preset the camera lists. 0, or -1 when the list could
// not be read.
int RestOnvif_RequestGetPresets(std::vector<int> *tokens);
// PUT "/Ptz/Preset?Token=%d", PUT "/Ptz/Preset?Goto=%d", DELETE
// "/Ptz/Preset?Token=%d": the channel's status (0 success).
int RestOnvif_RequestSetPreset(int number);
int RestOnvif_RequestGotoPreset(int number);
int RestOnvif_RequestRemovePreset(int number);

// The names clients gave presets, kept in the daemon's own configuration
// ("PresetNames": {"7": "Gate East"}): the camera keeps a preset by its number
// only. The names, or null when none can be read.
JsonPtr RestOnvif_GetPresetNames();
// The name of preset `number` among `names` (null: none); without one
// "Preset%03d", or "" when `orNumber` is false.
std::string RestOnvif_PresetName(const CommonJson *names, int number, bool orNumber = true);
// Stores the name of preset `number`; "" forgets it. 0, or -1 after logging.
int RestOnvif_SetPresetName(int number, const char *name);
