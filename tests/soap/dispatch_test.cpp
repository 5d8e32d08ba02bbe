// Request dispatch through a real Unix-domain server: service state, missing
// bodies, 400/401 answers, the SetNetworkInterfaces answer-then-apply order,
// actions that pause before they run and the masking of secrets in the
// debug dump.
#include <gtest/gtest.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/manager_context.h"
#include "runtime/settings.h"
#include "soap/action_table.h"
#include "soap/auth.h"
#include "soap/dispatch.h"
#include "soap/envelope.h"
#include "soap/http_intake.h"
#include "soap/soap_fault.h"
#include "tests/support/fake_camera.h"
#include "tests/support/log_capture.h"
#include "tests/support/soap_client.h"
#include "transport/uds_server.h"

namespace {

// What the recording handler saw, in call order.
std::mutex g_lock;
std::vector<std::string> g_events;
std::string g_body;
std::string g_hostAddr;
std::atomic<int> g_clientFd{-1};

// Answers with a small 200 reply.
int RecordingHandler(std::string *reply, XmlDetail *detail, const char *body) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_events.push_back("reply");
    g_body = body != nullptr ? body : "<null>";
    if (detail != nullptr && detail->request != nullptr && detail->request->hostAddr != nullptr) {
        g_hostAddr.assign(detail->request->hostAddr,
                          static_cast<size_t>(detail->request->hostAddrSize - 1));
    }
    HttpRsp_Frame200(reply, XmlText::Trusted("<ok/>"));
    return 0;
}

// The apply slot: notes whether the reply was already queued for the client
// at that moment. A Unix stream send has queued its bytes at the peer once
// it returns, and the client reads only after the connection closed, so the
// peek tells the order without any timing.
void RecordingApply(XmlDetail *, const char *) {
    std::lock_guard<std::mutex> guard(g_lock);
    char c;
    const ssize_t n = recv(g_clientFd.load(), &c, 1, MSG_PEEK | MSG_DONTWAIT);
    g_events.push_back(n > 0 ? "apply after reply" : "apply before reply");
}

// Answers with a fault (-1).
int FaultHandler(std::string *reply, XmlDetail *, const char *) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_events.push_back("fault");
    HttpRsp_Fault(reply, FAULT_DEVICE_FAILED);
    return -1;
}

void RecordingApplyCall(XmlDetail *, const char *) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_events.push_back("apply");
}

int SilentHandler(std::string *, XmlDetail *, const char *) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_events.push_back("silent");
    return 0;
}

std::string Post(const std::string &body, const std::string &extraHeaders = "") {
    return "POST /onvif/device_service HTTP/1.1\r\nHost: 127.0.0.1\r\nHostAddr: 192.168.1.64\r\n"
           "RemoteAddr: 192.168.1.10\r\n" +
           extraHeaders +
           "Content-Type: application/soap+xml\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

std::string Soap(const std::string &header, const std::string &action) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
           "xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-wssecurity-secext-1.0.xsd\">"
           "<s:Header>" +
           header + "</s:Header><s:Body>" + action + "</s:Body></s:Envelope>";
}

// A UsernameToken created now, with a nonce of its own (a token is good for
// one request within its Created window).
std::string Token() {
    static int serial = 0;
    const time_t now = time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    char created[32];
    strftime(created, sizeof(created), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return "<wsse:Security><wsse:UsernameToken><wsse:Username>admin</wsse:Username>"
           "<wsse:Password>S3cretDigestValue=</wsse:Password><wsse:Nonce>N0nceValue" +
           std::to_string(++serial) + "==</wsse:Nonce><wsse:Created>" + created +
           "</wsse:Created></wsse:UsernameToken></wsse:Security>";
}

const std::string kSetNetworkInterfaces =
    "<tds:SetNetworkInterfaces><tds:InterfaceToken>eth0</tds:InterfaceToken>"
    "</tds:SetNetworkInterfaces>";

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        char dirTemplate[] = "/tmp/dispatch_test.XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dirTemplate));
        dir_ = dirTemplate;
        path_ = dir_ + "/unix";
        for (int id = 0; id < ONVIF_ACTION_COUNT; ++id) {
            table_[id] = OnvifFunMapEntry{id, OnvifAction_NotImplemented, nullptr, nullptr};
        }
        Dispatch_SetServices(&services_);
        ASSERT_EQ(0, Utils_UdsServerStart(path_.c_str(), 100, 16384, UdsRecvCb, &s_onvif_mgr_ct,
                                          &server_));
        savedState_ = s_onvif_mgr_ct.state.load();
        savedCfg_ = OnvifMgr_CfgSnapshot();
        s_onvif_mgr_ct.state.store(ONVIF_MGR_STARTED);
        SetAuthEnable(0);
        std::lock_guard<std::mutex> guard(g_lock);
        g_events.clear();
        g_body.clear();
        g_hostAddr.clear();
    }

    void TearDown() override {
        Utils_UdsServerStop(&server_);
        if (limitSaved_) setrlimit(RLIMIT_NOFILE, &savedLimit_);
        Dispatch_SetServices(nullptr);
        s_onvif_mgr_ct.state.store(savedState_);
        OnvifMgr_SetCfgRecord(savedCfg_);
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }

    // Row `id` of the test's handler table.
    void SetHandler(int id, OnvifActionHandler handler) { table_[id].handler = handler; }
    void SetApply(int id, OnvifAfterReply apply) { table_[id].afterReply = apply; }

    static void SetAuthEnable(int value) {
        OnvifCfgStruct cfg = OnvifMgr_CfgSnapshot();
        cfg.authEnable = value;
        OnvifMgr_SetCfgRecord(cfg);
    }

    // A new connection to the server, with `request` sent on it when given.
    int Connect(const std::string &request = "") {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_GE(fd, 0);
        struct sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path_.c_str());
        EXPECT_EQ(0, connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)));
        if (!request.empty()) {
            EXPECT_EQ(static_cast<ssize_t>(request.size()),
                      send(fd, request.data(), request.size(), MSG_NOSIGNAL));
        }
        return fd;
    }

    // The server started again under a descriptor limit of `limit`: the
    // lane's queue and the park each hold a quarter of it, at least 128 (with
    // 512, exactly 128). TearDown puts the old limit back.
    void RestartWithDescriptors(rlim_t limit) {
        Utils_UdsServerStop(&server_);
        unlink(path_.c_str());
        ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &savedLimit_));
        limitSaved_ = true;
        struct rlimit low = savedLimit_;
        low.rlim_cur = limit;
        ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &low));
        ASSERT_EQ(0, Utils_UdsServerStart(path_.c_str(), 100, 16384, UdsRecvCb, &s_onvif_mgr_ct,
                                          &server_));
    }

    // Writes one request and reads until the server closes the connection.
    std::string Exchange(const std::string &request) {
        const int fd = Connect();
        struct timeval timeout {
            30, 0
        };
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        g_clientFd.store(fd);
        size_t sent = 0;
        while (sent < request.size()) {
            const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += static_cast<size_t>(n);
        }
        // Read only once the server has closed: until then the reply stays
        // queued, which lets the recording handler peek at it.
        struct pollfd closed = {fd, POLLRDHUP, 0};
        EXPECT_EQ(1, poll(&closed, 1, 30000));
        std::string reply;
        char buf[4096];
        ssize_t n;
        while ((n = recv(fd, buf, sizeof(buf), 0)) > 0) {
            reply.append(buf, static_cast<size_t>(n));
        }
        EXPECT_EQ(0, n) << "the server did not close the connection";
        // The handler peeks at this descriptor under g_lock: close it under
        // the same lock so the order is visible to ThreadSanitizer too.
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_clientFd.store(-1);
            close(fd);
        }
        return reply;
    }

    static std::vector<std::string> Events() {
        std::lock_guard<std::mutex> guard(g_lock);
        return g_events;
    }

    static std::string Status(const std::string &reply) {
        return reply.substr(0, reply.find("\r\n"));
    }

    std::string dir_;
    std::string path_;
    FakeCamera cam_;
    OnvifFunMapEntry table_[ONVIF_ACTION_COUNT] = {};
    OnvifServices services_{table_, nullptr, nullptr};
    UdsServer *server_ = nullptr;
    int32_t savedState_ = 0;
    OnvifCfgStruct savedCfg_{};
    struct rlimit savedLimit_ {};
    bool limitSaved_ = false;
};

TEST_F(Dispatch, NoReplyUnlessStartedAndWithBody) {
    SetHandler(ONVIF_ACTION_GetDeviceInformation, RecordingHandler);
    const std::string request = Post(Soap("", "<tds:GetDeviceInformation/>"));
    {
        LogCapture log;
        s_onvif_mgr_ct.state.store(ONVIF_MGR_INITIALISED);
        EXPECT_EQ("", Exchange(request));
        EXPECT_EQ(1, log.Count("state error\n"));
        s_onvif_mgr_ct.state.store(ONVIF_MGR_STARTED);
    }
    {
        LogCapture log;
        UdsRecvCb(server_, -1, request.data(), static_cast<int>(request.size()), nullptr);
        EXPECT_EQ(1, log.Count("userData was null\n"));
    }
    {
        LogCapture log;
        EXPECT_EQ("", Exchange("POST /onvif/device_service HTTP/1.1\r\nContent-Length: 0\r\n\r\n"));
        EXPECT_EQ(1, log.Count("POST /onvif/device_service without a body\n"));
    }
    EXPECT_TRUE(Events().empty());
    // Started and with a body, the same request is handled.
    EXPECT_EQ("HTTP/1.1 200 OK", Status(Exchange(request)));
}

// Only POST reaches an action (and GET the snapshot): every other request is
// told so, and the log says what was asked for.
TEST_F(Dispatch, MethodsOtherThanPostGetMethodNotAllowed) {
    SetHandler(ONVIF_ACTION_GetDeviceInformation, RecordingHandler);
    const struct {
        const char *request;
        const char *logged;
    } cases[] = {
        {"GET /onvif/device_service HTTP/1.1\r\nHostAddr: 1.2.3.4\r\n\r\n",
         "GET /onvif/device_service refused: only POST is served\n"},
        {"GET / HTTP/1.1\r\n\r\n", "GET / refused: only POST is served\n"},
        {"GET /onvif/getsnapshot HTTP/1.1\r\n\r\n",
         "GET /onvif/getsnapshot refused: only POST is served\n"},
        {"OPTIONS * HTTP/1.1\r\n\r\n", "OPTIONS * refused: only POST is served\n"},
        {"PUT /onvif/device_service HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody",
         "PUT /onvif/device_service refused: only POST is served\n"},
        // What the client sent cannot write a log line of its own.
        {"GET /a\x1b[31m\tb HTTP/1.1\r\n\r\n",
         "GET /a\\x1b[31m\\tb refused: only POST is served\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request);
        LogCapture log;
        const std::string reply = Exchange(c.request);
        EXPECT_EQ(reply,
                  "HTTP/1.1 405 Method Not Allowed\r\nServer: gSOAP/2.8\r\nAllow: POST\r\n"
                  "Content-Length: 0\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(1, log.Count(c.logged));
    }
    EXPECT_TRUE(Events().empty());
}

// What the camera cannot read or does not do is said as such, never as the
// fault of refused credentials (clients take that for a wrong password).
TEST_F(Dispatch, UnrecognisedRequestsGetTheFaultThatSaysWhy) {
    const struct {
        const char *what;
        std::string body;
        const char *fault;
        const char *reason;
    } cases[] = {
        {"plain text", "this is plain text, not XML", "400 SOAP-ENV:Sender ter:WellFormed",
         "The request is not well-formed XML"},
        {"an element left open", Soap("", "<tds:GetDeviceInformation>"),
         "400 SOAP-ENV:Sender ter:WellFormed", "The request is not well-formed XML"},
        {"a body cut short", Soap("", "<tds:GetScopes/>").substr(0, 150),
         "400 SOAP-ENV:Sender ter:WellFormed", "The request is not well-formed XML"},
        {"an action no service of the camera has", Soap("", "<tds:GetUsers/>"),
         "500 SOAP-ENV:Receiver ter:ActionNotSupported",
         "The camera does not implement the action GetUsers"},
        {"XML that is no SOAP request", "<a><b/></a>",
         "500 SOAP-ENV:Receiver ter:ActionNotSupported",
         "The camera does not implement the action"},
        {"an action prefix too long to answer with",
         Soap("", "<" + std::string(64, 'p') + ":GetScopes xmlns:" + std::string(64, 'p') +
                      "=\"http://www.onvif.org/ver10/device/wsdl\"/>"),
         "400 SOAP-ENV:Sender ter:Namespace",
         "The namespace prefix of the action element is longer than 63 characters"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string reply = Exchange(Post(c.body));
        EXPECT_EQ(SoapFaultOf(reply), c.fault);
        EXPECT_EQ(SoapBodyText(SoapReplyBody(reply), "SOAP-ENV:Text"), c.reason);
    }
}

TEST_F(Dispatch, ActionWithoutHandlerIsNotSupported) {
    SetHandler(ONVIF_ACTION_GetScopes, nullptr);
    const std::string reply = Exchange(Post(Soap("", "<tds:GetScopes/>")));
    EXPECT_EQ(SoapFaultOf(reply), "500 SOAP-ENV:Receiver ter:ActionNotSupported");
    EXPECT_EQ(SoapBodyText(SoapReplyBody(reply), "SOAP-ENV:Text"),
              "The camera does not implement the action GetScopes");
}

TEST_F(Dispatch, HandlerGetsTerminatedBodyAndRequest) {
    SetHandler(ONVIF_ACTION_GetDeviceInformation, RecordingHandler);
    const std::string body = Soap("", "<tds:GetDeviceInformation/>");
    const std::string reply = Exchange(Post(body));
    std::string expected;
    HttpRsp_Frame200(&expected, XmlText::Trusted("<ok/>"));
    EXPECT_EQ(expected, reply);
    std::lock_guard<std::mutex> guard(g_lock);
    EXPECT_EQ(body, g_body);
    EXPECT_EQ("192.168.1.64", g_hostAddr);
}

TEST_F(Dispatch, EmptyReplyClosesWithoutBytes) {
    SetHandler(ONVIF_ACTION_GetDeviceInformation, SilentHandler);
    EXPECT_EQ("", Exchange(Post(Soap("", "<tds:GetDeviceInformation/>"))));
    EXPECT_EQ(std::vector<std::string>{"silent"}, Events());
}

// The settings are applied once the answer has gone out, unchecked
// (authentication off) as after a verified login: the client has its answer
// before the address it spoke to changes.
TEST_F(Dispatch, SetNetworkInterfacesAppliesAfterItsReply) {
    SetHandler(ONVIF_ACTION_SetNetworkInterfaces, RecordingHandler);
    SetApply(ONVIF_ACTION_SetNetworkInterfaces, RecordingApply);
    {
        LogCapture log;
        const std::string reply = Exchange(Post(Soap("", kSetNetworkInterfaces)));
        EXPECT_EQ("HTTP/1.1 200 OK", Status(reply));
        EXPECT_EQ((std::vector<std::string>{"reply", "apply after reply"}), Events());
        EXPECT_EQ(1,
                  log.Count("1|ONVIF_XML_ACTION_SetNetworkInterfaces_ID SetNetworkInterfaces !\n"));
    }
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_events.clear();
    }
    {
        LogCapture log;
        SetAuthEnable(1);
        const std::string reply = Exchange(Post(Soap(Token(), kSetNetworkInterfaces)));
        EXPECT_EQ("HTTP/1.1 200 OK", Status(reply));
        EXPECT_EQ((std::vector<std::string>{"reply", "apply after reply"}), Events());
        EXPECT_EQ(0, log.CountContaining("SetNetworkInterfaces !"));
    }
}

// An answer that is a fault is not followed by the apply, on either path.
TEST_F(Dispatch, SetNetworkInterfacesFaultIsNotApplied) {
    SetHandler(ONVIF_ACTION_SetNetworkInterfaces, FaultHandler);
    SetApply(ONVIF_ACTION_SetNetworkInterfaces, RecordingApplyCall);
    for (int authEnable : {0, 1}) {
        SCOPED_TRACE(authEnable);
        SetAuthEnable(authEnable);
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_events.clear();
        }
        const std::string reply = Exchange(Post(Soap(Token(), kSetNetworkInterfaces)));
        EXPECT_EQ("HTTP/1.1 500 Internal Server Error", Status(reply));
        EXPECT_EQ(std::vector<std::string>{"fault"}, Events());
    }
}

TEST_F(Dispatch, PolicyOutcomesReachTheClient) {
    SetHandler(ONVIF_ACTION_GetProfiles, RecordingHandler);
    SetHandler(ONVIF_ACTION_GetDeviceInformation, RecordingHandler);
    SetAuthEnable(1);
    {
        LogCapture log;
        const std::string reply = Exchange(Post(Soap("", "<trt:GetProfiles xmlns:trt=\"m\"/>")));
        EXPECT_EQ("HTTP/1.1 401 Unauthorized", Status(reply));
        EXPECT_NE(std::string::npos, reply.find("WWW-Authenticate: Digest realm=\""));
        EXPECT_EQ(1, log.Count("request auth\n"));
    }
    {
        LogCapture log;
        cam_.FailCall("/Access/UserCfg", ACCESS_ERR_AUTH);
        const std::string reply =
            Exchange(Post(Soap(Token(), "<trt:GetProfiles xmlns:trt=\"m\"/>")));
        EXPECT_EQ("HTTP/1.1 400 Bad Request", Status(reply));
        EXPECT_EQ(1, log.Count("auth failed\n"));
    }
    EXPECT_TRUE(Events().empty());
    // A Digest client's body-less probe learns the challenge; with
    // authentication off it is still closed without a reply.
    const std::string probe = "POST /onvif/device_service HTTP/1.1\r\nContent-Length: 0\r\n\r\n";
    EXPECT_EQ("HTTP/1.1 401 Unauthorized", Status(Exchange(probe)));
    SetAuthEnable(0);
    EXPECT_EQ("", Exchange(probe));
    SetAuthEnable(1);
    // An action open to everyone is answered without credentials.
    EXPECT_EQ("HTTP/1.1 200 OK", Status(Exchange(Post(Soap("", "<tds:GetDeviceInformation/>")))));
    // The snapshot download is routed aside before any authentication.
    const std::string snapshot =
        Exchange("GET /onvif/GetSnapshot?stream=0 HTTP/1.1\r\nHostAddr: 1.2.3.4\r\n\r\n");
    EXPECT_EQ(std::string::npos, snapshot.find("401"));
    EXPECT_EQ(std::string::npos, snapshot.find("SOAP-ENV"));
}

uint32_t Pause300Ms() { return 300; }

// An action that pauses is handled once its pause has passed, parsed only
// once, and the deadline of its device requests starts then (here shorter
// than the pause); a client that leaves during the pause is never handled.
TEST_F(Dispatch, PausingActionIsHandledAfterItsPauseUnlessItsClientLeft) {
    // Settings change only while no request thread reads them.
    Utils_UdsServerStop(&server_);
    unlink(path_.c_str());
    setenv("ONVIF_DEVICE_TIMEOUT_MS", "100", 1);
    Settings_ReloadForTest();
    ASSERT_EQ(
        0, Utils_UdsServerStart(path_.c_str(), 100, 16384, UdsRecvCb, &s_onvif_mgr_ct, &server_));
    services_.pauseMs = Pause300Ms;
    SetHandler(ONVIF_ACTION_PullMessages, RecordingHandler);
    const std::string request = Post(Soap("", "<tev:PullMessages xmlns:tev=\"m\"/>"));
    const auto start = std::chrono::steady_clock::now();
    LogCapture log;
    const std::string reply = Exchange(request);
    // Parsed once, on the worker that read it: the park and the wait lane
    // carry the parsed request.
    EXPECT_EQ(1, log.CountContaining("match id PullMessages"));
    // The server counts whole milliseconds: up to one less by this clock.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(299));
    EXPECT_EQ("HTTP/1.1 200 OK", Status(reply)) << reply;
    EXPECT_EQ(std::vector<std::string>{"reply"}, Events());

    close(Connect(request));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));  // well past its pause
    EXPECT_EQ(std::vector<std::string>{"reply"}, Events());
    Utils_UdsServerStop(&server_);
    unsetenv("ONVIF_DEVICE_TIMEOUT_MS");
    Settings_ReloadForTest();
}

uint32_t PauseAMinute() { return 60000; }

// A full park answers the requests beyond its room at once with a fault of
// its own (the configuration service is fine, and a client told "not ready"
// would wait for the camera instead), logged once for the whole wave.
TEST_F(Dispatch, AFullParkAnswersBeyondItsRoomWithItsOwnFaultLoggedOnce) {
    RestartWithDescriptors(512);  // a park of 128
    services_.pauseMs = PauseAMinute;
    SetHandler(ONVIF_ACTION_PullMessages, RecordingHandler);
    const std::string request = Post(Soap("", "<tev:PullMessages xmlns:tev=\"m\"/>"));
    constexpr int kParked = 128, kBeyond = 3;
    LogCapture log;
    std::vector<int> clients;
    for (int i = 0; i < kParked + kBeyond; ++i) clients.push_back(Connect(request));
    // The refused ones are answered and closed at once; the parked ones wait.
    std::vector<std::string> answers;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::vector<bool> done(clients.size(), false);
    while (std::chrono::steady_clock::now() < until) {
        for (size_t i = 0; i < clients.size(); ++i) {
            struct pollfd p = {clients[i], POLLIN, 0};
            if (done[i] || poll(&p, 1, 0) != 1) continue;
            std::string reply;
            char buf[4096];
            ssize_t n;
            while ((n = recv(clients[i], buf, sizeof(buf), 0)) > 0)
                reply.append(buf, static_cast<size_t>(n));
            answers.push_back(reply);
            done[i] = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(answers.size(), static_cast<size_t>(kBeyond));
    for (const std::string &reply : answers) {
        EXPECT_EQ(SoapFaultOf(reply), "500 SOAP-ENV:Receiver ter:Action");
        EXPECT_EQ(SoapBodyText(SoapReplyBody(reply), "SOAP-ENV:Text"),
                  SoapFault_Row(FAULT_TOO_MANY_WAITING).reason);
    }
    EXPECT_EQ(1, log.Count("too many paused requests: requests refused\n"));
    EXPECT_EQ(0, log.CountContaining("not ready"));
    EXPECT_TRUE(Events().empty());
    Utils_UdsServerStop(&server_);  // the parked ones are closed unanswered
    for (int fd : clients) close(fd);
}

// A snapshot slot that holds its thread until the test lets it go, as a
// camera that takes long over a picture does.
std::mutex g_snapshotLock;
std::condition_variable g_snapshotGo;
bool g_snapshotReleased = false;
int g_snapshotCalls = 0;

void HeldSnapshot(UdsServer *server, int conn, const char *, int) {
    {
        std::unique_lock<std::mutex> guard(g_snapshotLock);
        ++g_snapshotCalls;
        g_snapshotGo.wait_for(guard, std::chrono::seconds(20), [] { return g_snapshotReleased; });
    }
    static const char kPicture[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    Utils_UdsSendData(server, conn, kPicture, sizeof kPicture - 1);
}

// A snapshot download is an HTTP GET of a picture: when it finds no room to
// wait, or its deadline passed while it waited for a thread, it is answered
// 503 with Retry-After at once (no SOAP envelope) and the camera is not
// asked for a picture.
TEST_F(Dispatch, SnapshotDownloadsWithoutRoomOrTimeGetAPlain503) {
    // A lane queue of 128, and a deadline shorter than the hold but longer
    // than sending every request takes (under the sanitizers too), so that
    // the queue is full when the last ones arrive. Settings change only
    // while no request thread reads them.
    Utils_UdsServerStop(&server_);
    setenv("ONVIF_DEVICE_TIMEOUT_MS", "1000", 1);
    Settings_ReloadForTest();
    RestartWithDescriptors(512);
    services_.snapshotDownload = HeldSnapshot;
    {
        std::lock_guard<std::mutex> guard(g_snapshotLock);
        g_snapshotReleased = false;
        g_snapshotCalls = 0;
    }
    // 3 in place, 16 lane threads and 128 queued have room.
    constexpr int kClients = 3 + 16 + 128 + 12;
    const std::string request =
        "GET /onvif/GetSnapshot?stream=0 HTTP/1.1\r\nHostAddr: 1.2.3.4\r\n\r\n";
    LogCapture log;
    std::vector<int> clients;
    for (int i = 0; i < kClients; ++i) clients.push_back(Connect(request));
    // Well past every deadline before the held ones go on.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int refused = 0;
    for (int fd : clients) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 0) == 1) ++refused;
    }
    {
        std::lock_guard<std::mutex> guard(g_snapshotLock);
        g_snapshotReleased = true;
    }
    g_snapshotGo.notify_all();
    int pictures = 0, unavailable = 0;
    for (int fd : clients) {
        struct timeval timeout {
            20, 0
        };
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        std::string reply;
        char buf[4096];
        ssize_t n;
        while ((n = recv(fd, buf, sizeof(buf), 0)) > 0) reply.append(buf, static_cast<size_t>(n));
        close(fd);
        if (Status(reply) == "HTTP/1.1 200 OK") {
            ++pictures;
            continue;
        }
        ++unavailable;
        EXPECT_EQ("HTTP/1.1 503 Service Unavailable", Status(reply)) << reply;
        EXPECT_NE(std::string::npos, reply.find("\r\nRetry-After: 1\r\n")) << reply;
        EXPECT_EQ(std::string::npos, reply.find("SOAP-ENV")) << reply;
    }
    EXPECT_EQ(kClients, pictures + unavailable);
    // Those beyond the room were answered before any picture was taken.
    EXPECT_GE(refused, 1);
    EXPECT_EQ(1, log.Count("wait lane full: requests refused\n"));
    // Only the downloads that got a thread before their deadline asked for
    // a picture; the queued ones were answered without.
    {
        std::lock_guard<std::mutex> guard(g_snapshotLock);
        EXPECT_EQ(pictures, g_snapshotCalls);
    }
    EXPECT_LE(pictures, 3 + 16);
    EXPECT_GE(unavailable, 128);
    Utils_UdsServerStop(&server_);
    unsetenv("ONVIF_DEVICE_TIMEOUT_MS");
    Settings_ReloadForTest();
}

TEST(DispatchMask, SecretsAreMaskedInTheDump) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"POST / HTTP/1.1\r\nAuthorization: Digest username=\"a\", response=\"r\"\r\nX: y\r\n\r\nb",
         "POST / HTTP/1.1\r\nAuthorization: ***\r\nX: y\r\n\r\nb"},
        {"POST / HTTP/1.1\nauthorization:Basic YWRtaW46YWRtaW4=\n\n",
         "POST / HTTP/1.1\nauthorization: ***\n\n"},
        {"<w:Password Type=\"a>b#PasswordDigest\">pw</w:Password><w:Nonce>n</w:Nonce>"
         "<w:Username>u</w:Username><Nonce/>",
         "<w:Password Type=\"a>b#PasswordDigest\">***</w:Password><w:Nonce>***</w:Nonce>"
         "<w:Username>u</w:Username><Nonce/>"},
        {"no head end, <Password>cut", "no head end, <Password>***"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.out, Dispatch_MaskRequest(c.in.data(), c.in.size())) << c.in;
    }
}

TEST_F(Dispatch, DebugDumpNeverShowsCredentials) {
    const std::string flag = dir_ + "/debug";
    FILE *fp = fopen(flag.c_str(), "w");
    ASSERT_NE(nullptr, fp);
    fclose(fp);
    setenv("ONVIF_DEBUG_FILE", flag.c_str(), 1);
    Settings_ReloadForTest();
    SetHandler(ONVIF_ACTION_GetDeviceInformation, RecordingHandler);

    testing::internal::CaptureStdout();
    Exchange(Post(Soap(Token(), "<tds:GetDeviceInformation/>"),
                  "Authorization: Digest username=\"admin\", "
                  "response=\"6629fae49393a05397450978507c4ef1\"\r\n"));
    Exchange(Post("not xml <wsse:Password>S3cretDigestValue=</wsse:Password>"));
    const std::string dump = testing::internal::GetCapturedStdout();

    unlink(flag.c_str());
    unsetenv("ONVIF_DEBUG_FILE");
    Settings_ReloadForTest();

    EXPECT_NE(std::string::npos, dump.find("recv"));
    EXPECT_NE(std::string::npos, dump.find("<ok/>"));
    EXPECT_EQ(std::string::npos, dump.find("S3cretDigestValue"));
    EXPECT_EQ(std::string::npos, dump.find("N0nceValue"));
    EXPECT_EQ(std::string::npos, dump.find("6629fae49393a05397450978507c4ef1"));
    EXPECT_NE(std::string::npos, dump.find("Authorization: ***"));
}

}  // namespace
