// Shared records of the daemon: the manager context and the locks of its
// configuration and identity records. Called by the manager, the bridge and
// the services through the accessors of runtime/manager_context.h.
#include "runtime/manager_context.h"

OnvifMgrCt s_onvif_mgr_ct;

namespace {

// Guards s_onvif_mgr_ct.cfg: written by OnvifMgr_GetCfg and the fixed-IP
// procedure, read by every request thread.
std::mutex s_cfg_lock;
// Guards s_onvif_mgr_ct.coreVersion and deviceKind: written at start-up and
// by GetScopes and SetScopes, read by GetDeviceInformation, PTZ, discovery.
std::mutex s_core_version_lock;

std::atomic<MqHandle *> s_mq_handle{nullptr};
std::atomic<AsyncTaskRunner *> s_async_task{nullptr};

}  // namespace

OnvifCfgStruct OnvifMgr_CfgSnapshot(void) {
    std::lock_guard<std::mutex> lock(s_cfg_lock);
    return s_onvif_mgr_ct.cfg;
}

void OnvifMgr_SetCfgRecord(const OnvifCfgStruct &cfg) {
    std::lock_guard<std::mutex> lock(s_cfg_lock);
    s_onvif_mgr_ct.cfg = cfg;
}

CoreVersionInfo OnvifMgr_CoreVersionSnapshot(void) {
    std::lock_guard<std::mutex> lock(s_core_version_lock);
    return s_onvif_mgr_ct.coreVersion;
}

void OnvifMgr_StoreCoreVersion(const std::function<void(CoreVersionInfo *)> &fill) {
    if (!fill) return;
    std::lock_guard<std::mutex> lock(s_core_version_lock);
    fill(&s_onvif_mgr_ct.coreVersion);
}

DeviceKind OnvifMgr_DeviceKind(void) {
    std::lock_guard<std::mutex> lock(s_core_version_lock);
    return s_onvif_mgr_ct.deviceKind;
}

void OnvifMgr_TakeDeviceKind(void) {
    std::lock_guard<std::mutex> lock(s_core_version_lock);
    s_onvif_mgr_ct.deviceKind.IsOfDome = s_onvif_mgr_ct.coreVersion.IsOfDome;
    s_onvif_mgr_ct.deviceKind.LensSupport = s_onvif_mgr_ct.coreVersion.LensSupport;
}

void OnvifMgr_ClearRecords(void) {
    {
        std::lock_guard<std::mutex> lock(s_cfg_lock);
        s_onvif_mgr_ct.cfg = OnvifCfgStruct{};
    }
    std::lock_guard<std::mutex> lock(s_core_version_lock);
    s_onvif_mgr_ct.coreVersion = CoreVersionInfo{};
    s_onvif_mgr_ct.deviceKind = DeviceKind{};
}

MqHandle *OnvifMain_Queue(void) { return s_mq_handle.load(); }

AsyncTaskRunner *OnvifMain_TaskRunner(void) { return s_async_task.load(); }

void OnvifMain_SetHandles(MqHandle *queue, AsyncTaskRunner *runner) {
    s_mq_handle.store(queue);
    s_async_task.store(runner);
}
