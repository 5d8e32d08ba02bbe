// Adaptive and fixed IP: moves a factory-fresh camera into the subnet of the
// first recorder that probes it (RTSP viewer guard, ARP checks, interface and
// configuration writes) and ends the adaptive phase when its run time is over.
// Called by the WS-Discovery datagram handler and by task 7 of the manager.
#pragma once

#include <stdint.h>

#include "runtime/manager_context.h"

struct NetEthCfg;

// The process-wide flag: 1 once an adaptation has succeeded or a datagram
// with the recorder marker was seen; adaptive IP does not run while it is 1.
// Only ever goes from 0 to 1 while the process lives.
int32_t AdaptiveIp_FixedFlag(void);
void AdaptiveIp_SetFixedFlag(void);
// Test seam: back to 0 (a new process).
void AdaptiveIp_ResetFixedFlag(void);

// The RTSP port from the media server file (ONVIF_MEDIA_SERVER_FILE), cached
// in the manager context while the file's modification time is unchanged;
// 0 when unknown.
int LoadRtspPortFromCfg(void);
// The same on a named file and cache (tests, and the one above).
int LoadRtspPortFromFile(const char *path, int32_t *cachePort, int64_t *cacheStamp);

// What the procedure calls; the defaults are the interface utilities, the
// default-password test, the network adapters and the main loop's save.
struct AdaptiveIpOps {
    int (*loadRtspPort)(void);
    int (*countTcpConn)(int port, int *count);
    int (*isDefaultPassword)(void);
    int (*getNetDevInfo)(const char *ifName, char *mac, char *addr, char *mask);
    int (*checkIpInMap)(const char *ip);
    int (*arpingCheckIp)(const char *ip, const char *srcIp, const char *srcMac, const char *ifName,
                         uint64_t extraWaitMs);
    int (*setNetDevInfo)(const char *ifName, const char *addr, const char *mask);
    int (*requestNetInfo)(NetEthCfg *cfg);
    int (*setNetInfo)(const NetEthCfg *cfg);
    // Puts the address into the manager's configuration record as
    // FixedIpAddr and saves the record (main-loop request kind 4); 0 or -1.
    int (*saveFixedIpAddr)(const char *addr);
    uint16_t (*rand16)(void);
    uint32_t (*rand32)(void);
    void (*pauseMs)(unsigned int ms);
};
const AdaptiveIpOps &AdaptiveIp_DefaultOps(void);

// True when a probe on `ifName` may start the procedure: configuration
// fixedIp 0, the flag 0, adaptiveIp 1 or authEnable 2, and the interface is
// the camera's own (ONVIF_IFNAME, "eth0").
bool AdaptiveIp_Armed(const OnvifCfgStruct &cfg, const char *ifName);

// The procedure for one probe from `senderIp` arriving on `ifName`, with the
// manager's configuration record. Changes the interface and the stored
// settings only on success; any failed attempt puts the interface back on
// the address and netmask it had.
void AdaptiveIpCheck(const char *ifName, const char *senderIp);
// The same with the calls and the record given (tests). 1 when the camera
// moved, else 0.
int AdaptiveIp_Run(const AdaptiveIpOps &ops, const char *ifName, const char *senderIp,
                   const OnvifCfgStruct &cfg);

// Task 7: the adaptive run time is over; sets FixedIp, saves and stops timer 3.
int OnvifMgr_FixedIp(void);
