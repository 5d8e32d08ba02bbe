// The handler table: every row of soap/action_list.def put at the index of
// its id, and the snapshot download slot. Used by the manager, which hands
// both to the dispatcher.
#include "services/handler_table.h"

#include <string.h>

#include <string>

#include "events/pull_point.h"
#include "services/media/snapshot.h"
#include "services/media/video_encoder.h"
#include "soap/element_text.h"

// Every handler named in the description, declared here so that a row is the
// only line an action needs (the services' headers declare them too).
#define ONVIF_ACTION(id, name, needAuth, handler) \
    int handler(std::string *reply, XmlDetail *detail, const char *body);
#include "soap/action_list.def"
#undef ONVIF_ACTION

// SetSynchronizationPoint is an action of the media services (an I-frame of
// the profile's stream) and of a pull point (its alarm states afresh); the
// namespace of the action element, whatever its prefix, says which.
int OnvifAction_SetSynchronizationPointOfService(std::string *reply, XmlDetail *detail,
                                                 const char *body) {
    const char *ns = detail ? XmlParser_ElementNamespace(detail->actionNode) : nullptr;
    if (ns && strcmp(ns, ONVIF_NS_TEV) == 0)
        return OnvifAction_PullPointSetSynchronizationPoint(reply, detail, body);
    return OnvifAction_SetSynchronizationPoint(reply, detail, body);
}

namespace {

constexpr OnvifFunMapEntry kRows[] = {
#define ONVIF_ACTION(id, name, needAuth, handler) {id, handler},
#include "soap/action_list.def"
#undef ONVIF_ACTION
};

constexpr std::array<OnvifFunMapEntry, ONVIF_ACTION_COUNT> ByIds() {
    std::array<OnvifFunMapEntry, ONVIF_ACTION_COUNT> table{};
    for (const OnvifFunMapEntry &row : kRows) table[static_cast<size_t>(row.id)] = row;
    return table;
}

}  // namespace

constexpr std::array<OnvifFunMapEntry, ONVIF_ACTION_COUNT> s_onvif_fun_map = ByIds();

namespace {

constexpr bool RowsHoldTheirIds() {
    for (int i = 0; i < ONVIF_ACTION_COUNT; ++i) {
        if (s_onvif_fun_map[static_cast<size_t>(i)].id != i) {
            return false;
        }
    }
    return true;
}
static_assert(sizeof(kRows) / sizeof(kRows[0]) == ONVIF_ACTION_COUNT, "one row per action");
static_assert(RowsHoldTheirIds(), "row i of the handler table must hold action id i");

}  // namespace

// Actions whose handlers make no device request: they are answered on the
// receive workers. Every other action runs in place on at most 3 of the 4
// workers and on the wait lane beyond them (soap/dispatch.h), so a stalled
// configuration service never holds all the workers these need. One line
// per action; a handler that starts making device requests leaves this
// list. A handler never sleeps: a pause before it runs is the dispatcher's
// (PauseBeforeHandler).
constexpr OnvifActionId kQuickActions[] = {
    ONVIF_ACTION_GetDeviceInformation,
    ONVIF_ACTION_GetServiceCapabilities,
    ONVIF_ACTION_GetHostname,
    ONVIF_ACTION_GetNTP,
    ONVIF_ACTION_GetNetworkProtocols,
    ONVIF_ACTION_GetDiscoveryMode,
    // media: fixed replies
    ONVIF_ACTION_AddVideoEncoderConfiguration,
    ONVIF_ACTION_GetAudioSources,
    ONVIF_ACTION_GetAudioSourceConfigurations,
    ONVIF_ACTION_GetAudioEncoderConfiguration,
    ONVIF_ACTION_GetAudioEncoderConfigurations,
    ONVIF_ACTION_GetAudioEncoderConfigurationOptions,
    // analytics: fixed replies
    ONVIF_ACTION_GetSupportedRules,
    ONVIF_ACTION_GetSupportedAnalyticsModules,
    ONVIF_ACTION_GetPrivacyMaskOptions,
    ONVIF_ACTION_GetPrivacyMasks,
};

namespace {

// The quick flags by id (an action not built yet is quick too: the
// dispatcher sees its OnvifAction_NotImplemented row).
constexpr std::array<uint8_t, ONVIF_ACTION_COUNT> QuickById() {
    std::array<uint8_t, ONVIF_ACTION_COUNT> quick{};
    for (OnvifActionId id : kQuickActions) quick[static_cast<size_t>(id)] = 1;
    return quick;
}

constexpr std::array<uint8_t, ONVIF_ACTION_COUNT> kQuick = QuickById();

}  // namespace

namespace {

// PullMessages pauses before its handler runs; the dispatcher parks it
// meanwhile, so the pause holds no thread. No other action pauses.
uint32_t PauseBeforeHandler(int id) {
    return id == ONVIF_ACTION_PullMessages ? OnvifEvent_PullPauseMs() : 0;
}

}  // namespace

// The snapshot download slot ("GET /onvif/GetSnapshot?..."): the media
// service puts its download function here.
constexpr OnvifSnapshotDownload *kSnapshotDownload = OnvifAction_GetSnapShot;

const OnvifServices s_onvif_services = {s_onvif_fun_map.data(), kSnapshotDownload, kQuick.data(),
                                        PauseBeforeHandler};
