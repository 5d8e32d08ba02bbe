// Analytics: the camera's motion detection as one cell motion module and
// rule (the ten analytics and privacy-mask actions; the adapters are
// services/analytics/motion_device.h). Called by the handler table.
#pragma once

#include <string>

#include "services/analytics/active_cells.h"
#include "services/analytics/motion_device.h"

struct XmlDetail;

// What a change of the motion settings asks: the sensitivity of the module's
// first SimpleItem, the rule's ActiveCells (already checked to be a mask of
// the 22 x 18 cells).
struct MotionRequest {
    bool hasSensitivity = false;
    int sensitivity = 0;
    bool hasCells = false;
    std::string cells;
};
enum MotionSetAction {
    MOTION_SET_VIDEO_ANALYTICS = 0,  // tt:AnalyticsModule and tt:Rule (media)
    MOTION_MODIFY_MODULES = 1,       // tan:AnalyticsModule
    MOTION_MODIFY_RULES = 2,         // tan:Rule
};
// Reads a change request's module and rule. 0, or -1 with the reason in
// *why for a Sensitivity that is not an integer or ActiveCells that are not
// the cell mask.
int XmlParser_MotionSettings(const XmlDetail *detail, MotionSetAction which, MotionRequest *request,
                             std::string *why);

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
