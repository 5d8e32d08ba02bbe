// The "/Onvif" REST node: its tree of descriptors, the dispatcher that the
// access library calls on its own thread, and the get and put handlers.
#include "bridge/rest_node.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <shared_mutex>
#include <string>
#include <vector>

#include "bridge/service_config.h"
#include "platform/common_log.h"
#include "platform/common_tree.h"
#include "runtime/log_text.h"
#include "runtime/manager_context.h"
#include "runtime/mq.h"
#include "runtime/timer.h"

namespace {

// The three handlers are declared ahead because the descriptor table below takes their addresses.
// They run from RestModuleCalleeFunctions with s_tree_lock held shared, so `node` stays valid
// until they return. `out` becomes the reply's "Data", and the return value its "Header/Code".
int RestTreeDefaultGet(const char *uri, CommonJson *node, const CommonJson *data, CommonJson *out,
                       RestOnvifContext *ctx);
int RestTreeAtrributeGet(const char *uri, CommonJson *node, const CommonJson *data, CommonJson *out,
                         RestOnvifContext *ctx);
int RestTreeAtrributeSet(const char *uri, CommonJson *node, const CommonJson *data, CommonJson *out,
                         RestOnvifContext *ctx);

// Attached to the tree's items by reference, so they live for the process.
RestTreeNodeDesc s_rest_nodes[] = {
    {"/Onvif", "Onvif", "This is Onvif describe", RestTreeDefaultGet, nullptr},
    {"/Onvif/Port", "Port", "This is Onvif describe", RestTreeAtrributeGet, nullptr},
    {"/Onvif/OnvifCfg", "OnvifCfg", "This is Onvif config", RestTreeAtrributeGet,
     RestTreeAtrributeSet},
};

// The context used when the library passes no user data. The handlers take the queue from it with
// an atomic load at each request.
RestOnvifContext s_rest_ctx;

// The tree is built by start-up task 0 after the registration, so REST calls
// on the library thread may already arrive; they hold the lock shared while
// they walk the tree and run a handler, building and deleting hold it alone.
std::shared_mutex s_tree_lock;
// Root of the descriptor tree, null before RestTreeGenerate and after RestTreeDestroy. Read or
// change it with s_tree_lock held; the lookup helpers below take no lock themselves and rely on
// their caller for it.
CommonJson *s_tree_root = nullptr;

// Cuts a path at its slashes and drops empty components, so "/Onvif//Port/" gives "Onvif" and
// "Port", while "/" and "" give an empty list. `path` must not be null.
std::vector<std::string> SplitPath(const char *path) {
    std::vector<std::string> parts;
    std::string cur;
    for (const char *p = path; *p; ++p) {
        if (*p == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(*p);
        }
    }
    // The last component has no slash after it to push it, so it is added here.
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// The deepest existing node on `uri`'s path and the number of components
// that it covers.
CommonJson *RestTreeGetAttachPosByUri(const char *uri, size_t *matched, size_t *total) {
    std::vector<std::string> parts = SplitPath(uri);
    CommonJson *cur = s_tree_root;
    size_t i = 0;
    for (; i < parts.size(); ++i) {
        // Each component is a member name in the parent object, which is why a node must be stored
        // under the last component of its URI.
        CommonJson *next = Common_cJSON_GetObjectItem(cur, parts[i].c_str());
        if (!next) break;
        cur = next;
    }
    *matched = i;
    *total = parts.size();
    // With only "/Onvif" in the tree, "/Onvif/Port" returns the Onvif node with 1 of 2 matched, so
    // the new item belongs under it. Equal counts mean the node exists already.
    return cur;
}

// Looks up the node for a request URI, or null when a component is missing or there is no tree. A
// URI with no components yields the root itself, which carries no descriptor, so NodeDesc then
// returns null for it.
CommonJson *RestTreeGetNodeByUri(const char *uri) {
    if (!s_tree_root) return nullptr;
    std::string path(uri);
    size_t q = path.find('?');
    // The query is cut off before the split: "/Onvif/Port?a=1" finds the same node as
    // "/Onvif/Port". The handler still receives the full URI.
    if (q != std::string::npos) path.erase(q);
    CommonJson *cur = s_tree_root;
    for (const std::string &part : SplitPath(path.c_str())) {
        cur = Common_cJSON_GetObjectItem(cur, part.c_str());
        if (!cur) return nullptr;
    }
    return cur;
}

const RestTreeNodeDesc *NodeDesc(const CommonJson *node) {
    size_t size = 0;
    void *data = node ? Common_cJSON_GetItemExtData(node, &size) : nullptr;
    // The attached size must be exactly that of a descriptor before the pointer is cast; an item
    // without such data yields null. The descriptor is borrowed from s_rest_nodes.
    if (!data || size != sizeof(RestTreeNodeDesc)) return nullptr;
    return static_cast<const RestTreeNodeDesc *>(data);
}

// Known codes return a literal and `buf` stays untouched; any other code is printed into `buf`, so
// the caller must keep `buf` alive while it uses the result.
const char *StatusText(int code, char *buf, size_t len) {
    switch (code) {
    case REST_ERR_PARAM:
    case REST_ERR_INPUT: return "Input parameter Invalid";
    case REST_ERR_METHOD: return "No such method";
    case REST_ERR_URI: return "No such Uri";
    case REST_ERR_FAILED: return "Operation failed";
    default: snprintf(buf, len, "Unknown error, %d", code); return buf;
    }
}

// The envelope of an incoming call: 0 with the method ("get" / "put") and
// URI, or -99002.
int ParserCheckInputJson(const CommonJson *request, bool *isPut, const char **uri,
                         const CommonJson **data) {
    // The outputs are written on success alone. `*uri` and `*data` then point into `request` and
    // live no longer than it does; `*data` is null when the call has no body, which is not an
    // error here. The method is compared without regard to case.
    int status = 0;
    const CommonJson *method = nullptr;
    const CommonJson *uriItem = nullptr;
    if (!Common_Json_GetItem(request, "Header")) {
        LOG_ERR("Get header fail!\n");
        status = REST_ERR_INPUT;
    } else {
        method = Common_Json_GetItem(request, "Header/Method");
        if (!method || !cJSON_IsString(method) ||
            (strcasecmp(method->valuestring, "get") != 0 &&
             strcasecmp(method->valuestring, "put") != 0)) {
            LOG_ERR("Can't found method!\n");
            status = REST_ERR_INPUT;
        } else {
            uriItem = Common_Json_GetItem(request, "Header/Uri");
            if (!uriItem || !cJSON_IsString(uriItem)) {
                LOG_ERR("Can't found Uri.\n");
                status = REST_ERR_INPUT;
            }
        }
    }
    if (status != 0) {
        LOG_ERR("inparam parse fail!\n");
        return status;
    }
    *isPut = strcasecmp(method->valuestring, "put") == 0;
    *uri = uriItem->valuestring;
    *data = Common_Json_GetItem(request, "Data");
    return 0;
}

// Fetches the current configuration record through the request queue and waits for the answer.
// `result` starts at -1, so a request that returns without setting it still counts as failed.
int ReqCfgRecord(RestOnvifContext *ctx, OnvifCfgStruct *record) {
    int32_t result = -1;
    int ret = Mq_Request(ctx ? ctx->queue.load() : nullptr, ONVIF_REQ_GET_CFG, nullptr, 0, &result,
                         record, static_cast<int>(sizeof(*record)));
    return (ret < 0 || result < 0) ? -1 : 0;
}

// A number member of the put's Data (true and false read as 1 and 0); false
// when absent or not a number.
bool DataNumber(const CommonJson *data, const char *name, double *out) {
    int type = 0;
    double number = 0;
    if (!Common_Json_GetAttrValue(data, -1, name, &type, &number, nullptr, 0)) return false;
    // `*out` is written after this check, so a member of another type leaves the caller's value
    // alone.
    if (type != COMMON_JSON_NUMBER) return false;
    *out = number;
    return true;
}

// An on/off switch of the body: absent (true, `present` false), the number 0
// or 1 (true), or anything else (false: the put is refused, nothing changes).
bool ReadSwitch(const CommonJson *data, const char *name, bool *present, int32_t *out) {
    *present = Common_Json_GetItem(data, name) != nullptr;
    if (!*present) return true;
    double number = -1;
    // -1 is no valid switch value, and the exact comparison also refuses fractions: 0.5 fails
    // instead of being cut to 0. On refusal, and when the member is absent, `*out` keeps what the
    // caller put there.
    if (!DataNumber(data, name, &number) || (number != 0 && number != 1)) {
        LOG_ERR("%s must be 0 or 1: refused\n", name);
        return false;
    }
    *out = static_cast<int32_t>(number);
    return true;
}

// Seconds to milliseconds in 64 bits, since a 32-bit product would overflow above 2147483 s.
// Negative input becomes 0, and 5000000 s (5000000000 ms) is held at 4294967295.
uint32_t FixedIpPeriodMs(int32_t timeoutSec) {
    int64_t ms = static_cast<int64_t>(timeoutSec) * 1000;
    if (ms < 0) ms = 0;
    if (ms > static_cast<int64_t>(UINT32_MAX)) ms = UINT32_MAX;
    return static_cast<uint32_t>(ms);
}

// Lists the direct children of the node with the methods each one offers. For "/Onvif" that is
// Port with "get" and OnvifCfg with "get" and "put".
int RestTreeDefaultGet(const char * /*uri*/, CommonJson *node, const CommonJson * /*data*/,
                       CommonJson *out, RestOnvifContext * /*ctx*/) {
    if (!node || !out) {
        LOG_ERR("curObj or outObj is NULL!\n");
        return REST_ERR_INPUT;
    }
    CommonJson *list = Common_cJSON_CreateArray();
    if (!list) return REST_ERR_FAILED;
    for (CommonJson *child = node->child; child; child = child->next) {
        const RestTreeNodeDesc *desc = NodeDesc(child);
        // A child without a descriptor ends the list; the entries gathered so far are still
        // returned with REST_OK.
        if (!desc) break;
        CommonJson *entry = Common_cJSON_CreateObject();
        CommonJson *methods = Common_cJSON_CreateArray();
        if (!entry || !methods) {
            Common_cJSON_Delete(entry);
            Common_cJSON_Delete(methods);
            break;
        }
        Common_cJSON_AddItemToObject(entry, "Uri", Common_cJSON_CreateString(desc->uri));
        Common_cJSON_AddItemToObject(entry, "Label", Common_cJSON_CreateString(desc->label));
        Common_cJSON_AddItemToObject(entry, "Describe", Common_cJSON_CreateString(desc->describe));
        if (desc->get) Common_cJSON_AddItemToArray(methods, Common_cJSON_CreateString("get"));
        if (desc->put) Common_cJSON_AddItemToArray(methods, Common_cJSON_CreateString("put"));
        Common_cJSON_AddItemToObject(entry, "Method", methods);
        Common_cJSON_AddItemToArray(list, entry);
    }
    // Until this succeeds the array is still ours, so a failure has to delete it.
    if (Common_cJSON_AddItemToObject(out, "List", list) != 0) {
        Common_cJSON_Delete(list);
        return REST_ERR_FAILED;
    }
    return REST_OK;
}

int RestTreeAtrributeGet(const char *uri, CommonJson *node, const CommonJson * /*data*/,
                         CommonJson *out, RestOnvifContext *ctx) {
    if (!uri || !node || !out) {
        LOG_ERR("curObj or outObj is NULL!\n");
        return REST_ERR_INPUT;
    }
    // `uri` is the caller's text, with its original case and any query, hence the case-blind
    // substring search instead of a comparison.
    if (strcasestr(uri, "Onvif/Port")) {
        int32_t result = -1;
        char name[] = "OnvifPort";
        // `out` itself is the reply target of this request; nothing is added to it here
        // afterwards.
        int ret = Mq_Request(ctx ? ctx->queue.load() : nullptr, ONVIF_REQ_GET_CFG_ITEM, name,
                             static_cast<int>(strlen(name)), &result, out, 0);
        if (ret < 0 || result < 0) {
            LOG_ERR("req failed\n");
            return REST_ERR_FAILED;
        }
        return REST_OK;
    }
    if (strcasestr(uri, "Onvif/OnvifCfg")) {
        OnvifCfgStruct record{};
        if (ReqCfgRecord(ctx, &record) != 0) {
            LOG_ERR("req failed\n");
            return REST_ERR_FAILED;
        }
        Common_Json_SetInt(out, "adaptiveIp", record.adaptiveIp);
        Common_Json_SetInt(out, "authEnable", record.authEnable);
        return REST_OK;
    }
    LOG_ERR("no such uri\n");
    return REST_ERR_INPUT;
}

// Changes the configuration by read-modify-write: reads the whole record, checks both switches,
// changes the fields concerned and sends the whole record back, so members the body doesn't name
// keep the values just read.
int RestTreeAtrributeSet(const char *uri, CommonJson *node, const CommonJson *data, CommonJson *out,
                         RestOnvifContext *ctx) {
    if (!uri || !node || !out) {
        LOG_ERR("curObj or outObj is NULL!\n");
        return REST_ERR_INPUT;
    }
    LOG_WARN("try to put attribute %s\n", LogText(uri).c_str());
    if (!strcasestr(uri, "Onvif/OnvifCfg")) {
        LOG_ERR("no such uri\n");
        return REST_ERR_INPUT;
    }
    OnvifCfgStruct record{};
    if (ReqCfgRecord(ctx, &record) != 0) {
        LOG_ERR("req failed\n");
        return REST_ERR_FAILED;
    }
    // A put without "Data" succeeds and changes nothing, provided the record could be read.
    if (!data) return REST_OK;

    // Both switches fail closed: anything but the numbers 0 and 1 (mode 2 of
    // authEnable is the stored document's alone; a text "1" is no switch) is
    // refused before anything changes.
    bool setAuth = false, setAdaptive = false;
    // Preloaded with the current values because ReadSwitch leaves them alone for an absent member.
    // A stored authEnable of 2 thus survives a put that names only adaptiveIp.
    int32_t auth = record.authEnable, adaptive = record.adaptiveIp;
    if (!ReadSwitch(data, "authEnable", &setAuth, &auth) ||
        !ReadSwitch(data, "adaptiveIp", &setAdaptive, &adaptive))
        return REST_ERR_INPUT;
    // Only a real change touches the timer: sending 1 while adaptive IP is already 1 neither
    // restarts the clock nor clears the last outcome.
    if (setAdaptive && adaptive != record.adaptiveIp) {
        if (adaptive == 1) {
            // A new adaptive-IP run: forget the last outcome and start the clock.
            record.fixedIp = 0;
            memset(record.fixedIpAddr, 0, sizeof(record.fixedIpAddr));
            // The record's timeout is in seconds: 120 starts a period of 120000 ms.
            Timer_Start(ONVIF_TIMER_FIXED_IP, FixedIpPeriodMs(record.timeout));
            record.adaptiveIp = 1;
        } else {
            Timer_Stop(ONVIF_TIMER_FIXED_IP);
            record.adaptiveIp = 0;
        }
    }
    if (setAuth) record.authEnable = auth;
    LOG_WARN("adaptiveIp=%d authEnable=%d\n", record.adaptiveIp, record.authEnable);

    int32_t result = -1;
    int ret = Mq_Request(ctx ? ctx->queue.load() : nullptr, ONVIF_REQ_SET_CFG, &record,
                         static_cast<int>(sizeof(record)), &result, nullptr, 0);
    if (ret < 0 || result < 0) {
        LOG_ERR("req failed\n");
        return REST_ERR_FAILED;
    }
    return REST_OK;
}

}  // namespace

RestOnvifContext *RestOnvif_Context(void) { return &s_rest_ctx; }

// Builds the tree from s_rest_nodes and may be called again: nodes already present are skipped, so
// a call after a failure adds just what is missing.
int RestTreeGenerate(void) {
    std::unique_lock<std::shared_mutex> lock(s_tree_lock);
    if (!s_tree_root) {
        s_tree_root = Common_cJSON_CreateObject();
        if (!s_tree_root) return -1;
    }
    // Parents must stand before their children in the table. On an empty tree "/Onvif" matches 0
    // of 1 and goes under the root; "/Onvif/Port" then matches 1 of 2 and goes under Onvif. In the
    // reverse order Port would land directly under the root.
    for (RestTreeNodeDesc &desc : s_rest_nodes) {
        size_t matched = 0;
        size_t total = 0;
        CommonJson *parent = RestTreeGetAttachPosByUri(desc.uri, &matched, &total);
        if (matched == total) {
            LOG_DBG("already has uri %s\n", desc.uri);
            continue;
        }
        CommonJson *item = Common_cJSON_CreateObject();
        if (!item) return -1;
        Common_cJSON_SetItemExtData(item, &desc, sizeof(desc));
        // The label is the member name that later lookups search for, so it must equal the last
        // component of the URI.
        if (Common_cJSON_AddItemToObject(parent, desc.label, item) != 0) {
            Common_cJSON_Delete(item);
            return -1;
        }
    }
    return 0;
}

void RestTreeDestroy(void) {
    // The exclusive lock waits for running handlers to finish, as they hold node pointers. With
    // the root null again, later calls are answered with REST_ERR_URI.
    std::unique_lock<std::shared_mutex> lock(s_tree_lock);
    Common_cJSON_Delete(s_tree_root);
    s_tree_root = nullptr;
}

// Handles one REST call: parse the envelope, find the node, pick its handler, run it and wrap the
// outcome. Errors from these steps travel in the reply's "Header/Code" while the function returns
// 0; -1 is kept for a null `callCtx` or `request`.
int RestModuleCalleeFunctions(void *callCtx, CommonJson *request, CommonJson **reply,
                              void *userData) {
    if (!callCtx || !request) return -1;
    RestOnvifContext *ctx =
        userData ? static_cast<RestOnvifContext *>(userData) : RestOnvif_Context();

    bool isPut = false;
    const char *uri = nullptr;
    const CommonJson *data = nullptr;
    int status = ParserCheckInputJson(request, &isPut, &uri, &data);

    JsonPtr output(Common_Json_New());
    {
        // Held from the lookup until the handler returns, because `node` points into the tree; the
        // block ends before the answer is built, which no longer needs it.
        std::shared_lock<std::shared_mutex> lock(s_tree_lock);
        CommonJson *node = nullptr;
        const RestTreeNodeDesc *desc = nullptr;
        if (status == 0) {
            node = RestTreeGetNodeByUri(uri);
            if (!node) {
                LOG_ERR("no such uri %s\n", LogText(uri).c_str());
                status = REST_ERR_URI;
            }
        }
        if (status == 0) {
            desc = NodeDesc(node);
            if (!desc) {
                LOG_ERR("no such node or size error\n");
                status = REST_ERR_FAILED;
            } else if ((isPut && !desc->put) || (!isPut && !desc->get)) {
                LOG_ERR("no such method\n");
                status = REST_ERR_METHOD;
            }
        }
        if (status == 0 && output) {
            RestTreeHandler handler = isPut ? desc->put : desc->get;
            status = handler(uri, node, data, output.get(), ctx);
        } else if (status == 0) {
            status = REST_ERR_FAILED;
        }
    }

    // A handler that wrote nothing, such as a successful put, gives an answer without "Data"
    // instead of an empty object.
    if (output && Common_Json_Size(output.get()) == 0) output.reset();
    // Without a place for the reply the handler has still run and its changes stand.
    if (!reply) return 0;

    JsonPtr answer(Common_Json_New());
    if (!answer) {
        *reply = nullptr;
        return 0;
    }
    Common_Json_SetInt(answer.get(), "Header/Code", status);
    if (status != 0) {
        char buf[32];
        Common_Json_SetText(answer.get(), "Header/Describe", StatusText(status, buf, sizeof(buf)));
    }
    // Ownership passes to the answer only when the add succeeds; otherwise `output` keeps the
    // object and frees it on return.
    if (output && Common_Json_AddItem(answer.get(), "Data", output.get()) == 0) output.release();
    *reply = answer.release();
    return 0;
}
