// camsim's camera state: one JSON document kept in a state file (written
// atomically), a fresh plausible camera when there is none. Used by camsim.
#pragma once

#include <string>

#include "sim/access_wire.h"

// camsim's settings (environment, then command-line flags).
struct CamsimSettings {
    std::string socketPath = WIRE_DEFAULT_SOCKET;          // CAMSIM_SOCKET, --socket
    std::string statePath = "/var/lib/camsim/state.json";  // CAMSIM_STATE, --state
    int httpPort = 80;                                     // CAMSIM_HTTP_PORT, --http-port
    bool httpPortSet = false;         // given explicitly: overrides the stored port
    int rtspPort = 554;               // CAMSIM_RTSP_PORT, --rtsp-port: the RTSP server's
    bool rtspPortSet = false;         // given explicitly: overrides the stored port
    std::string adminPassword;        // CAMSIM_ADMIN_PASSWORD, --password
    bool hasDefaultPassword = false;  // CAMSIM_DEFAULT_PASSWORD given
    std::string defaultPassword;
    std::string servicePassword;     // CAMSIM_SERVICE_PASSWORD or ONVIF_SERVICE_PASSWORD
    std::string realm = "IPCamera";  // CAMSIM_REALM, --realm
    std::string ifname = "eth0";     // CAMSIM_IFNAME, --ifname
    std::string snapDir;             // CAMSIM_SNAP_DIR; empty: the state file's folder
    std::string kind;                // CAMSIM_KIND, --kind: fixed, dome or lens; empty: as stored
    int launcherPid = 0;             // CAMSIM_LAUNCHER_PID: who reboots the camera
    std::string launcherRequests;    // CAMSIM_LAUNCHER_REQUESTS: the launcher's request file
};

// The identity of each device kind ("/Core/Version" IsOfDome, LensSupport):
// 0 and the pair, or -1 for a name that is no kind.
int CamsimKind_Identity(const std::string &kind, int *isOfDome, int *lensSupport);

// Reads the environment into `s`.
void CamsimSettings_FromEnv(CamsimSettings *s);

// The document's layout:
//   "Device":  the tree served by device URIs ("/Core/Version" is Device.Core.Version)
//   "Users":   [{"UserName", "Password"}]; never served through a device URI
//   "Clock":   {"OffsetSec"}: camera time minus host time
//   "Modules": {name: {"Defaults": {...}, "Config": {...}}}
class CamsimState {
public:
    // Missing file: a fresh camera (saved at once). Unreadable or corrupt
    // file: -1 with *error naming the file; the file is left as it is.
    int Load(const CamsimSettings &settings, std::string *error);
    // Temporary file, fsync, rename, fsync of the folder; mode 0600.
    int Save(std::string *error);

    cJSON *Root() { return doc_.get(); }
    cJSON *Device() { return cJSON_GetObjectItemCaseSensitive(doc_.get(), "Device"); }
    const std::string &Path() const { return path_; }

    // The module's object in "Modules", created when `create`.
    cJSON *Module(const std::string &name, bool create);
    // The stored password of `user`, or null.
    const char *UserPassword(const std::string &user);
    // The interface's MAC, address, mask and default gateway into the
    // network record, over what is stored: the camera reports the interface
    // it runs on. What a client set beside them (DNS, NTP) stays.
    void TakeInterface(const std::string &ifname);
    int64_t ClockOffset();
    void SetClockOffset(int64_t seconds);

private:
    std::string path_;
    WireDoc doc_;
};

// A fresh camera as a document of the layout above.
WireDoc CamsimState_Fresh(const CamsimSettings &settings);

// Finds the object at `path` ("/Core/Version": components, case-insensitive).
// With `create`, missing objects on the way are added. Null when absent or
// when a component names something that is not an object.
cJSON *CamsimState_Find(cJSON *root, const std::string &path, bool create);

// Lays the members of `src` over `dst`; nested objects merge member by member.
void CamsimState_Merge(cJSON *dst, const cJSON *src);
