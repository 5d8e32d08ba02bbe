// The "/Onvif" REST node that the camera's other components call through the
// access library: the tree of node descriptors and its get and put handlers.
#pragma once

#include <atomic>

#include "platform/common_json.h"

struct MqHandle;

// User data given to the access library with the module's request callback:
// the main queue through which the node's handlers read and change the
// configuration. One instance per process (RestOnvif_Context()); the module
// handle and the tree root live beside it in the bridge.
struct RestOnvifContext {
    std::atomic<MqHandle *> queue{nullptr};
};
RestOnvifContext *RestOnvif_Context(void);

struct RestTreeNodeDesc;
// A node's get or put handler: 0 or a REST status code (-990xx).
typedef int (*RestTreeHandler)(const char *uri, CommonJson *node, const CommonJson *data,
                               CommonJson *out, RestOnvifContext *ctx);

struct RestTreeNodeDesc {
    const char *uri;
    const char *label;
    const char *describe;
    RestTreeHandler get;
    RestTreeHandler put;
};

// REST status codes of the node's replies.
enum RestStatus {
    REST_OK = 0,
    REST_ERR_PARAM = -99001,
    REST_ERR_INPUT = -99002,
    REST_ERR_METHOD = -99003,
    REST_ERR_URI = -99004,
    REST_ERR_FAILED = -99005,
};

// The module request callback given to Access_Init.
int RestModuleCalleeFunctions(void *callCtx, CommonJson *request, CommonJson **reply,
                              void *userData);
// Builds the tree (idempotent) and deletes it.
int RestTreeGenerate(void);
void RestTreeDestroy(void);
