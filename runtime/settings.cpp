// Settings of the daemon, read from the environment.
#include "runtime/settings.h"

#include <stdlib.h>

#include <mutex>

namespace {

// Both public functions hold this while they test the flag and fill the record, so threads racing
// on the first call load it once.
std::mutex s_settings_lock;
OnvifSettings s_settings;
bool s_settings_loaded = false;

// A variable set to an empty string counts as unset and gives the fallback.
std::string EnvOr(const char *name, const char *fallback) {
    const char *v = getenv(name);
    return (v && *v) ? std::string(v) : std::string(fallback);
}

void LoadLocked() {
    s_settings.udsPath = EnvOr("ONVIF_UDS_PATH", "/var/run/onvif/unix");
    s_settings.discoverySilence =
        EnvOr("ONVIF_DISCOVERY_SILENCE_FILE", "/usr/etc/OnvifDiscovery_No_Response");
    s_settings.mediaServerFile =
        EnvOr("ONVIF_MEDIA_SERVER_FILE", "/usr/etc/cfgfiles/MediaServer.json");
    s_settings.debugFile = EnvOr("ONVIF_DEBUG_FILE", "/tmp/onvif_debug");
    s_settings.ifName = EnvOr("ONVIF_IFNAME", "eth0");
    s_settings.digestRealm = EnvOr("ONVIF_DIGEST_REALM", "IPCamera");
    s_settings.procArp = EnvOr("ONVIF_PROC_ARP", "/proc/net/arp");
    s_settings.procTcp = EnvOr("ONVIF_PROC_TCP", "/proc/net/tcp");
    s_settings.servicePassword = EnvOr("ONVIF_SERVICE_PASSWORD", "");
    const int idleMs = atoi(EnvOr("ONVIF_UDS_IDLE_TIMEOUT_MS", "10000").c_str());
    s_settings.udsIdleTimeoutMs = idleMs > 0 ? idleMs : 10000;
    const int deviceMs = atoi(EnvOr("ONVIF_DEVICE_TIMEOUT_MS", "30000").c_str());
    s_settings.deviceTimeoutMs = deviceMs > 0 ? deviceMs : 30000;
    const int window = atoi(EnvOr("ONVIF_TOKEN_WINDOW", "300").c_str());
    s_settings.tokenWindowSec = window > 0 ? window : 300;
    const int replay = atoi(EnvOr("ONVIF_REPLAY_TABLE_MAX", "16384").c_str());
    s_settings.replayTableMax = replay >= 64 && replay <= 1048576 ? replay : 16384;
    const int lifetime = atoi(EnvOr("ONVIF_DIGEST_NONCE_LIFETIME", "300").c_str());
    s_settings.digestNonceLifetime = lifetime > 0 ? lifetime : 300;
    const int records = atoi(EnvOr("ONVIF_EVENT_MAX_RECORDS", "64").c_str());
    s_settings.eventMaxRecords = records >= 1 && records <= 1024 ? records : 64;
    s_settings.eventLoopbackConsumers = EnvOr("ONVIF_EVENT_LOOPBACK_CONSUMERS", "0") == "1";
    // A recorder probes a few times a second; 0 lifts the bound.
    const int rate = atoi(EnvOr("ONVIF_DISCOVERY_ANSWER_RATE", "10").c_str());
    s_settings.discoveryAnswerRate = rate >= 0 ? rate : 10;
    // Forged sources each get their own bucket; the budget bounds them all.
    const int budget = atoi(EnvOr("ONVIF_DISCOVERY_ANSWER_BUDGET", "50").c_str());
    s_settings.discoveryAnswerBudget = budget >= 0 ? budget : 50;
    const int delay = atoi(EnvOr("ONVIF_DISCOVERY_MAX_DELAY_MS", "0").c_str());
    s_settings.discoveryMaxDelayMs = delay >= 0 && delay <= 10000 ? delay : 0;
    s_settings_loaded = true;
}

}  // namespace

const OnvifSettings &Settings_Get(void) {
    std::lock_guard<std::mutex> lock(s_settings_lock);
    if (!s_settings_loaded) LoadLocked();
    return s_settings;
}

void Settings_ReloadForTest(void) {
    std::lock_guard<std::mutex> lock(s_settings_lock);
    LoadLocked();
}
