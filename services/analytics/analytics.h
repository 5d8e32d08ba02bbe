// Analytics: the camera's motion detection as one cell motion module and
// rule ("/BoardSys/Event/Motion/..." adapters, the ten analytics and
// privacy-mask actions). Called by the handler table and the media profiles.
#pragma once

#include <string>

#include "services/analytics/active_cells.h"

struct XmlDetail;

// "get" of the motion attributes into *attr: Enable, Sensitivity, BlockW,
// BlockH and Rect (cleared when the reply has none). 0, or -1 after logging
// "error\n" with *attr left as it was.
int RestOnvif_RequestMotionAttr(MotionAttr *attr);
// "put" of Enable, Sensitivity and Rect (only these three). 0, or -1.
int RestOnvif_SetMotionAttr(const MotionAttr &attr);

int OnvifAction_GetVideoAnalyticsConfigurations(std::string *reply, XmlDetail *detail,
                                                const char *body);
int OnvifAction_GetAnalyticsModules(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetRules(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_SetVideoAnalyticsConfiguration(std::string *reply, XmlDetail *detail,
                                               const char *body);
int OnvifAction_ModifyAnalyticsModules(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_ModifyRules(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetSupportedRules(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetSupportedAnalyticsModules(std::string *reply, XmlDetail *detail,
                                             const char *body);
int OnvifAction_GetPrivacyMaskOptions(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetPrivacyMasks(std::string *reply, XmlDetail *detail, const char *body);
