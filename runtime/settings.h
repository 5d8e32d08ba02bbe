// Settings of the daemon: every path, interface name and secret, read from the
// environment with the camera's value as default. Read by every module that
// touches a file, a socket or the network.
#pragma once

#include <string>

struct OnvifSettings {
    std::string udsPath;  // ONVIF_UDS_PATH, "/var/run/onvif/unix"
    std::string
        discoverySilence;  // ONVIF_DISCOVERY_SILENCE_FILE, "/usr/etc/OnvifDiscovery_No_Response"
    std::string mediaServerFile;  // ONVIF_MEDIA_SERVER_FILE, "/usr/etc/cfgfiles/MediaServer.json"
    std::string debugFile;        // ONVIF_DEBUG_FILE, "/tmp/onvif_debug"
    std::string ifName;           // ONVIF_IFNAME, "eth0"
    std::string digestRealm;      // ONVIF_DIGEST_REALM, "IPCamera"
    std::string procArp;          // ONVIF_PROC_ARP, "/proc/net/arp"
    std::string procTcp;          // ONVIF_PROC_TCP, "/proc/net/tcp"
    // ONVIF_UDS_IDLE_TIMEOUT_MS: a request connection whose peer neither
    // sends its request nor reads the reply for this long is closed (10000).
    int udsIdleTimeoutMs;
    // ONVIF_DISCOVERY_ANSWER_RATE: probe answers a second per sender (10).
    int discoveryAnswerRate;
    // ONVIF_DISCOVERY_ANSWER_BUDGET: probe answers a second from the whole
    // camera, every sender together (50).
    int discoveryAnswerBudget;
    // ONVIF_DISCOVERY_MAX_DELAY_MS: a probe to the multicast group is
    // answered after a random delay of up to this many ms, so that the
    // answers of many cameras do not all reach the prober at once (0: at
    // once; at most 10000).
    int discoveryMaxDelayMs;
    int digestNonceLifetime;  // ONVIF_DIGEST_NONCE_LIFETIME, seconds a challenge's nonce is
                              // accepted (300)
    int eventMaxRecords;      // ONVIF_EVENT_MAX_RECORDS, live subscriptions and pull points
                              // (64; 1..1024)
    // ONVIF_EVENT_LOOPBACK_CONSUMERS: 1 lets a push subscriber's consumer
    // address be a loopback address (tests, the virtual camera); 0 refuses it.
    bool eventLoopbackConsumers;
    // ONVIF_DEVICE_TIMEOUT_MS: how long a request may wait for the
    // configuration service, all its device requests together (30000).
    int deviceTimeoutMs;
    // ONVIF_TOKEN_WINDOW: seconds a WS-UsernameToken's Created may lie
    // before or after the camera's clock (300).
    int tokenWindowSec;
    // ONVIF_REPLAY_TABLE_MAX: accepted Digest nonces and UsernameToken
    // nonces each replay table remembers (16384; 64 .. 1048576).
    int replayTableMax;
    // ONVIF_SERVICE_PASSWORD: the internal service identity's password. No
    // built-in value; never logged.
    std::string servicePassword;
};

// Read once from the environment on first use; later calls return the same record.
const OnvifSettings &Settings_Get(void);
// Re-reads the environment (tests that change a setting).
void Settings_ReloadForTest(void);
