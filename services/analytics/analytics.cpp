// Analytics: the cell motion actions (configurations, modules, rules, the
// supported ones, privacy masks) over the motion-detection adapters of
// services/analytics/motion_device.cpp. Called by the handler table.
#include "services/analytics/analytics.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <limits.h>

#include "bridge/object_change.h"
#include "platform/common_log.h"
#include "services/analytics/analytics_templates.h"
#include "soap/action_table.h"
#include "soap/element_text.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "soap/soap_fault.h"
#include "soap/xs_value.h"

namespace {

// Where the module and the rule are in each set action.
struct MotionSetForm {
    const char *moduleNs;
    const char *moduleLocal;  // null: the action sets no module
    const char *ruleNs;
    const char *ruleLocal;  // null: the action sets no rule
    SoapFaultId fault;      // what a value the camera cannot take is answered with
};

// By MotionSetAction.
const MotionSetForm kMotionSetForms[] = {
    {ONVIF_NS_TT, "AnalyticsModule", ONVIF_NS_TT, "Rule", FAULT_CONFIG_MODIFY},
    {ONVIF_NS_TAN, "AnalyticsModule", nullptr, nullptr, FAULT_INVALID_MODULE},
    {nullptr, nullptr, ONVIF_NS_TAN, "Rule", FAULT_INVALID_RULE},
};

// The first SimpleItem of the module's first Parameters sets the
// sensitivity, whatever its name. Reasons a request is refused go to *why.
bool ReadModule(mxml_node_t *action, const MotionSetForm &form, MotionRequest *request,
                std::string *why) {
    mxml_node_t *module = XmlParam_Find(action, form.moduleNs, form.moduleLocal);
    mxml_node_t *params = XmlParam_Find(module, ONVIF_NS_TT, "Parameters");
    mxml_node_t *item = XmlParam_Find(params, ONVIF_NS_TT, "SimpleItem");
    const char *value = item != nullptr ? mxmlElementGetAttr(item, "Value") : nullptr;
    if (value == nullptr) {
        return true;
    }
    switch (XsParseWhole(value, &request->sensitivity)) {
    case 0: break;
    case -2: *why = "Sensitivity is not a whole number"; return false;
    default: *why = "Sensitivity is not a number"; return false;
    }
    // The camera keeps six steps (0 is detection off): another value would
    // be stored as its step.
    const int s = request->sensitivity;
    if (s != 0 && MotionLevelToSensitivity(MotionSensitivityToLevel(s)) != s) {
        *why = "Sensitivity is none of 0, 10, 20, 40, 60, 80, 100";
        return false;
    }
    // The camera's cells are its own grid.
    mxml_node_t *layout = XmlParam_Find(params, ONVIF_NS_TT, "CellLayout");
    const char *columns = mxmlElementGetAttr(layout, "Columns");
    const char *rows = mxmlElementGetAttr(layout, "Rows");
    if ((columns && strcmp(columns, "22") != 0) || (rows && strcmp(rows, "18") != 0)) {
        *why = "The cell layout is the camera's 22 x 18";
        return false;
    }
    request->hasSensitivity = true;
    return true;
}

// The rule's ActiveCells: the SimpleItems of its first Parameters, from the
// first one on, up to one whose Name contains "ActiveCells".
bool ReadRule(mxml_node_t *action, const MotionSetForm &form, MotionRequest *request,
              std::string *why) {
    mxml_node_t *rule = XmlParam_Find(action, form.ruleNs, form.ruleLocal);
    mxml_node_t *params = XmlParam_Find(rule, ONVIF_NS_TT, "Parameters");
    mxml_node_t *item = XmlParam_Find(params, ONVIF_NS_TT, "SimpleItem");
    bool cells = false;
    for (; item != nullptr; item = mxmlGetNextSibling(item)) {
        if (!XmlParam_Is(item, ONVIF_NS_TT, "SimpleItem")) {
            continue;
        }
        const char *name = mxmlElementGetAttr(item, "Name");
        const char *value = mxmlElementGetAttr(item, "Value");
        if (name == nullptr) {
            continue;
        }
        // The delays and the cell count the rule shows are the camera's own
        // (the count as each reply shows it).
        if (value && ((strstr(name, "Delay") && strcmp(value, "1000") != 0) ||
                      (strcmp(name, "MinCount") == 0 && strcmp(value, "4") != 0 &&
                       strcmp(value, "5") != 0))) {
            *why = std::string(name) + " is the camera's own";
            return false;
        }
        if (cells || strstr(name, "ActiveCells") == nullptr) {
            continue;
        }
        cells = true;
        if (value == nullptr) {
            continue;
        }
        // Checked before anything is read from or written to the camera.
        MotionAttr scratch;
        const ActiveCellsStatus status = ActiveCellsToMotionRect(value, &scratch);
        if (status < 0) {
            *why = ActiveCells_StatusText(status);
            return false;
        }
        request->hasCells = status == ACTIVE_CELLS_SET;
        request->cells = value;
    }
    return true;
}

// `answer` builds the action's success reply.
int MotionSet(std::string *reply, XmlDetail *detail, MotionSetAction which,
              int (*answer)(std::string *reply)) {
    const MotionSetForm &form = kMotionSetForms[which];
    MotionRequest request;
    std::string why;
    if (XmlParser_MotionSettings(detail, which, &request, &why) != 0) {
        LOG_WARN("motion settings refused: %s\n", why.c_str());
        return HttpRsp_Fault(reply, form.fault, XmlEscape(why));
    }

    // Without the current attributes a write would reset what the request
    // does not name (Enable 0: detection off).
    const int changed = RestOnvif_ChangeMotionAttr([&request](MotionAttr *attr) {
        if (request.hasSensitivity) {
            MotionAttr_ApplySensitivity(attr, request.sensitivity);
        }
        if (request.hasCells) {
            ActiveCellsToMotionRect(request.cells.c_str(), attr);
        }
        return 0;
    });
    if (changed != DEVICE_CHANGED) {
        return HttpRsp_Fault(reply, FAULT_DEVICE_FAILED);
    }
    return answer(reply);
}

// The attributes for a reply: zero (detection off, every cell active) when
// they cannot be read.
MotionAttr ReadForReply() {
    MotionAttr attr;
    if (RestOnvif_RequestMotionAttr(&attr) != 0) {
        attr = MotionAttr();
    }
    return attr;
}

}  // namespace

int XmlParser_MotionSettings(const XmlDetail *detail, MotionSetAction which, MotionRequest *request,
                             std::string *why) {
    *request = MotionRequest();
    const MotionSetForm &form = kMotionSetForms[which];
    mxml_node_t *action = detail != nullptr ? detail->actionNode : nullptr;
    if ((form.moduleLocal != nullptr && !ReadModule(action, form, request, why)) ||
        (form.ruleLocal != nullptr && !ReadRule(action, form, request, why))) {
        return -1;
    }
    return 0;
}

// ---- actions ----------------------------------------------------------------

int OnvifAction_GetVideoAnalyticsConfigurations(std::string *reply, XmlDetail *, const char *) {
    const MotionAttr attr = ReadForReply();
    return HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_GET_VIDEOANALYTICSCONFIGURATIONS>(
                                       ONVIF_XMLNS, MotionAttr_ReportedSensitivity(attr),
                                       XmlEscape(MotionRectToActiveCells(attr))));
}

int OnvifAction_GetAnalyticsModules(std::string *reply, XmlDetail *, const char *) {
    const MotionAttr attr = ReadForReply();
    return HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTP_GET_ANALYTICSMODULES>(
                                       ONVIF_XMLNS, MotionAttr_ReportedSensitivity(attr)));
}

int OnvifAction_GetRules(std::string *reply, XmlDetail *, const char *) {
    return HttpRsp_Frame200(
        reply, XmlFormat<ONVIF_HTTP_GET_RULES>(ONVIF_XMLNS,
                                               XmlEscape(MotionRectToActiveCells(ReadForReply()))));
}

int OnvifAction_SetVideoAnalyticsConfiguration(std::string *reply, XmlDetail *detail,
                                               const char *) {
    return MotionSet(reply, detail, MOTION_SET_VIDEO_ANALYTICS,
                     HttpRsp_Fixed<ONVIF_HTTP_SetVideoAnalyticsConfigurations_BODY>);
}

int OnvifAction_ModifyAnalyticsModules(std::string *reply, XmlDetail *detail, const char *) {
    return MotionSet(reply, detail, MOTION_MODIFY_MODULES,
                     HttpRsp_Fixed<ONVIF_HTTP_ModifyAnalyticsModules_BODY>);
}

int OnvifAction_ModifyRules(std::string *reply, XmlDetail *detail, const char *) {
    return MotionSet(reply, detail, MOTION_MODIFY_RULES,
                     HttpRsp_Fixed<ONVIF_HTTP_ModifyRules_BODY>);
}

int OnvifAction_GetSupportedRules(std::string *reply, XmlDetail *, const char *) {
    return HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_SupportedRules_BODY>());
}

int OnvifAction_GetSupportedAnalyticsModules(std::string *reply, XmlDetail *, const char *) {
    return HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_SupportedAnalyticsModules_BODY>());
}

int OnvifAction_GetPrivacyMaskOptions(std::string *reply, XmlDetail *, const char *) {
    return HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_HK_MaskOptions_BODY>());
}

int OnvifAction_GetPrivacyMasks(std::string *reply, XmlDetail *, const char *) {
    return HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_HK_PrivacyMask_BODY>());
}
