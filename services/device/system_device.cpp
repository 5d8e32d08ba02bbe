// Device adapters of the device service: identity, clock and network
// interface objects of the configuration service. Called by the device
// handlers, the manager start and adaptive IP.
#include "services/device/system_device.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "bridge/object_change.h"
#include "bridge/rest_channel.h"
#include "platform/common_json.h"
#include "platform/common_log.h"
#include "runtime/log_text.h"
#include "runtime/manager_context.h"

namespace {

constexpr int kReadTimeoutMs = 1000;
constexpr int kNameTimeoutMs = 3000;

struct TextKey {
    const char *key;
    char (CoreVersionInfo::*field)[64];
};

const TextKey kCoreVersionTexts[] = {
    {"DeviceName", &CoreVersionInfo::DeviceName},
    {"DeviceModel", &CoreVersionInfo::DeviceModel},
    {"Country", &CoreVersionInfo::Country},
    {"City", &CoreVersionInfo::City},
    {"Manufacturer", &CoreVersionInfo::Manufacturer},
    {"HardVersion", &CoreVersionInfo::HardVersion},
    {"SerialNumber", &CoreVersionInfo::SerialNumber},
    {"Hardware", &CoreVersionInfo::Hardware},
    {"SoftwareModel", &CoreVersionInfo::SoftwareModel},
    {"ProductName", &CoreVersionInfo::ProductName},
    {"DeviceType", &CoreVersionInfo::DeviceType},
    {"Web", &CoreVersionInfo::Web},
    {"Tel", &CoreVersionInfo::Tel},
    {"Brand", &CoreVersionInfo::Brand},
    {"Customer", &CoreVersionInfo::Customer},
    {"SensorModel", &CoreVersionInfo::SensorModel},
    {"LensDrvType", &CoreVersionInfo::LensDrvType},
    {"LensType", &CoreVersionInfo::LensType},
    {"IrisType", &CoreVersionInfo::IrisType},
    {"Version", &CoreVersionInfo::Version},
    {"BuildDate", &CoreVersionInfo::BuildDate},
    {"ProductDate", &CoreVersionInfo::ProductDate},
    {"UUID", &CoreVersionInfo::UUID},
    {"AuthMethod", &CoreVersionInfo::AuthMethod},
    {"Status", &CoreVersionInfo::Status},
    {"Notice", &CoreVersionInfo::Notice},
};

struct IntKey {
    const char *key;
    int32_t CoreVersionInfo::*field;
};

const IntKey kCoreVersionInts[] = {
    {"IsOfDome", &CoreVersionInfo::IsOfDome},   {"LensSupport", &CoreVersionInfo::LensSupport},
    {"IsOfIr", &CoreVersionInfo::IsOfIr},       {"IrisSupport", &CoreVersionInfo::IrisSupport},
    {"SvnNumber", &CoreVersionInfo::SvnNumber},
};

constexpr const char *kTimeUri = "/Core/Time/AllTime";
// The members of "/Core/Time/AllTime" that RestOnvif_RequestSetTimeAll sends.
const char *const kWrittenBack[] = {
    "NTP/Enable",
    "TimeZone/Zone",
    "TimeZone/EnableBias",
    "TimeZone/ZoneBias",
    "DST/Enable",
    "DST/Mode",
    "DST/Bias",
    "DST/StartTime/Month",
    "DST/StartTime/WeekIdx",
    "DST/StartTime/WeekDay",
    "DST/StartTime/Hour",
    "DST/StartTime/Min",
    "DST/StopTime/Month",
    "DST/StopTime/WeekIdx",
    "DST/StopTime/WeekDay",
    "DST/StopTime/Hour",
    "DST/StopTime/Min",
};

void ReadRule(const CommonJson *data, const char *group, CoreTimeRule *rule) {
    const struct {
        const char *name;
        int32_t *field;
    } fields[] = {{"Month", &rule->Month},
                  {"WeekIdx", &rule->WeekIdx},
                  {"WeekDay", &rule->WeekDay},
                  {"Hour", &rule->Hour},
                  {"Min", &rule->Min}};
    for (const auto &f : fields) {
        std::string path = std::string(group) + "/" + f.name;
        Common_Json_GetInt(data, path.c_str(), f.field);
    }
}

void ReadStamp(const CommonJson *data, const char *group, CoreTimeStamp *stamp) {
    const struct {
        const char *name;
        int32_t *field;
    } fields[] = {{"Year", &stamp->Year}, {"Month", &stamp->Month}, {"Day", &stamp->Day},
                  {"Hour", &stamp->Hour}, {"Min", &stamp->Min},     {"Sec", &stamp->Sec}};
    for (const auto &f : fields) {
        std::string path = std::string(group) + "/" + f.name;
        Common_Json_GetInt(data, path.c_str(), f.field);
    }
}

int SetNumbers(CommonJson *root, const char *group,
               std::initializer_list<std::pair<const char *, int32_t>> values) {
    int ret = 0;
    for (const auto &v : values) {
        std::string path = std::string(group) + "/" + v.first;
        if (Common_Json_SetInt(root, path.c_str(), v.second) != 0) ret = -1;
    }
    return ret;
}

int SetRule(CommonJson *root, const char *group, const CoreTimeRule &r) {
    return SetNumbers(root, group,
                      {{"Month", r.Month},
                       {"WeekIdx", r.WeekIdx},
                       {"WeekDay", r.WeekDay},
                       {"Hour", r.Hour},
                       {"Min", r.Min}});
}

// The clock record of a read's Data (members it lacks keep their values).
void TimeAllOf(const CommonJson *d, CoreTimeAll *t) {
    Common_Json_GetInt(d, "NTP/Enable", &t->NTP.Enable);
    Common_Json_GetText(d, "NTP/Server", t->NTP.Server, sizeof(t->NTP.Server));
    Common_Json_GetInt(d, "NTP/Interval", &t->NTP.Interval);
    Common_Json_GetInt(d, "TimeZone/Zone", &t->TimeZone.Zone);
    Common_Json_GetInt(d, "TimeZone/EnableBias", &t->TimeZone.EnableBias);
    Common_Json_GetInt(d, "TimeZone/ZoneBias", &t->TimeZone.ZoneBias);
    Common_Json_GetInt(d, "DST/Enable", &t->DST.Enable);
    Common_Json_GetInt(d, "DST/Mode", &t->DST.Mode);
    Common_Json_GetInt(d, "DST/Bias", &t->DST.Bias);
    ReadRule(d, "DST/StartTime", &t->DST.StartTime);
    ReadRule(d, "DST/StopTime", &t->DST.StopTime);
    ReadStamp(d, "SysTime", &t->SysTime);
    ReadStamp(d, "UTCTime", &t->UTCTime);
}

// The members of a change: NTP switch, zone, daylight-saving rule, and the
// UTC time only when one is set (without a date the camera keeps its clock
// running). Null when it could not be built.
JsonPtr TimeAllBody(const CoreTimeAll &time) {
    const CoreTimeAll *t = &time;
    JsonPtr body(Common_Json_New());
    if (!body) return nullptr;
    CommonJson *b = body.get();
    int built = 0;
    for (const char *group : {"NTP", "TimeZone", "DST", "DST/StartTime", "DST/StopTime"}) {
        if (Common_Json_SetAttrValue(b, -1, group, COMMON_JSON_OBJECT, 0, nullptr) != 0) built = -1;
    }
    built |= SetNumbers(b, "NTP", {{"Enable", t->NTP.Enable}});
    built |= SetNumbers(b, "TimeZone",
                        {{"Zone", t->TimeZone.Zone},
                         {"EnableBias", t->TimeZone.EnableBias},
                         {"ZoneBias", t->TimeZone.ZoneBias}});
    built |= SetNumbers(b, "DST",
                        {{"Enable", t->DST.Enable}, {"Mode", t->DST.Mode}, {"Bias", t->DST.Bias}});
    built |= SetRule(b, "DST/StartTime", t->DST.StartTime);
    built |= SetRule(b, "DST/StopTime", t->DST.StopTime);
    if (t->UTCTime.Year > 0) {
        const CoreTimeStamp &u = t->UTCTime;
        built |= SetNumbers(b, "UTCTime",
                            {{"Year", u.Year},
                             {"Month", u.Month},
                             {"Day", u.Day},
                             {"Hour", u.Hour},
                             {"Min", u.Min},
                             {"Sec", u.Sec}});
    }
    return built == 0 ? std::move(body) : nullptr;
}

// The read path is spelled with a capital W, the change path without: the
// configuration service registers both spellings and they are sent as written.
constexpr const char *kEthReadUri = "/NetWork/NetAttr/Eth/0";
constexpr const char *kDnsReadUri = "/NetWork/NetAttr/DNS";
constexpr const char *kEthChangeUri = "/Network/NetAttr/Eth/0";

struct CharFree {
    void operator()(char *p) const { free(p); }
};

std::string JsonText(const CommonJson *json) {
    if (!json) return "null";
    std::unique_ptr<char, CharFree> text(Common_Json_Print(json));
    return text ? std::string(text.get()) : std::string("null");
}

constexpr int kTimeoutMs = 1000;

// The interface record as a change reads it: the five members
// RestOnvif_SetNetInfo sends back (without one the camera would get an
// empty name, address or mask).
DeviceObjectRef NetInfoObject() {
    DeviceObjectRef ref;
    ref.uri = kEthChangeUri;
    ref.required = {"EthName", "EnableDhcp", "IpAddrV4", "IpMaskV4", "GatewayV4"};
    ref.timeoutMs = kTimeoutMs;
    return ref;
}

// The record of a read's Data; false when a member is missing, of another
// type or longer than its field.
bool NetInfoOf(const CommonJson *d, NetEthCfg *cfg) {
    return d && Common_Json_GetText(d, "EthName", cfg->EthName, sizeof(cfg->EthName)) == 0 &&
           Common_Json_GetInt(d, "EnableDhcp", &cfg->EnableDhcp) == 0 &&
           Common_Json_GetText(d, "IpAddrV4", cfg->IpAddrV4, sizeof(cfg->IpAddrV4)) == 0 &&
           Common_Json_GetText(d, "IpMaskV4", cfg->IpMaskV4, sizeof(cfg->IpMaskV4)) == 0 &&
           Common_Json_GetText(d, "GatewayV4", cfg->GatewayV4, sizeof(cfg->GatewayV4)) == 0;
}

JsonPtr NetInfoBody(const NetEthCfg &cfg) {
    JsonPtr body(Common_Json_New());
    if (!body || Common_Json_SetText(body.get(), "EthName", cfg.EthName) != 0 ||
        Common_Json_SetInt(body.get(), "EnableDhcp", cfg.EnableDhcp) != 0 ||
        Common_Json_SetText(body.get(), "IpAddrV4", cfg.IpAddrV4) != 0 ||
        Common_Json_SetText(body.get(), "IpMaskV4", cfg.IpMaskV4) != 0 ||
        Common_Json_SetText(body.get(), "GatewayV4", cfg.GatewayV4) != 0) {
        return nullptr;
    }
    return body;
}

}  // namespace

// ---- identity ------------------------------------------------------------------

int RestOnvif_RequestCoreVersion(void) {
    JsonPtr data;
    if (RestOnvif_SelfRequest(REST_METHOD_GET, "/Core/Version", nullptr, &data, kReadTimeoutMs) !=
        0) {
        LOG_ERR("error\n");
        return -1;
    }
    if (!data) return 0;
    // Parsed under the record's lock, never requested under it.
    const CommonJson *reply = data.get();
    OnvifMgr_StoreCoreVersion([reply](CoreVersionInfo *info) {
        for (const TextKey &k : kCoreVersionTexts) {
            Common_Json_GetText(reply, k.key, info->*(k.field), sizeof(info->*(k.field)));
        }
        for (const IntKey &k : kCoreVersionInts) {
            int v = 0;
            if (Common_Json_GetInt(reply, k.key, &v) == 0) info->*(k.field) = v;
        }
    });
    return 0;
}

int RestOnvif_SetScope(const char *name) {
    if (!name) return -1;
    JsonPtr body(Common_Json_New());
    if (!body || Common_Json_SetText(body.get(), "DeviceName", name) != 0) {
        LOG_WARN("device name put error.\n");
        return -1;
    }
    LOG_WARN("[rest]=%s\n", LogText(name).c_str());
    if (RestOnvif_SelfRequest(REST_METHOD_PUT, "/Core/DeviceName", body.release(), nullptr,
                              kNameTimeoutMs) != 0) {
        LOG_WARN("device name put error.\n");
        return -1;
    }
    return 0;
}

int RestOnvif_RequestReboot(void) {
    if (RestOnvif_SelfRequest(REST_METHOD_PUT, "/Core/Power/Reboot", nullptr, nullptr,
                              kReadTimeoutMs) != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    return 0;
}

// ---- date and time -------------------------------------------------------------

int RestOnvif_RequestGetTimeAll(CoreTimeAll *t) {
    if (!t) return -1;
    JsonPtr data;
    if (RestOnvif_SelfRequest(REST_METHOD_GET, kTimeUri, nullptr, &data, kTimeoutMs) != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    const CommonJson *d = data.get();
    if (!d) {
        LOG_ERR("reply without Data\n");
        return -1;
    }
    TimeAllOf(d, t);
    // What a change writes back must have been read: a reply that lacks a
    // member would write 0 in its place.
    for (const char *path : kWrittenBack) {
        int v = 0;
        if (Common_Json_GetInt(d, path, &v) != 0) {
            LOG_ERR("reply without %s\n", path);
            return -1;
        }
    }
    return 0;
}

int RestOnvif_RequestSetTimeAll(const CoreTimeAll *t) {
    if (!t) return -1;
    JsonPtr body = TimeAllBody(*t);
    if (!body) {
        LOG_ERR("error\n");
        return -1;
    }
    if (RestOnvif_SelfRequest(REST_METHOD_PUT, kTimeUri, body.release(), nullptr, kTimeoutMs) !=
        0) {
        LOG_ERR("error\n");
        return -1;
    }
    return 0;
}

int RestOnvif_ChangeTimeAll(const std::function<int(CoreTimeAll *time)> &change) {
    DeviceObjectRef ref;
    ref.uri = kTimeUri;
    ref.required.assign(std::begin(kWrittenBack), std::end(kWrittenBack));
    ref.timeoutMs = kTimeoutMs;
    return DeviceObject_Change(OBJECT_TIME, 0, ref, [&change](CommonJson *object, JsonPtr *body) {
        CoreTimeAll t;
        memset(&t, 0, sizeof(t));
        TimeAllOf(object, &t);
        // The clock read a moment ago is not written back: it is already
        // behind, and putting it back would set the camera's clock back by the
        // time the exchange took. Only a date the request sets goes out.
        memset(&t.UTCTime, 0, sizeof(t.UTCTime));
        const int changed = change(&t);
        if (changed != 0) return changed;
        *body = TimeAllBody(t);
        return *body ? 0 : static_cast<int>(DEVICE_UNWRITTEN);
    });
}

// ---- network -------------------------------------------------------------------

int RestOnvif_RequestNetworkAttr(NetworkAttrInfo *info) {
    if (!info) return -1;
    JsonPtr eth;
    if (RestOnvif_SelfRequest(REST_METHOD_GET, kEthReadUri, nullptr, &eth, kTimeoutMs) != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    if (eth) {
        const struct {
            const char *key;
            char *field;
        } texts[] = {{"EthName", info->EthName},     {"IpAddrV4", info->IpAddrV4},
                     {"IpAddrV6", info->IpAddrV6},   {"IpMaskV4", info->IpMaskV4},
                     {"IpMaskV6", info->IpMaskV6},   {"GatewayV4", info->GatewayV4},
                     {"GatewayV6", info->GatewayV6}, {"MacAddr", info->MacAddr}};
        for (const auto &t : texts) Common_Json_GetText(eth.get(), t.key, t.field, 32);
        Common_Json_GetInt(eth.get(), "EnableDhcp", &info->EnableDhcp);
    }
    JsonPtr dns;
    if (RestOnvif_SelfRequest(REST_METHOD_GET, kDnsReadUri, nullptr, &dns, kTimeoutMs) != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    if (dns) {
        Common_Json_GetInt(dns.get(), "AutoDNS", &info->AutoDNS);
        Common_Json_GetText(dns.get(), "Dns1V4", info->Dns1V4, sizeof(info->Dns1V4));
        Common_Json_GetText(dns.get(), "Dns2V4", info->Dns2V4, sizeof(info->Dns2V4));
    }
    return 0;
}

int RestOnvif_RequesNetInfo(NetEthCfg *cfg) {
    if (!cfg) return -1;
    JsonPtr data;
    if (DeviceObject_Read(NetInfoObject(), &data) != DEVICE_CHANGED ||
        !NetInfoOf(data.get(), cfg)) {
        LOG_ERR("reply without the interface settings\n");
        return -1;
    }
    return 0;
}

int RestOnvif_ChangeNetInfo(const std::function<int(NetEthCfg *cfg)> &change) {
    return DeviceObject_Change(OBJECT_NET_INTERFACE, 0, NetInfoObject(),
                               [&change](CommonJson *object, JsonPtr *body) {
                                   NetEthCfg cfg;
                                   memset(&cfg, 0, sizeof(cfg));
                                   if (!NetInfoOf(object, &cfg))
                                       return static_cast<int>(DEVICE_UNREADABLE);
                                   const int changed = change(&cfg);
                                   if (changed != 0) return changed;
                                   *body = NetInfoBody(cfg);
                                   return *body ? 0 : static_cast<int>(DEVICE_UNWRITTEN);
                               });
}

int RestOnvif_SetNetInfo(const NetEthCfg *cfg) {
    if (!cfg) return -1;
    JsonPtr body = NetInfoBody(*cfg);
    if (!body) {
        LOG_ERR("error\n");
        return -1;
    }
    LOG_DBG("\ninparam:[%s]\n", JsonText(body.get()).c_str());
    JsonPtr out;
    int ret =
        RestOnvif_SelfRequest(REST_METHOD_PUT, kEthChangeUri, body.release(), &out, kTimeoutMs);
    LOG_DBG("\noutJson:[%s]\n", JsonText(out.get()).c_str());
    if (ret != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    return 0;
}
