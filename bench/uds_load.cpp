// Load driver for the daemon's Unix-domain request socket: N concurrent
// connections sending fixed SOAP requests, with a trivial responder on a socket
// of its own as the floor of this forwarding path. Prints figures; a row without
// a successful request says FAILED and the run exits 1.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "bench/closed_loop.h"
#include "bench/proc_stats.h"

namespace {

// The program forks a responder with a fixed reply, then, for each connection count, measures that
// floor and the chosen actions in turn, round after round. Drive hands Exchange to DriveLoad as
// the call to repeat; each call opens a connection, sends one prepared request and reads until the
// peer closes. The figures of a round go into a Rounds record per row, and PrintRow reduces them
// to medians. The responder must be started before the first Drive and is stopped after the last.
const char kDeviceInfoBody[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\">"
    "<s:Body><tds:GetDeviceInformation xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\"/>"
    "</s:Body></s:Envelope>";

const char kScopesBody[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\">"
    "<s:Body><tds:GetScopes xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\"/>"
    "</s:Body></s:Envelope>";

// Four device requests (input, main and sub stream, motion) and the
// largest reply of the media service, about 14 KB.
const char kProfilesBody[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\">"
    "<s:Body><trt:GetProfiles xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\"/>"
    "</s:Body></s:Envelope>";

// One device request (the RTSP attributes).
const char kStreamUriBody[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\">"
    "<s:Body><trt:GetStreamUri xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" "
    "xmlns:tt=\"http://www.onvif.org/ver10/schema\"><trt:StreamSetup><tt:Stream>RTP-Unicast</"
    "tt:Stream>"
    "<tt:Transport><tt:Protocol>RTSP</tt:Protocol></tt:Transport></trt:StreamSetup>"
    "<trt:ProfileToken>CH01_sub</trt:ProfileToken></trt:GetStreamUri></s:Body></s:Envelope>";

// Has to start with the status text that Exchange checks, or each floor call would count as
// failed. Content-Length 2 is the length of "ok".
const char kFixedReply[] =
    "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml; charset=utf-8\r\n"
    "Content-Length: 2\r\nConnection: close\r\n\r\nok";

// The length is counted from the body itself, so a body can be edited without touching the header
// text.
std::string MakeRequest(const char *body) {
    std::string req =
        "POST /onvif/device_service HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: application/soap+xml; charset=utf-8\r\n"
        "RemoteAddr: 127.0.0.1\r\nHostAddr: 127.0.0.1\r\nContent-Length: ";
    req += std::to_string(strlen(body));
    req += "\r\n\r\n";
    req += body;
    return req;
}

// Returns a connected descriptor that the caller must close, or -1 with nothing left open.
int ConnectUnix(const std::string &path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // snprintf keeps the path within sun_path and ends it with a NUL.
    snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// One request on a fresh connection; true when a 200 reply came back (a
// challenge or a fault would measure something else).
bool Exchange(const std::string &path, const std::string &request) {
    int fd = ConnectUnix(path);
    if (fd < 0) return false;
    size_t off = 0;
    while (off < request.size()) {
        // main ignores SIGPIPE, so a write to a peer that has closed returns an error and counts
        // as a failed call instead of ending the driver.
        ssize_t n = write(fd, request.data() + off, request.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            return false;
        }
        off += static_cast<size_t>(n);
    }
    // The trailing space makes the code match as a whole. The array behind it is sized without the
    // terminator: 13 bytes.
    static const char kOk[] = "HTTP/1.1 200 ";
    char buf[8192];
    char head[sizeof(kOk) - 1];
    size_t total = 0;
    // Reads to end of file, not by Content-Length, so the call lasts until the server has sent the
    // whole reply and closed.
    for (;;) {
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // The status text may arrive in pieces: if the first read brings 5 bytes, the next one
        // continues at head[5]. Later bytes are only counted.
        for (ssize_t i = 0; i < n && total + static_cast<size_t>(i) < sizeof(head); ++i)
            head[total + static_cast<size_t>(i)] = buf[i];
        total += static_cast<size_t>(n);
    }
    close(fd);
    // The length test comes first, because a shorter reply leaves part of head unset.
    return total >= sizeof(head) && memcmp(head, kOk, sizeof(head)) == 0;
}

LoadFigures Drive(const std::string &path, const std::string &request, int conns, double seconds,
                  pid_t cpuPid = 0) {
    // The callback refers to path and request by reference, so it must not be used after Drive
    // returns. Exchange shares no state between calls and can run on several threads at once.
    return DriveLoad(conns, seconds, cpuPid, [&] { return Exchange(path, request); });
}

// The floor: a responder that reads one request and answers a fixed reply,
// with the same number of workers as the daemon's receive pool.
pid_t StartFloorResponder(const std::string &path) {
    // A socket file left by an interrupted run would make bind fail.
    unlink(path.c_str());
    int lfd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
    // Binding and listening happen before the fork, so the parent can connect as soon as this
    // function returns; early connections wait in the backlog.
    if (lfd < 0 || bind(lfd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
        listen(lfd, 64) != 0) {
        perror("floor responder");
        exit(1);
    }
    pid_t pid = fork();
    // The parent gives up its copy of the listening socket; the child keeps its own and accepts on
    // it.
    if (pid != 0) {
        close(lfd);
        return pid;
    }
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        // All workers accept on the same socket, and the kernel gives each connection to one of
        // them.
        workers.emplace_back([lfd] {
            char buf[16384];
            for (;;) {
                int c = accept(lfd, nullptr, nullptr);
                if (c < 0) continue;
                // The request is not parsed: the first read that brings any bytes is answered.
                if (read(c, buf, sizeof(buf)) > 0) {
                    ssize_t w = write(c, kFixedReply, sizeof(kFixedReply) - 1);
                    (void)w;
                }
                // The client reads until end of file, so its call ends only with this close.
                close(c);
            }
        });
    }
    // The workers never leave their loops, so the child stays here until main sends it SIGTERM.
    for (auto &w : workers) w.join();
    _exit(0);
}

// Whether `name` is in the comma list `only` (an empty list names every action).
bool Selected(const std::string &only, const char *name) {
    if (only.empty()) return true;
    // Commas on both sides make only whole names match: ",GetScopes,GetProfiles," holds
    // ",GetScopes,", while "GetScope" is not found.
    const std::string list = "," + only + ",";
    return list.find("," + std::string(name) + ",") != std::string::npos;
}

// One line of the table: the median over the rounds of each figure; the
// ratio is the median of the per-round ratios, each taken against the floor
// measured just before it, so that drift of a busy machine cancels out.
// A round without a successful call (or, where the CPU is charged, without
// the process's CPU time) measured nothing: the row says FAILED instead of
// printing zeros as figures.
struct Rounds {
    std::vector<double> rps, median, p99, ratio, cpu;
    long failures = 0;
    int empty = 0;  // rounds in which no call succeeded
    int noCpu = 0;  // rounds whose process CPU time could not be read
    void Add(const LoadFigures &f, double floorRps, bool wantCpu) {
        failures += f.failures;
        if (!f.Measured()) {
            ++empty;
            return;
        }
        if (wantCpu && !f.cpuMeasured) ++noCpu;
        rps.push_back(f.perSecond);
        cpu.push_back(f.cpuMsPerCall);
        median.push_back(f.medianMs);
        p99.push_back(f.p99Ms);
        ratio.push_back(floorRps > 0 ? f.perSecond / floorRps : 0.0);
    }
};

// Prints one row; false when the row is a failure.
bool PrintRow(const char *name, int conns, const Rounds &r, int rounds, bool cpu) {
    if (r.empty > 0 || r.noCpu > 0) {
        printf("%-22s %5d FAILED: %d of %d rounds without a successful request (%ld failed)", name,
               conns, r.empty, rounds, r.failures);
        if (r.noCpu > 0) printf(", %d rounds without the process's CPU time (gone?)", r.noCpu);
        printf("\n");
        return false;
    }
    printf("%-22s %5d %10.0f %10.3f %10.3f %8.2f %6ld", name, conns, Median(r.rps),
           Median(r.median), Median(r.p99), Median(r.ratio), r.failures);
    if (cpu)
        printf(" %11.4f\n", Median(r.cpu));
    else
        printf(" %11s\n", "-");
    return true;
}

void Usage() {
    fprintf(stderr,
            "usage: uds_load --socket PATH [--pid ONVIFD_PID] [--seconds S] [--conns 1,4,16]"
            " [--rounds N] [--only ACTION,...]\n");
}

}  // namespace

int main(int argc, char **argv) {
    std::string sock;
    pid_t pid = 0;
    double seconds = 2.0;
    int rounds = 3;
    std::vector<int> conns = {1, 4, 16};
    std::string only;  // the actions named (a comma list) alone, e.g. for a profiler
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--socket" && i + 1 < argc) {
            sock = argv[++i];
        } else if (a == "--pid" && i + 1 < argc) {
            pid = static_cast<pid_t>(atoi(argv[++i]));
        } else if (a == "--seconds" && i + 1 < argc) {
            seconds = atof(argv[++i]);
        } else if (a == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, atoi(argv[++i]));
        } else if (a == "--conns" && i + 1 < argc) {
            conns.clear();
            std::string list = argv[++i];
            size_t p = 0;
            while (p < list.size()) {
                size_t q = list.find(',', p);
                if (q == std::string::npos) q = list.size();
                conns.push_back(atoi(list.substr(p, q - p).c_str()));
                p = q + 1;
            }
        } else {
            Usage();
            return 2;
        }
    }
    if (sock.empty()) {
        Usage();
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);

    std::string floorPath = sock + ".floor";
    pid_t floorPid = StartFloorResponder(floorPath);
    const std::string floorReq = MakeRequest(kDeviceInfoBody);
    const struct {
        const char *name;
        std::string request;
    } actions[] = {{"GetDeviceInformation", MakeRequest(kDeviceInfoBody)},
                   {"GetScopes", MakeRequest(kScopesBody)},
                   {"GetProfiles", MakeRequest(kProfilesBody)},
                   {"GetStreamUri", MakeRequest(kStreamUriBody)}};

    printf("%d rounds of %.1f s each; medians over the rounds\n", rounds, seconds);
    printf("%-22s %5s %10s %10s %10s %8s %6s %11s\n", "request", "conns", "req/s", "median ms",
           "p99 ms", "x floor", "fails", "cpu ms/req");
    const size_t nActions = sizeof(actions) / sizeof(actions[0]);
    bool ok = true;
    for (int n : conns) {
        Rounds floorRounds;
        std::vector<Rounds> actionRounds(nActions);
        for (int r = 0; r < rounds; ++r) {
            LoadFigures floor = Drive(floorPath, floorReq, n, seconds, floorPid);
            floorRounds.Add(floor, floor.perSecond, true);
            for (size_t a = 0; a < nActions; ++a)
                if (Selected(only, actions[a].name))
                    actionRounds[a].Add(Drive(sock, actions[a].request, n, seconds, pid),
                                        floor.perSecond, pid > 0);
        }
        ok &= PrintRow("floor (fixed reply)", n, floorRounds, rounds, true);
        for (size_t a = 0; a < nActions; ++a)
            if (Selected(only, actions[a].name))
                ok &= PrintRow(actions[a].name, n, actionRounds[a], rounds, pid > 0);
        fflush(stdout);
    }
    if (pid > 0) {
        const long hwm = ProcStatusKiB(pid, "VmHWM");
        if (hwm > 0) {
            printf("onvifd peak RSS: %ld KiB\n", hwm);
        } else {
            printf("onvifd peak RSS: FAILED: process %d is gone\n", static_cast<int>(pid));
            ok = false;
        }
    }

    kill(floorPid, SIGTERM);
    waitpid(floorPid, nullptr, 0);
    unlink(floorPath.c_str());
    if (!ok) printf("FAILED: some figures above were not measured\n");
    return ok ? 0 : 1;
}
