// Service configuration: registration with the configuration service, the
// daemon's own configuration document (load, merge over built-in defaults,
// save), its record form and the configuration kinds of the main loop's
// request handler. Called by the start-up chain and HandleReqData.
#pragma once

#include <stdint.h>

#include "platform/common_json.h"

struct MqHandle;
struct OnvifCfgStruct;

int RestOnvif_Init(MqHandle *queue);
// Releases the REST tree and forgets the module handle (exit path).
void RestOnvif_Uninit(void);

int RestOnvif_LoadCfg(CommonJson **document);
int RestOnvif_SaveCfg(const CommonJson *document);
void RestOnvif_CfgJsonToCfgStruct(const CommonJson *document, OnvifCfgStruct *record);
void RestOnvif_CfgStructToCfgJson(const OnvifCfgStruct *record, CommonJson *document);

// Kinds 0..4 of HandleReqData, on `s_cfg_json`; runs under the dispatch lock.
void ServiceConfig_HandleReq(int kind, void *req, int reqLen, int32_t *result, void *out,
                             int outLen);
