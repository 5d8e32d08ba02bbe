// Service configuration: registration with the configuration service, the
// configuration document and its record form. Called by start-up task 0 and
// by HandleReqData for the configuration kinds.
#include "bridge/service_config.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <atomic>

#include "bridge/rest_channel.h"
#include "bridge/rest_node.h"
#include "platform/common_log.h"
#include "runtime/async_task.h"
#include "runtime/manager_context.h"
#include "runtime/mq.h"

const char *const SERVICE_CONFIG_DEFAULT_JSON =
    "{\"AuthEnable\":1,\"OnvifPort\":80,\"AdaptiveIp\":0,\"DiscoveryMode\":0,"
    "\"TZ\":{\"TimeZone\":\"UTC\",\"TimeOffset\":800,\"Name\":\"\"},\"DST\":{\"Name\":\"\"},"
    "\"PresetNames\":{},\"BuildTime\":\"2018-1-19 18:16Z\"}";

namespace {

// The configuration document. Only ServiceConfig_HandleReq touches it, and
// that runs inside HandleReqData under the main loop's dispatch lock.
CommonJson *s_cfg_json = nullptr;

const char *const kAlarmEventUri = "/Alarm/Subscribe/Status";

// Alarm reports from the configuration service arrive on a library thread at
// the event service's alarm intake (RestOnvif_SetAlarmReport); without one a
// report is only logged here.
int ServiceConfig_AlarmEventPending(void * /*callCtx*/, const char *uri, CommonJson * /*event*/,
                                    void * /*reserved*/, void * /*userData*/) {
    LOG_DBG("alarm event %s not handled yet\n", uri ? uri : "NULL");
    return 0;
}

// Where alarm reports go; set before task 0 runs, read by RestOnvif_Init.
std::atomic<AccessEventCb> s_alarm_report{ServiceConfig_AlarmEventPending};

// A number entry as a 32-bit value; false when absent, not a number or out of
// range (then the entry reads as its default).
bool ReadInt32(const CommonJson *doc, const char *name, int32_t *out) {
    int type = 0;
    double number = 0;
    if (!Common_Json_GetAttrValue(doc, -1, name, &type, &number, nullptr, 0)) return false;
    if (type != COMMON_JSON_NUMBER || !isfinite(number)) return false;
    if (number < static_cast<double>(INT32_MIN) || number > static_cast<double>(INT32_MAX))
        return false;
    *out = static_cast<int32_t>(number);
    return true;
}

void RequestLoad(int32_t *result) { *result = RestOnvif_LoadCfg(&s_cfg_json); }

void RequestGetItem(const char *name, int32_t *result, CommonJson *out) {
    if (!out || !s_cfg_json) return;
    if (name && *name) {
        const CommonJson *item = Common_Json_GetItem(s_cfg_json, name);
        if (!item) {
            LOG_ERR("%s cfg error\n", name);
            return;
        }
        CommonJson *copy = Common_Json_Duplicate(item);
        if (!copy) return;
        if (Common_Json_AddItem(out, item->string ? item->string : name, copy) != 0) {
            Common_Json_Delete(copy);
            return;
        }
        *result = 0;
        return;
    }
    CommonJson *copy = Common_Json_Duplicate(s_cfg_json);
    if (!copy) return;
    if (Common_Json_AddItem(out, "Data", copy) != 0) {
        Common_Json_Delete(copy);
        return;
    }
    *result = 0;
}

void RequestGetCfg(int32_t *result, void *out, int outLen) {
    if (!out || outLen < static_cast<int>(sizeof(OnvifCfgStruct)) || !s_cfg_json) return;
    RestOnvif_CfgJsonToCfgStruct(s_cfg_json, static_cast<OnvifCfgStruct *>(out));
    *result = 0;
}

// Save, then reload so that the document in memory is what the service stored.
void SaveAndReload(int32_t *result) {
    if (RestOnvif_SaveCfg(s_cfg_json) != 0) {
        LOG_ERR("cfg error\n");
        return;
    }
    RestOnvif_LoadCfg(&s_cfg_json);
    *result = 0;
    LOG_INFO("set config done\n");
}

void RequestMerge(const CommonJson *input, int32_t *result) {
    // A failed merge is reported as such: nothing is saved.
    if (!input || !s_cfg_json || JsonOper_MergeObj(s_cfg_json, input, 0) < 0) {
        LOG_ERR("merge cfg failed\n");
        return;
    }
    SaveAndReload(result);
}

void RequestSetCfg(const void *req, int reqLen, int32_t *result) {
    if (!req || reqLen < static_cast<int>(sizeof(OnvifCfgStruct)) || !s_cfg_json) return;
    RestOnvif_CfgStructToCfgJson(static_cast<const OnvifCfgStruct *>(req), s_cfg_json);
    // Task 6 refreshes the manager's record; its own request waits for the
    // dispatch lock held here and so reads the values saved below.
    AsyncTaskRunner *runner = OnvifMain_TaskRunner();
    if (runner) Utils_AsyncTaskAdd(runner, ONVIF_TASK_GET_CFG, 0, nullptr, 0);
    SaveAndReload(result);
}

}  // namespace

void RestOnvif_CfgJsonToCfgStruct(const CommonJson *document, OnvifCfgStruct *record) {
    if (!record) return;
    LOG_DBG("\n");
    int32_t v = 80;
    if (!ReadInt32(document, "OnvifPort", &v) || v < 1) v = 80;
    record->onvifPort = v;

    v = 0;
    if (!ReadInt32(document, "AdaptiveIp", &v) || (v != 0 && v != 1)) v = 0;
    record->adaptiveIp = v;

    v = 86400;
    if (!ReadInt32(document, "Timeout", &v) || v < 0) v = 86400;
    record->timeout = v;

    v = 0;
    if (!ReadInt32(document, "FixedIp", &v) || v < 0) v = 0;
    record->fixedIp = v;

    memset(record->fixedIpAddr, 0, sizeof(record->fixedIpAddr));
    if (document)
        Common_Json_GetText(document, "FixedIpAddr", record->fixedIpAddr,
                            sizeof(record->fixedIpAddr));

    v = 1;
    if (!ReadInt32(document, "AuthEnable", &v) || v < 0 || v > 2) v = 1;
    record->authEnable = v;

    v = 0;
    if (!ReadInt32(document, "DiscoveryMode", &v) || (v != 0 && v != 1)) v = 0;
    record->discoveryMode = v;
}

void RestOnvif_CfgStructToCfgJson(const OnvifCfgStruct *record, CommonJson *document) {
    if (!record || !document) return;
    char addr[sizeof(record->fixedIpAddr) + 1] = {0};
    memcpy(addr, record->fixedIpAddr, sizeof(record->fixedIpAddr));
    addr[sizeof(record->fixedIpAddr) - 1] = '\0';
    Common_Json_SetInt(document, "adaptiveIp", record->adaptiveIp);
    Common_Json_SetInt(document, "authEnable", record->authEnable);
    Common_Json_SetInt(document, "FixedIp", record->fixedIp);
    Common_Json_SetText(document, "FixedIpAddr", addr);
}

int RestOnvif_SaveCfg(const CommonJson *document) {
    AccessHandle handle = RestOnvif_ModuleHandle();
    if (!handle) {
        LOG_ERR("module handle is null\n");
        return -1;
    }
    if (!document) {
        LOG_ERR("cfg is null\n");
        return -1;
    }
    OnvifCfgStruct scratch;
    RestOnvif_CfgJsonToCfgStruct(document, &scratch);
    return Access_SaveConfig(handle, document);
}

int RestOnvif_LoadCfg(CommonJson **document) {
    AccessHandle handle = RestOnvif_ModuleHandle();
    if (!document || !handle) {
        LOG_ERR("moduel handle is null or cfg is null\n");
        return -1;
    }
    Common_Json_Delete(*document);
    *document = nullptr;

    CommonJson *rawDefaults = nullptr;
    Access_LoadConfigByType(handle, 1, &rawDefaults);
    JsonPtr platformDefaults(rawDefaults);

    CommonJson *rawSaved = nullptr;
    int ret = Access_LoadConfig(handle, &rawSaved);
    JsonPtr saved(rawSaved);
    if (ret < 0) {
        LOG_WARN("load configure failed, use default configure\n");
        JsonPtr fresh(Common_Json_Parse(SERVICE_CONFIG_DEFAULT_JSON));
        if (fresh && platformDefaults) JsonOper_MergeObj(fresh.get(), platformDefaults.get(), 0);
        if (fresh) Access_SaveConfig(handle, fresh.get());
        *document = fresh.release();
    } else {
        OnvifCfgStruct scratch;
        RestOnvif_CfgJsonToCfgStruct(saved.get(), &scratch);
        // Saved values over the defaults: entries added in a later firmware
        // appear with their default and are stored at once.
        JsonPtr merged(Common_Json_Parse(SERVICE_CONFIG_DEFAULT_JSON));
        if (merged && saved) JsonOper_MergeObj(merged.get(), saved.get(), 0);
        if (merged) Access_SaveConfig(handle, merged.get());
        *document = merged.release();
    }
    if (*document) return 0;
    LOG_ERR("unknown reason\n");
    return -1;
}

void ServiceConfig_HandleReq(int kind, void *req, int reqLen, int32_t *result, void *out,
                             int outLen) {
    if (!result) return;
    *result = -1;
    switch (kind) {
    case ONVIF_REQ_LOAD_CFG: RequestLoad(result); break;
    case ONVIF_REQ_GET_CFG_ITEM:
        RequestGetItem(static_cast<const char *>(req), result, static_cast<CommonJson *>(out));
        break;
    case ONVIF_REQ_GET_CFG: RequestGetCfg(result, out, outLen); break;
    case ONVIF_REQ_MERGE_CFG: RequestMerge(static_cast<const CommonJson *>(req), result); break;
    case ONVIF_REQ_SET_CFG: RequestSetCfg(req, reqLen, result); break;
    default: break;
    }
}

void RestOnvif_SetAlarmReport(AccessEventCb report) {
    s_alarm_report.store(report ? report : ServiceConfig_AlarmEventPending);
}

int RestOnvif_Init(MqHandle *queue) {
    LOG_DBG("do\n");
    if (!queue) {
        LOG_ERR("mq handle was null\n");
        return -1;
    }
    RestOnvifContext *ctx = RestOnvif_Context();
    ctx->queue.store(queue);

    // A retry keeps the registration it has: the library re-registers by
    // itself when the configuration service comes back.
    if (!RestOnvif_ModuleHandle()) {
        JsonPtr reg(Common_Json_New());
        if (!reg || Common_Json_SetText(reg.get(), "SystemName", "tarq") != 0 ||
            Common_Json_SetText(reg.get(), "ModuleName", "Onvif") != 0)
            return -1;
        AccessHandle handle = nullptr;
        int ret = Access_Init(&handle, reg.get(), 0, RestModuleCalleeFunctions, ctx);
        if (ret != 0 || !handle) {
            LOG_ERR("module init fail!\n");
            return -1;
        }
        RestOnvif_SetModuleHandle(handle);
    }

    int32_t result = -1;
    int ret = Mq_Request(queue, ONVIF_REQ_LOAD_CFG, nullptr, 0, &result, nullptr, 0);
    if (ret < 0 || result < 0) {
        LOG_ERR("request load cfg failed\n");
        return -1;
    }

    RestTreeGenerate();
    Access_SubscribeEvent(RestOnvif_ModuleHandle(), kAlarmEventUri, 0, 0, s_alarm_report.load(),
                          ctx);
    LOG_DBG("done\n");
    return 0;
}

void RestOnvif_Uninit(void) {
    RestTreeDestroy();
    RestOnvif_Context()->queue.store(nullptr);
    RestOnvif_SetModuleHandle(nullptr);
}
