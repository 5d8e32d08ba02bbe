// Load driver for a fleet of virtual cameras, run in the fleet's recorder
// namespace by bench/run-fleet-bench: probes until every camera answered,
// then GetDeviceInformation on fresh connections to every camera's XAddr.
// Prints figures; a figure that was not measured (answers missing, requests
// that failed) is printed as FAILED with what was counted, and the run exits 1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// A printf format: Discover fills the %d with a running number so that each probe has its own
// MessageID. Any other percent sign added here would have to be doubled.
const char kProbe[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\""
    " xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
    " xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""
    " xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\">"
    "<s:Header><a:MessageID>uuid:fleet-bench-%d</a:MessageID>"
    "<a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>"
    "<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>"
    "</s:Header><s:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe>"
    "</s:Body></s:Envelope>";

const char kDeviceInfoBody[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\">"
    "<s:Body><tds:GetDeviceInformation xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\"/>"
    "</s:Body></s:Envelope>";

// For intervals: this clock doesn't jump when the system time is set, but its values mean nothing
// to another process.
int64_t MonoMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Milliseconds since the epoch, comparable with the --since-ms value that the caller took from its
// own clock. 12 s and 250,000,000 ns give 12,250.
int64_t WallMs() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string Between(const std::string &text, const char *open, const char *close) {
    size_t a = text.find(open);
    if (a == std::string::npos) return std::string();
    a += strlen(open);
    size_t b = text.find(close, a);
    return b == std::string::npos ? std::string() : text.substr(a, b - a);
}

struct Camera {
    std::string host;
    int port = 0;
};

// Probes every `everyMs` until `count` endpoints answered or `limitMs` passed.
// Returns endpoint -> camera; *lastProbeMs is when the last probe went out.
std::map<std::string, Camera> Discover(int count, int everyMs, int limitMs, int64_t *lastProbeMs) {
    std::map<std::string, Camera> found;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return found;
    // A fleet answers one probe all at once: room for every ProbeMatches
    // (a few KiB each in the kernel), so the driver drops none of them.
    int rcvbuf = 8 << 20;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &rcvbuf, sizeof(rcvbuf)) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof(rcvbuf));
    struct sockaddr_in to;
    memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_port = htons(3702);
    inet_pton(AF_INET, "239.255.255.250", &to.sin_addr);
    int64_t start = MonoMs();
    int64_t nextProbe = start;
    int n = 0;
    while (static_cast<int>(found.size()) < count && MonoMs() - start < limitMs) {
        if (MonoMs() >= nextProbe) {
            char probe[sizeof(kProbe) + 16];
            snprintf(probe, sizeof(probe), kProbe, n++);
            sendto(fd, probe, strlen(probe), 0, reinterpret_cast<struct sockaddr *>(&to),
                   sizeof(to));
            *lastProbeMs = MonoMs();
            nextProbe = *lastProbeMs + everyMs;
        }
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[8192];
        ssize_t got = recv(fd, buf, sizeof(buf) - 1, 0);
        if (got <= 0) continue;
        std::string text(buf, static_cast<size_t>(got));
        std::string endpoint = Between(text, "<wa:Address>", "</wa:Address>");
        std::string xaddr = Between(text, "<wd:XAddrs>http://", "/onvif/device_service");
        size_t colon = xaddr.rfind(':');
        if (endpoint.empty() || colon == std::string::npos) continue;
        found[endpoint] = {xaddr.substr(0, colon), atoi(xaddr.c_str() + colon + 1)};
    }
    close(fd);
    return found;
}

// One GetDeviceInformation on a fresh connection; true on a 200 reply.
bool OneRequest(const Camera &cam) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(cam.port));
    inet_pton(AF_INET, cam.host.c_str(), &addr.sin_addr);
    bool ok = false;
    if (connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) == 0) {
        // "Connection: close" asks the camera to close after its answer, and the receive loop
        // below needs that close to end.
        std::string req = "POST /onvif/device_service HTTP/1.1\r\nHost: " + cam.host +
                          "\r\nContent-Type: application/soap+xml; charset=utf-8\r\n"
                          "Connection: close\r\nContent-Length: " +
                          std::to_string(strlen(kDeviceInfoBody)) + "\r\n\r\n" + kDeviceInfoBody;
        // A send that took just part of the request counts as a failure; the rest is not sent
        // later.
        if (send(fd, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size())) {
            std::string reply;
            char buf[4096];
            ssize_t n;
            while ((n = recv(fd, buf, sizeof(buf), 0)) > 0)
                reply.append(buf, static_cast<size_t>(n));
            // Compares the 12 characters up to the status code; a shorter or empty reply doesn't
            // match.
            ok = reply.compare(0, 12, "HTTP/1.1 200") == 0;
        }
    }
    close(fd);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    int count = 0, seconds = 5, conns = 16;
    int64_t sinceWallMs = 0;
    const char kUsage[] =
        "usage: fleet_load --count N [--seconds S] [--conns C] [--since-ms EPOCH_MS]\n";
    for (int i = 1; i < argc; i += 2) {
        std::string a = argv[i];
        if (i + 1 >= argc) {
            fprintf(stderr, "fleet_load: %s needs a value\n%s", a.c_str(), kUsage);
            return 2;
        }
        if (a == "--count")
            count = atoi(argv[i + 1]);
        else if (a == "--seconds")
            seconds = atoi(argv[i + 1]);
        else if (a == "--conns")
            conns = atoi(argv[i + 1]);
        else if (a == "--since-ms")
            sinceWallMs = atoll(argv[i + 1]);
        else {
            fprintf(stderr, "fleet_load: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    if (count <= 0 || seconds <= 0 || conns <= 0) {
        fputs(kUsage, stderr);
        return 2;
    }

    int64_t lastProbe = 0;
    std::map<std::string, Camera> cams = Discover(count, 500, 300000, &lastProbe);
    if (static_cast<int>(cams.size()) < count) {
        printf("discovery: only %zu of %d cameras answered within 300 s\n", cams.size(), count);
        return 1;
    }
    if (sinceWallMs > 0)
        printf("all %d answered a probe: %.1f s after the fleet was launched\n", count,
               (WallMs() - sinceWallMs) / 1000.0);
    // A second round on a fleet that is up: one probe, every answer.
    bool ok = true;
    lastProbe = 0;
    const size_t answered = Discover(count, 60000, 10000, &lastProbe).size();
    if (static_cast<int>(answered) < count) {
        printf("one probe: FAILED: %zu of %d answered within 10 s\n", answered, count);
        ok = false;
    } else {
        printf("one probe, all %d answers in: %lld ms\n", count,
               static_cast<long long>(MonoMs() - lastProbe));
    }

    std::vector<Camera> list;
    for (const auto &kv : cams) list.push_back(kv.second);
    std::atomic<long> done{0}, failed{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    int64_t start = MonoMs();
    for (int t = 0; t < conns; t++) {
        workers.emplace_back([&, t] {
            size_t next = static_cast<size_t>(t);
            while (!stop.load()) {
                if (OneRequest(list[next % list.size()]))
                    done++;
                else
                    failed++;
                next += static_cast<size_t>(conns);
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop.store(true);
    for (std::thread &w : workers) w.join();
    double elapsed = (MonoMs() - start) / 1000.0;
    if (done.load() == 0 || failed.load() > 0) {
        printf(
            "GetDeviceInformation across %d cameras, %d connections: FAILED: %ld answered 200, "
            "%ld failed\n",
            count, conns, done.load(), failed.load());
        ok = false;
    } else {
        printf("GetDeviceInformation across %d cameras, %d connections: %.0f req/s\n", count, conns,
               static_cast<double>(done.load()) / elapsed);
    }
    return ok ? 0 : 1;
}
