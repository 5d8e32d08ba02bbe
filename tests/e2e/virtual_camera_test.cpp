// End-to-end tests through nginx: each test starts scripts/virtual-camera on a
// free loopback port in a temporary folder and talks to it with curl.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/camrtsp_process.h"
#include "tests/support/jpeg_size.h"
#include "tests/support/rtsp_probe.h"

namespace fs = std::filesystem;

namespace {

// The log test searches every .log file for this text, so it must be distinctive enough not to
// turn up in an ordinary log line.
const char kPassword[] = "e2eCamera7pass";

const char kGetDeviceInformation[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
    "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\">"
    "<s:Body><tds:GetDeviceInformation/></s:Body></s:Envelope>";
const char kGetScopes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
    "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\">"
    "<s:Body><tds:GetScopes/></s:Body></s:Envelope>";
// Tests send this request when the account has to matter: it gives 401 without credentials, 200
// with the right password and 400 with a wrong one.
const char kGetCapabilities[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
    "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\">"
    "<s:Body><tds:GetCapabilities><tds:Category>All</tds:Category>"
    "</tds:GetCapabilities></s:Body></s:Envelope>";

// The profile token picks the sub stream, and the snapshot test's expected stream=1 and 704x576
// both depend on it.
const char kGetSnapshotUriSub[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
    "xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\">"
    "<s:Body><trt:GetSnapshotUri><trt:ProfileToken>CH01_sub</trt:ProfileToken>"
    "</trt:GetSnapshotUri></s:Body></s:Envelope>";

// A file that is missing or cannot be opened reads as "", with no error. ProcStat relies on this
// to tell that a process is gone. Reading to the end of the stream, not by file size, also suits
// /proc files.
std::string ReadFile(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int FreeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // sin_port stays 0 from the braces, which makes bind choose a free port; getsockname then
    // reads which one it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    // The socket has to be closed before the launcher can listen on the port, so the number is a
    // choice and not a reservation.
    close(fd);
    return port;
}

// Tries IPv4 loopback alone, whatever listenHost_ says, and cannot tell who is listening: any
// process on the port makes it true.
bool PortAccepts(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// Runs a program without a shell; returns its exit status and its standard output.
int RunProgram(const std::vector<std::string> &argv, std::string *out) {
    int pipefd[2];
    // The close-on-exec flag keeps the pipe's original descriptors out of the started program. The
    // copy that dup2 puts on descriptor 1 does not carry the flag, so standard output survives the
    // exec.
    if (pipe2(pipefd, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        dup2(pipefd[1], 1);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        std::vector<char *> args;
        for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached when execvp fails; 127 is the shell's status for a command not found. _exit
        // skips the exit handlers and stdio buffers the child copied from the test process.
        _exit(127);
    }
    // Without this close the parent would hold a write end itself, and the read loop below would
    // wait forever for the end of the output.
    close(pipefd[1]);
    out->clear();
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    // Waiting comes after the output is drained: a program that fills the pipe blocks until
    // someone reads, so waiting first could hang both sides.
    int status = 0;
    waitpid(pid, &status, 0);
    // A program killed by a signal gives -1, the same value as a failed pipe or fork.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One HTTP exchange as curl saw it: the last reply's status, head and body.
struct Reply {
    // Stays -1 when curl itself fails, for example on a refused connection or its 30 s limit; the
    // texts are then empty too.
    int status = -1;
    std::string head;  // every head curl printed (a Digest exchange has two)
    // Needed apart from `head` because a Digest exchange also holds the challenge's head, whose
    // Content-Length belongs to another body.
    std::string lastHead;
    std::string body;
};

// Each test gets a new fixture with its own folder, port and running launcher. A test may stop the
// launcher and call StartLauncher again: dir_, port_ and listenHost_ carry over, while pid_, out_,
// printed_ and firstLine_ belong to the current launcher.
class VirtualCamera : public ::testing::Test {
protected:
    void SetUp() override {
        std::string bin = ONVIF_BIN_DIR;
        for (const char *p : {"/onvifd", "/sim/camsim"})
            if (access((bin + p).c_str(), X_OK) != 0)
                GTEST_SKIP() << bin << p << " is not built yet: the virtual camera cannot start";
        port_ = FreeLoopbackPort();
        ASSERT_GT(port_, 0);
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/onvif-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        StartLauncher(kPassword);
        // ASSERT and GTEST_SKIP inside StartLauncher leave just that function, so the caller has
        // to check for itself before it goes on.
        if (HasFatalFailure() || IsSkipped()) return;
        // The launcher prints its address once onvifd has opened its socket
        // (or after 30 s without it): a 502 or 504 from nginx now means
        // onvifd died, hangs or never came up.
        Reply r = Post(kGetDeviceInformation, {});
        // Other statuses, including the -1 of a failed curl, pass here and are left to the test's
        // own checks.
        if (r.status == 502 || r.status == 504)
            FAIL() << "onvifd does not answer on its socket (nginx said " << r.status
                   << "); onvifd.log:\n"
                   << ReadFile(dir_ / "run" / "onvifd.log");
    }

    // GoogleTest calls this even after SetUp failed or skipped, so both steps cope with a launcher
    // or folder that does not exist. The launcher stops first, so that it is not still using the
    // folder while that is removed.
    void TearDown() override {
        StopLauncher();
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    // Forks the launcher with the current dir_, port_ and listenHost_ and returns once its first
    // line is in firstLine_. The former launcher must be stopped and out_ closed beforehand, since
    // pid_ and out_ are simply overwritten. Callers check HasFatalFailure afterwards.
    void StartLauncher(const char *password) {
        int pipefd[2];
        ASSERT_EQ(pipe2(pipefd, O_CLOEXEC), 0);
        std::string script = std::string(ONVIF_SOURCE_DIR) + "/scripts/virtual-camera";
        std::string listen = listenHost_ + ":" + std::to_string(port_);
        std::string run = (dir_ / "run").string();
        std::string err = (dir_ / "launcher.err").string();
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            dup2(pipefd[1], 1);
            // Truncated at every start, so after a restart the file holds the messages of the new
            // launcher alone.
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            dup2(e, 2);
            int devnull = open("/dev/null", O_RDONLY);
            dup2(devnull, 0);
            // Its own process group, so that stopping it reaches only the launcher.
            setpgid(0, 0);
            execl(script.c_str(), script.c_str(), "--build", ONVIF_BIN_DIR, "--dir", run.c_str(),
                  "--listen", listen.c_str(), "--password", password, "--private-net",
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        // With the parent's write end closed, a launcher that dies early ends NextLine's wait at
        // once instead of after the full 90 s.
        close(pipefd[1]);
        out_ = pipefd[0];
        // Text left over from an earlier launcher would otherwise be taken for this one's address
        // line.
        printed_.clear();
        firstLine_ = NextLine(90);
        std::string errText = ReadFile(err);
        // A machine that does not allow network namespaces skips the test; any other silent start
        // is a failure.
        if (firstLine_.empty()) {
            if (errText.find("cannot create a network namespace") != std::string::npos)
                GTEST_SKIP() << "needs root or user namespaces: " << errText;
            FAIL() << "the launcher printed no address line; its messages:\n" << errText;
        }
    }

    // The next line the launcher prints; "" when none comes within `seconds`.
    std::string NextLine(int seconds = 30) {
        // One read may bring several lines, or part of one. After "a\nb\n" the first call returns
        // "a" and leaves "b\n" in printed_, which the next call returns without reading. An
        // unfinished line stays there and the call gives "".
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (printed_.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            // Waiting in slices of 200 ms lets the loop look at the deadline again. When the
            // writers are gone poll reports a hang-up, read returns 0 and the loop ends.
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char buf[512];
            ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0) break;
            printed_.append(buf, static_cast<size_t>(n));
        }
        size_t nl = printed_.find('\n');
        if (nl == std::string::npos) return "";
        std::string line = printed_.substr(0, nl);
        printed_.erase(0, nl + 1);
        return line;
    }

    // Stops the launcher with SIGTERM; its exit status (-1: had to be killed).
    int StopLauncher() {
        // Makes a second stop harmless, so TearDown can call this after a test has already stopped
        // the launcher.
        if (pid_ <= 0) return -1;
        kill(pid_, SIGTERM);
        int status = 0;
        pid_t got = 0;
        for (int i = 0; i < 300 && got == 0; ++i) {  // 30 s
            got = waitpid(pid_, &status, WNOHANG);
            if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (got == 0) {
            // The negative pid addresses the process group that the child made with setpgid, so
            // whatever the launcher started and left in that group is killed as well.
            kill(-pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            // Marks the forced kill: the real wait status would come out as 128 + 9 = 137 below
            // instead of the promised -1.
            status = -1;
        }
        // Cleared once the process is reaped, because the system may give the same pid to another
        // process that a later kill would hit.
        pid_ = -1;
        if (out_ >= 0) close(out_);
        out_ = -1;
        if (status == -1) return -1;
        // Death by a signal is reported as a shell does, so SIGTERM gives 128 + 15 = 143. A test
        // that expects 0 therefore demands that the launcher catches SIGTERM and exits by itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string Account(const char *password) const { return std::string("admin:") + password; }

    // Runs curl with -i, so the heads come before the body, and takes the combined output apart
    // from both ends. `extra` holds further curl options, such as the account or a Host header.
    Reply Post(const char *body, const std::vector<std::string> &extra) {
        std::vector<std::string> argv = {"curl",
                                         "-s",
                                         "-g",  // an IPv6 address in brackets is no glob
                                         "-i",
                                         "--max-time",
                                         "30",
                                         "-H",
                                         "Content-Type: application/soap+xml; charset=utf-8",
                                         "--data-binary",
                                         body};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back("-w");
        // Puts the status on a line of its own after the body. For "...</s:Envelope>\n200" the
        // last newline splits off 200, and the resize below removes both, so the body keeps its
        // exact length for the Content-Length checks.
        argv.push_back("\n%{http_code}");
        argv.push_back(Url());
        std::string out;
        Reply r;
        if (RunProgram(argv, &out) != 0) return r;
        size_t nl = out.rfind('\n');
        r.status = atoi(out.c_str() + nl + 1);
        out.resize(nl);
        // Split off every head; what follows the last one is the body.
        size_t pos = 0;
        // A Digest exchange prints the 401 head and then the final head back to back, as curl
        // leaves out the body of a challenge it goes on to answer. `pos` stays within out.size(),
        // which compare needs in order not to throw.
        while (out.compare(pos, 5, "HTTP/") == 0) {
            size_t end = out.find("\r\n\r\n", pos);
            if (end == std::string::npos) break;
            r.lastHead = out.substr(pos, end + 4 - pos);
            r.head += r.lastHead;
            pos = end + 4;
        }
        r.body = out.substr(pos);
        return r;
    }

    // Shares listenHost_ and port_ with the --listen argument, so requests follow a changed
    // listenHost_ without further work.
    std::string Url() const {
        return "http://" + listenHost_ + ":" + std::to_string(port_) + "/onvif/device_service";
    }

    fs::path dir_;
    std::string listenHost_ = "127.0.0.1";  // as --listen gives it ("[::1]")
    int port_ = -1;
    // -1 while no launcher runs; a test that reaps the launcher itself must reset this and out_.
    pid_t pid_ = -1;
    int out_ = -1;
    std::string printed_;  // read from the launcher's output, not taken as a line yet
    // StartLauncher has already taken this line, so a test's first NextLine returns the second
    // line printed.
    std::string firstLine_;
};

// Content-Length of a head, or -1.
long ContentLength(const std::string &head) {
    // Header names are case-insensitive, so the search runs on a lower-case copy.
    std::string lower = head;
    for (char &c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    // The leading line break ties the match to the start of a header line. The pattern is 2 + 15 =
    // 17 characters long, hence the 17 below, and atol skips the blank before the number.
    size_t p = lower.find("\r\ncontent-length:");
    if (p == std::string::npos) return -1;
    return atol(lower.c_str() + p + 17);
}

// Parent pid and state of a process from /proc/PID/stat; false when gone.
bool ProcStat(pid_t pid, pid_t *ppid, char *state) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The process name stands in parentheses and may itself hold blanks or ')', so parsing starts
    // at the last one. In "1234 (nginx) S 77 ..." the state S is 2 characters after it and the
    // parent pid 77 starts 4 after it.
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) return false;
    *state = stat[close + 2];
    *ppid = static_cast<pid_t>(atol(stat.c_str() + close + 4));
    return true;
}

// Every live descendant of `root` (children, their children, ...).
std::vector<pid_t> Descendants(pid_t root) {
    // The list is also the work queue: each entry's children are appended and searched in their
    // turn. The loop uses an index because push_back may move the elements, and `root` is taken
    // out at the end.
    std::vector<pid_t> found = {root};
    for (size_t i = 0; i < found.size(); ++i) {
        DIR *d = opendir("/proc");
        if (!d) break;
        while (dirent *e = readdir(d)) {
            // Names that are not numbers, such as "self", become 0 and are dropped by the pid > 0
            // test.
            pid_t pid = static_cast<pid_t>(atol(e->d_name));
            pid_t ppid = 0;
            char state = 0;
            if (pid > 0 && ProcStat(pid, &ppid, &state) && ppid == found[i] && state != 'Z')
                found.push_back(pid);
        }
        closedir(d);
    }
    found.erase(found.begin());
    return found;
}

// A zombie counts as dead: it has ended and merely waits for its parent to collect it, which may
// take a while after the launcher is gone.
bool Alive(pid_t pid) {
    pid_t ppid = 0;
    char state = 0;
    return ProcStat(pid, &ppid, &state) && state != 'Z';
}

TEST_F(VirtualCamera, PrintsTheDeviceServiceAndTheAccount) {
    EXPECT_EQ(firstLine_, "device service: " + Url() + " user: admin password: " + kPassword);
}

TEST_F(VirtualCamera, AnswersDeviceInformationWithoutCredentials) {
    Reply r = Post(kGetDeviceInformation, {});
    ASSERT_EQ(r.status, 200) << r.head << r.body;
    EXPECT_NE(r.body.find("GetDeviceInformationResponse"), std::string::npos) << r.body;
    EXPECT_NE(r.body.find("Envelope"), std::string::npos) << r.body;
    // The reply passed nginx whole.
    EXPECT_EQ(ContentLength(r.lastHead), static_cast<long>(r.body.size())) << r.lastHead;
}

// GetCapabilities needs credentials (GetScopes and GetDeviceInformation do not).
TEST_F(VirtualCamera, ChallengesWithDigestAndAcceptsTheAccount) {
    Reply challenge = Post(kGetCapabilities, {});
    ASSERT_EQ(challenge.status, 401) << challenge.head << challenge.body;
    EXPECT_NE(challenge.lastHead.find("WWW-Authenticate: Digest "), std::string::npos)
        << challenge.lastHead;

    // curl answers the challenge within the same run, so the status seen here is that of the
    // second exchange.
    Reply ok = Post(kGetCapabilities, {"--digest", "-u", std::string("admin:") + kPassword});
    ASSERT_EQ(ok.status, 200) << ok.head << ok.body;
    EXPECT_NE(ok.body.find("GetCapabilitiesResponse"), std::string::npos) << ok.body;
    EXPECT_EQ(ContentLength(ok.lastHead), static_cast<long>(ok.body.size())) << ok.lastHead;

    Reply scopes = Post(kGetScopes, {"--digest", "-u", std::string("admin:") + kPassword});
    ASSERT_EQ(scopes.status, 200) << scopes.head << scopes.body;
    EXPECT_NE(scopes.body.find("GetScopesResponse"), std::string::npos) << scopes.body;
}

TEST_F(VirtualCamera, RefusesAWrongPassword) {
    // Wrong credentials get 400 and not another 401, and the restart test uses the same status to
    // see that the old password is refused.
    Reply r = Post(kGetCapabilities, {"--digest", "-u", "admin:not-the-password"});
    EXPECT_EQ(r.status, 400) << r.head << r.body;
}

// Service addresses name the host the client reached (nginx's HostAddr, without
// port) and the port the web server listens on.
TEST_F(VirtualCamera, ServiceAddressesNameTheHostTheClientUsed) {
    std::string auth = std::string("admin:") + kPassword;
    std::string port = std::to_string(port_);
    // The connection goes to Url() in both cases; just the Host header differs, so a changed
    // address in the reply must come from that header.
    struct Case {
        std::string hostHeader;  // empty: curl's own (127.0.0.1:port)
        std::string expect;
    } cases[] = {
        {"", "http://127.0.0.1:" + port + "/onvif/"},
        {"camera.test:" + port, "http://camera.test:" + port + "/onvif/"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> extra = {"--digest", "-u", auth};
        if (!c.hostHeader.empty()) {
            extra.push_back("-H");
            extra.push_back("Host: " + c.hostHeader);
        }
        Reply r = Post(kGetCapabilities, extra);
        ASSERT_EQ(r.status, 200) << c.hostHeader << "\n" << r.head << r.body;
        EXPECT_NE(r.body.find(c.expect), std::string::npos) << c.hostHeader << "\n" << r.body;
    }
}

// A recorder's snapshot: the URI from GetSnapshotUri, then a GET of it with
// Digest through nginx; a first Basic attempt is challenged too.
TEST_F(VirtualCamera, DownloadsASnapshotOfTheStreamsSizeWithDigest) {
    const std::string account = Account(kPassword);
    Reply uriReply = Post(kGetSnapshotUriSub, {"--digest", "-u", account});
    ASSERT_EQ(uriReply.status, 200) << uriReply.head << uriReply.body;
    // "<tt:Uri>" is 8 characters long: with the tag at 100 and its end tag at 150, the URI is the
    // 42 characters from 108. It is used without XML decoding, which works as its single query
    // parameter needs no escaped ampersand.
    const size_t at = uriReply.body.find("<tt:Uri>");
    ASSERT_NE(at, std::string::npos) << uriReply.body;
    const std::string uri = uriReply.body.substr(at + 8, uriReply.body.find("</tt:Uri>") - at - 8);
    EXPECT_EQ(uri, "http://127.0.0.1:" + std::to_string(port_) + "/onvif/GetSnapshot?stream=1");

    std::string out;
    // With -u and no --digest curl sends Basic credentials straight away. The body goes to
    // /dev/null, so the output is the status alone.
    ASSERT_EQ(RunProgram({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "30",
                          "-u", account, uri},
                         &out),
              0);
    EXPECT_EQ(out, "401") << "a Basic attempt";

    const std::string file = (dir_ / "snapshot.jpg").string();
    ASSERT_EQ(RunProgram({"curl", "-s", "--digest", "-u", account, "-o", file, "-w",
                          "%{http_code} %{content_type}", "--max-time", "30", uri},
                         &out),
              0);
    EXPECT_EQ(out, "200 image/jpeg");
    int w = 0, h = 0;
    ASSERT_TRUE(JpegSize(ReadFile(file), &w, &h)) << ReadFile(file).substr(0, 200);
    // The main stream is 1920x1080, so this size shows that the picture belongs to the requested
    // sub stream.
    EXPECT_EQ(w, 704);
    EXPECT_EQ(h, 576);
}

TEST_F(VirtualCamera, StopsOnSigtermAndKeepsTheAccountOutOfTheLogs) {
    // Exercise the account first, so that a daemon logging credentials shows.
    Reply r = Post(kGetCapabilities, {"--digest", "-u", std::string("admin:") + kPassword});
    EXPECT_EQ(r.status, 200);
    fs::path run = dir_ / "run";
    // The stop comes before the logs are read, so that lines written during the shutdown are
    // searched too.
    EXPECT_EQ(StopLauncher(), 0) << ReadFile(dir_ / "launcher.err");
    EXPECT_FALSE(PortAccepts(port_));
    EXPECT_FALSE(fs::exists(run / "onvif.sock"));
    EXPECT_FALSE(fs::exists(run / "camsim.sock"));
    for (const auto &entry : fs::directory_iterator(run)) {
        if (entry.path().extension() != ".log") continue;
        EXPECT_EQ(ReadFile(entry.path()).find(kPassword), std::string::npos)
            << entry.path() << " holds the account's password";
    }
}

// A second start in the same folder keeps camsim's state, and the password it
// prints is the one the camera then accepts.
TEST_F(VirtualCamera, RestartInTheSameFolderTakesTheNewPassword) {
    ASSERT_EQ(StopLauncher(), 0) << ReadFile(dir_ / "launcher.err");
    ASSERT_TRUE(fs::exists(dir_ / "run" / "camsim-state.json"));
    const char kSecond[] = "secondPass42";
    StartLauncher(kSecond);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(firstLine_.find(std::string("password: ") + kSecond), std::string::npos)
        << firstLine_;
    EXPECT_EQ(Post(kGetCapabilities, {"--digest", "-u", Account(kSecond)}).status, 200);
    EXPECT_EQ(Post(kGetCapabilities, {"--digest", "-u", Account(kPassword)}).status, 400);
}

// The camsimctl line the launcher prints works as it stands, from anywhere.
TEST_F(VirtualCamera, PrintsACamsimctlLineThatWorks) {
    std::string line;
    // SetUp has taken the address line, and a stream line may come before this one, so up to three
    // lines are tried.
    for (int i = 0; i < 3 && line.rfind("camsimctl: ", 0) != 0; ++i) line = NextLine();
    ASSERT_EQ(line.rfind("camsimctl: ", 0), 0u) << line;
    std::string out;
    // The text after the 11 characters of "camsimctl: " goes through a shell, as if pasted there.
    // Changing to / first makes a relative path in it fail.
    EXPECT_EQ(
        RunProgram({"sh", "-c", "cd / && " + line.substr(11) + " state get /Core/Version"}, &out),
        0)
        << line;
    EXPECT_NE(out.find("\"DeviceName\""), std::string::npos) << out;
}

// --listen takes an IPv6 address in brackets: the launcher waits for nginx
// there, and the service addresses carry it.
TEST_F(VirtualCamera, ListensOnAnIpv6Address) {
    // The first launcher must go before the second can use the same folder.
    ASSERT_EQ(StopLauncher(), 0) << ReadFile(dir_ / "launcher.err");
    int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    a.sin6_port = htons(static_cast<uint16_t>(port_));
    // The port was found free on IPv4, which says nothing about IPv6, so a trial bind checks it
    // there and is closed again before the launcher starts.
    const bool free = fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    if (fd >= 0) close(fd);
    if (!free) GTEST_SKIP() << "no IPv6 loopback here, or the port is taken on it";
    // Has to be set before StartLauncher, which builds --listen from it.
    listenHost_ = "[::1]";
    StartLauncher(kPassword);
    ASSERT_FALSE(HasFatalFailure()) << ReadFile(dir_ / "launcher.err");
    EXPECT_EQ(firstLine_, "device service: " + Url() + " user: admin password: " + kPassword);
    Reply r = Post(kGetCapabilities, {"--digest", "-u", Account(kPassword)});
    ASSERT_EQ(r.status, 200) << r.head << r.body;
    EXPECT_NE(r.body.find("http://[::1]:" + std::to_string(port_) + "/onvif/"), std::string::npos)
        << r.body;
}

// Warnings and errors only by default, and of each request one short line
// (time, client, status, SOAP action, path), which scenarios count.
TEST_F(VirtualCamera, LogsWarningsByDefaultAndOneShortLineARequest) {
    fs::path run = dir_ / "run";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Post(kGetDeviceInformation, {}).status, 200);
    EXPECT_EQ(Post(kGetCapabilities, {}).status, 401);
    EXPECT_EQ(ReadFile(run / "onvifd.log").find("[DEBUG]"), std::string::npos);
    // Written out within a second; the start's own request comes first.
    std::string log;
    std::vector<std::string> tails;
    // Five lines are due: SetUp's request, the three above and the 401. The file is read afresh
    // each time, for up to 50 x 100 ms = 5 s, so the list is emptied first.
    for (int i = 0; i < 50 && tails.size() < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        log = ReadFile(run / "nginx-access.log");
        tails.clear();
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            // Takes off the time and the client; `rest` keeps the blank before the status, which
            // is why the expected texts below start with one.
            std::istringstream words(line);
            std::string msec, addr, rest;
            words >> msec >> addr;
            std::getline(words, rest);
            EXPECT_NE(msec.find('.'), std::string::npos) << line;
            EXPECT_EQ(addr, "127.0.0.1") << line;
            tails.push_back(rest);
        }
    }
    const std::string info = " 200 GetDeviceInformation /onvif/device_service";
    ASSERT_EQ(tails.size(), 5u) << log;
    EXPECT_EQ(
        std::vector<std::string>(tails.begin() + 1, tails.end()),
        (std::vector<std::string>{info, info, info, " 401 GetCapabilities /onvif/device_service"}))
        << log;
}

// A launcher killed outright takes camsim, onvifd, nginx and the log writers
// with it, and none of them keeps the folder's lock: a new launcher starts
// in the same folder on the same port.
TEST_F(VirtualCamera, AKilledLauncherLeavesNothingBehind) {
    // Collected while the launcher lives, because its children get another parent when it dies and
    // could not be found from its pid any more.
    std::vector<pid_t> children = Descendants(pid_);
    ASSERT_GE(children.size(), 4u);
    for (pid_t child : children) {
        std::error_code ec;
        // Each entry is a link to the open file. The error code keeps a process that has just
        // ended from throwing; it simply yields no entries.
        for (const auto &fd :
             fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", ec)) {
            fs::path target = fs::read_symlink(fd.path(), ec);
            EXPECT_NE(target.filename(), ".lock") << "process " << child << " holds the lock";
        }
    }
    // Sent to the launcher alone, not its group. SIGKILL cannot be caught, so no cleanup of the
    // launcher runs and the children have to end without it.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    // StopLauncher's bookkeeping done by hand, so that the new start does not lose an open
    // descriptor.
    pid_ = -1;
    close(out_);
    out_ = -1;
    for (pid_t child : children) {
        for (int i = 0; i < 100 && Alive(child); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(Alive(child)) << "process " << child << " outlived its launcher";
    }
    StartLauncher(kPassword);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Post(kGetDeviceInformation, {}).status, 200);
}

// The stream URL printed beside the device service plays in a player (H.264 at
// the main stream's resolution), and the same port is what camsim reports and
// what the media server file gives the daemon.
TEST_F(VirtualCamera, PrintsAStreamUrlThatPlays) {
    if (!CamrtspProcess::Built()) GTEST_SKIP() << "camrtsp is not built (GStreamer's RTSP server)";
    if (!Rtsp_ToolsPresent()) GTEST_SKIP() << "ffprobe and ffmpeg are needed (Debian's ffmpeg)";
    const std::string line = NextLine();
    const std::string head = "stream: rtsp://127.0.0.1:";
    const std::string tail =
        "/ch01.264?dev=1 (sub /ch01_sub.264?dev=1, third /ch01_third.264?dev=1) user: admin";
    // Strictly longer means at least one character is left for the port, and it keeps the unsigned
    // subtractions below from wrapping round.
    ASSERT_GT(line.size(), head.size() + tail.size()) << line;
    ASSERT_EQ(line.substr(0, head.size()), head) << line;
    ASSERT_EQ(line.substr(line.size() - tail.size()), tail) << line;
    const std::string port = line.substr(head.size(), line.size() - head.size() - tail.size());
    ASSERT_EQ(port.find_first_not_of("0123456789"), std::string::npos) << line;
    // A player sends the camera's account, as a recorder sends its ONVIF credentials.
    const std::string url = "rtsp://admin:" + std::string(kPassword) + "@127.0.0.1:" + port;
    // Any result but success will do: the stream must not open without the account.
    EXPECT_NE(Rtsp_Probe("rtsp://127.0.0.1:" + port + "/ch01.264?dev=1").status, 0)
        << "the stream plays without the account";
    RtspStreamInfo info = Rtsp_Probe(url + "/ch01.264?dev=1");
    EXPECT_EQ(info.status, 0) << info.error;
    EXPECT_EQ(info.codec, "h264");
    EXPECT_EQ(info.width, 1920);
    EXPECT_EQ(info.height, 1080);
    info = Rtsp_Probe(url + "/ch01_third.264?dev=1");
    EXPECT_EQ(info.width, 352);
    EXPECT_EQ(info.height, 288);

    fs::path run = dir_ / "run";
    std::istringstream media(ReadFile(run / "MediaServer.json"));
    std::string entry, reported;
    while (std::getline(media, entry))
        if (entry.find("RtspPort") != std::string::npos) break;
    // The key holds no digits, so the first one found starts the port: in "RtspPort": 8554, the
    // digits run up to the comma and give 8554. The value must stand on the same line as its key.
    const size_t digit = entry.find_first_of("123456789");
    ASSERT_NE(digit, std::string::npos) << ReadFile(run / "MediaServer.json");
    EXPECT_EQ(entry.substr(digit, entry.find_first_not_of("0123456789", digit) - digit), port);
    ASSERT_EQ(
        RunProgram({std::string(ONVIF_BIN_DIR) + "/sim/camsimctl", "--socket",
                    (run / "camsim.sock").string(), "state", "get", "/MediaServer/Rtsp/Attribute"},
                   &reported),
        0);
    // The comma ends the number; without it port 855 would also match 8554.
    EXPECT_NE(reported.find("\"RtspPort\":" + port + ","), std::string::npos) << reported;

    // The log line checked below is about the shutdown, so the launcher has to be stopped before
    // the log is read.
    EXPECT_EQ(StopLauncher(), 0);
    const std::string log = ReadFile(run / "camrtsp.log");
    EXPECT_NE(log.find("camrtsp: stopped"), std::string::npos) << log;
}

}  // namespace
