// Load driver through the web server: N concurrent HTTP/1.1 keep-alive
// clients send a fixed number of mixed device requests, the protected ones
// with HTTP Digest (RFC 7616: one nonce per client, the nonce count rising,
// a fresh challenge taken when the server says stale). Prints throughput,
// latency, every request that did not end in 200, and onvifd's CPU per
// request, RSS and descriptors at start and end. The rates and the CPU per
// request count the requests answered 200; a run in which a request failed,
// or onvifd went away, says FAILED with what it counted and exits 1.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/proc_stats.h"

namespace {

// Worker threads claim request numbers from one atomic counter until the total is used up. Each
// thread owns a Client, which keeps its socket, unread bytes and Digest state from one Run to the
// next, so a Client needs no lock. Run goes through Exchange, which sends the request and reads
// one reply, and repeats it once when a protected action draws a 401. Latencies gather in vectors
// local to the thread and are merged into Totals under its lock when the thread ends; main reads
// Totals only after joining the threads.
const char kPath[] = "/onvif/device_service";

struct Action {
    const char *name;
    const char *element;
    // Allows the Digest round: a 401 to an action without this flag is not retried and counts as a
    // failure.
    bool needsAuth;
};
// The mix: identity and time without credentials, scopes from the device,
// and protected reads with Digest (one of them a device read).
const Action kMix[] = {
    {"GetDeviceInformation", "<tds:GetDeviceInformation/>", false},
    {"GetSystemDateAndTime", "<tds:GetSystemDateAndTime/>", false},
    {"GetScopes", "<tds:GetScopes/>", false},
    {"GetCapabilities",
     "<tds:GetCapabilities><tds:Category>All</tds:Category></tds:GetCapabilities>", true},
    {"GetNetworkInterfaces", "<tds:GetNetworkInterfaces/>", true},
    {"GetServices",
     "<tds:GetServices><tds:IncludeCapability>false</tds:IncludeCapability></tds:GetServices>",
     true},
};
// Sizes the per-action arrays in Totals and in each thread, so a new row in kMix needs no other
// change.
constexpr size_t kMixSize = sizeof(kMix) / sizeof(kMix[0]);

std::string Body(const Action &a) {
    return std::string(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
               "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
               "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\"><s:Body>") +
           a.element + "</s:Body></s:Envelope>";
}

// Lowercase hex, two digits a byte (0xaf gives "af"), so an MD5 digest becomes 32 characters.
// Digest hashes this text form again, so the case of the letters matters.
std::string Md5Hex(const std::string &text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), md, &len, EVP_md5(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += kHex[md[i] >> 4];
        out += kHex[md[i] & 15];
    }
    return out;
}

// A parameter of a WWW-Authenticate value ("" when absent).
std::string ChallengeParam(const std::string &head, const char *name) {
    const std::string key = std::string(name) + "=";
    size_t p = head.find("WWW-Authenticate:");
    if (p == std::string::npos) return "";
    // The end of this header line bounds the search, so that a match in a later header is not
    // taken for a challenge parameter.
    size_t end = head.find("\r\n", p);
    p = head.find(key, p);
    if (p == std::string::npos || p > end) return "";
    p += key.size();
    // A quoted value runs to the next quote, so it may hold commas. A bare one ends at a comma or
    // the line end: "stale=true, nonce=..." gives "true".
    if (head[p] == '"') {
        size_t q = head.find('"', p + 1);
        return head.substr(p + 1, q - p - 1);
    }
    size_t q = head.find_first_of(",\r", p);
    return head.substr(p, q - p);
}

struct Reply {
    int status = 0;  // 0: no reply (connection failed or closed early)
    bool close = false;
    // Status line and headers up to and including the blank line; the body is read and dropped.
    std::string head;
};

// The lock guards the fields while the threads run. Fail takes it itself, so it must not be called
// with the lock held.
struct Totals {
    std::mutex lock;
    long ok = 0;
    long challenges = 0;                   // 401s answered by a fresh Digest round (not failures)
    std::map<std::string, long> failures;  // "Action status" -> count
    // Requests that ended in 200 only; failures leave no latency here.
    std::vector<double> latencyMs;
    std::vector<double> perAction[kMixSize];
    void Fail(const char *action, int status) {
        std::lock_guard<std::mutex> g(lock);
        ++failures[std::string(action) + " " +
                   (status ? std::to_string(status) : std::string("no reply"))];
    }
};

class Client {
public:
    Client(const std::string &host, int port, const std::string &user, const std::string &pass)
        : host_(host), port_(port), user_(user), pass_(pass), rng_(std::random_device{}()) {}
    ~Client() { Close(); }

    // One request of `a`: true when it ended in 200.
    bool Run(const Action &a, Totals *t, int *lastStatus) {
        const std::string body = Body(a);
        // With no nonce yet, the first protected request goes out without credentials to draw a
        // challenge. Later ones send the known nonce at once and save that round trip.
        Reply r = Exchange(body, a.needsAuth && !nonce_.empty());
        // A protected request may take one challenge: the first of this
        // client, or one that says the nonce went stale.
        if (r.status == 401 && a.needsAuth) {
            nonce_ = ChallengeParam(r.head, "nonce");
            opaque_ = ChallengeParam(r.head, "opaque");
            realm_ = ChallengeParam(r.head, "realm");
            // The count belongs to the nonce, so a new nonce starts it again; Authorization
            // increments before use, and the first value sent is 00000001.
            nc_ = 0;
            {
                // The lock is released before the second Exchange, so the other threads do not
                // wait on this client's network round.
                std::lock_guard<std::mutex> g(t->lock);
                ++t->challenges;
            }
            // Tried once only: a second 401, as with a wrong password, is returned and counted as
            // a failure.
            r = Exchange(body, true);
        }
        *lastStatus = r.status;
        return r.status == 200;
    }

private:
    // Expects no open connection, since fd_ is overwritten. The host must be an IPv4 address in
    // dotted form, as inet_pton resolves no names.
    bool Connect() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return false;
        int one = 1;
        // Sends small requests at once instead of letting the kernel hold them back to merge them,
        // which would show up as latency.
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        // The limit holds for each recv, not for the whole reply. When it passes, recv fails, Fill
        // returns false and the thread goes on instead of hanging on a silent server.
        struct timeval tv = {30, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port_));
        inet_pton(AF_INET, host_.c_str(), &addr.sin_addr);
        if (connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
            Close();
            return false;
        }
        return true;
    }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        // Leftover bytes belong to the old connection and would be parsed as the start of the next
        // reply.
        buf_.clear();
    }

    std::string Authorization() {
        char nc[9];
        // Uses up one count per header built. Eight hex digits and the terminator fill the nine
        // bytes: the tenth use of a nonce gives "0000000a".
        snprintf(nc, sizeof(nc), "%08x", ++nc_);
        char cnonce[17];
        snprintf(cnonce, sizeof(cnonce), "%016llx", static_cast<unsigned long long>(rng_()));
        const std::string ha1 = Md5Hex(user_ + ":" + realm_ + ":" + pass_);
        const std::string ha2 = Md5Hex(std::string("POST:") + kPath);
        // The server computes the same hash from the header's fields, so nc, cnonce, qop and the
        // path must be the same text here as in the header below.
        const std::string response =
            Md5Hex(ha1 + ":" + nonce_ + ":" + nc + ":" + cnonce + ":auth:" + ha2);
        return "Authorization: Digest username=\"" + user_ + "\", realm=\"" + realm_ +
               "\", nonce=\"" + nonce_ + "\", uri=\"" + kPath + "\", qop=auth, nc=" + nc +
               ", cnonce=\"" + cnonce + "\", response=\"" + response + "\", opaque=\"" + opaque_ +
               "\"\r\n";
    }

    // The request text is built once, ahead of the loop, so a second attempt sends the same bytes.
    // A reply with status 0 means that no status line was parsed.
    Reply Exchange(const std::string &body, bool withAuth) {
        Reply r;
        std::string req = std::string("POST ") + kPath + " HTTP/1.1\r\nHost: " + host_ + ":" +
                          std::to_string(port_) +
                          "\r\nContent-Type: application/soap+xml; charset=utf-8\r\n"
                          "Content-Length: " +
                          std::to_string(body.size()) + "\r\n";
        if (withAuth) req += Authorization();
        req += "\r\n" + body;
        // A kept-alive connection the server has just closed: one retry on a new one.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // A refused connection is not tried again: it returns at once with status 0.
            if (fd_ < 0 && !Connect()) return r;
            if (SendAll(req) && ReadReply(&r)) {
                // The server has announced that it will close, so the next request opens a new
                // connection instead of failing on this one first.
                if (r.close) Close();
                return r;
            }
            Close();
            // With a status parsed the server has already answered, so the request is not sent a
            // second time. Only an attempt that ended without a status goes round again.
            if (r.status != 0) return r;
        }
        return r;
    }

    // send may take only part of the data, so the loop goes on from the offset reached.
    bool SendAll(const std::string &data) {
        size_t off = 0;
        while (off < data.size()) {
            ssize_t n = send(fd_, data.data() + off, data.size() - off, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            off += static_cast<size_t>(n);
        }
        return true;
    }

    // Appends what one recv delivers to buf_. False means that the peer closed, the read failed or
    // the timeout passed; a signal just repeats the call.
    bool Fill() {
        char tmp[16384];
        ssize_t n;
        do {
            n = recv(fd_, tmp, sizeof(tmp), 0);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) return false;
        buf_.append(tmp, static_cast<size_t>(n));
        return true;
    }

    // Takes one reply off the front of buf_, reading more as needed. The body is measured by
    // Content-Length, and without that header it counts as empty.
    bool ReadReply(Reply *r) {
        size_t headEnd;
        while ((headEnd = buf_.find("\r\n\r\n")) == std::string::npos)
            if (!Fill()) return false;
        r->head = buf_.substr(0, headEnd + 4);
        if (r->head.compare(0, 5, "HTTP/") != 0) return false;
        // "HTTP/1.1 " is nine characters long, so the status code starts at offset 9.
        r->status = atoi(r->head.c_str() + 9);
        // Header names may come in any case, so the search uses a lowercase copy. r->head keeps
        // its case, because the nonce taken from it must be sent back unchanged.
        std::string lower = r->head;
        for (char &c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        size_t cl = lower.find("\r\ncontent-length:");
        // 17 is the length of the line break and "content-length:"; strtoul skips the space after
        // it.
        const size_t bodyLen =
            cl == std::string::npos ? 0 : strtoul(lower.c_str() + cl + 17, nullptr, 10);
        r->close = lower.find("\r\nconnection: close") != std::string::npos;
        // With a 120-byte head and a Content-Length of 500, this reads until the buffer holds 620
        // bytes.
        while (buf_.size() < headEnd + 4 + bodyLen)
            if (!Fill()) return false;
        // Removes exactly this reply, so the next one on the kept-alive connection starts at the
        // front of the buffer.
        buf_.erase(0, headEnd + 4 + bodyLen);
        return true;
    }

    std::string host_;
    int port_;
    std::string user_, pass_;
    std::mt19937_64 rng_;
    // -1 while there is no connection; Exchange then connects before sending.
    int fd_ = -1;
    std::string buf_;
    // Taken from the latest challenge; an empty nonce_ means that none has come yet.
    std::string nonce_, opaque_, realm_;
    unsigned nc_ = 0;
};

// Reorders v, hence the non-const reference, but selects one element without a full sort. The
// index is q times the size, capped at the last: of 4 values, 0.5 picks index 2 and 1.0 gives 4,
// cut to 3, the maximum. An empty vector gives 0.
double Percentile(std::vector<double> &v, double q) {
    if (v.empty()) return 0;
    size_t i = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(i), v.end());
    return v[i];
}

void Usage() {
    fprintf(stderr,
            "usage: http_load --port P [--host 127.0.0.1] [--user admin] --password PASS\n"
            "                 [--conns 16] [--requests 1000000] [--pid ONVIFD_PID]\n");
}

}  // namespace

int main(int argc, char **argv) {
    std::string host = "127.0.0.1", user = "admin", pass;
    int port = 0, conns = 16;
    long requests = 1000000;
    pid_t pid = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!v) {
            Usage();
            return 2;
        }
        if (a == "--host")
            host = v;
        else if (a == "--port")
            port = atoi(v);
        else if (a == "--user")
            user = v;
        else if (a == "--password")
            pass = v;
        else if (a == "--conns")
            conns = std::max(1, atoi(v));
        else if (a == "--requests")
            requests = std::max(1L, atol(v));
        else if (a == "--pid")
            pid = static_cast<pid_t>(atoi(v));
        else {
            Usage();
            return 2;
        }
        ++i;
    }
    if (port <= 0 || pass.empty()) {
        Usage();
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);

    const long rssStart = pid > 0 ? ProcStatusKiB(pid, "VmRSS") : -1;
    const int fdsStart = pid > 0 ? ProcOpenFds(pid) : -1;
    const double cpuStart = ProcCpuMs(pid);

    Totals totals;
    std::atomic<long> next{0};
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    for (int c = 0; c < conns; ++c) {
        threads.emplace_back([&, c] {
            Client client(host, port, user, pass);
            std::vector<double> lat;
            std::vector<double> perAction[kMixSize];
            long ok = 0;
            for (long n; (n = next.fetch_add(1)) < requests;) {
                const size_t which = static_cast<size_t>(n + c) % kMixSize;
                const Action &a = kMix[which];
                const auto t0 = std::chrono::steady_clock::now();
                int status = 0;
                if (client.Run(a, &totals, &status)) {
                    ++ok;
                    const double ms = std::chrono::duration<double, std::milli>(
                                          std::chrono::steady_clock::now() - t0)
                                          .count();
                    lat.push_back(ms);
                    perAction[which].push_back(ms);
                } else {
                    totals.Fail(a.name, status);
                }
            }
            std::lock_guard<std::mutex> g(totals.lock);
            totals.ok += ok;
            totals.latencyMs.insert(totals.latencyMs.end(), lat.begin(), lat.end());
            for (size_t i = 0; i < kMixSize; ++i)
                totals.perAction[i].insert(totals.perAction[i].end(), perAction[i].begin(),
                                           perAction[i].end());
        });
    }
    for (auto &t : threads) t.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuEnd = ProcCpuMs(pid);

    long failed = 0;
    for (const auto &f : totals.failures) failed += f.second;
    bool ok = true;
    printf("%ld requests at %d connections in %.1f s: %.0f answered 200 per second\n", requests,
           conns, seconds, static_cast<double>(totals.ok) / seconds);
    printf("succeeded %ld, failed %ld, Digest challenges answered %ld\n", totals.ok, failed,
           totals.challenges);
    for (const auto &f : totals.failures)
        printf("  failed: %-32s %ld\n", f.first.c_str(), f.second);
    if (totals.ok > 0) {
        printf("latency ms: median %.3f, p99 %.3f, max %.3f\n", Percentile(totals.latencyMs, 0.5),
               Percentile(totals.latencyMs, 0.99), Percentile(totals.latencyMs, 1.0));
        for (size_t i = 0; i < kMixSize; ++i)
            if (!totals.perAction[i].empty())
                printf("  %-22s median %.3f ms, p99 %.3f ms\n", kMix[i].name,
                       Percentile(totals.perAction[i], 0.5), Percentile(totals.perAction[i], 0.99));
    }
    if (pid > 0) {
        const long rssEnd = ProcStatusKiB(pid, "VmRSS");
        if (rssEnd < 0 || cpuStart < 0 || cpuEnd < 0) {
            printf("onvifd: FAILED: process %d is gone (or its figures cannot be read)\n",
                   static_cast<int>(pid));
            ok = false;
        } else {
            printf("onvifd: RSS %ld KiB -> %ld KiB (peak %ld KiB), descriptors %d -> %d\n",
                   rssStart, rssEnd, ProcStatusKiB(pid, "VmHWM"), fdsStart, ProcOpenFds(pid));
            if (totals.ok > 0)
                printf("onvifd CPU: %.4f ms per request answered 200\n",
                       (cpuEnd - cpuStart) / static_cast<double>(totals.ok));
        }
    }
    if (totals.ok == 0) {
        printf("FAILED: none of the %ld requests was answered 200\n", requests);
        ok = false;
    } else if (failed > 0) {
        printf("FAILED: %ld of %ld requests were not answered 200\n", failed, requests);
        ok = false;
    }
    return ok ? 0 : 1;
}
