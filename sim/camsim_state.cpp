// camsim's camera state: one JSON document kept in a state file (written
// atomically), a fresh plausible camera when there is none. Used by camsim.
#include "sim/camsim_state.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "sim/camsim_area.h"

namespace {

// Builds, loads, edits and writes the one JSON document that holds the simulated camera's state.
// CamsimSettings_FromEnv fills the settings; Load then parses the state file or, when there is
// none, has CamsimState_Fresh merge the default tree of each area and fill in identity, interface
// and ports. Load must come before the other CamsimState methods, since it sets the path and the
// document they work on. With an existing file it lays start settings over the stored values in
// memory only, and they reach the disk with the next Save. CamsimState_Find and CamsimState_Merge
// do the walking and combining of trees.
const char *Env(const char *name) {
    const char *v = getenv(name);
    return v && *v ? v : nullptr;
}

// Replaces an existing member because cJSON's add functions append without looking, which would
// leave two members of the same name.
void SetText(cJSON *obj, const char *name, const std::string &value) {
    if (cJSON_GetObjectItemCaseSensitive(obj, name))
        cJSON_ReplaceItemInObjectCaseSensitive(obj, name, cJSON_CreateString(value.c_str()));
    else
        cJSON_AddStringToObject(obj, name, value.c_str());
}

// The default gateway through `ifname` in the kernel's routing table, or "".
std::string DefaultGateway(const std::string &ifname) {
    // The "e" mode opens the file close-on-exec. When it cannot be opened the result is empty, and
    // ReadInterface then keeps the stored gateway.
    FILE *f = fopen("/proc/net/route", "re");
    if (!f) return "";
    char line[512];
    std::string gateway;
    if (!fgets(line, sizeof line, f)) line[0] = 0;  // the column heads
    while (gateway.empty() && fgets(line, sizeof line, f)) {
        char name[IFNAMSIZ + 1];
        unsigned long dest = 0, gw = 0, flags = 0;
        // %16s stores up to 16 characters and a terminator, which just fits name with its IFNAMSIZ
        // + 1 = 17 bytes. The other columns are hexadecimal; a row that does not yield all four
        // values is skipped.
        if (sscanf(line, "%16s %lx %lx %lx", name, &dest, &gw, &flags) != 4) continue;
        // Destination 0 marks a default route, and the flag drops one that has no gateway. The
        // first row that passes ends the loop; metrics are not compared.
        if (ifname != name || dest != 0 || !(flags & 0x2 /* RTF_GATEWAY */)) continue;
        struct in_addr a;
        a.s_addr = static_cast<in_addr_t>(gw);  // the table prints the address as stored
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &a, text, sizeof text)) gateway = text;
    }
    fclose(f);
    return gateway;
}

// The interface's MAC, address, mask and default gateway as the kernel has
// them; the values in `eth` stay where the interface, an address or a
// gateway is missing.
void ReadInterface(const std::string &ifname, cJSON *eth) {
    // ifr_name holds IFNAMSIZ (16) bytes with its terminator, so a name may have at most 15
    // characters; a longer one would overrun the memcpy below.
    if (!eth || ifname.empty() || ifname.size() >= IFNAMSIZ) return;
    // The socket is only a handle for the interface ioctls; nothing is sent through it.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    struct ifreq ifr;
    // The zeroed structure also supplies the terminator of the name, which memcpy does not copy.
    memset(&ifr, 0, sizeof ifr);
    memcpy(ifr.ifr_name, ifname.c_str(), ifname.size());
    if (ioctl(fd, SIOCGIFHWADDR, &ifr) == 0) {
        // Unsigned bytes matter for %02x: a signed 0xa4 would be widened and printed as ffffffa4.
        const unsigned char *hw = reinterpret_cast<const unsigned char *>(ifr.ifr_hwaddr.sa_data);
        char mac[32];
        snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", hw[0], hw[1], hw[2], hw[3],
                 hw[4], hw[5]);
        SetText(eth, "MacAddr", mac);
    }
    char text[INET_ADDRSTRLEN];
    // The answers land in a union beside ifr_name, so the name stays and the same structure serves
    // all three requests. Each request stands alone: an interface without an IPv4 address still
    // gets its MAC recorded.
    if (ioctl(fd, SIOCGIFADDR, &ifr) == 0) {
        const struct sockaddr_in *sin = reinterpret_cast<const struct sockaddr_in *>(&ifr.ifr_addr);
        if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) SetText(eth, "IpAddrV4", text);
    }
    if (ioctl(fd, SIOCGIFNETMASK, &ifr) == 0) {
        const struct sockaddr_in *sin =
            reinterpret_cast<const struct sockaddr_in *>(&ifr.ifr_netmask);
        if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) SetText(eth, "IpMaskV4", text);
    }
    close(fd);
    const std::string gateway = DefaultGateway(ifname);
    if (!gateway.empty()) SetText(eth, "GatewayV4", gateway);
}

// Gives two lower-case digits for each byte. The length is fixed by the argument and not by what
// was read, so callers can cut the text at fixed positions.
std::string RandomHex(size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ssize_t n = read(fd, raw.data(), raw.size());
        (void)n;
        close(fd);
    }
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        // The high half comes first: 0xa7 gives index 10, "a", then index 7, "7".
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Chooses between replacing and adding as SetText does; a stored value of another type, such as a
// string, becomes a number.
void SetNumber(cJSON *obj, const char *name, double value) {
    if (cJSON_GetObjectItemCaseSensitive(obj, name))
        cJSON_ReplaceItemInObjectCaseSensitive(obj, name, cJSON_CreateNumber(value));
    else
        cJSON_AddNumberToObject(obj, name, value);
}

// Syncing a file does not cover its directory entry, so Save calls this after the rename to make
// the new name durable.
int FsyncDir(const std::string &path) {
    size_t slash = path.rfind('/');
    // "state.json" gives ".", "/state.json" gives "/", and "/var/lib/camsim/state.json" gives
    // "/var/lib/camsim".
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int rc = fsync(fd);
    close(fd);
    return rc;
}

}  // namespace

// The match is exact and case-sensitive. The outputs are written only on a match, so an empty or
// unknown kind returns -1 and leaves them as the caller set them.
int CamsimKind_Identity(const std::string &kind, int *isOfDome, int *lensSupport) {
    // A dome drives its own zoom lens too; the daemon takes it as a dome.
    static const struct {
        const char *name;
        int isOfDome, lensSupport;
    } kKinds[] = {{"fixed", 0, 0}, {"dome", 1, 1}, {"lens", 0, 1}};
    for (const auto &k : kKinds) {
        if (kind == k.name) {
            *isOfDome = k.isOfDome;
            *lensSupport = k.lensSupport;
            return 0;
        }
    }
    return -1;
}

// Env turns an empty variable into null, so for the fields read through it an unset or empty
// variable leaves the present value alone.
void CamsimSettings_FromEnv(CamsimSettings *s) {
    if (const char *v = Env("CAMSIM_SOCKET")) s->socketPath = v;
    if (const char *v = Env("CAMSIM_STATE")) s->statePath = v;
    // The flag lets Load tell a requested port 80 from the default 80, which must not override a
    // stored port.
    if (const char *v = Env("CAMSIM_HTTP_PORT")) {
        s->httpPort = atoi(v);
        s->httpPortSet = true;
    }
    if (const char *v = Env("CAMSIM_RTSP_PORT")) {
        s->rtspPort = atoi(v);
        s->rtspPortSet = true;
    }
    if (const char *v = Env("CAMSIM_ADMIN_PASSWORD")) s->adminPassword = v;
    // Uses getenv directly because an empty value counts here: it sets hasDefaultPassword with an
    // empty password, while an unset variable leaves the flag false.
    if (const char *v = getenv("CAMSIM_DEFAULT_PASSWORD")) {
        s->hasDefaultPassword = true;
        s->defaultPassword = v;
    }
    // CAMSIM_SERVICE_PASSWORD wins; the other variable is looked at only when this one is unset or
    // empty.
    if (const char *v = Env("CAMSIM_SERVICE_PASSWORD"))
        s->servicePassword = v;
    else if (const char *w = Env("ONVIF_SERVICE_PASSWORD"))
        s->servicePassword = w;
    if (const char *v = Env("CAMSIM_REALM")) s->realm = v;
    if (const char *v = Env("CAMSIM_IFNAME")) s->ifname = v;
    if (const char *v = Env("CAMSIM_SNAP_DIR")) s->snapDir = v;
    if (const char *v = Env("CAMSIM_KIND")) s->kind = v;
    if (const char *v = Env("CAMSIM_LAUNCHER_PID")) s->launcherPid = atoi(v);
    if (const char *v = Env("CAMSIM_LAUNCHER_REQUESTS")) s->launcherRequests = v;
}

// Defaults are merged first and the settings written over them, so that order must stay. Returns
// null when an area's default text does not parse; saving is left to the caller.
WireDoc CamsimState_Fresh(const CamsimSettings &settings) {
    // What a freshly flashed camera reports: every area's part of the device
    // tree. Identity, network and the port values are filled in below.
    WireDoc doc(cJSON_CreateObject());
    cJSON *device = cJSON_CreateObject();
    if (!doc || !device) {
        // device does not belong to doc yet, so it has to be freed by hand; cJSON_Delete accepts
        // null.
        cJSON_Delete(device);
        return nullptr;
    }
    // From here doc owns device, and the early return in the loop below frees both.
    cJSON_AddItemToObject(doc.get(), "Device", device);
    size_t count = 0;
    const CamsimArea *const *areas = CamsimArea_All(&count);
    for (size_t i = 0; i < count; i++) {
        WireDoc part(cJSON_Parse(areas[i]->freshDevice));
        if (!part) return nullptr;
        // Areas may share branches of the tree: objects are joined, and where two areas give the
        // same plain value the later one wins.
        CamsimState_Merge(device, part.get());
    }

    cJSON *version = CamsimState_Find(device, "/Core/Version", false);
    std::string serial = RandomHex(6);
    SetText(version, "SerialNumber", "SIM" + serial);
    std::string u = RandomHex(16);
    // The 32 digits are cut at 0, 8, 12, 16 and 20 into the usual 8-4-4-4-12 groups.
    SetText(version, "UUID",
            u.substr(0, 8) + "-" + u.substr(8, 4) + "-" + u.substr(12, 4) + "-" + u.substr(16, 4) +
                "-" + u.substr(20, 12));
    int isOfDome = 0, lensSupport = 0;
    // Without a valid kind the two values stay as the area defaults have them.
    if (CamsimKind_Identity(settings.kind, &isOfDome, &lensSupport) == 0) {
        SetNumber(version, "IsOfDome", isOfDome);
        SetNumber(version, "LensSupport", lensSupport);
    }

    cJSON *eth = CamsimState_Find(device, "/NetWork/NetAttr/Eth/0", false);
    SetText(eth, "EthName", settings.ifname);
    // Runs after the defaults are in place, so whatever the kernel cannot tell keeps its default
    // value.
    ReadInterface(settings.ifname, eth);

    cJSON *port = CamsimState_Find(device, "/Webserver/Port", false);
    SetNumber(port, "httpPort", settings.httpPort);
    cJSON *rtsp = CamsimState_Find(device, "/MediaServer/Rtsp/Attribute/Rtsp", false);
    // The HTTP port is held at two places in the tree, so a fresh state sets both from the same
    // setting.
    SetNumber(rtsp, "HttpPort", settings.httpPort);
    SetNumber(rtsp, "RtspPort", settings.rtspPort);

    cJSON *users = cJSON_AddArrayToObject(doc.get(), "Users");
    cJSON *admin = cJSON_CreateObject();
    cJSON_AddStringToObject(admin, "UserName", "admin");
    // The clear password is kept because WS-UsernameToken needs it; the file
    // is private to camsim's user.
    cJSON_AddStringToObject(admin, "Password", settings.adminPassword.c_str());
    cJSON_AddNumberToObject(admin, "Level", 0);
    cJSON_AddItemToArray(users, admin);

    cJSON *clock = cJSON_AddObjectToObject(doc.get(), "Clock");
    cJSON_AddNumberToObject(clock, "OffsetSec", 0);

    cJSON *modules = cJSON_AddObjectToObject(doc.get(), "Modules");
    cJSON *onvif = cJSON_AddObjectToObject(modules, "Onvif");
    cJSON *defaults = cJSON_AddObjectToObject(onvif, "Defaults");
    // These module defaults are fixed and do not follow the settings: OnvifPort is 80 whatever
    // httpPort is.
    cJSON_AddNumberToObject(defaults, "AuthEnable", 1);
    cJSON_AddNumberToObject(defaults, "OnvifPort", 80);
    cJSON_AddNumberToObject(defaults, "DiscoveryMode", 0);
    return doc;
}

// Empty components are skipped, so a leading, doubled or trailing slash makes no difference and ""
// or "/" gives the root. The last component may name a value of any type. The result still belongs
// to the tree and must not be freed.
cJSON *CamsimState_Find(cJSON *root, const std::string &path, bool create) {
    cJSON *node = root;
    size_t pos = 0;
    // For "/Core" (length 5) the first turn finds an empty part and sets pos to 1, the second
    // takes "Core" and sets pos to 6, which ends the loop. A null node ends it too.
    while (node && pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty()) continue;
        // A plain value or array in the middle of the path stops the search even with create, so
        // stored data is not overwritten by a new object.
        if (!cJSON_IsObject(node)) return nullptr;
        cJSON *next = cJSON_GetObjectItem(node, part.c_str());  // case-insensitive
        if (!next && create) next = cJSON_AddObjectToObject(node, part.c_str());
        node = next;
    }
    return node;
}

// Merging {"A":{"y":3}} into {"A":{"x":1,"y":2}} gives {"A":{"x":1,"y":3}}. Only two objects are
// joined; arrays and plain values are replaced whole. Names match without regard to case.
void CamsimState_Merge(cJSON *dst, const cJSON *src) {
    if (!cJSON_IsObject(dst) || !cJSON_IsObject(src)) return;
    for (const cJSON *item = src->child; item; item = item->next) {
        if (!item->string) continue;
        cJSON *have = cJSON_GetObjectItem(dst, item->string);
        if (have && cJSON_IsObject(have) && cJSON_IsObject(item)) {
            CamsimState_Merge(have, item);
            continue;
        }
        // dst gets its own deep copy, so src stays intact and each tree can be freed alone. If the
        // copy fails, the member in dst keeps its old value.
        cJSON *copy = cJSON_Duplicate(item, 1);
        if (!copy) continue;
        if (have)
            cJSON_ReplaceItemInObjectCaseSensitive(dst, have->string,
                                                   copy);  // keeps the stored name
        else
            cJSON_AddItemToObject(dst, item->string, copy);
    }
}

int CamsimState::Load(const CamsimSettings &settings, std::string *error) {
    path_ = settings.statePath;
    FILE *f = fopen(path_.c_str(), "rb");
    if (!f) {
        // Only a missing file may lead to a new camera. After any other error, such as a denied
        // read, a fresh state would be renamed over the existing one by Save.
        if (errno != ENOENT) {
            *error = "cannot read state file " + path_ + ": " + strerror(errno);
            return -1;
        }
        doc_ = CamsimState_Fresh(settings);
        if (!doc_) {
            *error = "cannot build a fresh state";
            return -1;
        }
        return Save(error);
    }
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    // fread returns 0 both at the end and on an error, so the error flag decides, and it must be
    // read before fclose.
    bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) {
        *error = "cannot read state file " + path_;
        return -1;
    }
    // Parsed into a local document, so that doc_ is replaced only by one that passes the check
    // below.
    WireDoc doc(cJSON_ParseWithLength(text.data(), text.size()));
    if (!doc || !cJSON_IsObject(doc.get()) ||
        !cJSON_IsObject(cJSON_GetObjectItemCaseSensitive(doc.get(), "Device"))) {
        *error =
            "state file " + path_ + " is corrupt (not a camsim state document); refusing to start";
        return -1;
    }
    doc_ = std::move(doc);
    // Module and the password step below look these members up without creating them, so they are
    // added here if absent or of the wrong type.
    if (!cJSON_IsArray(cJSON_GetObjectItemCaseSensitive(doc_.get(), "Users")))
        cJSON_AddArrayToObject(doc_.get(), "Users");
    if (!cJSON_IsObject(cJSON_GetObjectItemCaseSensitive(doc_.get(), "Modules")))
        cJSON_AddObjectToObject(doc_.get(), "Modules");
    // With 8080 stored and no port given, httpPort is 80 but the flag is false, so 8080 stays.
    if (settings.httpPortSet) {
        if (cJSON *port = CamsimState_Find(Device(), "/Webserver/Port", true))
            SetNumber(port, "httpPort", settings.httpPort);
    }
    TakeInterface(settings.ifname);
    // The RTSP server listens where the launcher told it: the camera reports that.
    if (settings.rtspPortSet) {
        if (cJSON *rtsp = CamsimState_Find(Device(), "/MediaServer/Rtsp/Attribute/Rtsp", true))
            SetNumber(rtsp, "RtspPort", settings.rtspPort);
    }
    // The kind of camera it was started as (the launcher's --kind), over
    // what is stored: the daemon reads it once at its start.
    int isOfDome = 0, lensSupport = 0;
    if (!settings.kind.empty() &&
        CamsimKind_Identity(settings.kind, &isOfDome, &lensSupport) == 0) {
        if (cJSON *version = CamsimState_Find(Device(), "/Core/Version", true)) {
            SetNumber(version, "IsOfDome", isOfDome);
            SetNumber(version, "LensSupport", lensSupport);
        }
    }
    // A password given at start (the launcher's --password) is the account's
    // password from now on, also in a state that already exists.
    if (!settings.adminPassword.empty()) {
        cJSON *users = cJSON_GetObjectItemCaseSensitive(doc_.get(), "Users");
        cJSON *admin = nullptr;
        cJSON *u;
        cJSON_ArrayForEach(u, users) {
            const cJSON *name = cJSON_GetObjectItemCaseSensitive(u, "UserName");
            if (cJSON_IsString(name) && strcmp(name->valuestring, "admin") == 0) admin = u;
        }
        if (!admin) {
            admin = cJSON_CreateObject();
            cJSON_AddStringToObject(admin, "UserName", "admin");
            cJSON_AddNumberToObject(admin, "Level", 0);
            cJSON_AddItemToArray(users, admin);
        }
        // Deleting first covers an absent, a stored and a non-string password alike; deleting an
        // absent member does nothing.
        cJSON_DeleteItemFromObjectCaseSensitive(admin, "Password");
        cJSON_AddStringToObject(admin, "Password", settings.adminPassword.c_str());
    }
    return 0;
}

// The path keeps naming either the complete old file or the complete new one, because the text is
// written under another name and renamed only when finished. The text from cJSON_Print must be
// freed on every way out.
int CamsimState::Save(std::string *error) {
    char *text = cJSON_Print(doc_.get());
    if (!text) {
        *error = "cannot print the state";
        return -1;
    }
    // Always a new file: one left behind by a crash (or put there by someone
    // else) would keep its own mode and owner through the rename.
    std::string tmp = path_ + ".tmp";
    // The result is ignored because the file is normally absent; if something remains, O_EXCL
    // makes the open below fail. The temporary file lies in the same folder, so the rename stays
    // within one file system.
    unlink(tmp.c_str());
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = "cannot write " + tmp + ": " + strerror(errno);
        free(text);
        return -1;
    }
    size_t len = strlen(text);
    size_t off = 0;
    // write may take only part of the text. An interrupted call is repeated; any other error
    // leaves off below len, which the check after the loop reports.
    while (off < len) {
        ssize_t w = write(fd, text + off, len - off);
        if (w < 0) {
            if (errno == EINTR) continue;
            break;
        }
        off += static_cast<size_t>(w);
    }
    free(text);
    // The contents must be on disk before the rename; otherwise a power loss could leave the final
    // name pointing at incomplete data.
    if (off != len || fsync(fd) != 0) {
        *error = "cannot write " + tmp + ": " + strerror(errno);
        close(fd);
        unlink(tmp.c_str());
        return -1;
    }
    close(fd);
    if (rename(tmp.c_str(), path_.c_str()) != 0) {
        *error = "cannot rename " + tmp + " to " + path_ + ": " + strerror(errno);
        unlink(tmp.c_str());
        return -1;
    }
    // A failed sync of the folder is not reported, as the new file is already in place.
    FsyncDir(path_);
    return 0;
}

// The name matches without regard to case, so "onvif" finds "Onvif". The pointer belongs to the
// document.
cJSON *CamsimState::Module(const std::string &name, bool create) {
    cJSON *modules = cJSON_GetObjectItemCaseSensitive(doc_.get(), "Modules");
    if (!modules) return nullptr;
    cJSON *m = cJSON_GetObjectItem(modules, name.c_str());
    if (!m && create) m = cJSON_AddObjectToObject(modules, name.c_str());
    return m;
}

// User names must match exactly. An empty stored password is returned as "", distinct from null
// for no such user. The pointer belongs to the document and ends with the entry it comes from.
const char *CamsimState::UserPassword(const std::string &user) {
    const cJSON *users = cJSON_GetObjectItemCaseSensitive(doc_.get(), "Users");
    const cJSON *u;
    cJSON_ArrayForEach(u, users) {
        const cJSON *name = cJSON_GetObjectItemCaseSensitive(u, "UserName");
        const cJSON *pw = cJSON_GetObjectItemCaseSensitive(u, "Password");
        if (cJSON_IsString(name) && cJSON_IsString(pw) && user == name->valuestring)
            return pw->valuestring;
    }
    return nullptr;
}

// EthName is set even if no such interface exists; the other values then stay. Only memory
// changes, so the caller has to save.
void CamsimState::TakeInterface(const std::string &ifname) {
    cJSON *eth = CamsimState_Find(Device(), "/NetWork/NetAttr/Eth/0", true);
    if (!eth) return;
    SetText(eth, "EthName", ifname);
    ReadInterface(ifname, eth);
}

// A missing clock or a value that is no number counts as 0; the cJSON lookups accept null, so no
// check is needed between them. valuedouble is used because valueint is limited to the range of
// int.
int64_t CamsimState::ClockOffset() {
    const cJSON *clock = cJSON_GetObjectItemCaseSensitive(doc_.get(), "Clock");
    const cJSON *off = cJSON_GetObjectItemCaseSensitive(clock, "OffsetSec");
    return cJSON_IsNumber(off) ? static_cast<int64_t>(off->valuedouble) : 0;
}

void CamsimState::SetClockOffset(int64_t seconds) {
    cJSON *clock = cJSON_GetObjectItemCaseSensitive(doc_.get(), "Clock");
    if (!clock) clock = cJSON_AddObjectToObject(doc_.get(), "Clock");
    SetNumber(clock, "OffsetSec", static_cast<double>(seconds));
}
