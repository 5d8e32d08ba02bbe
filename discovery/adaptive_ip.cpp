// Adaptive and fixed IP: the RTSP viewer guard, the candidate draw with its
// two ARP checks, the interface and configuration writes, and the end of the
// adaptive run time. Called on the UDP thread (probes) and by task 7.
#include "discovery/adaptive_ip.h"

#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/object_lock.h"
#include "platform/common_log.h"
#include "platform/common_sys.h"
#include "runtime/mq.h"
#include "runtime/settings.h"
#include "runtime/timer.h"
#include "services/device/network.h"
#include "soap/auth.h"
#include "transport/net_utils.h"

namespace {

std::atomic<int32_t> s_fixed_ip{0};

// The factory default address is never taken: a second factory-fresh camera
// would sit on it.
constexpr const char *kFactoryAddr = "192.168.1.188";
constexpr const char *kGatewayMask = "255.255.255.0";
constexpr int kMaxFailures = 10;
// Draws that are skipped without counting (the factory address, addresses in
// the ARP table) are bounded too: a table that knows the whole /24 would
// otherwise keep the UDP thread drawing for ever.
constexpr int kMaxDraws = 1000;
constexpr uint32_t kArpWaitSpreadMs = 2000;
constexpr unsigned int kSettleMs = 1000;

struct FileCloser {
    void operator()(FILE *fp) const {
        if (fp) fclose(fp);
    }
};

// The text up to its last '.', or "" when it has none.
std::string Prefix24(const char *addr) {
    const char *dot = addr ? strrchr(addr, '.') : nullptr;
    return dot ? std::string(addr, static_cast<size_t>(dot - addr)) : std::string();
}

int DefaultLoadRtspPort(void) { return LoadRtspPortFromCfg(); }
int DefaultCountTcpConn(int port, int *count) { return Utils_CountTcpConnByPort(port, count); }
int DefaultCheckIpInMap(const char *ip) { return CheckIpInMap(ip); }
int DefaultSetNetDevInfo(const char *ifName, const char *addr, const char *mask) {
    return Utils_SetNetDevInfo(ifName, nullptr, addr, mask);
}
int SaveCfgRecord(OnvifCfgStruct *cfg) {
    int32_t result = -1;
    int ret = Mq_Request(s_onvif_mgr_ct.mqHandle.load(), ONVIF_REQ_SET_CFG, cfg,
                         static_cast<int>(sizeof(*cfg)), &result, nullptr, 0);
    return (ret < 0 || result < 0) ? -1 : 0;
}
// A fresh copy of the record, not the one the probe started with: the run
// time may have ended during the seconds of ARP checks, and that FixedIp
// must not be saved back to 0.
int DefaultSaveFixedIpAddr(const char *addr) {
    OnvifCfgStruct cfg = OnvifMgr_CfgSnapshot();
    snprintf(cfg.fixedIpAddr, sizeof(cfg.fixedIpAddr), "%s", addr);
    OnvifMgr_SetCfgRecord(cfg);
    return SaveCfgRecord(&cfg);
}
void DefaultPauseMs(unsigned int ms) { Common_Sleep(ms / 1000, (ms % 1000) * 1000); }

const AdaptiveIpOps kDefaultOps = {
    DefaultLoadRtspPort,    DefaultCountTcpConn,     RestOnvif_IsDefaultPassword,
    Utils_GetNetDevInfo,    DefaultCheckIpInMap,     Utils_ArpingCheckIp,
    DefaultSetNetDevInfo,   RestOnvif_RequesNetInfo, RestOnvif_SetNetInfo,
    DefaultSaveFixedIpAddr, Common_Rand16,           Common_Rand32,
    DefaultPauseMs,
};

// The preconditions before any candidate is drawn; false stops the procedure.
bool MayAdapt(const AdaptiveIpOps &ops, const char *senderIp) {
    int port = ops.loadRtspPort();
    LOG_DBG("load rtsp port is %d\n", port);
    if (port > 0) {
        int connected = 0;
        ops.countTcpConn(port, &connected);
        LOG_DBG("rtsp connectedNum is %d\n", connected);
        // Somebody is watching: moving the camera would cut the stream.
        if (connected != 0) return false;
    }
    if (strncmp(senderIp, "0.", 2) == 0) {
        LOG_WARN("\n---------remoteIp is NULL!\n");
        return false;
    }
    if (ops.isDefaultPassword() == 0) {
        LOG_WARN("\n---------is not default password\n");
        return false;
    }
    return true;
}

// "%d.%d.%d.1" of the candidate's octets kept by the gateway mask.
std::string GatewayFor(const char *candidate) {
    struct in_addr addr, mask;
    if (inet_pton(AF_INET, candidate, &addr) != 1 || inet_pton(AF_INET, kGatewayMask, &mask) != 1)
        return std::string();
    const unsigned char *a = reinterpret_cast<const unsigned char *>(&addr.s_addr);
    const unsigned char *m = reinterpret_cast<const unsigned char *>(&mask.s_addr);
    char out[NET_INFO_TEXT_LEN];
    snprintf(out, sizeof(out), "%d.%d.%d.1", m[0] ? a[0] : 0, m[1] ? a[1] : 0, m[2] ? a[2] : 0);
    return out;
}

void CopyText(char *dst, size_t size, const std::string &text) {
    snprintf(dst, size, "%s", text.c_str());
}

// The candidate passed both checks: the camera's settings follow it.
void TakeAddress(const AdaptiveIpOps &ops, const char *candidate) {
    LOG_DBG("\n------------------check ok %s\n", candidate);
    NetEthCfg eth;
    memset(&eth, 0, sizeof(eth));
    {
        // The interface record is read, changed and written back whole.
        // A record that could not be read is not written back: its netmask
        // and name would be stored empty.
        ObjectLockGuard lock(OBJECT_NET_INTERFACE);
        if (ops.requestNetInfo(&eth) != 0) {
            LOG_ERR("net info unreadable: %s is not stored in the interface settings\n", candidate);
        } else {
            eth.EnableDhcp = 0;
            CopyText(eth.IpAddrV4, sizeof(eth.IpAddrV4), candidate);
            CopyText(eth.GatewayV4, sizeof(eth.GatewayV4), GatewayFor(candidate));
            if (ops.setNetInfo(&eth) != 0) LOG_ERR("set net info %s failed\n", candidate);
        }
    }
    AdaptiveIp_SetFixedFlag();
    if (ops.saveFixedIpAddr(candidate) != 0) LOG_ERR("save fixedIpAddr failed\n");
}

}  // namespace

int32_t AdaptiveIp_FixedFlag(void) { return s_fixed_ip.load(); }
void AdaptiveIp_SetFixedFlag(void) { s_fixed_ip.store(1); }
void AdaptiveIp_ResetFixedFlag(void) { s_fixed_ip.store(0); }

const AdaptiveIpOps &AdaptiveIp_DefaultOps(void) { return kDefaultOps; }

int LoadRtspPortFromFile(const char *path, int32_t *cachePort, int64_t *cacheStamp) {
    struct stat st;
    if (!path || stat(path, &st) != 0) return 0;
    const int64_t stamp =
        static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    if (*cachePort != 0 && stamp == *cacheStamp) return *cachePort;

    LOG_DBG("load rtsp port from cfgfiles \n");
    std::unique_ptr<FILE, FileCloser> fp(fopen(path, "r"));
    if (!fp) return 0;
    char line[256];
    bool midLine = false;
    while (fgets(line, sizeof(line), fp.get())) {
        size_t len = strlen(line);
        bool skip = midLine;  // the rest of an over-long line
        midLine = len > 0 && line[len - 1] != '\n';
        if (skip || !strstr(line, "RtspPort")) continue;
        char digits[8] = {0};
        if (sscanf(line, "%*[^1-9]%7[0-9]", digits) != 1) return 0;
        int port = atoi(digits);
        // A port is 1 to 65535; a longer run of digits is no port at all.
        if (port <= 0 || port > 65535) return 0;
        *cachePort = port;
        *cacheStamp = stamp;
        return port;
    }
    return 0;
}

int LoadRtspPortFromCfg(void) {
    OnvifMgrCt &ct = s_onvif_mgr_ct;
    return LoadRtspPortFromFile(Settings_Get().mediaServerFile.c_str(), &ct.rtspPort,
                                &ct.rtspCfgStamp);
}

bool AdaptiveIp_Armed(const OnvifCfgStruct &cfg, const char *ifName) {
    return cfg.fixedIp == 0 && AdaptiveIp_FixedFlag() == 0 &&
           (cfg.adaptiveIp == 1 || cfg.authEnable == 2) && ifName &&
           Settings_Get().ifName == ifName;
}

int AdaptiveIp_Run(const AdaptiveIpOps &ops, const char *ifName, const char *senderIp,
                   const OnvifCfgStruct &cfg) {
    if (!ifName || !senderIp || !MayAdapt(ops, senderIp)) return 0;

    char mac[NET_INFO_TEXT_LEN] = {0};
    char oldAddr[NET_INFO_TEXT_LEN] = {0};
    char oldMask[NET_INFO_TEXT_LEN] = {0};
    ops.getNetDevInfo(ifName, mac, oldAddr, oldMask);
    const std::string localPrefix = Prefix24(oldAddr);
    const std::string remotePrefix = Prefix24(senderIp);
    if (localPrefix.empty() || remotePrefix.empty()) return 0;
    if (strncmp(oldAddr, cfg.fixedIpAddr, sizeof(cfg.fixedIpAddr)) == 0 &&
        localPrefix == remotePrefix) {
        LOG_WARN("Same network segment! adaptiveIp! NO MODIFY!\n");
        return 0;
    }
    LOG_DBG("\n------------------current ip prefix is %s\n", localPrefix.c_str());

    int failures = 0;
    for (int draws = 0; failures < kMaxFailures && draws < kMaxDraws; draws++) {
        char candidate[NET_INFO_TEXT_LEN];
        snprintf(candidate, sizeof(candidate), "%s.%d", remotePrefix.c_str(),
                 ops.rand16() % 253 + 2);
        if (strcmp(candidate, kFactoryAddr) == 0) continue;
        if (ops.checkIpInMap(candidate) == 1) {
            LOG_ERR("\n-----------------CheckIpInMap = 1!\n");
            continue;
        }
        char curAddr[NET_INFO_TEXT_LEN] = {0};
        ops.getNetDevInfo(ifName, mac, curAddr, nullptr);
        LOG_DBG("lip:[%s] mac:[%s]\n", curAddr, mac);
        uint64_t wait = ops.rand32() % kArpWaitSpreadMs;
        LOG_DBG("\n------------------try to checkip %s rtime is %llu\n", candidate,
                static_cast<unsigned long long>(wait));
        if (ops.arpingCheckIp(candidate, curAddr, mac, ifName, wait) == 1) {
            LOG_ERR("\n-----------------1]%s ip was used\n", candidate);
            failures++;
            continue;
        }
        // The kernel gives a new address its class's netmask: keep ours.
        if (ops.setNetDevInfo(ifName, candidate, oldMask[0] ? oldMask : nullptr) != 0) {
            // Without the right to change the interface no candidate can be
            // taken; storing one the interface does not have would be a lie.
            LOG_ERR("set %s on %s failed: adaptive ip stops\n", candidate, ifName);
            ops.setNetDevInfo(ifName, oldAddr, oldMask[0] ? oldMask : nullptr);
            return 0;
        }
        ops.pauseMs(kSettleMs);
        if (ops.arpingCheckIp(candidate, candidate, mac, ifName, ops.rand32() % kArpWaitSpreadMs) ==
            1) {
            LOG_ERR("\n-----------------2]%s ip was used\n", candidate);
            failures++;
            // Another host answers for the candidate: do not stay on it.
            if (ops.setNetDevInfo(ifName, oldAddr, oldMask[0] ? oldMask : nullptr) != 0)
                LOG_ERR("restore %s on %s failed\n", oldAddr, ifName);
            continue;
        }
        TakeAddress(ops, candidate);
        return 1;
    }
    return 0;
}

void AdaptiveIpCheck(const char *ifName, const char *senderIp) {
    AdaptiveIp_Run(AdaptiveIp_DefaultOps(), ifName, senderIp, OnvifMgr_CfgSnapshot());
}

int OnvifMgr_FixedIp(void) {
    OnvifCfgStruct cfg = OnvifMgr_CfgSnapshot();
    cfg.fixedIp = 1;
    OnvifMgr_SetCfgRecord(cfg);
    if (SaveCfgRecord(&cfg) != 0) LOG_ERR("thread fixedIp failed\n");
    LOG_WARN("run time has been exceeded %d!\n", cfg.timeout);
    Timer_Stop(ONVIF_TIMER_FIXED_IP);
    return 0;
}
