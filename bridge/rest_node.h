// The "/Onvif" REST node that the camera's other components call through the
// access library: the tree of node descriptors and its get and put handlers.
#pragma once

#include "platform/common_json.h"

// The module request callback given to Access_Init.
int RestModuleCalleeFunctions(void *callCtx, CommonJson *request, CommonJson **reply,
                              void *userData);
// Builds the tree (idempotent) and deletes it.
int RestTreeGenerate(void);
void RestTreeDestroy(void);
