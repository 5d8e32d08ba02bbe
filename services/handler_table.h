// The handler table and the snapshot slot: what the dispatcher calls for each
// recognised action, made from soap/action_list.def. Installed by the manager
// (Dispatch_SetServices) before the request server starts.
#pragma once

#include <array>

#include "soap/action_table.h"
#include "soap/dispatch.h"

// Row i holds the handler of action id i.
extern const std::array<OnvifFunMapEntry, ONVIF_ACTION_COUNT> s_onvif_fun_map;
// The handler table with the snapshot download.
extern const OnvifServices s_onvif_services;
