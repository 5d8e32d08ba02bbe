// A scenario against a fleet of four cameras (root only): alarms every few
// seconds and a reboot, while a scripted recorder in the recorder namespace
// asks each camera for its information and subscribes to its events. The
// summary counts what that recorder did, camera by camera and in all, and
// every camera answers again after the reboot.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/netns.h"
#include "tests/support/soap_client.h"

namespace fs = std::filesystem;

namespace {

// Spawns the launcher with a timed scenario file, sends SOAP requests through curl from the
// namespace the launcher names, then compares the JSON and text summaries with the counts of
// requests sent. The fixture holds the temporary folder and the two child processes, and TearDown
// ends them even when a check stops the test early. Path and Number read the counts out of the
// JSON tree. Order matters: subscribing has to be finished before the first motion at 8 s, and the
// retried requests at the end come after both summaries are read, so they cannot alter the counts.
constexpr int kCameras = 4;
constexpr int kInfoRequests = 3;
constexpr const char *kPassword = "fleetScenario7";
// Must equal the port written out in kConsumer, because the Subscribe request builds its address
// from this constant.
constexpr int kConsumerPort = 8765;

// Motion twice while the recorder is subscribed, then a reboot.
const char kScenario[] =
    "# the recorder has subscribed by 8 s\n"
    "every 3s from 8s until 13s motion pulse 1s\n"
    "at 15s reboot\n"
    "at 24s end\n";

// A Notify consumer in the recorder namespace: answers every POST with 200.
const char kConsumer[] =
    "import http.server\n"
    "class H(http.server.BaseHTTPRequestHandler):\n"
    "    def do_POST(self):\n"
    "        self.rfile.read(int(self.headers.get('Content-Length', 0)))\n"
    "        self.send_response(200); self.send_header('Content-Length', '0'); self.end_headers()\n"
    "    def log_message(self, *a): pass\n"
    "http.server.ThreadingHTTPServer(('10.77.0.1', 8765), H).serve_forever()\n";

// A missing key gives null, and cJSON answers a lookup in null with null, so a broken path ends as
// null at whatever depth it breaks.
const cJSON *Path(const cJSON *node, const std::vector<std::string> &path) {
    for (const std::string &p : path) node = cJSON_GetObjectItemCaseSensitive(node, p.c_str());
    return node;
}
// -1 stands for a missing or non-numeric value, so a check for 0 fails when the field is absent
// instead of passing.
int Number(const cJSON *node, const std::vector<std::string> &path) {
    const cJSON *n = Path(node, path);
    return cJSON_IsNumber(n) ? n->valueint : -1;
}

class FleetScenario : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!NetNs_Supported(&why)) GTEST_SKIP() << why;
        // Has to be a writable array, since mkdtemp replaces the X's in place.
        char tmpl[] = "/tmp/onvif-scenario-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    // Also runs after a skipped SetUp, hence the checks for unset members. The folder goes last
    // because both children have their output files in it.
    void TearDown() override {
        if (consumer_ > 0) Child_End(consumer_, 2000);
        if (pid_ > 0) Child_End(pid_, 60000);
        if (!dir_.empty() && !getenv("ONVIF_KEEP_TEST_DIR")) fs::remove_all(dir_);
    }
    // Camera k has address 10.77.0.(9 + k), so cameras 1 to 4 are .10 to .13. The curl exit code
    // is dropped; callers recognise a failure by the expected response name missing from the
    // returned text.
    std::string Post(const std::string &rec, int k, const std::string &path,
                     const std::string &body) {
        std::string out;
        Child_Run(
            {"ip", "netns", "exec", rec, "curl", "-s", "--max-time", "20", "--digest", "-u",
             std::string("admin:") + kPassword, "-H", "Content-Type: application/soap+xml",
             "--data-binary", SoapEnvelope(body), "http://10.77.0." + std::to_string(9 + k) + path},
            &out, nullptr, 30000);
        return out;
    }

    std::string dir_;
    pid_t pid_ = -1, consumer_ = -1;
};

TEST_F(FleetScenario, SummaryCountsWhatTheRecorderDid) {
    const std::string scenario = dir_ + "/scenario.txt";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // launcher is spawned.
    std::ofstream(scenario) << kScenario;
    pid_ = Child_Spawn(std::string(ONVIF_SOURCE_DIR) + "/scripts/virtual-camera",
                       {"--fleet", std::to_string(kCameras), "--build", ONVIF_BIN_DIR, "--dir",
                        dir_ + "/run", "--password", kPassword, "--scenario", scenario},
                       Child_Env({}), dir_ + "/fleet.out", dir_ + "/fleet.err");
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(Child_WaitInFile(dir_ + "/fleet.out", "fleet: ip netns exec", 1, 120000))
        << Child_ReadFile(dir_ + "/fleet.err");
    const std::string out = Child_ReadFile(dir_ + "/fleet.out");
    // 21 is the length of the searched text with its trailing space, so the name runs from there
    // to the next space.
    const size_t at = out.find("fleet: ip netns exec ") + 21;
    const std::string rec = out.substr(at, out.find(' ', at) - at);
    consumer_ = Child_Spawn("/usr/bin/ip", {"netns", "exec", rec, "python3", "-c", kConsumer},
                            Child_Env({}), dir_ + "/consumer.out", dir_ + "/consumer.err");
    ASSERT_GT(consumer_, 0);

    // The scripted recorder: three GetDeviceInformation and one Subscribe per camera.
    for (int k = 1; k <= kCameras; k++) {
        // No retry here: the summary is later compared with exactly 3 answers per camera, 12 in
        // all.
        for (int i = 0; i < kInfoRequests; i++)
            EXPECT_NE(Post(rec, k, "/onvif/device_service", "<tds:GetDeviceInformation/>")
                          .find("GetDeviceInformationResponse"),
                      std::string::npos);
        // Each camera gets its own notify path, and the 120 s lifetime outlasts the 24 s scenario,
        // so expiry cannot cut deliveries short.
        const std::string sub =
            Post(rec, k, "/onvif/Events",
                 "<wsnt:Subscribe xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\" "
                 "xmlns:wsa=\"http://www.w3.org/2005/08/addressing\"><wsnt:ConsumerReference>"
                 "<wsa:Address>http://10.77.0.1:" +
                     std::to_string(kConsumerPort) + "/notify" + std::to_string(k) +
                     "</wsa:Address></wsnt:ConsumerReference>"
                     "<wsnt:InitialTerminationTime>PT120S</wsnt:InitialTerminationTime>"
                     "</wsnt:Subscribe>");
        EXPECT_NE(sub.find("SubscribeResponse"), std::string::npos) << sub;
    }

    const std::string summary = dir_ + "/run/scenario-summary.json";
    // Polls every 100 ms for up to about 60 s, well beyond the scenario's end at 24 s.
    for (int i = 0; i < 600 && access(summary.c_str(), F_OK) != 0; i++) usleep(100000);
    ASSERT_EQ(access(summary.c_str(), F_OK), 0) << Child_ReadFile(dir_ + "/fleet.err");
    cJSON *root = cJSON_Parse(Child_ReadFile(summary).c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(cJSON_IsTrue(Path(root, {"Complete"})));
    const cJSON *steps = Path(root, {"Steps"});
    // Every 3 s from 8 s until 13 s gives pulses at 8 and 11 s; 2 x 2 + 1 = 5, so the end line is
    // not counted as a step.
    ASSERT_EQ(cJSON_GetArraySize(steps), 5);  // two pulses (on, off) and the reboot
    const cJSON *step;
    cJSON_ArrayForEach(step, steps) EXPECT_EQ(Number(step, {"Failed"}), 0);

    const cJSON *total = Path(root, {"Total"});
    EXPECT_EQ(Number(total, {"Requests", "ByAction", "GetDeviceInformation", "200"}),
              kCameras * kInfoRequests);
    EXPECT_EQ(Number(total, {"Subscriptions", "Subscribe"}), kCameras);
    // Each motion reaches each subscriber; the reboot ends the subscriptions.
    EXPECT_GE(Number(total, {"Notify", "Delivered"}), 2 * kCameras);
    EXPECT_EQ(Number(total, {"Notify", "Failed"}), 0);
    const cJSON *cams = Path(root, {"Cameras"});
    ASSERT_EQ(cJSON_GetArraySize(cams), kCameras);
    const cJSON *cam;
    cJSON_ArrayForEach(cam, cams) {
        // Checked per camera as well, because a total of 12 would also fit an uneven split such as
        // 6 + 0 + 3 + 3.
        EXPECT_EQ(Number(cam, {"Requests", "ByAction", "GetDeviceInformation", "200"}),
                  kInfoRequests);
        EXPECT_EQ(Number(cam, {"Subscriptions", "Subscribe"}), 1);
        EXPECT_GE(Number(cam, {"Notify", "Delivered"}), 2);
    }
    // Frees the whole tree; steps, total, cams and cam point into it and must not be used below.
    cJSON_Delete(root);
    const std::string text = Child_ReadFile(dir_ + "/run/scenario-summary.txt");
    EXPECT_NE(text.find("GetDeviceInformation: " + std::to_string(kCameras * kInfoRequests) + " (" +
                        std::to_string(kCameras * kInfoRequests) + " x 200)"),
              std::string::npos)
        << text;

    // Every camera is back after the reboot (they reboot together), with
    // the same account.
    for (int k = 1; k <= kCameras; k++) {
        // Starts empty for each camera, so the previous camera's answer cannot end the loop early.
        std::string info;
        for (int i = 0; i < 40 && info.find("GetDeviceInformationResponse") == std::string::npos;
             i++) {
            info = Post(rec, k, "/onvif/device_service", "<tds:GetDeviceInformation/>");
            if (info.find("GetDeviceInformationResponse") == std::string::npos) usleep(250000);
        }
        EXPECT_NE(info.find("GetDeviceInformationResponse"), std::string::npos)
            << "camera " << k << "\n"
            << Child_ReadFile(dir_ + "/fleet.err");
    }
}

}  // namespace
