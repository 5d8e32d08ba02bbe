// Service configuration: registration with the configuration service, the
// daemon's own configuration document (load, merge over built-in defaults,
// save), its record form and the configuration kinds of the main loop's
// request handler. Called by the start-up chain and HandleReqData.
#pragma once

#include <stdint.h>

#include "platform/access.h"
#include "platform/common_json.h"

struct MqHandle;
struct OnvifCfgStruct;

int RestOnvif_Init(MqHandle *queue);
// The alarm intake (the event service's RestAccessAlarmReport), which
// RestOnvif_Init subscribes to "/Alarm/Subscribe/Status". Set by the manager
// before task 0 runs; null restores the default, which only logs a report.
void RestOnvif_SetAlarmReport(AccessEventCb report);
// Releases the REST tree and forgets the module handle (exit path).
void RestOnvif_Uninit(void);

int RestOnvif_LoadCfg(CommonJson **document);
int RestOnvif_SaveCfg(const CommonJson *document);
void RestOnvif_CfgJsonToCfgStruct(const CommonJson *document, OnvifCfgStruct *record);
void RestOnvif_CfgStructToCfgJson(const OnvifCfgStruct *record, CommonJson *document);

// Kinds 0..4 of HandleReqData, on `s_cfg_json`; runs under the dispatch lock.
// What each kind takes (through Mq_Request):
//   0 ONVIF_REQ_LOAD_CFG      no input, no output.
//   1 ONVIF_REQ_GET_CFG_ITEM  req: entry name (zero-terminated text) or null;
//                             out: a CommonJson object that receives a copy of
//                             the entry under its stored name, or of the whole
//                             document under "Data" when no name is given.
//   2 ONVIF_REQ_GET_CFG       out: OnvifCfgStruct, outLen >= 40.
//   3 ONVIF_REQ_MERGE_CFG     req: a CommonJson object laid over the document,
//                             which is then saved and reloaded.
//   4 ONVIF_REQ_SET_CFG       req: OnvifCfgStruct, reqLen >= 40; saved, reloaded,
//                             and the manager's record refreshed by task 6.
void ServiceConfig_HandleReq(int kind, void *req, int reqLen, int32_t *result, void *out,
                             int outLen);

// The built-in default document.
extern const char *const SERVICE_CONFIG_DEFAULT_JSON;
