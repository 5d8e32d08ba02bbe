// camweb: the virtual camera's own web page. nginx hands it the page's
// requests over a Unix socket (one request per connection) and the daemon's
// request log lines as syslog datagrams on a second one; it answers with the
// page's files and a small JSON endpoint built from camsim's state, alarms
// and journal and from that log, never from the daemon. Every request needs
// the camera's account (HTTP Digest), checked by camsim against the users it
// holds. Started by scripts/virtual-camera.
#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <openssl/rand.h>

#include "sim/access_wire.h"
#include "sim/camweb_http.h"
#include "sim/camweb_tap.h"

// Runs a small web server with a thread for each connection, beside two listeners: one for nginx's
// log lines, one for raw packets. A request goes through Serve to Handle, which checks the login
// with Authorized before it picks a page or endpoint. Both listeners write into tables guarded by
// s_mutex, and Status turns these and fresh answers from camsim into the page's JSON. Calls to
// camsim are made with the mutex free, so a slow answer doesn't block the listeners. main fills
// s_settings before it starts a thread, and s_stop ends the loops.
extern char **environ;

namespace {

// main fills this from the environment before it starts another thread and nothing writes to it
// later, so readers take no lock. A setting that could change at run time would need one.
struct Settings {
    std::string socketPath;     // CAMWEB_SOCKET: the page's requests from nginx
    std::string logSocketPath;  // CAMWEB_LOG_SOCKET: nginx's request log lines
    std::string camsimSocket = WIRE_DEFAULT_SOCKET;  // CAMSIM_SOCKET
    std::string root;                                // CAMWEB_ROOT: the page's files
    std::string realm = "IPCamera";                  // CAMSIM_REALM: the camera's Digest realm
    std::string kind = "fixed";                      // CAMWEB_KIND
    int rtspPort = 554;                              // CAMWEB_RTSP_PORT; 0: no streams
    bool rtspOpen = false;                           // CAMWEB_RTSP_OPEN
    std::string dir;        // CAMWEB_DIR: the runtime folder (camrtsp.log, summaries)
    std::string scenarios;  // CAMWEB_SCENARIOS: folders of *.scenario files, ':' between
    std::string camsimctl;  // CAMWEB_CAMSIMCTL: what plays a scenario
    std::string listen;     // CAMWEB_LISTEN: ADDR:PORT on TCP instead of the socket
    std::string fleet;      // CAMWEB_FLEET: a fleet's folder (camK per camera)
    int fleetCount = 0;     // CAMWEB_FLEET_COUNT
    int fleetPort = 80;     // CAMWEB_FLEET_PORT: the cameras' web server port
    bool tap = true;        // CAMWEB_TAP: 0 leaves the camera's traffic unread
};

Settings s_settings;
// The handler does no more than set this flag, since little else is allowed in a signal handler.
// The loops wait in poll for at most 200 ms at a time, so they see it soon even when another
// thread took the signal.
volatile sig_atomic_t s_stop = 0;
void OnSignal(int) { s_stop = 1; }

constexpr size_t kRequestsKept = 100;
// Ten minutes, 600000 ms. A page left open for longer has its next request refused with
// stale=true, and the browser can go on with a fresh nonce.
constexpr int64_t kNonceLifeMs = 10 * 60 * 1000;
// Each 401 issues a nonce, so without a ceiling a run of requests without a login would keep
// growing the table until the first ones aged out.
constexpr size_t kNoncesKept = 4096;

// Guards the nonce, request, subscription, tap and scenario state declared below it. It is not
// recursive: helpers marked as running under it must not lock it, and NewNonce, NonceValid and
// TakeNonceCount, which lock it themselves, must be called without it.
std::mutex s_mutex;
std::deque<WireDoc> s_requests;                              // newest last
std::map<std::string, int64_t> s_nonces;                     // nonce -> when issued
// An entry goes together with its nonce in s_nonces, and TakeNonceCount makes none for an unknown
// nonce, so this map can't outgrow that one.
std::map<std::string, std::set<std::string>> s_nonceCounts;  // nonce -> counts served
constexpr size_t kCountsPerNonce = 10000;

// A subscription or pull point as the clients' requests to its path and the
// wire tap show it.
struct Subscription {
    bool pullPoint = false;
    // A firstSeen of 0 marks a record that SubscriptionAt has just made. last decides which record
    // gives way when the table is full.
    double firstSeen = 0, last = 0;
    std::string lastAction;
    int lastStatus = 0;
    // A pull point: its last PullMessages answered; a push subscription: the
    // last Notify sent to its consumer, and that Notify's answer (0: none yet).
    double lastDelivery = 0;
    // Counts Notify messages; for a pull point it stays 0 while lastDelivery moves.
    int deliveries = 0;
    int deliveryStatus = 0;
    double expires = -1;     // -1: not known
    // Once this is true NoteSubscription leaves expires alone, so a Renew read from the log can't
    // replace the end that the tap reported.
    bool announced = false;  // expires is the daemon's answer, not the client's wish
    std::string client;      // who made it (the tap)
    std::string consumer;    // a push subscription's consumer (the tap)
    int requests = 0;
    bool ended = false;  // unsubscribed
};
constexpr size_t kSubscriptionsKept = 200;
std::map<std::string, Subscription> s_subscriptions;  // path -> what was seen
// The wire tap: whether it reads the camera's traffic, and why not.
bool s_tapOn = false;
std::string s_tapNote = "not started";

// The scenario camweb started, while it plays.
pid_t s_scenarioPid = 0;
std::string s_scenarioName;
// The stall of the configuration service that is on: each new one replaces it.
uint64_t s_stallGeneration = 0;
double s_stallUntil = 0;

// The pointer belongs to obj and is valid while obj lives unchanged. A null obj, a missing name
// and a value that is no string all give fallback, so callers need no test of their own for a
// document that failed to parse.
const char *Text(const cJSON *obj, const char *name, const char *fallback = "") {
    const cJSON *item = cJSON_GetObjectItem(obj, name);
    return cJSON_IsString(item) ? item->valuestring : fallback;
}

// One control command to the camsim of `socketPath` on a connection of its
// own; the reply frame.
int CamsimAt(const std::string &socketPath, const std::string &command, cJSON *args, WireDoc *reply,
             std::string *error) {
    // Takes ownership of args at once, so it is freed on the early returns too. Callers must not
    // use or delete args after the call, whatever it returns.
    WireDoc argsDoc(args);
    int fd = Wire_Connect(socketPath);
    if (fd < 0) {
        *error = "camsim is not reachable";
        return -1;
    }
    WireDoc reg = Wire_NewFrame(WIRE_REGISTER, 0);
    cJSON_AddStringToObject(reg.get(), "Role", "control");
    WireDoc frame = Wire_NewFrame(WIRE_CONTROL, 1);
    cJSON_AddStringToObject(frame.get(), "Command", command.c_str());
    // release hands the arguments over to frame, which frees them from then on. A null args
    // becomes an empty object, so Args is present either way.
    cJSON_AddItemToObject(frame.get(), "Args", argsDoc ? argsDoc.release() : cJSON_CreateObject());
    std::string bytes, more;
    WireDecoder decoder;
    WireDoc ack;
    int rc = -1;
    // The order is fixed: register, wait for the answer, send the command, wait for its reply. The
    // first step that fails skips the rest and leaves rc at -1. The answer to the register frame
    // is read, but its content isn't looked at.
    if (Wire_Encode(reg.get(), &bytes) == 0 && Wire_WriteAll(fd, bytes) == 0 &&
        Wire_ReadFrame(fd, &decoder, &ack, 5000) == 0 && Wire_Encode(frame.get(), &more) == 0 &&
        Wire_WriteAll(fd, more) == 0 && Wire_ReadFrame(fd, &decoder, reply, 10000) == 0)
        rc = 0;
    close(fd);
    if (rc != 0) {
        *error = "camsim did not answer";
        return -1;
    }
    const cJSON *code = cJSON_GetObjectItem(reply->get(), "Code");
    // A reply without a numeric Code counts as a failure. Any other nonzero Code is passed on as
    // it is, so callers have to compare the result with 0 and not with -1.
    if (!cJSON_IsNumber(code) || code->valueint != 0) {
        *error = Text(reply->get(), "Error", "refused");
        return cJSON_IsNumber(code) ? code->valueint : -1;
    }
    return 0;
}

int Camsim(const std::string &command, cJSON *args, WireDoc *reply, std::string *error) {
    return CamsimAt(s_settings.camsimSocket, command, args, reply, error);
}

// The Result of a command, detached; null on failure.
cJSON *CamsimResult(const std::string &command, cJSON *args) {
    WireDoc reply;
    std::string error;
    if (Camsim(command, args, &reply, &error) != 0) return nullptr;
    // reply is freed on return, so Result is detached first and belongs to the caller, who must
    // delete it or add it to another object. A reply that has no Result gives null as well.
    return cJSON_DetachItemFromObject(reply.get(), "Result");
}

// Sixteen bytes become 32 hex digits, high half first: 0x3f gives "3f". Expired nonces are dropped
// under the same lock before the new one goes in.
std::string NewNonce() {
    unsigned char bytes[16];
    RAND_bytes(bytes, sizeof bytes);
    static const char digits[] = "0123456789abcdef";
    std::string nonce;
    for (unsigned char b : bytes) {
        nonce.push_back(digits[b >> 4]);
        nonce.push_back(digits[b & 15]);
    }
    const int64_t now = Wire_MonoMs();
    std::lock_guard<std::mutex> lock(s_mutex);
    for (auto it = s_nonces.begin(); it != s_nonces.end();)
        if (now - it->second > kNonceLifeMs) {
            s_nonceCounts.erase(it->first);
            it = s_nonces.erase(it);
        } else {
            ++it;
        }
    // When the table is still full, the oldest nonce goes until there is room for one more, so it
    // never holds more than 4096. The search has to visit all entries because the map is ordered
    // by nonce and not by time.
    while (s_nonces.size() >= kNoncesKept) {
        auto oldest = s_nonces.begin();
        for (auto it = s_nonces.begin(); it != s_nonces.end(); ++it)
            if (it->second < oldest->second) oldest = it;
        s_nonceCounts.erase(oldest->first);
        s_nonces.erase(oldest);
    }
    s_nonces[nonce] = now;
    return nonce;
}

// An expired nonce stays in the map until the next NewNonce sweeps it out, so its age has to be
// tested here as well.
bool NonceValid(const std::string &nonce) {
    std::lock_guard<std::mutex> lock(s_mutex);
    auto it = s_nonces.find(nonce);
    return it != s_nonces.end() && Wire_MonoMs() - it->second <= kNonceLifeMs;
}

// Takes the nonce count of a verified login: false when that nonce already
// served this count (a replayed request). A browser's requests may arrive
// out of order, so every count is taken once, not only a rising one.
bool TakeNonceCount(const std::string &nonce, const std::string &nc) {
    std::lock_guard<std::mutex> lock(s_mutex);
    // The nonce can have been dropped while camsim was being asked. Without this test the next
    // line would make a count set for a nonce that the sweep in NewNonce no longer finds.
    if (!s_nonces.count(nonce)) return false;
    std::set<std::string> &seen = s_nonceCounts[nonce];
    if (seen.size() >= kCountsPerNonce) return false;  // the client takes a fresh nonce
    // insert tells whether nc was new, so test and record are one step under the lock: of two
    // requests with the same count, one gets true.
    return seen.insert(nc).second;
}

// 1: the camera's account, 0: refused, -1: refused on a nonce camweb no
// longer knows (the browser may retry with a fresh one).
int Authorized(const CamWebRequest &req) {
    auto h = req.headers.find("authorization");
    if (h == req.headers.end()) return 0;
    std::map<std::string, std::string> p;
    // Looking up a name that the header lacks gives an empty string, so a missing uri, realm or
    // qop fails the comparisons below just as a wrong one does.
    if (!CamWeb_ParseDigest(h->second, &p)) return 0;
    // The credentials must be for this request, not one seen elsewhere.
    if (p["uri"] != req.target || p["realm"] != s_settings.realm) return 0;
    // qop "auth" only: its nonce count is what keeps a request from being replayed.
    if (p["qop"] != "auth" || p["nc"].size() != 8 || p["cnonce"].empty()) return 0;
    if (!NonceValid(p["nonce"])) return -1;
    cJSON *args = cJSON_CreateObject();
    cJSON_AddStringToObject(args, "UserName", p["username"].c_str());
    cJSON *d = cJSON_AddObjectToObject(args, "Digest");
    cJSON_AddStringToObject(d, "Realm", p["realm"].c_str());
    cJSON_AddStringToObject(d, "Nonce", p["nonce"].c_str());
    cJSON_AddStringToObject(d, "Uri", p["uri"].c_str());
    cJSON_AddStringToObject(d, "Response", p["response"].c_str());
    cJSON_AddStringToObject(d, "Qop", p["qop"].c_str());
    cJSON_AddStringToObject(d, "Nc", p["nc"].c_str());
    cJSON_AddStringToObject(d, "Cnonce", p["cnonce"].c_str());
    cJSON_AddStringToObject(d, "Method", req.method.c_str());
    WireDoc reply;
    std::string error;
    // camsim judges the response value. A refused login and a camsim that can't be reached both
    // end as 0.
    if (Camsim("verify-digest", args, &reply, &error) != 0) return 0;
    // The count is taken after camsim has accepted the login, so a failed attempt uses up none. A
    // count already served gives -1, which makes Handle offer a fresh nonce marked stale instead
    // of rejecting the account.
    return TakeNonceCount(p["nonce"], p["nc"]) ? 1 : -1;
}

// extra must be empty or hold whole header lines that end in CRLF, because the blank line that
// closes the head is added straight after it. Content-Length is the body's size in bytes, so body
// must be complete by now.
std::string Response(int status, const char *reason, const std::string &type,
                     const std::string &body, const std::string &extra = "") {
    std::string r = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    r += "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    r += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n";
    r += extra + "\r\n";
    return r + body;
}

// Takes ownership of json and frees it. If printing fails, the body becomes an empty object, so
// the reply is still valid JSON.
std::string JsonResponse(int status, const char *reason, cJSON *json) {
    WireDoc doc(json);
    char *text = cJSON_PrintUnformatted(doc.get());
    std::string body = text ? text : "{}";
    free(text);
    return Response(status, reason, "application/json", body);
}

std::string ErrorJson(int status, const char *reason, const std::string &message) {
    cJSON *o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "error", message.c_str());
    return JsonResponse(status, reason, o);
}

// Goes down one object per segment: "NetWork/NetAttr/Eth/0" looks up NetWork, NetAttr, Eth and
// then the key "0". The first name that is missing makes node null and ends the loop, so a null
// root gives null too.
const cJSON *Find(const cJSON *root, const char *path) {
    const cJSON *node = root;
    std::string p = path;
    size_t pos = 0;
    while (node && pos < p.size()) {
        size_t slash = p.find('/', pos);
        if (slash == std::string::npos) slash = p.size();
        node = cJSON_GetObjectItem(node, p.substr(pos, slash - pos).c_str());
        pos = slash + 1;
    }
    return node;
}

// The field is added in every case, as an empty string when the value is missing or neither text
// nor number, so the page can count on it being there.
void CopyText(cJSON *dst, const char *name, const cJSON *src, const char *path) {
    const cJSON *v = Find(src, path);
    if (cJSON_IsString(v))
        cJSON_AddStringToObject(dst, name, v->valuestring);
    else if (cJSON_IsNumber(v))
        cJSON_AddNumberToObject(dst, name, v->valuedouble);
    else
        cJSON_AddStringToObject(dst, name, "");
}

// The host the browser reached the camera by, for the addresses the page
// shows; the port stays away from an RTSP URL.
std::string HostOnly(const std::string &host) {
    // An IPv6 literal keeps its brackets: "[::1]:8080" gives "[::1]", where a cut at a colon alone
    // could land inside the address. Other hosts lose the part from the last colon on, so
    // "cam:8080" gives "cam".
    if (!host.empty() && host[0] == '[') return host.substr(0, host.find(']') + 1);
    size_t colon = host.rfind(':');
    return colon == std::string::npos ? host : host.substr(0, colon);
}

const char *const kEncodings[] = {"H264", "H265", "MJPEG"};

double NowSeconds() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// The last `max` bytes of a file (a log camlog rotates).
void ReadTail(const std::string &path, long max, std::string *out) {
    out->clear();
    FILE *f = fopen(path.c_str(), "rbe");
    if (!f) return;
    if (fseek(f, 0, SEEK_END) == 0) {
        long size = ftell(f);
        // A file no longer than max is read from its start. Of 300000 bytes with a max of 262144,
        // the first 37856 are skipped; the cut falls on a byte and not on a line, so out can begin
        // with part of a line.
        fseek(f, size > max ? size - max : 0, SEEK_SET);
    }
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
    fclose(f);
}

// A slash is not among the accepted characters and a leading dot is refused, so folder + "/" +
// name stays inside that folder. "a.scenario" passes, while ".scenario" alone does not.
bool ScenarioName(const std::string &name) {
    const std::string suffix = ".scenario";
    if (name.empty() || name[0] == '.' || name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    for (char c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
            return false;
    return true;
}

std::vector<std::string> ScenarioFolders() {
    std::vector<std::string> folders;
    const std::string &all = s_settings.scenarios;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t colon = all.find(':', pos);
        if (colon == std::string::npos) colon = all.size();
        // Empty parts are skipped: "a::b" gives a and b, and an empty setting gives no folders.
        if (colon > pos) folders.push_back(all.substr(pos, colon - pos));
        pos = colon + 1;
    }
    return folders;
}

// The scenario files to start: *.scenario in the folders, the first of a name wins.
std::vector<std::string> ScenarioFiles() {
    // The set merges a name found in two folders and hands the names back sorted. Which folder's
    // file plays is settled later, by ScenarioPath.
    std::set<std::string> names;
    for (const std::string &folder : ScenarioFolders()) {
        DIR *d = opendir(folder.c_str());
        if (!d) continue;
        while (struct dirent *e = readdir(d))
            if (ScenarioName(e->d_name)) names.insert(e->d_name);
        closedir(d);
    }
    return std::vector<std::string>(names.begin(), names.end());
}

std::string ScenarioPath(const std::string &name) {
    // The name comes from a request body, not from the list ScenarioFiles made, so it is checked
    // again before it becomes part of a path.
    if (!ScenarioName(name)) return "";
    for (const std::string &folder : ScenarioFolders()) {
        const std::string path = folder + "/" + name;
        if (access(path.c_str(), R_OK) == 0) return path;
    }
    return "";
}

// Under s_mutex: forgets a scenario that has ended.
void ReapScenario() {
    // With WNOHANG waitpid returns 0 at once while the child still runs. Once it has collected the
    // child, the system may give the number to another process, so the pid must be cleared right
    // away.
    if (s_scenarioPid > 0 && waitpid(s_scenarioPid, nullptr, WNOHANG) == s_scenarioPid) {
        s_scenarioPid = 0;
        s_scenarioName.clear();
    }
}

// Asks camsim and reads files first, then takes s_mutex for the shared tables. Null means that
// camsim gave no state; otherwise the caller owns the object.
cJSON *Status(const CamWebRequest &req) {
    cJSON *out = cJSON_CreateObject();
    WireDoc device(CamsimResult("state-get", nullptr));
    if (!device) {
        cJSON_Delete(out);
        return nullptr;
    }
    const std::string host = req.headers.count("host") ? req.headers.at("host") : "";
    cJSON *id = cJSON_AddObjectToObject(out, "identity");
    CopyText(id, "name", device.get(), "Core/Version/DeviceName");
    CopyText(id, "model", device.get(), "Core/Version/DeviceModel");
    CopyText(id, "manufacturer", device.get(), "Core/Version/Manufacturer");
    CopyText(id, "firmware", device.get(), "Core/Version/HardVersion");
    CopyText(id, "serial", device.get(), "Core/Version/SerialNumber");
    CopyText(id, "hardware", device.get(), "Core/Version/Hardware");
    const cJSON *eth = Find(device.get(), "NetWork/NetAttr/Eth/0");
    CopyText(id, "mac", eth, "MacAddr");
    // The endpoint ends in the MAC address without colons and in lower case: "00:1A:2B:3C:4D:5E"
    // gives "001a2b3c4d5e".
    std::string hex;
    for (const char *m = Text(eth, "MacAddr"); *m; m++)
        if (*m != ':') hex.push_back(static_cast<char>(tolower(static_cast<unsigned char>(*m))));
    cJSON_AddStringToObject(id, "endpoint", ("urn:uuid:2419d68a-2dd2-21b2-a205-" + hex).c_str());
    cJSON *addrs = cJSON_AddArrayToObject(id, "addresses");
    for (const char *name : {"IpAddrV4", "IpAddrV6"}) {
        const char *a = Text(eth, name);
        if (*a) cJSON_AddItemToArray(addrs, cJSON_CreateString(a));
    }
    CopyText(id, "mask", eth, "IpMaskV4");
    CopyText(id, "gateway", eth, "GatewayV4");
    cJSON_AddStringToObject(id, "kind", s_settings.kind.c_str());
    cJSON_AddStringToObject(out, "deviceService",
                            ("http://" + host + "/onvif/device_service").c_str());
    cJSON *auth = cJSON_AddObjectToObject(out, "authentication");
    CopyText(auth, "device", device.get(), "Core/Version/AuthMethod");
    cJSON_AddStringToObject(auth, "streams",
                            s_settings.rtspPort == 0 ? "no streams"
                            : s_settings.rtspOpen    ? "open"
                                                     : "Digest");
    cJSON *streams = cJSON_AddArrayToObject(out, "streams");
    static const struct {
        const char *name, *path;
    } kStreams[] = {{"main", "/ch01.264?dev=1"},
                    {"sub", "/ch01_sub.264?dev=1"},
                    {"third", "/ch01_third.264?dev=1"}};
    for (int i = 0; i < 3; i++) {
        cJSON *st = cJSON_CreateObject();
        cJSON_AddStringToObject(st, "name", kStreams[i].name);
        std::string url = s_settings.rtspPort == 0
                              ? ""
                              : "rtsp://" + HostOnly(host) + ":" +
                                    std::to_string(s_settings.rtspPort) + kStreams[i].path;
        cJSON_AddStringToObject(st, "url", url.c_str());
        const std::string base =
            "BoardSys/Video/Attribute/Device0/Channel0/Stream" + std::to_string(i);
        const cJSON *attr = Find(device.get(), base.c_str());
        for (const char *f : {"Width", "Height", "Fps", "Bitrate", "Quality", "Iinterval"}) {
            const cJSON *v = cJSON_GetObjectItem(attr, f);
            cJSON_AddNumberToObject(st, f, cJSON_IsNumber(v) ? v->valuedouble : 0);
        }
        const cJSON *enc = cJSON_GetObjectItem(attr, "EncodeFormat");
        // A missing EncodeFormat counts as 0 and shows as H264; a number outside 0 to 2 must not
        // index kEncodings and shows as "?".
        const int e = cJSON_IsNumber(enc) ? enc->valueint : 0;
        cJSON_AddStringToObject(st, "Encoding", e >= 0 && e < 3 ? kEncodings[e] : "?");
        cJSON_AddItemToArray(streams, st);
    }
    cJSON *alarms = CamsimResult("alarm-status", nullptr);
    // out takes ownership of the list. Without an answer about alarms the page gets an empty list,
    // and the rest of the status still goes out.
    cJSON_AddItemToObject(out, "alarms", alarms ? alarms : cJSON_CreateArray());
    cJSON_AddStringToObject(out, "snapshot", "/onvif/GetSnapshot?stream=0");  // the main stream
    cJSON *viewers = cJSON_AddArrayToObject(out, "rtspSessions");
    std::string rtspLog;
    if (!s_settings.dir.empty()) ReadTail(s_settings.dir + "/camrtsp.log", 256 * 1024, &rtspLog);
    for (const auto &v : CamWeb_StreamViewers(rtspLog)) {
        cJSON *o = cJSON_CreateObject();
        cJSON_AddStringToObject(o, "client", v.first.c_str());
        cJSON_AddNumberToObject(o, "sessions", v.second);
        cJSON_AddItemToArray(viewers, o);
    }
    cJSON *scen = cJSON_AddObjectToObject(out, "scenarios");
    cJSON *files = cJSON_AddArrayToObject(scen, "files");
    for (const std::string &f : ScenarioFiles())
        cJSON_AddItemToArray(files, cJSON_CreateString(f.c_str()));
    std::string summary;
    if (!s_settings.dir.empty())
        ReadTail(s_settings.dir + "/scenario-summary.txt", 16 * 1024, &summary);
    cJSON_AddStringToObject(scen, "lastSummary", summary.c_str());
    // Held until the return, while the scenario, tap, subscription and request data are copied.
    // The slow work, asking camsim and reading files, is done by now, so the listeners don't wait
    // for it.
    std::lock_guard<std::mutex> lock(s_mutex);
    ReapScenario();
    cJSON_AddStringToObject(scen, "running", s_scenarioPid > 0 ? s_scenarioName.c_str() : "");
    const double now = NowSeconds();
    cJSON_AddNumberToObject(out, "now", now);
    // The seconds left: an end at 1030 with now at 1000 gives 30, and an end that has passed gives
    // 0.
    cJSON_AddNumberToObject(out, "stallSeconds", s_stallUntil > now ? s_stallUntil - now : 0);
    cJSON *tap = cJSON_AddObjectToObject(out, "tap");
    cJSON_AddBoolToObject(tap, "on", s_tapOn);
    cJSON_AddStringToObject(tap, "note", s_tapNote.c_str());
    cJSON *subs = cJSON_AddArrayToObject(out, "subscriptions");
    for (const auto &e : s_subscriptions) {
        const Subscription &sub = e.second;
        cJSON *o = cJSON_CreateObject();
        cJSON_AddStringToObject(o, "path", e.first.c_str());
        cJSON_AddStringToObject(o, "kind", sub.pullPoint ? "pull point" : "subscription");
        cJSON_AddNumberToObject(o, "firstSeen", sub.firstSeen);
        cJSON_AddNumberToObject(o, "last", sub.last);
        cJSON_AddStringToObject(o, "lastAction", sub.lastAction.c_str());
        cJSON_AddNumberToObject(o, "lastStatus", sub.lastStatus);
        cJSON_AddNumberToObject(o, "lastDelivery", sub.lastDelivery);
        cJSON_AddNumberToObject(o, "deliveries", sub.deliveries);
        cJSON_AddNumberToObject(o, "deliveryStatus", sub.deliveryStatus);
        cJSON_AddNumberToObject(o, "expires", sub.expires);
        cJSON_AddBoolToObject(o, "announced", sub.announced);
        cJSON_AddStringToObject(o, "client", sub.client.c_str());
        cJSON_AddStringToObject(o, "consumer", sub.consumer.c_str());
        cJSON_AddNumberToObject(o, "requests", sub.requests);
        cJSON_AddBoolToObject(o, "ended", sub.ended);
        cJSON_AddItemToArray(subs, o);
    }
    cJSON *list = cJSON_AddArrayToObject(out, "requests");
    // Runs backwards, so the page gets the newest request first. Each entry is copied in full
    // because the deque keeps its own and out frees whatever is added to it.
    for (auto it = s_requests.rbegin(); it != s_requests.rend(); ++it)
        cJSON_AddItemToArray(list, cJSON_Duplicate(it->get(), 1));
    return out;
}

// The configuration service answers nothing for `seconds`, as a scenario's
// "service stall" makes it, and then again.
std::string Stall(double value) {
    // The range is negated as a whole so that a NaN fails too. Action passes 0 for a missing or
    // non-numeric value, which is refused here as well. A fraction is cut off below: 1.9 stalls
    // for 1 second.
    if (!(value >= 1 && value <= 3600))
        return ErrorJson(400, "Bad Request", "seconds must be 1 to 3600");
    const int seconds = static_cast<int>(value);
    cJSON *args = cJSON_CreateObject();
    cJSON_AddStringToObject(args, "Uri", "*");
    cJSON_AddStringToObject(args, "Kind", "noreply");
    WireDoc reply;
    std::string error;
    if (Camsim("fault", args, &reply, &error) != 0) return ErrorJson(502, "Bad Gateway", error);
    uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        // Each stall takes the next number and its thread keeps a copy. If number 1 runs for 60 s
        // and number 2 starts after 20 s, the first thread wakes, finds 2 and returns, leaving the
        // clearing to the second.
        generation = ++s_stallGeneration;
        s_stallUntil = NowSeconds() + seconds;
    }
    // The service answers again after the stall, unless a newer one took its place.
    std::thread([generation, seconds] {
        sleep(static_cast<unsigned>(seconds));
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            if (generation != s_stallGeneration) return;
            s_stallUntil = 0;
        }
        cJSON *clear = cJSON_CreateObject();
        cJSON_AddStringToObject(clear, "Uri", "*");
        WireDoc r;
        std::string e;
        if (Camsim("fault-clear", clear, &r, &e) != 0)
            fprintf(stderr, "camweb: the stall could not be ended: %s\n", e.c_str());
    }).detach();
    cJSON *o = cJSON_CreateObject();
    cJSON_AddBoolToObject(o, "done", true);
    cJSON_AddNumberToObject(o, "seconds", seconds);
    return JsonResponse(200, "OK", o);
}

// camsimctl play FILE against this camera, one scenario at a time.
std::string StartScenario(const std::string &name) {
    const std::string path = ScenarioPath(name);
    if (path.empty()) return ErrorJson(404, "Not Found", "no such scenario");
    if (s_settings.camsimctl.empty() || s_settings.dir.empty())
        return ErrorJson(501, "Not Implemented", "this camera plays no scenarios");
    // Held from the check to the spawn, so two requests that arrive together can't both find that
    // no scenario plays.
    std::lock_guard<std::mutex> lock(s_mutex);
    ReapScenario();
    if (s_scenarioPid > 0) return ErrorJson(409, "Conflict", "a scenario plays: " + s_scenarioName);
    const std::string out = s_settings.dir + "/scenario-summary";
    std::vector<std::string> argv = {s_settings.camsimctl,
                                     "--socket",
                                     s_settings.camsimSocket,
                                     "play",
                                     path,
                                     "--dir",
                                     s_settings.dir,
                                     "--out",
                                     out};
    std::vector<char *> args;
    // These pointers refer into the strings of argv, so argv must stay unchanged until posix_spawn
    // has returned. The null added after them marks the end of the list.
    for (std::string &a : argv) args.push_back(&a[0]);
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input becomes /dev/null, while output and error stay camweb's own, so what the
    // child prints appears beside camweb's messages.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    // args[0] is taken as a path, without a search through PATH. The error number is the return
    // value and errno isn't the place to look, hence strerror(rc).
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return ErrorJson(500, "Internal Server Error", strerror(rc));
    s_scenarioPid = pid;
    s_scenarioName = name;
    fprintf(stderr, "camweb: scenario %s started\n", name.c_str());
    cJSON *o = cJSON_CreateObject();
    cJSON_AddBoolToObject(o, "done", true);
    cJSON_AddStringToObject(o, "scenario", name.c_str());
    return JsonResponse(200, "OK", o);
}

// POST /camera/api/action {"action": "motion"|"tamper", "on": bool}
std::string Action(const CamWebRequest &req) {
    // A body that is no JSON parses to null; action is then empty and the request ends in the 400
    // for an unknown action.
    WireDoc body(cJSON_Parse(req.body.c_str()));
    const std::string action = Text(body.get(), "action");
    const bool on = cJSON_IsTrue(cJSON_GetObjectItem(body.get(), "on"));
    cJSON *args = cJSON_CreateObject();
    std::string command;
    if (action == "motion" || action == "tamper") {
        command = "alarm";
        cJSON_AddStringToObject(args, "Kind", action.c_str());
        cJSON_AddNumberToObject(args, "Status", on ? 1 : 0);
        cJSON_AddNumberToObject(args, "Channel", 0);
    } else if (action == "reboot") {
        command = "power";
        cJSON_AddStringToObject(args, "Action", "reboot");
    } else if (action == "stall") {
        // Camsim frees args at the end of this method. The branches that return before that have
        // to delete it themselves.
        cJSON_Delete(args);
        const cJSON *sec = cJSON_GetObjectItem(body.get(), "seconds");
        return Stall(cJSON_IsNumber(sec) ? sec->valuedouble : 0);
    } else if (action == "scenario") {
        cJSON_Delete(args);
        return StartScenario(Text(body.get(), "name"));
    } else {
        cJSON_Delete(args);
        return ErrorJson(400, "Bad Request", "unknown action");
    }
    WireDoc reply;
    std::string error;
    if (Camsim(command, args, &reply, &error) != 0) return ErrorJson(502, "Bad Gateway", error);
    cJSON *o = cJSON_CreateObject();
    cJSON_AddBoolToObject(o, "done", true);
    // Detached first, since reply and o would otherwise both free the same node.
    cJSON *result = cJSON_DetachItemFromObject(reply.get(), "Result");
    if (result) cJSON_AddItemToObject(o, "result", result);
    return JsonResponse(200, "OK", o);
}

bool ReadFile(const std::string &path, std::string *out) {
    FILE *f = fopen(path.c_str(), "rbe");
    if (!f) return false;
    char buf[8192];
    size_t n;
    out->clear();
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
    fclose(f);
    return true;
}

// The page's own files: a flat folder, names of letters, digits, '-' and '.'.
std::string StaticFile(const std::string &name) {
    // The name is used as it was sent, without percent decoding, so "a%20b" fails at the '%'. With
    // slashes and a leading dot refused, the name can only mean an entry directly in the root
    // folder.
    bool ok = !name.empty() && name[0] != '.';
    for (char c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_') ok = false;
    std::string body;
    if (!ok || !ReadFile(s_settings.root + "/" + name, &body))
        return ErrorJson(404, "Not Found", "no such file");
    std::string type = "application/octet-stream";
    // The size test has to come first, because size() - n would wrap round for a name shorter than
    // the suffix.
    auto ends = [&name](const char *suffix) {
        size_t n = strlen(suffix);
        return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
    };
    if (ends(".html")) type = "text/html; charset=utf-8";
    if (ends(".css")) type = "text/css";
    if (ends(".js")) type = "text/javascript";
    if (ends(".png")) type = "image/png";
    return Response(200, "OK", type, body);
}

// The fleet's overview: every camera with its state and the address of its page.
cJSON *FleetCameras() {
    cJSON *out = cJSON_CreateObject();
    cJSON *list = cJSON_AddArrayToObject(out, "cameras");
    // The cameras are asked one after the other. One that is down still gets its entry, with empty
    // texts, so index runs from 1 to fleetCount without gaps.
    for (int k = 1; k <= s_settings.fleetCount; k++) {
        const std::string cdir = s_settings.fleet + "/cam" + std::to_string(k);
        cJSON *cam = cJSON_CreateObject();
        cJSON_AddNumberToObject(cam, "index", k);
        WireDoc reply;
        std::string error;
        cJSON *args = cJSON_CreateObject();
        cJSON_AddStringToObject(args, "Uri", "/Core/Version");
        const bool camsim = CamsimAt(cdir + "/camsim.sock", "state-get", args, &reply, &error) == 0;
        const cJSON *version = cJSON_GetObjectItem(reply.get(), "Result");
        CopyText(cam, "name", version, "DeviceName");
        CopyText(cam, "model", version, "DeviceModel");
        WireDoc ethReply;
        // The first args was consumed by CamsimAt, so a new object is needed. With camsim down no
        // call takes it over, hence the delete below.
        args = cJSON_CreateObject();
        cJSON_AddStringToObject(args, "Uri", "/NetWork/NetAttr/Eth/0");
        if (camsim)
            CamsimAt(cdir + "/camsim.sock", "state-get", args, &ethReply, &error);
        else
            cJSON_Delete(args);
        const cJSON *eth = cJSON_GetObjectItem(ethReply.get(), "Result");
        CopyText(cam, "mac", eth, "MacAddr");
        CopyText(cam, "address", eth, "IpAddrV4");
        WireDoc alarms;
        int active = 0;
        if (camsim &&
            CamsimAt(cdir + "/camsim.sock", "alarm-status", nullptr, &alarms, &error) == 0) {
            const cJSON *a;
            cJSON_ArrayForEach(a, cJSON_GetObjectItem(alarms.get(), "Result")) {
                const cJSON *st = cJSON_GetObjectItem(a, "Status");
                if (cJSON_IsNumber(st) && st->valueint == 1) {
                    // The first alarm whose Status is 1 gives its name. active goes on counting,
                    // which keeps a second "alarm" field out, both from later alarms and from the
                    // empty one added after the loop.
                    if (active++ == 0) cJSON_AddStringToObject(cam, "alarm", Text(a, "AlarmName"));
                }
            }
        }
        if (!active) cJSON_AddStringToObject(cam, "alarm", "");
        struct stat st;
        // The web side counts as up when nginx.pid has content and onvif.sock exists. If camsim
        // answers without them the camera shows as rebooting; if camsim doesn't answer it is down,
        // whatever the files say.
        const bool web = stat((cdir + "/nginx.pid").c_str(), &st) == 0 && st.st_size > 0 &&
                         stat((cdir + "/onvif.sock").c_str(), &st) == 0;
        cJSON_AddStringToObject(cam, "state", !camsim ? "down" : web ? "up" : "rebooting");
        const std::string addr = Text(eth, "IpAddrV4");
        const std::string page =
            addr.empty()
                ? ""
                : "http://" + addr +
                      (s_settings.fleetPort == 80 ? ""
                                                  : ":" + std::to_string(s_settings.fleetPort)) +
                      "/";
        cJSON_AddStringToObject(cam, "page", page.c_str());
        cJSON_AddItemToArray(list, cam);
    }
    return out;
}

std::string Handle(const CamWebRequest &req) {
    const int auth = Authorized(req);
    if (auth != 1) {
        // A refusal carries a new nonce, which NewNonce has stored for the retry. stale=true tells
        // the browser that the nonce was the trouble and not the password, so it can repeat the
        // request without asking the user.
        std::string challenge = "WWW-Authenticate: Digest realm=\"" + s_settings.realm +
                                "\", qop=\"auth\", algorithm=MD5, nonce=\"" + NewNonce() + "\"" +
                                (auth < 0 ? ", stale=true" : "") + "\r\n";
        return Response(401, "Unauthorized", "text/plain", "the camera's account is needed\n",
                        challenge);
    }
    // Fleet mode is answered from this block alone, so the status and action endpoints of a single
    // camera are never reached in it.
    if (!s_settings.fleet.empty()) {
        if (req.path == "/" && (req.method == "GET" || req.method == "HEAD"))
            return StaticFile("fleet.html");
        if (req.path == "/fleet/api/cameras" && req.method == "GET")
            return JsonResponse(200, "OK", FleetCameras());
        if (req.path.compare(0, 8, "/camera/") == 0 && req.method == "GET")
            return StaticFile(req.path.substr(8));
        return ErrorJson(404, "Not Found", "no such page");
    }
    if (req.path == "/" || req.path == "/camera/") {
        if (req.method != "GET" && req.method != "HEAD")
            return ErrorJson(405, "Method Not Allowed", "GET only");
        return StaticFile("index.html");
    }
    if (req.path == "/camera/api/status") {
        if (req.method != "GET") return ErrorJson(405, "Method Not Allowed", "GET only");
        cJSON *status = Status(req);
        if (!status) return ErrorJson(502, "Bad Gateway", "camsim is not reachable");
        return JsonResponse(200, "OK", status);
    }
    if (req.path == "/camera/api/action") {
        if (req.method != "POST") return ErrorJson(405, "Method Not Allowed", "POST only");
        return Action(req);
    }
    // Stands after the api paths so that they aren't taken for file names. 8 is the length of
    // "/camera/": "/camera/page.js" asks StaticFile for "page.js".
    if (req.path.compare(0, 8, "/camera/") == 0 && req.method == "GET")
        return StaticFile(req.path.substr(8));
    return ErrorJson(404, "Not Found", "no such page");
}

// Runs on a thread of its own and owns fd, which it closes at the end. The 10 second limits hold
// for a single recv or send, so a peer that stays silent that long ends the loop.
void Serve(int fd) {
    struct timeval tv = {10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    std::string raw;
    CamWebRequest req;
    int parsed = 0;
    char buf[4096];
    // A request can arrive in pieces, so raw is parsed again after each one until the result is 1
    // or -1. A closed connection or a timeout leaves parsed at 0 and gets the same 400 as a
    // malformed request.
    while (parsed == 0) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        raw.append(buf, static_cast<size_t>(n));
        parsed = CamWeb_ParseRequest(raw, &req);
    }
    std::string reply =
        parsed == 1 ? Handle(req) : Response(400, "Bad Request", "text/plain", "bad request\n");
    // HEAD gets the head alone, with the Content-Length that the body would have had. The 4 keeps
    // the blank line, which Response puts into each reply.
    if (parsed == 1 && req.method == "HEAD") reply = reply.substr(0, reply.find("\r\n\r\n") + 4);
    Wire_WriteAll(fd, reply);
    close(fd);
}

// Under s_mutex: the record of the subscription at `path`, made when it is
// new (the one longest without news gives way when the table is full).
Subscription &SubscriptionAt(const std::string &path, double time) {
    // Room is made before a new path goes in, so the table never holds more than 200. Deliveries
    // don't move last, so a subscription that gets many but sends no requests can be the one to
    // go.
    if (!s_subscriptions.count(path) && s_subscriptions.size() >= kSubscriptionsKept) {
        auto oldest = s_subscriptions.begin();
        for (auto it = s_subscriptions.begin(); it != s_subscriptions.end(); ++it)
            if (it->second.last < oldest->second.last) oldest = it;
        s_subscriptions.erase(oldest);
    }
    // Makes the record when there is none. The reference stays valid while other paths are added
    // but not once its own record is erased, so it must not be kept after the lock is released.
    Subscription &sub = s_subscriptions[path];
    if (sub.firstSeen == 0) sub.firstSeen = time;
    return sub;
}

// Under s_mutex: a request to a subscription's or pull point's own path.
void NoteSubscription(const cJSON *entry) {
    // 24 and 27 are the lengths of the two prefixes. A request to another path returns here
    // without a record.
    const std::string uri = Text(entry, "uri");
    const bool pull = uri.compare(0, 24, "/onvif/Events/PullPoint_") == 0;
    if (!pull && uri.compare(0, 27, "/onvif/Events/Subscription_") != 0) return;
    const cJSON *t = cJSON_GetObjectItem(entry, "time");
    const cJSON *st = cJSON_GetObjectItem(entry, "status");
    // The time in the log line is preferred, since the line can be read some while after the
    // request it tells of.
    const double time = cJSON_IsNumber(t) ? t->valuedouble : NowSeconds();
    const int status = cJSON_IsNumber(st) ? st->valueint : 0;
    Subscription &sub = SubscriptionAt(uri, time);
    sub.pullPoint = pull;
    sub.requests++;
    sub.last = time;
    sub.lastAction = Text(entry, "action");
    sub.lastStatus = status;
    if (status == 200) {
        if (sub.lastAction == "PullMessages") sub.lastDelivery = time;
        // Without the tap only the end the client asked for is known.
        if (sub.lastAction == "Renew" && !sub.announced)
            sub.expires = CamWeb_TerminationEnd(Text(entry, "term"), time);
        // The record stays in the table, marked, until it has to give way; NoteTap then leaves its
        // delivery figures as they are.
        if (sub.lastAction == "Unsubscribe") sub.ended = true;
    }
}

// Under s_mutex: what the wire tap saw.
void NoteTap(const CamWebTapEvent &ev, double now) {
    switch (ev.kind) {
    case TAP_SUBSCRIBED:
    case TAP_PULL_POINT: {
        Subscription &sub = SubscriptionAt(ev.path, now);
        sub.pullPoint = ev.kind == TAP_PULL_POINT;
        // Log lines and packets are read by separate threads, so a request to the new path can be
        // recorded before this event. Its details are the later ones then and must stay.
        if (sub.requests == 0) {
            // Its making is the last request about it until one goes to its path.
            sub.last = now;
            sub.lastAction = sub.pullPoint ? "CreatePullPointSubscription" : "Subscribe";
            sub.lastStatus = 200;
        }
        sub.client = ev.client;
        sub.consumer = ev.consumer;
        sub.expires = ev.end;
        sub.announced = true;
        break;
    }
    case TAP_RENEWED: {
        auto it = s_subscriptions.find(ev.path);
        // A renewal updates a known record and makes none; operator[] would add an empty one here.
        if (it == s_subscriptions.end()) break;
        it->second.expires = ev.end;
        it->second.announced = true;
        break;
    }
    case TAP_NOTIFY_SENT:
    case TAP_NOTIFY_ANSWERED:
        // Every push subscription of that consumer: the daemon sends each its own.
        for (auto &e : s_subscriptions) {
            Subscription &sub = e.second;
            // The match is by consumer and not by path. Pull points are left out because their
            // deliveries are the PullMessages answers that NoteSubscription records.
            if (sub.pullPoint || sub.ended || sub.consumer != ev.consumer) continue;
            if (ev.kind == TAP_NOTIFY_SENT) {
                sub.lastDelivery = now;
                sub.deliveries++;
                // Back to 0, no answer yet, so the status of the Notify before it isn't shown for
                // this one.
                sub.deliveryStatus = 0;
            } else {
                sub.deliveryStatus = ev.status;
            }
        }
        break;
    }
}

// The camera's TCP traffic, from a packet socket in its network namespace
// (camweb runs beside nginx and the daemon): needs CAP_NET_RAW.
int OpenTap(std::string *why) {
    // Every protocol: a socket of one sees only what comes in, not what goes out.
    int fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (fd < 0) {
        *why = std::string("no packet socket: ") + strerror(errno);
        return -1;
    }
    // IPv4 TCP only: the frame's protocol, then the byte of the IP protocol.
    struct sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, static_cast<uint32_t>(SKF_AD_OFF + SKF_AD_PROTOCOL)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ETH_P_IP, 0, 3),
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 9),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_TCP, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0x40000),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    // SOCK_DGRAM leaves out the link header, so offset 9 in the filter is the protocol byte of the
    // IPv4 header. The two jumps skip 3 and 1 instructions when their test fails, and both land on
    // the last one, which returns 0 and drops the packet. 0x40000 keeps up to 262144 bytes of a
    // match.
    struct sock_fprog prog = {static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    const int buffer = 1 << 20;
    if (setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &prog, sizeof prog) < 0) {
        *why = std::string("no packet filter: ") + strerror(errno);
        close(fd);
        return -1;
    }
    // Asks for 1 MiB so that a burst can wait in the kernel while ReceiveTap is busy. The kernel
    // may grant less, and the tap then runs with a smaller buffer.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    return fd;
}

void ReceiveTap(int fd) {
    // Belongs to this thread alone, so packets are read without the lock; s_mutex is taken once
    // there are events to record.
    CamWebTap tap;
    std::vector<uint8_t> packet(65536);
    std::vector<CamWebTapEvent> events;
    // 0 when there is no lo. No interface has that index, so the loopback test below then matches
    // nothing.
    const unsigned loopback = if_nametoindex("lo");
    while (!s_stop) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        struct sockaddr_ll from;
        socklen_t fromLen = sizeof from;
        const ssize_t n = recvfrom(fd, packet.data(), packet.size(), 0,
                                   reinterpret_cast<struct sockaddr *>(&from), &fromLen);
        // The socket is open before its filter is attached, so frames of other protocols can
        // already be waiting in it. This drops the ones that aren't IPv4.
        if (n <= 0 || from.sll_protocol != htons(ETH_P_IP)) continue;
        // Loopback shows each packet twice: as sent and as received.
        if (from.sll_ifindex == static_cast<int>(loopback) && from.sll_pkttype != PACKET_OUTGOING)
            continue;
        const double now = NowSeconds();
        events.clear();
        tap.Packet(packet.data(), static_cast<size_t>(n), now, &events);
        if (events.empty()) continue;
        std::lock_guard<std::mutex> lock(s_mutex);
        for (const CamWebTapEvent &ev : events) NoteTap(ev, now);
    }
}

// nginx's request log: one JSON object per datagram, kept as the last 100.
void ReceiveLog(int fd) {
    // recv cuts a datagram longer than this. Its JSON is then unfinished, parses to null and is
    // dropped by the object test.
    char buf[8192];
    while (!s_stop) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) continue;
        WireDoc entry(
            cJSON_Parse(CamWeb_SyslogPayload(std::string(buf, static_cast<size_t>(n))).c_str()));
        if (!cJSON_IsObject(entry.get())) continue;
        const cJSON *status = cJSON_GetObjectItem(entry.get(), "status");
        cJSON_AddStringToObject(entry.get(), "outcome",
                                CamWeb_Outcome(cJSON_IsNumber(status) ? status->valueint : 0));
        std::lock_guard<std::mutex> lock(s_mutex);
        // Has to come before the push, which moves entry into the deque.
        NoteSubscription(entry.get());
        s_requests.push_back(std::move(entry));
        while (s_requests.size() > kRequestsKept) s_requests.pop_front();
    }
}

int Bind(const std::string &path, int type, std::string *error) {
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The test is >= so that the terminating null copied below fits too: a sun_path of 108 bytes
    // takes a path of 107 characters.
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        *error = "socket path empty or too long: " + path;
        return -1;
    }
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // A socket file outlives the process that made it, and bind fails on a path that exists, so
    // one left by an earlier run is removed first.
    unlink(path.c_str());
    int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) < 0 ||
        (type == SOCK_STREAM && listen(fd, 64) < 0)) {
        *error = "cannot bind " + path + ": " + strerror(errno);
        if (fd >= 0) close(fd);
        return -1;
    }
    // Connecting to a Unix socket on Linux needs write permission on its file, which the owner and
    // the group get here and others don't.
    chmod(path.c_str(), 0660);
    return fd;
}

// IPv4 ADDR:PORT: the fleet's overview, where the recorder is.
int ListenTcp(const std::string &listen, std::string *error) {
    const size_t colon = listen.rfind(':');
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    const int port = colon == std::string::npos ? 0 : atoi(listen.c_str() + colon + 1);
    if (port < 1 || port > 65535 ||
        inet_pton(AF_INET, listen.substr(0, colon).c_str(), &addr.sin_addr) != 1) {
        *error = "CAMWEB_LISTEN: not ADDR:PORT: " + listen;
        return -1;
    }
    addr.sin_port = htons(static_cast<uint16_t>(port));
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    // Lets a restarted camweb bind the port while connections of the previous run are still in
    // TIME_WAIT.
    if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // ::listen is the system call; the plain name means the parameter here.
    if (fd < 0 || bind(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) < 0 ||
        ::listen(fd, 64) < 0) {
        *error = "cannot listen on " + listen + ": " + strerror(errno);
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

// A variable set to an empty text counts as not set, so the default in Settings stays.
const char *Env(const char *name) {
    const char *v = getenv(name);
    return v && *v ? v : nullptr;
}

}  // namespace

int main() {
    if (const char *v = Env("CAMWEB_SOCKET")) s_settings.socketPath = v;
    if (const char *v = Env("CAMWEB_LOG_SOCKET")) s_settings.logSocketPath = v;
    if (const char *v = Env("CAMSIM_SOCKET")) s_settings.camsimSocket = v;
    if (const char *v = Env("CAMWEB_ROOT")) s_settings.root = v;
    if (const char *v = Env("CAMSIM_REALM")) s_settings.realm = v;
    if (const char *v = Env("CAMWEB_KIND")) s_settings.kind = v;
    if (const char *v = Env("CAMWEB_RTSP_PORT")) s_settings.rtspPort = atoi(v);
    if (const char *v = Env("CAMWEB_RTSP_OPEN")) s_settings.rtspOpen = strcmp(v, "1") == 0;
    if (const char *v = Env("CAMWEB_DIR")) s_settings.dir = v;
    if (const char *v = Env("CAMWEB_SCENARIOS")) s_settings.scenarios = v;
    if (const char *v = Env("CAMWEB_CAMSIMCTL")) s_settings.camsimctl = v;
    if (const char *v = Env("CAMWEB_LISTEN")) s_settings.listen = v;
    if (const char *v = Env("CAMWEB_FLEET")) s_settings.fleet = v;
    if (const char *v = Env("CAMWEB_FLEET_COUNT")) s_settings.fleetCount = atoi(v);
    if (const char *v = Env("CAMWEB_FLEET_PORT")) s_settings.fleetPort = atoi(v);
    if (const char *v = Env("CAMWEB_TAP")) s_settings.tap = strcmp(v, "0") != 0;
    // The fleet's overview logs in with the account every camera shares: the first camera's.
    if (!s_settings.fleet.empty() && !Env("CAMSIM_SOCKET"))
        s_settings.camsimSocket = s_settings.fleet + "/cam1/camsim.sock";
    if ((s_settings.socketPath.empty() && s_settings.listen.empty()) || s_settings.root.empty()) {
        fprintf(stderr,
                "usage: CAMWEB_SOCKET=PATH CAMWEB_ROOT=DIR [CAMWEB_LOG_SOCKET=PATH] "
                "[CAMSIM_SOCKET=PATH] camweb\n");
        return 2;
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Writing to a connection that the peer has closed raises SIGPIPE, which by default ends the
    // whole process. Ignored, it leaves just a failed write in one Serve thread.
    signal(SIGPIPE, SIG_IGN);

    std::string error;
    // CAMWEB_LISTEN wins when both are set, and no Unix socket is made for the page then.
    int listenFd = s_settings.listen.empty() ? Bind(s_settings.socketPath, SOCK_STREAM, &error)
                                             : ListenTcp(s_settings.listen, &error);
    if (listenFd < 0) {
        fprintf(stderr, "camweb: %s\n", error.c_str());
        return 1;
    }
    std::thread logThread;
    int logFd = -1;
    if (!s_settings.logSocketPath.empty()) {
        logFd = Bind(s_settings.logSocketPath, SOCK_DGRAM, &error);
        if (logFd < 0) {
            fprintf(stderr, "camweb: %s\n", error.c_str());
            return 1;
        }
        logThread = std::thread(ReceiveLog, logFd);
    }
    // The wire tap, where the camera page has one (not the fleet's overview).
    std::thread tapThread;
    int tapFd = -1;
    if (!s_settings.logSocketPath.empty() && s_settings.tap) {
        std::string why;
        tapFd = OpenTap(&why);
        std::lock_guard<std::mutex> lock(s_mutex);
        // A tap that can't be opened doesn't stop camweb: the page is served all the same, and
        // Status passes the note on to it.
        s_tapOn = tapFd >= 0;
        s_tapNote = tapFd >= 0 ? "" : why + " (the tap needs root)";
        if (tapFd >= 0) tapThread = std::thread(ReceiveTap, tapFd);
        fprintf(stderr, "camweb: %s\n",
                tapFd >= 0 ? "wire tap on" : ("no wire tap: " + s_tapNote).c_str());
    } else {
        s_tapNote = "off (CAMWEB_TAP=0)";
    }
    fprintf(stderr, "camweb: serving %s\n",
            (s_settings.listen.empty() ? s_settings.socketPath : s_settings.listen).c_str());
    while (!s_stop) {
        struct pollfd p = {listenFd, POLLIN, 0};
        // 0 means that nothing came within 200 ms and -1 that a signal broke the wait; both go
        // back to the test of s_stop.
        if (poll(&p, 1, 200) <= 0) continue;
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Detached because Serve closes fd itself and nothing waits for its result, so this loop
        // can take the next connection at once.
        std::thread(Serve, fd).detach();
    }
    // The listeners leave their loops soon after s_stop is set. Their sockets are closed after the
    // joins, since the number of a descriptor closed earlier could be reused while a thread still
    // polls it.
    if (logThread.joinable()) logThread.join();
    if (tapThread.joinable()) tapThread.join();
    if (tapFd >= 0) close(tapFd);
    {
        // A scenario plays against this camera only while its page is up.
        std::lock_guard<std::mutex> lock(s_mutex);
        // The number still means our child: one that has ended stays a zombie until waitpid
        // collects it, and ReapScenario clears the pid when it does that. The second waitpid
        // blocks until the child is gone.
        if (s_scenarioPid > 0) {
            kill(s_scenarioPid, SIGTERM);
            waitpid(s_scenarioPid, nullptr, 0);
        }
    }
    close(listenFd);
    // Closing the descriptor leaves the socket file in place, so it is removed by name; a TCP port
    // leaves no file behind.
    if (s_settings.listen.empty()) unlink(s_settings.socketPath.c_str());
    if (logFd >= 0) {
        close(logFd);
        unlink(s_settings.logSocketPath.c_str());
    }
    fprintf(stderr, "camweb: stopped\n");
    return 0;
}
