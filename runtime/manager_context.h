// Shared records of the daemon: the main loop's message, task, timer and
// request ids, the configuration and identity records, and the manager
// context with its accessors. A leaf: it includes only standard headers, so
// every layer may use it. Filled by the manager and the services; read by all.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <mutex>

struct MqHandle;
struct UdsServer;
struct CommonDList;
struct AsyncTaskRunner;

// Messages posted to the main loop (HandleMsgData).
enum OnvifMsgId : uint32_t {
    ONVIF_MSG_REST_INIT_FAIL = 0,
    ONVIF_MSG_REST_INIT_DONE = 1,
    ONVIF_MSG_MGR_INIT_DONE = 2,
    ONVIF_MSG_INIT_FAIL = 3,
    ONVIF_MSG_MGR_START_DONE = 4,
    ONVIF_MSG_MGR_START_FAIL = 5,
    ONVIF_MSG_MGR_RESTART = 6,
};

// Asynchronous tasks (AsyncTaskHandle).
enum OnvifTaskId : uint32_t {
    ONVIF_TASK_REST_INIT = 0,
    ONVIF_TASK_MGR_INIT = 1,
    ONVIF_TASK_MGR_START = 2,
    ONVIF_TASK_MGR_RESTART = 3,
    ONVIF_TASK_EVENT_NOTIFY = 4,
    ONVIF_TASK_SEND_EVENT = 5,
    ONVIF_TASK_GET_CFG = 6,
    ONVIF_TASK_FIXED_IP = 7,
};

// Timer slots (HandleTimerData); slot 0 carries no service.
enum OnvifTimerId : uint32_t {
    ONVIF_TIMER_EVENT_NOTIFY = 1,
    ONVIF_TIMER_SUB_EXPIRE = 2,
    ONVIF_TIMER_FIXED_IP = 3,
    ONVIF_TIMER_COUNT = 4,
};

// Main-loop request kinds (HandleReqData).
enum OnvifReqKind : int {
    ONVIF_REQ_LOAD_CFG = 0,
    ONVIF_REQ_GET_CFG_ITEM = 1,
    ONVIF_REQ_GET_CFG = 2,
    ONVIF_REQ_MERGE_CFG = 3,
    ONVIF_REQ_SET_CFG = 4,
    ONVIF_REQ_GET_ALARM_STATUS = 5,
    ONVIF_REQ_SET_ALARM_STATUS = 6,
};

// The daemon's own configuration in record form (40 bytes).
struct OnvifCfgStruct {
    int32_t authEnable;
    int32_t onvifPort;
    int32_t adaptiveIp;
    int32_t timeout;
    int32_t fixedIp;
    char fixedIpAddr[16];
    int32_t discoveryMode;
};
static_assert(sizeof(OnvifCfgStruct) == 40, "OnvifCfgStruct travels as 40 bytes");

// Camera identity read from "/Core/Version"; texts hold at most 63 characters.
struct CoreVersionInfo {
    char DeviceName[64];
    char DeviceModel[64];
    char Country[64];
    char City[64];
    char Manufacturer[64];
    char HardVersion[64];
    char SerialNumber[64];
    char Hardware[64];
    char SoftwareModel[64];
    char ProductName[64];
    char DeviceType[64];
    char Web[64];
    char Tel[64];
    char Brand[64];
    char Customer[64];
    char SensorModel[64];
    char LensDrvType[64];
    char LensType[64];
    char IrisType[64];
    char Version[64];
    char BuildDate[64];
    char ProductDate[64];
    char UUID[64];
    char AuthMethod[64];
    char Status[64];
    char Notice[64];
    int32_t IsOfDome;
    int32_t LensSupport;
    int32_t IsOfIr;
    int32_t IrisSupport;
    int32_t SvnNumber;
};

struct DeviceKind {
    int32_t IsOfDome;
    int32_t LensSupport;
};

enum OnvifMgrState { ONVIF_MGR_CLEARED = 0, ONVIF_MGR_INITIALISED = 1, ONVIF_MGR_STARTED = 2 };

// The manager context, one record for the process. Threads: the lifecycle
// runs on async task threads (the start-up chain keeps init, start and
// restart apart); request handlers on the receive pool read it at any time.
//  - state, mqHandle, notifyBusy: atomics, read without a lock.
//  - cfg: copy out with OnvifMgr_CfgSnapshot, replace with OnvifMgr_SetCfgRecord.
//  - coreVersion and deviceKind: copy out with OnvifMgr_CoreVersionSnapshot /
//    OnvifMgr_DeviceKind, change with OnvifMgr_StoreCoreVersion and
//    OnvifMgr_TakeDeviceKind. The locks of both records are private to
//    runtime/manager_context.cpp.
//  - subscriptionList: the event service's, guarded by subscriptionLock; both are
//    touched only through events/subscription_list.h, which holds the lock
//    for one list operation at a time (never across a pause or I/O).
//  - udsServer, udpServer, rtspPort, rtspCfgStamp: written by the lifecycle
//    (and adaptive IP for the RTSP pair) while no request runs.
struct OnvifMgrCt {
    std::atomic<int32_t> state{0};
    std::atomic<MqHandle *> mqHandle{nullptr};
    OnvifCfgStruct cfg{};
    CoreVersionInfo coreVersion{};
    UdsServer *udsServer = nullptr;
    void *udpServer = nullptr;
    std::atomic<int32_t> notifyBusy{0};
    std::mutex subscriptionLock;
    CommonDList *subscriptionList = nullptr;
    DeviceKind deviceKind{};
    int32_t rtspPort = 0;
    int64_t rtspCfgStamp = 0;
};

extern OnvifMgrCt s_onvif_mgr_ct;

// A consistent copy of the manager's configuration record, and its update.
OnvifCfgStruct OnvifMgr_CfgSnapshot(void);
void OnvifMgr_SetCfgRecord(const OnvifCfgStruct &cfg);

// A consistent copy of the camera identity.
CoreVersionInfo OnvifMgr_CoreVersionSnapshot(void);
// The one way to change the identity: `fill` runs on the cached record with
// its lock held (so it must not block: parse, never request, inside it).
void OnvifMgr_StoreCoreVersion(const std::function<void(CoreVersionInfo *)> &fill);
// The device-kind pair: copied from the identity once at start.
DeviceKind OnvifMgr_DeviceKind(void);
void OnvifMgr_TakeDeviceKind(void);
// Clears the configuration and identity records (manager uninit).
void OnvifMgr_ClearRecords(void);

// The process-wide main queue and task runner, set by the process entry
// before any task runs (lock-free atomics, safe from the SIGINT handler).
MqHandle *OnvifMain_Queue(void);
AsyncTaskRunner *OnvifMain_TaskRunner(void);
void OnvifMain_SetHandles(MqHandle *queue, AsyncTaskRunner *runner);
