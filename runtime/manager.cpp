// Manager: wires the layers together. The staged start-up driven by the main
// loop's messages, the task table, timer expiries and the main loop's request
// handler. Called by the process entry, the main loop and the async task pool.
#include "runtime/manager.h"

#include <errno.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "bridge/service_config.h"
#include "bridge/web_server.h"
#include "discovery/adaptive_ip.h"
#include "discovery/ws_discovery.h"
#include "events/alarm_cache.h"
#include "events/alarm_intake.h"
#include "events/event_notify.h"
#include "events/notify_delivery.h"
#include "events/subscription_list.h"
#include "platform/common_log.h"
#include "platform/common_sys.h"
#include "runtime/async_task.h"
#include "runtime/mq.h"
#include "runtime/settings.h"
#include "runtime/timer.h"
#include "services/device/device_info.h"
#include "services/handler_table.h"
#include "soap/dispatch.h"
#include "transport/net_utils.h"
#include "transport/udp_multicast.h"
#include "transport/uds_server.h"

namespace {

// Exit path: no new task work once set; s_tasks_running counts tasks inside
// AsyncTaskHandle so the exit waits for them before freeing the queue.
std::atomic<bool> s_tasks_closed{false};
std::atomic<int> s_tasks_running{0};

// Indexed by message id, so the order must follow OnvifMsgId; a new id needs its name here and a
// new upper bound in HandleMsgData.
const char *const kMsgNames[] = {
    "ONVIF_MSG_REST_INIT_FAIL", "ONVIF_MSG_REST_INIT_DONE", "ONVIF_MSG_MGR_INIT_DONE",
    "ONVIF_MSG_INIT_FAIL",      "ONVIF_MSG_MGR_START_DONE", "ONVIF_MSG_MGR_START_FAIL",
    "ONVIF_MSG_MGR_RESTART",
};

constexpr int kRetryDelayMs = 1000;
constexpr uint32_t kNotifyPeriodMs = 2000;
// The notification pass starts a little after its timer, off the loop thread.
constexpr int kNotifyTaskDelayMs = 50;
constexpr uint32_t kSubExpirePeriodMs = 10000;
constexpr int kUdsPollMs = 1000;
constexpr int kUdsRecvBuf = 16384;
constexpr const char *kDiscoveryGroup = "239.255.255.250";
constexpr int kDiscoveryPort = 3702;
constexpr int kUdpPollMs = 1000;
constexpr int kUdpRecvBuf = 8192;

// Queues a task without payload. A refusal is only logged, and the caller is not told.
void AddTask(uint32_t id, int delayMs) {
    AsyncTaskRunner *runner = OnvifMain_TaskRunner();
    if (!runner || Utils_AsyncTaskAdd(runner, id, delayMs, nullptr, 0) != 0)
        LOG_ERR("add task %u failed\n", id);
}

void PostMsg(uint32_t id) {
    MqHandle *queue = OnvifMain_Queue();
    if (!queue || Mq_PostMsg(queue, id, nullptr, 0) != 0) LOG_ERR("post msg %u failed\n", id);
}

// The data of the WS-Discovery Hello, read by every manager start.
struct HelloData {
    char mac[NET_INFO_TEXT_LEN];
    char addr[NET_INFO_TEXT_LEN];
    int httpPort;
};

// Linux keeps 15 characters of a thread name, so "OnvifMgr_Restart" shows without its last letter.
// The name stays on the pool thread until a later task sets another.
void NameThread(const char *name) { prctl(PR_SET_NAME, name, 0, 0, 0); }

// Seconds to a timer period, widened to 64 bits so that the product cannot overflow: 30 gives
// 30000, a negative value gives 0, and anything from 4294968 seconds up is held at UINT32_MAX.
uint32_t FixedIpPeriodMs(int32_t timeoutSec) {
    int64_t ms = static_cast<int64_t>(timeoutSec) * 1000;
    if (ms < 0) ms = 0;
    if (ms > static_cast<int64_t>(UINT32_MAX)) ms = UINT32_MAX;
    return static_cast<uint32_t>(ms);
}

// Creates every missing directory of `dir`. The web server must be able to
// reach the socket inside, so the directories are 0755.
void MakeDirs(const std::string &dir) {
    if (dir.empty()) return;
    // Starting at 1 skips a leading slash, and running to size() inclusive covers the last
    // component: "/a/b" creates "/a", then "/a/b".
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/') continue;
        std::string part = dir.substr(0, pos);
        // Only a directory created here gets its mode set; one that already exists keeps its own.
        if (mkdir(part.c_str(), 0755) == 0)
            chmod(part.c_str(), 0755);  // whatever the umask
        else if (errno != EEXIST)
            LOG_ERR("mkdir %s failed: %s\n", part.c_str(), strerror(errno));
    }
}

// Removes a socket left by an earlier run. Anything else at that path is
// left alone: the server then fails to bind and says so.
void RemoveStaleSocket(const char *path) {
    struct stat st;
    // lstat does not follow links, so a symbolic link at the path counts as "not a socket" and
    // stays. A path that does not exist returns quietly.
    if (lstat(path, &st) != 0) return;
    if (!S_ISSOCK(st.st_mode)) {
        LOG_ERR("%s exists and is not a socket\n", path);
        return;
    }
    if (unlink(path) != 0) LOG_ERR("unlink %s failed: %s\n", path, strerror(errno));
}

void StartRequestServer(void) {
    const std::string &path = Settings_Get().udsPath;
    size_t slash = path.rfind('/');
    // A path with no slash, or with its only slash at the start, has no parent directory to
    // create.
    if (slash != std::string::npos && slash > 0) MakeDirs(path.substr(0, slash));
    RemoveStaleSocket(path.c_str());
    // Set before the server starts, because a request may arrive as soon as the socket listens.
    Dispatch_SetServices(&s_onvif_services);
    UdsServer *server = nullptr;
    if (Utils_UdsServerStart(path.c_str(), kUdsPollMs, kUdsRecvBuf, UdsRecvCb, &s_onvif_mgr_ct,
                             &server) != 0) {
        LOG_ERR("uds server start failed on %s\n", path.c_str());
        return;
    }
    s_onvif_mgr_ct.udsServer = server;
}

}  // namespace

int OnvifMain_QuiesceTasks(int waitMs) {
    s_tasks_closed.store(true);
    NotifyDelivery_Close();  // a running delivery returns at once
    for (int waited = 0; s_tasks_running.load() > 0; waited += 10) {
        if (waited >= waitMs) {
            LOG_WARN("%d tasks still running at exit\n", s_tasks_running.load());
            return -1;
        }
        Common_Sleep(0, 10000);
    }
    return 0;
}

int OnvifMgr_Init(MqHandle *queue) {
    // Only a cleared context is accepted: a second init fails until OnvifMgr_Uninit has run.
    if (!queue || s_onvif_mgr_ct.state.load() != ONVIF_MGR_CLEARED) {
        LOG_ERR("mq handle was null or state error\n");
        return -1;
    }
    s_onvif_mgr_ct.mqHandle.store(queue);
    s_onvif_mgr_ct.state.store(ONVIF_MGR_INITIALISED);
    return 0;
}

int OnvifMgr_GetCfg(void) {
    LOG_DBG("OnvifMgr_GetCfg!\n");
    OnvifCfgStruct cfg = OnvifMgr_CfgSnapshot();
    int32_t result = -1;
    // Two separate failures are possible: ret tells whether the request went through, result what
    // the handler answered. The answer lands in a local copy and is stored only when both are
    // good, so a failed request leaves the shared record as it was.
    int ret = Mq_Request(s_onvif_mgr_ct.mqHandle.load(), ONVIF_REQ_GET_CFG, nullptr, 0, &result,
                         &cfg, static_cast<int>(sizeof(cfg)));
    if (ret < 0 || result < 0) {
        LOG_ERR("request cfg failed\n");
        return ret < 0 ? ret : result;
    }
    OnvifMgr_SetCfgRecord(cfg);
    LOG_DBG("authEnable %d adaptiveIp %d!\n", cfg.authEnable, cfg.adaptiveIp);
    return 0;
}

int OnvifMgr_Start(void) {
    s_onvif_mgr_ct.state.store(ONVIF_MGR_STARTED);
    if (OnvifEvent_ListCreate(Settings_Get().eventMaxRecords) != 0)
        LOG_ERR("subscription list not created\n");
    NotifyDelivery_Open();
    UdpMultiServerCtx *udp = nullptr;
    if (Utils_UdpMultiServerStart(kDiscoveryGroup, kDiscoveryPort, kUdpPollMs, kUdpRecvBuf,
                                  UdpMultiServerCallBack, &s_onvif_mgr_ct, &udp) == 0)
        s_onvif_mgr_ct.udpServer = udp;

    OnvifCfgStruct cfg = OnvifMgr_CfgSnapshot();
    if (cfg.fixedIp == 0 && cfg.adaptiveIp == 1)
        Timer_Start(ONVIF_TIMER_FIXED_IP, FixedIpPeriodMs(cfg.timeout));

    StartRequestServer();

    RestOnvif_RequestCoreVersion();
    OnvifMgr_TakeDeviceKind();

    Timer_Start(ONVIF_TIMER_EVENT_NOTIFY, kNotifyPeriodMs);
    Timer_Start(ONVIF_TIMER_SUB_EXPIRE, kSubExpirePeriodMs);

    // What the Hello announces: the interface's MAC and address, and the web
    // server's port. Fields that cannot be read stay empty (or 0).
    HelloData hello{};
    const std::string &ifName = Settings_Get().ifName;
    OnvifMgr_GetNetInfo(ifName.c_str(), hello.mac, hello.addr, nullptr);
    WebServerPorts ports{};
    RestOnvif_RequestWebServer(&ports);
    hello.httpPort = ports.httpPort;
    LOG_DBG("hello on %s: mac %s ip %s port %d\n", ifName.c_str(), hello.mac, hello.addr,
            hello.httpPort);
    const CoreVersionInfo identity = OnvifMgr_CoreVersionSnapshot();
    Discovery_SendHello(ifName.c_str(), hello.mac, hello.addr, hello.httpPort,
                        OnvifMgr_DeviceKind(), identity.DeviceName);
    return 0;
}

int OnvifMgr_Stop(void) {
    s_onvif_mgr_ct.state.store(ONVIF_MGR_INITIALISED);
    Timer_Stop(ONVIF_TIMER_EVENT_NOTIFY);
    Timer_Stop(ONVIF_TIMER_SUB_EXPIRE);
    NotifyDelivery_Close();
    OnvifEvent_ListDestroy();
    if (s_onvif_mgr_ct.udsServer) Utils_UdsServerStop(&s_onvif_mgr_ct.udsServer);
    s_onvif_mgr_ct.udsServer = nullptr;
    UdpMultiServerCtx *udp = static_cast<UdpMultiServerCtx *>(s_onvif_mgr_ct.udpServer);
    if (udp) Utils_UdpMultiServerStop(&udp);
    s_onvif_mgr_ct.udpServer = nullptr;
    return 0;
}

// Stops first, then resets the records. CLEARED is stored last, since OnvifMgr_Stop leaves the
// state at INITIALISED and OnvifMgr_Init accepts only CLEARED.
int OnvifMgr_Uninit(void) {
    OnvifMgr_Stop();
    OnvifMgrCt &ct = s_onvif_mgr_ct;
    ct.mqHandle.store(nullptr);
    OnvifMgr_ClearRecords();
    {
        std::lock_guard<std::mutex> lock(ct.subscriptionLock);
        ct.subscriptionList = nullptr;
    }
    ct.udsServer = nullptr;
    ct.udpServer = nullptr;
    ct.notifyBusy.store(0);
    ct.rtspPort = 0;
    ct.rtspCfgStamp = 0;
    ct.state.store(ONVIF_MGR_CLEARED);
    return 0;
}

// The configuration must be in place before the start, which reads it to decide on the address
// timer. On failure nothing has been started and the negative code is returned.
int OnvifMgr_GetCfgAndStart(void) {
    int ret = OnvifMgr_GetCfg();
    if (ret < 0) return ret;
    return OnvifMgr_Start();
}

int OnvifMgr_Restart(void) {
    OnvifMgr_Stop();
    OnvifMgr_GetCfgAndStart();
    return 0;
}

// Drives the start-up chain: each stage runs as a pool task and posts its outcome, and the message
// picks the next task. REST init leads to manager init, then to manager start; a failed stage is
// queued again after 1000 ms. The loop thread itself only queues work here.
void HandleMsgData(uint32_t msgId, void * /*payload*/, uint32_t /*len*/) {
    // Must precede the name lookup: an id above the last one would read past the end of kMsgNames.
    if (msgId > ONVIF_MSG_MGR_RESTART) return;
    LOG_WARN("%s\n", kMsgNames[msgId]);
    switch (msgId) {
    case ONVIF_MSG_REST_INIT_FAIL: AddTask(ONVIF_TASK_REST_INIT, kRetryDelayMs); break;
    case ONVIF_MSG_REST_INIT_DONE: AddTask(ONVIF_TASK_MGR_INIT, 0); break;
    case ONVIF_MSG_MGR_INIT_DONE: AddTask(ONVIF_TASK_MGR_START, 0); break;
    case ONVIF_MSG_INIT_FAIL: AddTask(ONVIF_TASK_MGR_INIT, kRetryDelayMs); break;
    case ONVIF_MSG_MGR_START_DONE: break;
    case ONVIF_MSG_MGR_START_FAIL: AddTask(ONVIF_TASK_MGR_START, kRetryDelayMs); break;
    case ONVIF_MSG_MGR_RESTART: AddTask(ONVIF_TASK_MGR_RESTART, 0); break;
    default: break;
    }
}

void HandleTimerData(uint32_t timerId) {
    switch (timerId) {
    case ONVIF_TIMER_EVENT_NOTIFY: AddTask(ONVIF_TASK_EVENT_NOTIFY, kNotifyTaskDelayMs); break;
    // Runs right here on the loop thread, unlike the other two timers, which hand their work to
    // the pool.
    case ONVIF_TIMER_SUB_EXPIRE: OnvifEvent_ExpireNodes(); break;
    case ONVIF_TIMER_FIXED_IP: AddTask(ONVIF_TASK_FIXED_IP, 0); break;
    default: break;
    }
}

// The result starts at -1, so an unknown kind is answered as a failure without any handler having
// run.
void HandleReqData(int kind, void *req, int reqLen, int32_t *result, void *out, int outLen) {
    if (!result) return;
    *result = -1;
    switch (kind) {
    case ONVIF_REQ_LOAD_CFG:
    case ONVIF_REQ_GET_CFG_ITEM:
    case ONVIF_REQ_GET_CFG:
    case ONVIF_REQ_MERGE_CFG:
    case ONVIF_REQ_SET_CFG: ServiceConfig_HandleReq(kind, req, reqLen, result, out, outLen); break;
    case ONVIF_REQ_GET_ALARM_STATUS:
    case ONVIF_REQ_SET_ALARM_STATUS:
        HandleReqAppData(kind, req, reqLen, result, out, outLen);
        break;
    default: break;
    }
}

void AsyncTaskHandle(uint32_t id, void * /*payload*/, int /*len*/) {
    s_tasks_running.fetch_add(1);
    if (s_tasks_closed.load()) {
        s_tasks_running.fetch_sub(1);
        return;
    }
    MqHandle *queue = OnvifMain_Queue();
    switch (id) {
    case ONVIF_TASK_REST_INIT:
        NameThread("RestOnvif_Init");
        // The alarm intake, before the registration subscribes it.
        RestOnvif_SetAlarmReport(RestAccessAlarmReport);
        PostMsg(RestOnvif_Init(queue) == 0 ? ONVIF_MSG_REST_INIT_DONE : ONVIF_MSG_REST_INIT_FAIL);
        break;
    case ONVIF_TASK_MGR_INIT:
        NameThread("OnvifMgr_Init");
        PostMsg(OnvifMgr_Init(queue) == 0 ? ONVIF_MSG_MGR_INIT_DONE : ONVIF_MSG_INIT_FAIL);
        break;
    case ONVIF_TASK_MGR_START:
        NameThread("OnvifMgr_Start");
        PostMsg(OnvifMgr_GetCfgAndStart() == 0 ? ONVIF_MSG_MGR_START_DONE
                                               : ONVIF_MSG_MGR_START_FAIL);
        break;
    case ONVIF_TASK_MGR_RESTART:
        NameThread("OnvifMgr_Restart");
        OnvifMgr_Restart();
        break;
    case ONVIF_TASK_EVENT_NOTIFY: OnvifMgr_EventNotify(); break;
    case ONVIF_TASK_SEND_EVENT: NotifyDelivery_Run(); break;
    case ONVIF_TASK_GET_CFG: OnvifMgr_GetCfg(); break;
    case ONVIF_TASK_FIXED_IP: OnvifMgr_FixedIp(); break;
    default: LOG_ERR("unknown task id %u\n", id); break;
    }
    s_tasks_running.fetch_sub(1);
}
