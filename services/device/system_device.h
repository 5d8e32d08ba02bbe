// Device adapters of the device service: the camera identity
// ("/Core/Version", "/Core/DeviceName", reboot), its clock
// ("/Core/Time/AllTime") and its network interface ("/NetWork/NetAttr").
// Called by the device-service handlers, the manager start and adaptive IP.
#pragma once

#include <stdint.h>

#include <functional>

// ---- identity ----------------------------------------------------------------

// Refreshes the manager's CoreVersionInfo from "/Core/Version" (keys absent
// from the reply keep their values). 0, or -1 when the request failed.
int RestOnvif_RequestCoreVersion(void);

// "/Core/DeviceName" put with {DeviceName}; 0, or -1.
int RestOnvif_SetScope(const char *name);
// "/Core/Power/Reboot" put; 0, or -1.
int RestOnvif_RequestReboot(void);

// ---- date and time ---------------------------------------------------------

struct CoreTimeRule {
    int32_t Month;
    int32_t WeekIdx;
    int32_t WeekDay;
    int32_t Hour;
    int32_t Min;
};

struct CoreTimeStamp {
    int32_t Year;
    int32_t Month;
    int32_t Day;
    int32_t Hour;
    int32_t Min;
    int32_t Sec;
};

// The camera's clock settings; every member is named by its path in the
// "Data" of "/Core/Time/AllTime" (NTP/Enable, DST/StartTime/Month, ...).
struct CoreTimeAll {
    struct {
        int32_t Enable;
        char Server[64];
        int32_t Interval;
    } NTP;
    struct {
        int32_t Zone;
        int32_t EnableBias;
        int32_t ZoneBias;
    } TimeZone;
    struct {
        int32_t Enable;
        int32_t Mode;
        int32_t Bias;  // minutes
        CoreTimeRule StartTime;
        CoreTimeRule StopTime;
    } DST;
    CoreTimeStamp SysTime;  // the camera's local time
    CoreTimeStamp UTCTime;
};

// Device adapters: 0, or -1 after logging "error\n".
int RestOnvif_RequestGetTimeAll(CoreTimeAll *time);
int RestOnvif_RequestSetTimeAll(const CoreTimeAll *time);
// A change of the clock settings under their lock: read whole (a read that
// fails, answers without Data or lacks a member the write sends back is
// DEVICE_UNREADABLE: nothing is written), `change` edits the record (its
// non-zero value stops it unwritten), then the record is put as
// RestOnvif_RequestSetTimeAll puts it. DEVICE_CHANGED, DEVICE_UNREADABLE,
// DEVICE_UNWRITTEN or the change's value.
int RestOnvif_ChangeTimeAll(const std::function<int(CoreTimeAll *time)> &change);

// ---- network ----------------------------------------------------------------

// What the read actions show; texts hold at most 31 characters.
struct NetworkAttrInfo {
    char EthName[32];
    int32_t EnableDhcp;
    char IpAddrV4[32];
    char IpAddrV6[32];
    char IpMaskV4[32];
    char IpMaskV6[32];
    char GatewayV4[32];
    char GatewayV6[32];
    char MacAddr[32];
    int32_t AutoDNS;
    char Dns1V4[32];
    char Dns2V4[32];
};

// The settings that changes go through; texts hold at most 15 characters.
struct NetEthCfg {
    char EthName[16];
    int32_t EnableDhcp;
    char IpAddrV4[16];
    char IpMaskV4[16];
    char GatewayV4[16];
};

// Device adapters: 0, or -1 after logging "error\n".
// Reads "/NetWork/NetAttr/Eth/0" and "/NetWork/NetAttr/DNS".
int RestOnvif_RequestNetworkAttr(NetworkAttrInfo *info);
// Reads "/Network/NetAttr/Eth/0".
int RestOnvif_RequesNetInfo(NetEthCfg *cfg);
// Writes the five members of `cfg` to "/Network/NetAttr/Eth/0".
int RestOnvif_SetNetInfo(const NetEthCfg *cfg);
// A change of the interface record under its lock, as RestOnvif_ChangeTimeAll
// does it for the clock: the five members must be read; `change` edits them.
int RestOnvif_ChangeNetInfo(const std::function<int(NetEthCfg *cfg)> &change);
