// camsim as a process: its state file across restarts and damage, raw bad
// frames on its socket, and the user URIs that the daemon's authentication uses.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/access.h"
#include "sim/access_wire.h"
#include "sim/camsim_auth.h"
#include "tests/support/camsim_process.h"

namespace {

// Binary mode keeps the bytes as stored, so a comparison with the file's earlier content is exact.
// A file that cannot be opened gives an empty string rather than an error, which is why the
// restart test calls stat before it searches the text.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// True when the peer closed the connection (read gives 0 or an error) within a few seconds.
bool PeerCloses(int fd) {
    // The receive timeout keeps the test from hanging: when camsim holds the connection open and
    // sends nothing for five seconds, read fails with EAGAIN and the result is false.
    struct timeval tv = {5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[256];
    for (;;) {
        // Data that arrives before the close is read and dropped; only the end of the stream
        // decides.
        ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) return true;
        // Linux resets a Unix socket's peer when the other side closes it with bytes still unread,
        // as can happen with the oversized frame. ECONNRESET therefore counts as a close like a
        // plain end of stream.
        if (n < 0) return errno == ECONNRESET;
    }
}

TEST(CamsimProcess, StateSurvivesRestartAndCrash) {
    CamsimProcess sim;
    ASSERT_TRUE(sim.Start()) << sim.Log();
    struct stat st;
    ASSERT_EQ(stat(sim.StatePath().c_str(), &st), 0) << "a fresh camera is saved at once";
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the state file holds the camera password";
    // The state file may hold the camera's own password, hence mode 0600, but the service password
    // must not appear in it at all.
    EXPECT_EQ(ReadFile(sim.StatePath()).find(sim.ServicePassword()), std::string::npos);

    // A temporary file left behind by a crash does not lend its mode to the next save.
    { std::ofstream(sim.StatePath() + ".tmp") << "{}"; }
    ASSERT_EQ(chmod((sim.StatePath() + ".tmp").c_str(), 0644), 0);
    ASSERT_EQ(sim.Ctl({"state", "put", "/Core/Version", R"({"DeviceName":"Dock 4"})"}), 0);
    // The mode is looked at again after the put has saved. Opening an existing file keeps its old
    // mode, here 0644, and a rename would then carry that mode over to the state file.
    ASSERT_EQ(stat(sim.StatePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(sim.Restart()) << sim.Log();
    std::string out;
    ASSERT_EQ(sim.Ctl({"state", "get", "/Core/Version"}, &out), 0);
    EXPECT_NE(out.find("\"DeviceName\":\"Dock 4\""), std::string::npos) << out;

    // Every change is on disk when it is answered: a crash loses nothing.
    ASSERT_EQ(sim.Ctl({"state", "put", "/NetWork/NetAttr/DNS", R"({"Dns1V4":"10.9.9.9"})"}), 0);
    // Kill takes the place of the orderly Restart used above, so the DNS change can only come back
    // if it was written before the put was answered.
    sim.Kill();
    ASSERT_TRUE(sim.Start()) << sim.Log();
    // The record was put as /NetWork/NetAttr/DNS and is read in lower case, so this also requires
    // that state paths ignore case.
    ASSERT_EQ(sim.Ctl({"state", "get", "/network/netattr/dns"}, &out), 0);
    EXPECT_NE(out.find("10.9.9.9"), std::string::npos) << out;
    EXPECT_NE(sim.Ctl({"state", "get", "/No/Such"}, &out), 0);
}

TEST(CamsimProcess, CorruptStateFileIsRefusedAndLeftAlone) {
    // Four kinds of damage: JSON cut off in the middle, valid JSON that is an array, an object
    // without "Device", and an empty file. The empty one must be refused too, not taken for a
    // missing file, which would give a fresh camera.
    const char *damaged[] = {"{\"Device\": {\"Core\": ", "[1,2,3]", "{\"NotDevice\":{}}", ""};
    for (const char *text : damaged) {
        // Each text gets its own CamsimProcess, whose state path can be used before Start. The
        // inner braces close the stream, so the text is on disk when camsim reads it.
        CamsimProcess sim;
        { std::ofstream(sim.StatePath(), std::ios::binary) << text; }
        EXPECT_FALSE(sim.Start()) << text;
        // A refusal is an exit with status 1 and a log that names the file. The file must keep its
        // content, so that someone can still repair it.
        EXPECT_EQ(sim.ExitStatus(), 1) << text;
        EXPECT_NE(sim.Log().find(sim.StatePath()), std::string::npos) << sim.Log();
        EXPECT_EQ(ReadFile(sim.StatePath()), text);
    }
}

TEST(CamsimProcess, MissingStateFileGivesAFreshCamera) {
    CamsimProcess sim;
    // Only the HTTP port is given. The HTTPS port 443 and the RTSP port 554 expected below are
    // therefore the fresh camera's own defaults.
    sim.SetEnv("CAMSIM_HTTP_PORT", "8080");
    ASSERT_TRUE(sim.Start()) << sim.Log();
    std::string out;
    ASSERT_EQ(sim.Ctl({"state", "get", "/Webserver/Port"}, &out), 0);
    EXPECT_NE(out.find("\"httpPort\":8080"), std::string::npos) << out;
    EXPECT_NE(out.find("\"httpsPort\":443"), std::string::npos) << out;
    ASSERT_EQ(sim.Ctl({"state", "get", "/MediaServer/Rtsp/Attribute"}, &out), 0);
    EXPECT_NE(out.find("\"RtspPort\":554"), std::string::npos) << out;
    ASSERT_EQ(sim.Ctl({"state", "get", "/NetWork/NetAttr/Eth/0"}, &out), 0);
    // The address itself depends on the machine the test runs on, so only the start of a string
    // value is looked for.
    EXPECT_NE(out.find("\"MacAddr\":\""), std::string::npos) << out;
}

// The network record follows the interface camsim runs on at every start,
// not only on a fresh state (a stored record from an earlier interface said
// another MAC and address); what a client set beside it stays.
TEST(CamsimProcess, NetworkRecordFollowsTheInterfaceAtEveryStart) {
    CamsimProcess sim;
    sim.SetEnv("CAMSIM_IFNAME", "lo");
    ASSERT_TRUE(sim.Start()) << sim.Log();
    // None of these three values fits "lo", so finding the loopback values after the restart
    // proves that the stored record was overwritten and not merely kept.
    ASSERT_EQ(sim.Ctl({"state", "put", "/NetWork/NetAttr/Eth/0",
                       R"({"MacAddr": "5e:12:3f:01:f1:3d", "IpAddrV4": "10.234.1.2",
                           "IpMaskV4": "255.255.0.0"})"}),
              0);
    ASSERT_EQ(sim.Ctl({"state", "put", "/NetWork/NetAttr/DNS", R"({"Dns1V4": "9.9.9.9"})"}), 0);
    ASSERT_TRUE(sim.Restart()) << sim.Log();
    std::string out;
    ASSERT_EQ(sim.Ctl({"state", "get", "/NetWork/NetAttr"}, &out), 0);
    EXPECT_NE(out.find("\"MacAddr\":\"00:00:00:00:00:00\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"IpAddrV4\":\"127.0.0.1\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"IpMaskV4\":\"255.0.0.0\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"EthName\":\"lo\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"Dns1V4\":\"9.9.9.9\""), std::string::npos) << out;
    // "interface" takes it again while camsim runs (the launcher moved the address).
    ASSERT_EQ(sim.Ctl({"state", "put", "/NetWork/NetAttr/Eth/0", R"({"IpAddrV4": "1.2.3.4"})"}), 0);
    ASSERT_EQ(sim.Ctl({"interface"}, &out), 0);
    EXPECT_NE(out.find("\"IpAddrV4\":\"127.0.0.1\""), std::string::npos) << out;
}

// A signal handler may write a volatile sig_atomic_t, while an ordinary int gives no such
// guarantee. The counter is global, so the test sets it to 0 before it starts camsim.
volatile sig_atomic_t s_launcher_signals = 0;
void OnLauncherSignal(int) { s_launcher_signals = s_launcher_signals + 1; }

// What the camera's system does (a reboot, the stream, an address) goes to
// the launcher: a line in its request file and SIGUSR1. Here the test is the
// launcher. A daemon's reboot put does the same; without a launcher camsim
// says so.
TEST(CamsimProcess, PowerRequestsReachTheLauncher) {
    struct sigaction sa = {}, old = {};
    sa.sa_handler = OnLauncherSignal;
    // The handler must be in place before camsim learns this process's pid, because the default
    // action of SIGUSR1 would end the test program. The old action is kept and put back once the
    // count has been checked.
    ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
    s_launcher_signals = 0;
    CamsimProcess sim;
    const std::string requests = sim.Dir() + "/launcher-requests";
    sim.SetEnv("CAMSIM_LAUNCHER_PID", std::to_string(getpid()));
    sim.SetEnv("CAMSIM_LAUNCHER_REQUESTS", requests);
    ASSERT_TRUE(sim.Start()) << sim.Log();
    for (const char *action : {"reboot", "stream-stop", "stream-start"})
        EXPECT_EQ(sim.Ctl({"power", action}), 0) << action;
    EXPECT_EQ(sim.Ctl({"power", "address", "10.77.0.50/24"}), 0);
    // Each bad text is passed as one argument: an unknown action, an address without a prefix
    // length, and a valid address with more text behind it. The last must be refused whole, or the
    // tail could end up as a request of its own.
    for (const char *bad : {"halt", "address 10.77.0.50", "address 10.77.0.50/24; reboot"})
        EXPECT_NE(sim.Ctl({"power", bad}), 0) << bad;
    // A signal may arrive a little after Ctl returns, so the test polls up to 100 times with 10 ms
    // between, about one second. Four are expected: three from the loop and one for the address.
    for (int i = 0; i < 100 && s_launcher_signals < 4; i++) usleep(10000);
    EXPECT_EQ(s_launcher_signals, 4);
    std::ifstream in(requests);
    std::stringstream text;
    text << in.rdbuf();
    // The exact comparison also shows that the three refused requests left no line behind and that
    // the accepted ones stand in the order they were made.
    EXPECT_EQ(text.str(), "reboot\nstream-stop\nstream-start\naddress 10.77.0.50/24\n");
    int journaled = 0;
    for (const CamsimJournalEntry &e : sim.Journal())
        if (e.uri == "/Core/Power/Reboot" && e.module == "camsimctl") journaled++;
    // The reboot is journaled under the URI a daemon would use, with camsimctl as the module, and
    // just once although four requests were accepted.
    EXPECT_EQ(journaled, 1);
    sigaction(SIGUSR1, &old, nullptr);

    // This second camsim gets no launcher pid or request file, so there is nobody to pass the
    // reboot to and the command must fail.
    CamsimProcess alone;
    ASSERT_TRUE(alone.Start()) << alone.Log();
    std::string out;
    EXPECT_NE(alone.Ctl({"power", "reboot"}, &out), 0);
}

// The web server's and the RTSP server's ports given at start are what the
// camera reports, also over a stored state; without them the stored ones stay.
TEST(CamsimProcess, PortsGivenAtStartOverrideTheStoredOnes) {
    // This object is never started. It lends its state and socket paths to the three runs below,
    // so that each run finds the state the one before it left.
    CamsimProcess sim;
    struct Step {
        const char *http, *rtsp;  // null: not given
        const char *wantHttp, *wantRtsp;
    } steps[] = {
        {"8080", "8554", "\"httpPort\":8080", "\"RtspPort\":8554"},
        {"8081", "9554", "\"httpPort\":8081", "\"RtspPort\":9554"},
        {nullptr, nullptr, "\"httpPort\":8081", "\"RtspPort\":9554"},
    };
    // The steps build on each other and cannot be reordered. The first stores 8080 and 8554, the
    // second must replace them with 8081 and 9554, and the third gives no ports and must still
    // report 8081 and 9554.
    for (const Step &st : steps) {
        CamsimProcess run;
        run.SetEnv("CAMSIM_STATE", sim.StatePath());
        run.SetEnv("CAMSIM_SOCKET", sim.SocketPath());
        if (st.http) run.SetEnv("CAMSIM_HTTP_PORT", st.http);
        if (st.rtsp) run.SetEnv("CAMSIM_RTSP_PORT", st.rtsp);
        ASSERT_TRUE(run.Start()) << run.Log();
        std::string out;
        ASSERT_EQ(run.Ctl({"state", "get", "/Webserver/Port"}, &out), 0);
        EXPECT_NE(out.find(st.wantHttp), std::string::npos) << out;
        ASSERT_EQ(run.Ctl({"state", "get", "/MediaServer/Rtsp/Attribute"}, &out), 0);
        EXPECT_NE(out.find(st.wantRtsp), std::string::npos) << out;
        // The run has to end before the next begins, since both use the same socket path and state
        // file.
        run.Stop();
    }
}

TEST(CamsimProcess, BadFramesDropOnlyThatConnection) {
    CamsimProcess sim;
    ASSERT_TRUE(sim.Start()) << sim.Log();
    struct Case {
        const char *name;
        std::string bytes;
    };
    // A frame starts with a four-byte length, highest byte first. This one announces 0x7fffffff,
    // about 2 GiB, and sends 1000 bytes, so camsim must refuse on the length alone and not wait
    // for the rest.
    std::string huge = std::string("\x7f\xff\xff\xff", 4) + std::string(1000, 'x');
    // The explicit count of 4 is needed because a plain string literal would end at its first zero
    // byte. The length 5 matches the five braces, so the frame is complete and only its content is
    // wrong.
    std::string notJson = std::string("\0\0\0\x05", 4) + "{{{{{";
    std::string notObject = std::string("\0\0\0\x03", 4) + "[1]";
    const Case cases[] = {
        {"oversized length", huge}, {"not JSON", notJson}, {"not an object", notObject}};
    for (const Case &c : cases) {
        int fd = Wire_Connect(sim.SocketPath());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
        EXPECT_TRUE(PeerCloses(fd)) << c.name;
        close(fd);
        // Ctl succeeds only if camsim still answers after it has dropped the bad connection, so
        // this is checked after every case.
        EXPECT_EQ(sim.Ctl({"state", "get", "/Core/Version"}), 0)
            << "camsim keeps serving after " << c.name;
    }
    // A half frame followed by a hang-up is no harm either.
    int fd = Wire_Connect(sim.SocketPath());
    ASSERT_GE(fd, 0);
    // The length bytes 0, 0, 1, 0 announce 256 bytes, but only four follow before the close.
    ASSERT_EQ(write(fd, "\0\0\1\0{\"Ty", 8), 8);
    close(fd);
    EXPECT_EQ(sim.Ctl({"state", "get", "/Core/Version"}), 0);
    EXPECT_TRUE(sim.Running());
}

// The daemon's two user requests, through the access library.
class CamsimUsers : public ::testing::Test {
protected:
    // The factory password is set before Start because camsim gets it through its environment. It
    // is either the admin's own password or a different one, and with haveDefault false it is not
    // set, so defaultIsAdmin then has no effect. If a step fails, handle_ stays null.
    void Begin(bool defaultIsAdmin, bool haveDefault = true) {
        if (haveDefault)
            sim_.SetEnv("CAMSIM_DEFAULT_PASSWORD",
                        defaultIsAdmin ? sim_.AdminPassword() : "factory-0000");
        ASSERT_TRUE(sim_.Start()) << sim_.Log();
        sim_.ExportEnv();
        cJSON *reg = cJSON_Parse(R"({"SystemName":"tarq","ModuleName":"Onvif"})");
        ASSERT_EQ(Access_Init(&handle_, reg, 0, nullptr, nullptr), 0);
        cJSON_Delete(reg);
    }
    // Runs before sim_ is destroyed, so the library's handle is given back while camsim still
    // exists. A handle that was never opened is skipped.
    void TearDown() override {
        if (handle_) Access_Unint(&handle_);
    }
    // A request envelope for `uri`; *auth receives its "Header/Auth" object.
    static cJSON *UserEnvelope(const char *uri, const char *method, int authMethod,
                               const char *user, cJSON **auth) {
        // The envelope owns the Auth object. A caller adds its fields through *auth and deletes
        // only the envelope.
        cJSON *env = cJSON_CreateObject();
        cJSON *h = cJSON_AddObjectToObject(env, "Header");
        cJSON_AddStringToObject(h, "Uri", uri);
        cJSON_AddStringToObject(h, "Method", method);
        *auth = cJSON_AddObjectToObject(h, "Auth");
        cJSON_AddNumberToObject(*auth, "Method", authMethod);
        cJSON_AddStringToObject(*auth, "UserName", user);
        return env;
    }
    // The default-password test's request, with its own spelling.
    cJSON *PasswordReport() {
        cJSON *auth;
        // "(null)" is sent as literal text, and the URI and method differ in case from the other
        // checks, so camsim must accept both spellings.
        cJSON *env = UserEnvelope("/Access/Usercfg", "Get", 1, "(null)", &auth);
        cJSON_AddStringToObject(auth, "Password", sim_.ServicePassword().c_str());
        cJSON *reply = nullptr;
        EXPECT_EQ(Access_CallFunctions(handle_, env, &reply, 3000), 0);
        cJSON_Delete(env);
        // The caller owns the reply and must delete it. It can be null if the call fails, so the
        // tests check it before use.
        return reply;
    }
    // Computes the response as a client would and sends it with an empty Password, so camsim has
    // to work out the same value from the password it holds. Gives 0 when they agree.
    int DigestCheck(const std::string &password, const std::string &realm) {
        std::string nonce = "a1b2c3d4e5f6", cnonce = "0a4f113b", uri = "/onvif/device_service";
        // Nonce, count, cnonce, qop, URI and method go into the hash and must equal the fields
        // sent below. The hashed method is POST, that of the web request being checked, not the
        // envelope's "get".
        std::string response = CamsimAuth_DigestResponse("admin", realm, password, "POST", uri,
                                                         nonce, "00000001", cnonce, "auth");
        cJSON *auth;
        cJSON *env = UserEnvelope("/Access/UserCfg", "get", 2, "admin", &auth);
        cJSON_AddStringToObject(auth, "Password", "");
        cJSON *d = cJSON_AddObjectToObject(auth, "Digest");
        cJSON_AddStringToObject(d, "Realm", realm.c_str());
        cJSON_AddStringToObject(d, "Qop", "auth");
        cJSON_AddStringToObject(d, "Nonce", nonce.c_str());
        cJSON_AddStringToObject(d, "Cnonce", cnonce.c_str());
        cJSON_AddStringToObject(d, "Uri", uri.c_str());
        cJSON_AddStringToObject(d, "Response", response.c_str());
        sent_.push_back(response);
        cJSON_AddStringToObject(d, "Opaque", "");
        cJSON_AddStringToObject(d, "Nc", "00000001");
        cJSON_AddStringToObject(d, "Method", "POST");
        return CallAndForget(env);
    }
    // The library's result for `env` (which it frees).
    int CallAndForget(cJSON *env) {
        // The reply may still be null after a failed call; cJSON_Delete accepts that.
        cJSON *reply = nullptr;
        int rc = Access_CallFunctions(handle_, env, &reply, 3000);
        cJSON_Delete(env);
        cJSON_Delete(reply);
        return rc;
    }
    int TokenCheck(const std::string &password) {
        // Nonce and creation time are fixed, so the 0 expected for the right password also
        // requires that camsim does not refuse a token for its age.
        std::string nonce = "LKqI6G/AikKCQrN0zqZFlg==", created = "2024-03-01T10:00:00Z", digest;
        EXPECT_EQ(CamsimAuth_TokenDigest(nonce, created, password, &digest), 0);
        sent_.push_back(digest);
        cJSON *auth;
        cJSON *env = UserEnvelope("/Access/UserCfg", "get", 3, "admin", &auth);
        cJSON *t = cJSON_AddObjectToObject(auth, "UsernameToken");
        cJSON_AddStringToObject(t, "Nonce", nonce.c_str());
        cJSON_AddStringToObject(t, "Created", created.c_str());
        cJSON_AddStringToObject(t, "PasswordDigest", digest.c_str());
        return CallAndForget(env);
    }
    static std::string Entry(const cJSON *reply, const char *name) {
        // The cJSON getters return null for a null parent, so a missing Data, an empty ResList or
        // a missing name all end as "<absent>" without a check at each level.
        const cJSON *list = cJSON_GetObjectItem(cJSON_GetObjectItem(reply, "Data"), "ResList");
        const cJSON *item = cJSON_GetObjectItem(cJSON_GetArrayItem(list, 0), name);
        return cJSON_IsString(item) ? item->valuestring : "<absent>";
    }

    CamsimProcess sim_;
    AccessHandle handle_ = nullptr;
    std::vector<std::string> sent_;  // Digest responses and token digests sent
};

TEST_F(CamsimUsers, DefaultPasswordReportedAsEqualTags) {
    Begin(true);
    cJSON *reply = PasswordReport();
    ASSERT_NE(reply, nullptr);
    // The admin still has the factory password, so both tags must match; a client can tell this
    // without seeing either password.
    EXPECT_EQ(Entry(reply, "DefaultPwd"), Entry(reply, "Password"));
    char *text = cJSON_PrintUnformatted(reply);
    EXPECT_EQ(std::string(text).find(sim_.AdminPassword()), std::string::npos) << "never in clear";
    free(text);
    cJSON_Delete(reply);
}

TEST_F(CamsimUsers, ChangedPasswordReportedAsDifferentTags) {
    Begin(false);
    cJSON *reply = PasswordReport();
    ASSERT_NE(reply, nullptr);
    // Checked first, because a missing entry would also differ from the Password tag and let the
    // next comparison pass for the wrong reason.
    EXPECT_NE(Entry(reply, "DefaultPwd"), "<absent>");
    EXPECT_NE(Entry(reply, "DefaultPwd"), Entry(reply, "Password"));
    cJSON_Delete(reply);
}

TEST_F(CamsimUsers, NoFactoryPasswordConfiguredOmitsIt) {
    Begin(false, false);
    cJSON *reply = PasswordReport();
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(Entry(reply, "DefaultPwd"), "<absent>");
    EXPECT_NE(Entry(reply, "Password"), "<absent>");
    cJSON_Delete(reply);
}

TEST_F(CamsimUsers, DigestCheckThroughTheLibrary) {
    Begin(false);
    EXPECT_EQ(DigestCheck(sim_.AdminPassword(), "IPCamera"), 0);
    EXPECT_EQ(DigestCheck(sim_.AdminPassword() + "x", "IPCamera"), ACCESS_ERR_AUTH);
    // The response is computed and sent with the same other realm, so it is correct in itself. It
    // must fail because the realm is not the camera's.
    EXPECT_EQ(DigestCheck(sim_.AdminPassword(), "OtherRealm"), ACCESS_ERR_AUTH);
    auto journal = sim_.Journal();
    // Refused checks are journaled like the accepted one, hence three entries.
    ASSERT_EQ(journal.size(), 3u);
    for (const auto &e : journal) {
        EXPECT_EQ(e.uri, "/Access/UserCfg");
        EXPECT_EQ(e.authMethod, 2);
        EXPECT_EQ(e.userName, "admin");
        EXPECT_EQ(e.line.find(sim_.AdminPassword()), std::string::npos) << e.line;
    }
    // The order matters: the left side prints and clears, and only then does the right side read
    // the journal again.
    EXPECT_TRUE(sim_.Journal(true).size() == 3u && sim_.Journal().empty())
        << "--clear empties the journal";
}

// A journal larger than one wire frame still comes out whole, one JSON line
// an entry in order, and --clear takes exactly what it printed.
TEST_F(CamsimUsers, JournalLargerThanAFrameComesOutWhole) {
    Begin(false);
    const std::string note(48 * 1024, 'n');
    const int kCalls = 40;  // about 2 MiB of journal: two frames' worth
    for (int i = 0; i < kCalls; ++i) {
        cJSON *auth;
        cJSON *env = UserEnvelope("/No/Such/Uri", "put", 1, "(null)", &auth);
        cJSON *data = cJSON_AddObjectToObject(env, "Data");
        cJSON_AddNumberToObject(data, "Call", i);
        cJSON_AddStringToObject(data, "Note", note.c_str());
        // The result is ignored, since the URI does not exist and only the journal entry counts.
        CallAndForget(env);
    }
    int status = -1;
    std::vector<CamsimJournalEntry> journal = sim_.Journal(true, &status);
    // The status tells an empty journal from a failed command, which would otherwise both give an
    // empty list.
    ASSERT_EQ(status, 0);
    ASSERT_EQ(journal.size(), static_cast<size_t>(kCalls));
    for (int i = 0; i < kCalls; ++i) {
        // The comma keeps call 1 from matching "Call":10. It is there because Note was added after
        // Call.
        EXPECT_NE(journal[i].data.find("\"Call\":" + std::to_string(i) + ","), std::string::npos)
            << i;
    }
    EXPECT_TRUE(sim_.Journal(false, &status).empty());
    EXPECT_EQ(status, 0);
}

TEST_F(CamsimUsers, SecretsNeverReachLogJournalOrControlOutput) {
    Begin(false);
    ASSERT_EQ(DigestCheck(sim_.AdminPassword(), "IPCamera"), 0);
    ASSERT_EQ(DigestCheck(sim_.AdminPassword() + "x", "IPCamera"), ACCESS_ERR_AUTH);
    ASSERT_EQ(TokenCheck(sim_.AdminPassword()), 0);
    ASSERT_EQ(TokenCheck("wrong"), ACCESS_ERR_AUTH);
    // This request carries the service password in clear, so the journal would show it if camsim
    // stored requests as received.
    cJSON_Delete(PasswordReport());
    std::string journal, state;
    ASSERT_EQ(sim_.Ctl({"journal"}, &journal), 0);
    ASSERT_EQ(sim_.Ctl({"state", "get"}, &state), 0);
    // Journal and state are fetched while camsim runs; the log is read after the stop, so it
    // includes what camsim writes while ending.
    sim_.Stop();
    std::vector<std::string> secrets = sent_;
    secrets.push_back(sim_.AdminPassword());
    secrets.push_back(sim_.ServicePassword());
    const std::pair<const char *, std::string> outputs[] = {
        {"journal", journal}, {"state get", state}, {"camsim's log", sim_.Log()}};
    for (const auto &out : outputs)
        for (const std::string &secret : secrets) {
            // Searching for an empty string succeeds at position 0, so an empty secret would
            // report a leak that is not there.
            ASSERT_FALSE(secret.empty());
            EXPECT_EQ(out.second.find(secret), std::string::npos)
                << out.first << " shows " << secret;
        }
    // An empty journal would pass every search above, so this makes sure the requests were really
    // recorded.
    EXPECT_NE(journal.find("/Access/UserCfg"), std::string::npos) << journal;
}

}  // namespace
