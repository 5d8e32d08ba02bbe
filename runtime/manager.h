// Manager context and lifecycle: the one record of service state that every
// request handler shares, the staged start-up (init, start, stop, restart) and
// the ids of the main loop's messages, tasks, timers and request kinds.
// Called by the process entry and, for its shared state, by all services.
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>

struct MqHandle;
struct UdsServer;
struct CommonDList;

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

// The manager context. Threads: the lifecycle runs on async task threads (the
// start-up chain keeps init, start and restart apart); request handlers on the
// receive pool read `state` and `cfg` at any time.
//  - state: atomic, read without a lock.
//  - cfg: guarded by cfgLock (written by OnvifMgr_GetCfg and the fixed-IP
//    procedure); readers take a copy with OnvifMgr_CfgSnapshot().
//  - coreVersion: guarded by coreVersionLock (start-up, GetScopes, SetScopes);
//    deviceKind too (copied from coreVersion by OnvifMgr_Start).
//  - subscriptionList: guarded by subscriptionLock.
struct OnvifMgrCt {
    std::atomic<int32_t> state{0};
    std::atomic<MqHandle *> mqHandle{nullptr};
    std::mutex cfgLock;
    OnvifCfgStruct cfg{};
    std::mutex coreVersionLock;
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

enum OnvifMgrState { ONVIF_MGR_CLEARED = 0, ONVIF_MGR_INITIALISED = 1, ONVIF_MGR_STARTED = 2 };

int OnvifMgr_Init(MqHandle *queue);
int OnvifMgr_GetCfg(void);
int OnvifMgr_Start(void);
int OnvifMgr_Stop(void);
int OnvifMgr_Uninit(void);
int OnvifMgr_GetCfgAndStart(void);
int OnvifMgr_Restart(void);

// A consistent copy of the manager's configuration record.
OnvifCfgStruct OnvifMgr_CfgSnapshot(void);
void OnvifMgr_SetCfgRecord(const OnvifCfgStruct &cfg);
// A consistent copy of the camera identity.
CoreVersionInfo OnvifMgr_CoreVersionSnapshot(void);

// The main loop's handlers (given to Mq_MsgLoop and Utils_AsyncTaskInit).
void HandleMsgData(uint32_t msgId, void *payload, uint32_t len);
void HandleTimerData(uint32_t timerId);
void HandleReqData(int kind, void *req, int reqLen, int32_t *result, void *out, int outLen);
void AsyncTaskHandle(uint32_t id, void *payload, int len);

// The process-wide queue and task runner (set by the process entry).
MqHandle *OnvifMain_Queue(void);
struct AsyncTaskRunner *OnvifMain_TaskRunner(void);
void OnvifMain_SetHandles(MqHandle *queue, struct AsyncTaskRunner *runner);
// Exit path: tasks that start from now on do nothing, and the call waits up to
// `waitMs` for tasks still running (the queue they post to is freed next).
// 0 when none is left.
int OnvifMain_QuiesceTasks(int waitMs);
