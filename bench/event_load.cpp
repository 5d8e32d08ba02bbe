// Event service benchmark on the daemon's request socket: Notify fan-out
// (from `camsimctl alarm motion on` to the last of N local consumers
// receiving its Notify) and PullMessages throughput with M pull points
// polling at once (one run for each M given), with the latency of a
// GetDeviceInformation and of a GetEventProperties with credentials sent
// while they poll. Prints figures; a figure that was not measured (a round
// that did not reach every consumer, a request that failed) says FAILED, and
// the run exits 1.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    // The three paths have no default, and main prints the usage text and stops while one of them
    // is empty.
    std::string socket, camsimctl, camsimSocket, password;
    int consumers = 32;
    int rounds = 5;
    std::vector<int> pullPoints = {16, 64};  // one run per count
    int seconds = 10;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Encodes with padding and no line breaks; Security uses it for both the digest and the nonce.
std::string Base64(const unsigned char *data, size_t len) {
    // Four characters come out for each started group of three bytes, and EVP_EncodeBlock adds a
    // NUL, hence the extra byte. The 20-byte SHA-1 digest needs 4 * 7 + 1 = 29, the 16-byte nonce
    // 4 * 6 + 1 = 25.
    std::string out(4 * ((len + 2) / 3) + 1, '\0');
    int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char *>(&out[0]), data, static_cast<int>(len));
    // The returned length leaves out the NUL, so this cuts it off again: 29 becomes 28 for a
    // digest.
    out.resize(static_cast<size_t>(n));
    return out;
}

// A WS-UsernameToken with PasswordDigest for the camera account.
std::string Security(const std::string &password) {
    // Nonce and time are made anew on each call, so callers build a token per request instead of
    // keeping one.
    unsigned char nonce[16];
    RAND_bytes(nonce, sizeof nonce);
    char created[32];
    time_t now = time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    strftime(created, sizeof created, "%Y-%m-%dT%H:%M:%SZ", &utc);
    // The length is passed because the random nonce may hold zero bytes, which would end a C
    // string early. The raw nonce is hashed here, while the header carries it in Base64.
    std::string input(reinterpret_cast<char *>(nonce), sizeof nonce);
    input += created;
    input += password;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int dlen = 0;
    // The order nonce, created, password is fixed by the UsernameToken profile. `created` must be
    // the same text as in the Created element below, or the receiver computes another digest.
    EVP_Digest(input.data(), input.size(), digest, &dlen, EVP_sha1(), nullptr);
    return "<wsse:Security xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-wssecurity-secext-1.0.xsd\" xmlns:wsu=\"http://docs.oasis-open.org/"
           "wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\"><wsse:UsernameToken>"
           "<wsse:Username>admin</wsse:Username><wsse:Password Type=\"http://docs.oasis-open.org/"
           "wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">" +
           Base64(digest, dlen) +
           "</wsse:Password><wsse:Nonce EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-soap-message-security-1.0#Base64Binary\">" +
           Base64(nonce, sizeof nonce) + "</wsse:Nonce><wsu:Created>" + created +
           "</wsu:Created></wsse:UsernameToken></wsse:Security>";
}

// Wraps a body in a SOAP envelope and a raw HTTP request, ready for Request to write. The prefixes
// that the bodies in this program use (tds, tev, wsnt, wsa) are declared here, so a body with a
// new prefix needs its namespace added. Without `header` the SOAP header is empty and the request
// carries no credentials.
std::string Post(const std::string &path, const std::string &body, const std::string &header = "") {
    std::string env =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:Envelope "
        "xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
        "xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\" "
        "xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\" "
        "xmlns:wsa=\"http://www.w3.org/2005/08/addressing\"><s:Header>" +
        header + "</s:Header><s:Body>" + body + "</s:Body></s:Envelope>";
    // The length is taken from the finished envelope, in bytes, so it has to be complete before
    // this line.
    return "POST " + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/soap+xml; charset=utf-8\r\n"
           "RemoteAddr: 127.0.0.1\r\nHostAddr: 127.0.0.1\r\nContent-Length: " +
           std::to_string(env.size()) + "\r\n\r\n" + env;
}

// One request on a new connection; the whole reply ("" on failure).
std::string Request(const std::string &socketPath, const std::string &raw) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return "";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
        size_t sent = 0;
        // write may take just a part of the data, so the loop goes on from `sent` until everything
        // is out or a call fails.
        while (sent < raw.size()) {
            ssize_t n = write(fd, raw.data() + sent, raw.size() - sent);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        // The reply ends where the peer closes the connection; its Content-Length is not looked
        // at. Latencies measured around Request therefore run from the opening of the socket to
        // that close.
        char buf[16384];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) reply.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return reply;
}

// Takes the text from the first `open` to the first `close` after it. A missing marker and an
// empty element both give "", so callers can't tell them apart.
std::string Between(const std::string &text, const std::string &open, const std::string &close) {
    size_t a = text.find(open);
    if (a == std::string::npos) return "";
    a += open.size();
    size_t b = text.find(close, a);
    return b == std::string::npos ? "" : text.substr(a, b - a);
}

std::string PathOf(const std::string &reply) {
    std::string address = Between(reply, "<wsa5:Address>", "</wsa5:Address>");
    size_t at = address.find("/onvif/");
    return at == std::string::npos ? "" : address.substr(at);
}

// Runs the control program once and waits for it, so an "on" command has ended before the "off"
// that follows is started. Returns its exit status, 127 when it could not be executed, or -1 when
// it did not exit normally.
int Camsimctl(const Options &o, const char *state) {
    pid_t pid = fork();
    if (pid == 0) {
        // The child's standard output is discarded so that it doesn't mix with the printed
        // figures; its standard error stays visible.
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execl(o.camsimctl.c_str(), "camsimctl", "--socket", o.camsimSocket.c_str(), "alarm",
              "motion", state, static_cast<char *>(nullptr));
        // Reached only when execl failed. _exit leaves without running exit handlers or flushing
        // the stdio buffers copied from the parent, which could print pending output twice.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// N listening consumers served by one thread: each request is read whole,
// answered 200, and the arrival of a motion Notify whose State matches
// `want` is stamped per consumer.
class Consumers {
public:
    // One stamp per consumer; a default time_point means that nothing has arrived yet.
    explicit Consumers(int n) : stamps_(static_cast<size_t>(n)) {
        for (int i = 0; i < n; ++i) {
            // Non-blocking, so that Serve can accept until nothing is left, and close-on-exec, so
            // that camsimctl doesn't inherit the listeners.
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof a;
            bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
            listen(fd, 64);
            // The port was left at 0 for bind, which makes the kernel pick a free one; getsockname
            // reads back which. Port then returns it for the Subscribe request.
            getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
            listeners_.push_back(fd);
            ports_.push_back(ntohs(a.sin_port));
        }
        // Started last, because Serve reads listeners_ without the lock: the vector must not
        // change once the thread runs.
        thread_ = std::thread([this] { Serve(); });
    }
    ~Consumers() {
        // The order matters: Serve sees the flag after at most one poll timeout of about 50 ms,
        // and the listeners may be closed only after the join, as the thread still polls them
        // until then.
        stop_ = true;
        thread_.join();
        for (int fd : listeners_) close(fd);
    }
    int Port(int i) const { return ports_[static_cast<size_t>(i)]; }
    // Forgets earlier arrivals; from now on Notifies with State `want` count.
    void Expect(bool want) {
        // Call this before the command that triggers the Notify, or an early arrival would be
        // wiped. State and stamps change under one lock, so Serve can't stamp an arrival of the
        // old state into the cleared list.
        std::lock_guard<std::mutex> g(lock_);
        want_ = want;
        for (auto &s : stamps_) s = Clock::time_point{};
    }
    // The last arrival once every consumer has one, or none at the deadline.
    bool WaitAll(Clock::time_point deadline, Clock::time_point *last) {
        // Looks at the stamps every 200 microseconds or so. The pause doesn't add to the result,
        // because `*last` is the arrival time noted by Serve, not the time of this check. At the
        // deadline `*last` is left untouched.
        while (Clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> g(lock_);
                bool all = true;
                Clock::time_point latest{};
                for (auto s : stamps_) {
                    all &= s != Clock::time_point{};
                    latest = std::max(latest, s);
                }
                if (all) {
                    *last = latest;
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

private:
    // An accepted connection with the bytes read so far; `owner` is the index of its listener, and
    // so of its stamp.
    struct Peer {
        int fd;
        size_t owner;
        std::string data;
    };
    // One thread handles the listeners and their connections. A pass rebuilds the poll set,
    // accepts what is waiting, then tries to read from each open connection and answers the
    // requests that are complete.
    void Serve() {
        std::vector<Peer> peers;
        while (!stop_) {
            std::vector<pollfd> fds;
            // Listeners go in first, so that fds[i] belongs to listeners_[i] in the loop below.
            for (int fd : listeners_) fds.push_back({fd, POLLIN, 0});
            for (const Peer &p : peers) fds.push_back({p.fd, POLLIN, 0});
            // The 50 ms timeout lets the loop check stop_ again when no traffic comes.
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            for (size_t i = 0; i < listeners_.size(); ++i) {
                if (!(fds[i].revents & POLLIN)) continue;
                int c;
                while ((c = accept4(listeners_[i], nullptr, nullptr,
                                    SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0)
                    peers.push_back({c, i, ""});
            }
            // Peers are read without a look at revents: those accepted in this pass are not in
            // `fds`, and a non-blocking read with no data just returns EAGAIN.
            for (size_t k = 0; k < peers.size();) {
                Peer &p = peers[k];
                char buf[8192];
                ssize_t n;
                bool closed = false;
                while ((n = read(p.fd, buf, sizeof buf)) > 0)
                    p.data.append(buf, static_cast<size_t>(n));
                // 0 means that the sender closed; EAGAIN means that more may come later. The
                // completeness check still runs after a close, so a request that arrived together
                // with it counts.
                if (n == 0 || (n < 0 && errno != EAGAIN)) closed = true;
                size_t head = p.data.find("\r\n\r\n");
                bool whole = false;
                if (head != std::string::npos) {
                    // The 16 skips "Content-Length: " itself. With the blank line at offset 200
                    // and a length of 500, the request is whole at 200 + 4 + 500 = 704 bytes.
                    // Without the header the body is taken as empty.
                    size_t cl = p.data.find("Content-Length: ");
                    size_t want = cl == std::string::npos
                                      ? 0
                                      : strtoul(p.data.c_str() + cl + 16, nullptr, 10);
                    whole = p.data.size() >= head + 4 + want;
                }
                if (whole) {
                    // Taken before the lock, so that waiting for WaitAll or Expect doesn't count
                    // as delivery time.
                    Clock::time_point now = Clock::now();
                    bool motion = p.data.find("tns1:VideoSource/MotionAlarm") != std::string::npos;
                    {
                        std::lock_guard<std::mutex> g(lock_);
                        std::string value = want_ ? "Name=\"State\" Value=\"true\""
                                                  : "Name=\"State\" Value=\"false\"";
                        // Only the first match since Expect is stamped; a repeated Notify doesn't
                        // move the time, and one with the other state is answered but not counted.
                        if (motion && p.data.find(value) != std::string::npos &&
                            stamps_[p.owner] == Clock::time_point{})
                            stamps_[p.owner] = now;
                    }
                    static const char ok[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
                    // MSG_NOSIGNAL keeps a sender that has gone away from ending the process with
                    // SIGPIPE. The result changes nothing, since the arrival is already stamped.
                    if (send(p.fd, ok, sizeof ok - 1, MSG_NOSIGNAL) < 0) {}
                    closed = true;
                }
                if (closed) {
                    // Close comes before erase, because `p` refers into the vector. Erasing moves
                    // the next peer to index k, so k stays as it is.
                    close(p.fd);
                    peers.erase(peers.begin() + static_cast<long>(k));
                } else {
                    ++k;
                }
            }
        }
        for (Peer &p : peers) close(p.fd);
    }
    std::vector<int> listeners_;
    std::vector<int> ports_;
    // Guards want_ and stamps_, which the serving thread and the measuring thread share.
    std::mutex lock_;
    bool want_ = true;
    std::vector<Clock::time_point> stamps_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Each bench returns false when a figure it prints was not measured (it then
// says FAILED with what it counted).
bool FanOut(const Options &o) {
    Consumers consumers(o.consumers);
    std::vector<std::string> paths;
    for (int i = 0; i < o.consumers; ++i) {
        std::string body =
            "<wsnt:Subscribe><wsnt:ConsumerReference><wsa:Address>http://127.0.0.1:" +
            std::to_string(consumers.Port(i)) +
            "/notify</wsa:Address></wsnt:ConsumerReference></wsnt:Subscribe>";
        std::string reply = Request(o.socket, Post("/onvif/Events", body, Security(o.password)));
        if (reply.rfind("HTTP/1.1 200", 0) != 0) {
            fprintf(stderr, "event_load: Subscribe failed:\n%s\n", reply.c_str());
            exit(1);
        }
        paths.push_back(PathOf(reply));
    }
    std::vector<double> figures;
    for (int r = 0; r < o.rounds; ++r) {
        consumers.Expect(true);
        Clock::time_point start = Clock::now(), last;
        Camsimctl(o, "on");
        bool all = consumers.WaitAll(start + std::chrono::seconds(10), &last);
        // The end of the alarm reaches everybody before the next round.
        consumers.Expect(false);
        Camsimctl(o, "off");
        Clock::time_point ignored;
        consumers.WaitAll(Clock::now() + std::chrono::seconds(10), &ignored);
        if (!all) {
            printf("round %d: FAILED: not every consumer received the Notify within 10 s\n", r + 1);
            continue;
        }
        figures.push_back(Ms(last - start));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    for (const std::string &p : paths)
        Request(o.socket, Post(p, "<wsnt:Unsubscribe/>", Security(o.password)));
    std::sort(figures.begin(), figures.end());
    if (static_cast<int>(figures.size()) < o.rounds) {
        printf("Notify fan-out to %d consumers: FAILED: %zu of %d rounds reached every consumer\n",
               o.consumers, figures.size(), o.rounds);
        return false;
    }
    printf(
        "Notify fan-out to %d consumers (camsimctl alarm motion on -> last Notify): median %.1f "
        "ms, "
        "min %.1f ms, max %.1f ms over %zu rounds\n",
        o.consumers, figures[figures.size() / 2], figures.front(), figures.back(), figures.size());
    return true;
}

bool PullThroughput(const Options &o, int pullPoints) {
    std::vector<std::string> paths;
    for (int i = 0; i < pullPoints; ++i) {
        std::string reply = Request(
            o.socket,
            Post("/onvif/Events", "<tev:CreatePullPointSubscription/>", Security(o.password)));
        paths.push_back(PathOf(reply));
        if (paths.back().empty()) {
            fprintf(stderr, "event_load: CreatePullPointSubscription failed:\n%s\n", reply.c_str());
            exit(1);
        }
    }
    const std::string pull =
        "<tev:PullMessages><tev:Timeout>PT1S</tev:Timeout><tev:MessageLimit>10</tev:MessageLimit>"
        "</tev:PullMessages>";
    std::atomic<bool> stop{false};
    std::atomic<long> done{0}, failed{0};
    std::vector<std::thread> pollers;
    std::mutex pollLock;
    std::vector<double> pollLatency;
    Clock::time_point start = Clock::now();
    for (const std::string &p : paths) {
        pollers.emplace_back([&, p] {
            std::string raw = Post(p, pull);
            while (!stop) {
                Clock::time_point t = Clock::now();
                std::string reply = Request(o.socket, raw);
                if (reply.rfind("HTTP/1.1 200", 0) == 0) {
                    done++;
                    std::lock_guard<std::mutex> g(pollLock);
                    pollLatency.push_back(Ms(Clock::now() - t));
                } else {
                    failed++;
                }
            }
        });
    }
    // Other requests while the pull points poll: GetDeviceInformation (the
    // receive workers answer it) and GetEventProperties with credentials (the
    // wait lane, beside the pauses).
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::vector<double> latency, laneLatency;
    long asked = 0;  // of each of the two meanwhile
    const std::string info = Post("/onvif/device_service", "<tds:GetDeviceInformation/>");
    Clock::time_point until = start + std::chrono::seconds(o.seconds);
    while (Clock::now() < until) {
        ++asked;
        Clock::time_point t = Clock::now();
        std::string reply = Request(o.socket, info);
        if (reply.rfind("HTTP/1.1 200", 0) == 0) latency.push_back(Ms(Clock::now() - t));
        std::string props =
            Post("/onvif/Events", "<tev:GetEventProperties/>", Security(o.password));
        t = Clock::now();
        reply = Request(o.socket, props);
        if (reply.rfind("HTTP/1.1 200", 0) == 0) laneLatency.push_back(Ms(Clock::now() - t));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    stop = true;
    for (auto &t : pollers) t.join();
    double seconds = Ms(Clock::now() - start) / 1000;
    for (const std::string &p : paths)
        Request(o.socket, Post(p, "<wsnt:Unsubscribe/>", Security(o.password)));
    std::sort(latency.begin(), latency.end());
    std::sort(laneLatency.begin(), laneLatency.end());
    std::sort(pollLatency.begin(), pollLatency.end());
    bool ok = true;
    if (done.load() == 0 || failed.load() > 0) {
        printf(
            "PullMessages with %d pull points polling at once: FAILED: %ld answered 200, %ld "
            "failed\n",
            pullPoints, done.load(), failed.load());
        ok = false;
    } else {
        printf(
            "PullMessages with %d pull points polling at once: %.1f req/s (%ld answered, %.1f s; "
            "each answer waits its 1 s pause)\n",
            pullPoints, static_cast<double>(done) / seconds, done.load(), seconds);
    }
    if (static_cast<long>(latency.size()) < asked ||
        static_cast<long>(laneLatency.size()) < asked) {
        printf(
            "meanwhile: FAILED: of %ld requests each, %zu GetDeviceInformation and %zu "
            "GetEventProperties were answered 200\n",
            asked, latency.size(), laneLatency.size());
        ok = false;
    }
    if (!pollLatency.empty())
        printf("PullMessages answer time: median %.1f ms, max %.1f ms\n",
               pollLatency[pollLatency.size() / 2], pollLatency.back());
    if (!latency.empty())
        printf("GetDeviceInformation meanwhile: median %.2f ms, max %.2f ms over %zu requests\n",
               latency[latency.size() / 2], latency.back(), latency.size());
    if (!laneLatency.empty())
        printf(
            "GetEventProperties with credentials meanwhile: median %.2f ms, max %.2f ms over %zu "
            "requests\n",
            laneLatency[laneLatency.size() / 2], laneLatency.back(), laneLatency.size());
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--socket")
            o.socket = v;
        else if (k == "--camsimctl")
            o.camsimctl = v;
        else if (k == "--camsim-socket")
            o.camsimSocket = v;
        else if (k == "--password")
            o.password = v;
        else if (k == "--consumers")
            o.consumers = atoi(v.c_str());
        else if (k == "--rounds")
            o.rounds = atoi(v.c_str());
        else if (k == "--pull-points") {
            o.pullPoints.clear();
            for (const char *p = v.c_str(); *p;) {
                char *end = nullptr;
                long n = strtol(p, &end, 10);
                if (end == p) break;
                if (n > 0) o.pullPoints.push_back(static_cast<int>(n));
                p = *end == ',' ? end + 1 : end;
            }
        } else if (k == "--seconds")
            o.seconds = atoi(v.c_str());
    }
    if (o.socket.empty() || o.camsimctl.empty() || o.camsimSocket.empty()) {
        fprintf(stderr,
                "usage: event_load --socket S --camsimctl P --camsim-socket S --password P "
                "[--consumers 32] [--rounds 5] [--pull-points 16,64] [--seconds 10]\n");
        return 2;
    }
    bool ok = FanOut(o);
    for (int n : o.pullPoints) ok &= PullThroughput(o, n);
    if (!ok) printf("FAILED: some figures above were not measured\n");
    return ok ? 0 : 1;
}
