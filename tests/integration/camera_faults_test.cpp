// The configuration service failing under the real daemon, through camsimctl
// faults: stalled, refusing (stopped), answering without data, restarted.
// Requests that need no device call keep being answered; the others get the
// "not ready" receiver fault within the device time-out, and everything
// works again, with nothing lost, once the service is back.
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/daemon_process.h"
#include "tests/support/soap_client.h"

namespace {

using Clock = std::chrono::steady_clock;

// The device time-out the daemon runs with here (the camera's is 30 s).
constexpr int kDeviceTimeoutMs = 1500;

int Status(const std::string &reply) {
    return reply.compare(0, 9, "HTTP/1.1 ") == 0 ? atoi(reply.c_str() + 9) : -1;
}

std::string Post(const char *action) {
    return SoapPost(SoapEnvelope(std::string("<tds:") + action + "/>"));
}

bool NotReady(const std::string &reply) {
    return Status(reply) == 500 && reply.find("SOAP-ENV:Receiver") != std::string::npos &&
           reply.find("is not ready") != std::string::npos;
}

class CameraFaults : public ::testing::Test {
protected:
    void SetUp() override {
        cam_.SetDaemonEnv("ONVIF_DEVICE_TIMEOUT_MS", std::to_string(kDeviceTimeoutMs));
        ASSERT_TRUE(cam_.Start()) << cam_.Log();
    }
    // A UsernameToken request of `action` with the camera's account.
    std::string Signed(const char *action) const {
        return SoapPost(SoapEnvelope(std::string("<tds:") + action + "/>",
                                     UsernameTokenSecurity("admin", cam_.AdminPassword())));
    }
    void Fault(const std::vector<std::string> &args) {
        std::vector<std::string> all = {"fault"};
        all.insert(all.end(), args.begin(), args.end());
        ASSERT_EQ(cam_.Camsim().Ctl(all), 0);
    }
    DaemonProcess cam_;
};

// A stalled service holds every request that needs it, more of them than
// there are receive workers; requests that need no device call are answered
// meanwhile, and the held ones end with the fault, not later than their time.
TEST_F(CameraFaults, StalledServiceDoesNotHoldRequestsThatNeedNoDeviceCall) {
    ASSERT_EQ(Status(cam_.Request(Post("GetScopes"))), 200);
    Fault({"/Core/Version", "--noreply"});

    const int kHeld = 8;  // twice the receive workers
    std::vector<std::string> held(kHeld);
    std::vector<double> heldMs(kHeld);
    std::atomic<int> done{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kHeld; ++i) {
        clients.emplace_back([&, i] {
            const auto t0 = Clock::now();
            held[static_cast<size_t>(i)] = cam_.Request(Post("GetScopes"), 20000);
            heldMs[static_cast<size_t>(i)] =
                std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            ++done;
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // An open action, and a protected one's challenge (no credential check yet).
    const struct {
        const char *action;
        int status;
    } quick[] = {{"GetDeviceInformation", 200}, {"GetHostname", 401}};
    for (const auto &q : quick) {
        const std::string reply = cam_.Request(Post(q.action), 20000);
        EXPECT_EQ(Status(reply), q.status) << q.action << "\n" << reply;
    }
    EXPECT_EQ(done.load(), 0) << "the stalled requests should still be waiting";
    for (std::thread &t : clients) t.join();
    for (int i = 0; i < kHeld; ++i) {
        EXPECT_TRUE(NotReady(held[static_cast<size_t>(i)])) << held[static_cast<size_t>(i)];
        // Within the time-out (and the lane's hand-over), never a second time-out.
        EXPECT_LT(heldMs[static_cast<size_t>(i)], 2.0 * kDeviceTimeoutMs);
    }

    Fault({"clear"});
    EXPECT_EQ(Status(cam_.Request(Post("GetScopes"))), 200);
}

// With the service stopped, valid credentials are not "refused": the camera
// is not ready. After its restart the same credentials work, and what was
// set before the stop is still there.
TEST_F(CameraFaults, StoppedServiceAnswersNotReadyAndARestartLosesNothing) {
    // A new token each time: a token is good for one request.
    const auto setScopes = [this] {
        return SoapPost(
            SoapEnvelope("<tds:SetScopes><tds:Scopes>onvif://www.onvif.org/name/"
                         "FaultCam</tds:Scopes></tds:SetScopes>",
                         UsernameTokenSecurity("admin", cam_.AdminPassword())));
    };
    ASSERT_EQ(Status(cam_.Request(setScopes())), 200);

    cam_.StopCamsim();
    EXPECT_EQ(Status(cam_.Request(Post("GetDeviceInformation"))), 200);
    EXPECT_TRUE(NotReady(cam_.Request(Signed("GetCapabilities")))) << "valid credentials";
    EXPECT_TRUE(NotReady(cam_.Request(Post("GetScopes"))));
    EXPECT_TRUE(NotReady(cam_.Request(setScopes())));

    ASSERT_TRUE(cam_.StartCamsim());
    std::string reply;
    for (int i = 0; i < 50 && Status(reply) != 200; ++i) {  // the library reconnects
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        reply = cam_.Request(Signed("GetCapabilities"));
    }
    EXPECT_EQ(Status(reply), 200) << reply;
    const std::string scopes = cam_.Request(Post("GetScopes"));
    ASSERT_EQ(Status(scopes), 200);
    EXPECT_NE(scopes.find("onvif://www.onvif.org/name/FaultCam"), std::string::npos) << scopes;
}

// A service that answers slower than the time-out, or answers without data:
// the slow one is a stall (not ready), the empty answer is an answer, and
// the read replies as it always does for what it could not read.
TEST_F(CameraFaults, SlowAndEmptyAnswers) {
    Fault({"/Core/Version", "--delay", std::to_string(3 * kDeviceTimeoutMs), "--count", "1"});
    EXPECT_TRUE(NotReady(cam_.Request(Post("GetScopes"), 20000)));
    // The late reply of the stalled call is dropped; the next call is served.
    EXPECT_EQ(Status(cam_.Request(Post("GetScopes"))), 200);

    Fault({"/Core/Version", "--code", "0"});
    const std::string empty = cam_.Request(Post("GetScopes"));
    EXPECT_EQ(Status(empty), 200) << empty;
    EXPECT_NE(empty.find("tds:GetScopesResponse"), std::string::npos) << empty;
    Fault({"clear"});
    EXPECT_EQ(Status(cam_.Request(Post("GetScopes"))), 200);
}

}  // namespace
