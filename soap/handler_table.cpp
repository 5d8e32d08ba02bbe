// Handler table: row i holds the handler of action id i. Services switch their
// rows from OnvifAction_NotImplemented to their handlers here. Used by dispatch.
#include "soap/action_table.h"
#include "soap/dispatch.h"
#include "services/device/device_info.h"
#include "services/device/date_time.h"
#include "services/device/network.h"

// Pairs action ids with the functions that answer them, in a constant array built at compile time,
// so no start-up code has to fill it before it is read. Because a row's position equals its id, a
// handler can be reached by indexing with the id, without a search. The static assertions after
// the array stop the build when ids and positions disagree, so a new action needs its row at the
// position of its id, not just anywhere in the list. They look at ids alone: which handler stands
// beside an id is decided by the row itself.
constexpr OnvifFunMapEntry s_onvif_fun_map[ONVIF_ACTION_COUNT] = {
    {ONVIF_ACTION_GetDeviceInformation, OnvifAction_GetDeviceInfo},
    {ONVIF_ACTION_GetDNS, OnvifAction_GetDNS},
    {ONVIF_ACTION_GetCapabilities, OnvifAction_GetCapabilities},
    {ONVIF_ACTION_GetScopes, OnvifAction_GetScopes},
    {ONVIF_ACTION_SetScopes, OnvifAction_SetScopes},
    {ONVIF_ACTION_GetSystemDateAndTime, OnvifAction_GetSystemDateAndTime},
    {ONVIF_ACTION_GetNetworkInterfaces, OnvifAction_GetNetworkInterfaces},
    {ONVIF_ACTION_GetProfiles, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetServices, OnvifAction_GetServices},
    {ONVIF_ACTION_GetVideoSources, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetProfile, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetStreamUri, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetVideoSourceConfiguration, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetOSDs, OnvifAction_NotImplemented},
    {ONVIF_ACTION_SetOSD, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetImagingSettings, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetOptions, OnvifAction_NotImplemented},
    {ONVIF_ACTION_SetImagingSettings, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetVideoEncoderConfigurationOptions, OnvifAction_NotImplemented},
    {ONVIF_ACTION_SetVideoEncoderConfiguration, OnvifAction_NotImplemented},
    {ONVIF_ACTION_SetNetworkInterfaces, OnvifAction_SetNetworkInterfaces},
    {ONVIF_ACTION_SetNetworkDefaultGateway, OnvifAction_SetNetworkDefaultGateway},
    {ONVIF_ACTION_GetOSDOptions, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetMoveOptions, OnvifAction_NotImplemented},
    {ONVIF_ACTION_SetSystemDateAndTime, OnvifAction_SetSystemDateAndTime},
    {ONVIF_ACTION_GetVideoAnalyticsConfigurations, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetAnalyticsModules, OnvifAction_NotImplemented},
    {ONVIF_ACTION_ModifyAnalyticsModules, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetVideoEncoderConfiguration, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetAudioEncoderConfigurationOptions, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetAudioEncoderConfiguration, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetRules, OnvifAction_NotImplemented},
    {ONVIF_ACTION_ModifyRules, OnvifAction_NotImplemented},
    {ONVIF_ACTION_SetVideoAnalyticsConfiguration, OnvifAction_NotImplemented},
    {ONVIF_ACTION_Subscribe, OnvifAction_NotImplemented},
    {ONVIF_ACTION_Renew, OnvifAction_NotImplemented},
    {ONVIF_ACTION_Unsubscribe, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetServiceCapabilities, OnvifAction_GetServiceCapabilities},
    {ONVIF_ACTION_CreateOSD, OnvifAction_NotImplemented},
    {ONVIF_ACTION_DeleteOSD, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetEventProperties, OnvifAction_NotImplemented},
    {ONVIF_ACTION_CreatePullPointSubscription, OnvifAction_NotImplemented},
    {ONVIF_ACTION_PullMessages, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetAudioSources, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetAudioSourceConfigurations, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetSnapshotUri, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetOSD, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetNetworkProtocols, OnvifAction_GetNetworkProtocols},
    {ONVIF_ACTION_GetVideoEncoderConfigurations, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetAudioEncoderConfigurations, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetConfigurations, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetConfiguration, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetConfigurationOptions, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetPresetTours, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetPresetTour, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetNode, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetNodes, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetPresets, OnvifAction_NotImplemented},
    {ONVIF_ACTION_SetPreset, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GotoPreset, OnvifAction_NotImplemented},
    {ONVIF_ACTION_RemovePreset, OnvifAction_NotImplemented},
    {ONVIF_ACTION_ContinuousMove, OnvifAction_NotImplemented},
    {ONVIF_ACTION_Move, OnvifAction_NotImplemented},
    {ONVIF_ACTION_Stop, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetPrivacyMaskOptions, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetPrivacyMasks, OnvifAction_NotImplemented},
    {ONVIF_ACTION_SetSynchronizationPoint, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetVideoSourceConfigurations, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetNTP, OnvifAction_GetNTP},
    {ONVIF_ACTION_GetDiscoveryMode, OnvifAction_GetDiscoveryMode},
    {ONVIF_ACTION_GetNetworkDefaultGateway, OnvifAction_GetNetworkDefaultGateway},
    {ONVIF_ACTION_GetHostname, OnvifAction_GetHostname},
    {ONVIF_ACTION_SystemReboot, OnvifAction_SystemReboot},
    {ONVIF_ACTION_GetSupportedAnalyticsModules, OnvifAction_NotImplemented},
    {ONVIF_ACTION_GetSupportedRules, OnvifAction_NotImplemented},
    {ONVIF_ACTION_AddVideoEncoderConfiguration, OnvifAction_NotImplemented},
};

namespace {
// Being constexpr, this runs inside the compiler for the static assertion below, so a misplaced
// row costs a failed build and nothing at run time. It can read the table there because the table
// is constexpr as well; a row whose handler is not a constant expression would not compile.
constexpr bool RowsHoldTheirIds()
{
    // The bound is the action count, not the number of rows written out, so a row left out at the
    // end is visited too. Such a row is zero-initialized and carries id 0, which differs from its
    // position.
    for (int i = 0; i < ONVIF_ACTION_COUNT; ++i) {
        // With GetDNS and GetCapabilities swapped, row 1 would hold id 2: 2 != 1 ends the check
        // with false. A row left out in the middle moves the later ones up by one, and the first
        // of those fails in the same way.
        if (s_onvif_fun_map[i].id != i) {
            return false;
        }
    }
    // Reaching this point also rules out duplicate ids, since no two rows can equal the same
    // position.
    return true;
}
// The array's size divided by the size of one row gives its declared length, which includes rows
// that have no initializer. If the action count grows without a new row, this still holds and the
// id check below is what fails.
static_assert(sizeof(s_onvif_fun_map) / sizeof(s_onvif_fun_map[0]) == ONVIF_ACTION_COUNT,
              "one handler row per action");
// Ties the table to the numbering of the action ids: inserting or reordering an id requires the
// same move here before the build passes again.
static_assert(RowsHoldTheirIds(), "row i of the handler table must hold action id i");
}  // namespace
