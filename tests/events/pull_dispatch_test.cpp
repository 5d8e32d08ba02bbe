// PullMessages through the dispatcher with the daemon's own handler table:
// a poll of a pull point that does not exist is answered before the pause,
// without taking a place in the park; one that exists pauses and is answered.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

#include "events/event_clock.h"
#include "events/subscription_list.h"
#include "runtime/manager_context.h"
#include "services/handler_table.h"
#include "soap/dispatch.h"
#include "tests/support/fake_camera.h"
#include "tests/support/soap_client.h"
#include "transport/uds_server.h"

namespace {

// Long enough that no test could see the answer of a parked poll.
uint32_t MinutePause(uint32_t) { return 60000; }
uint32_t ShortPause(uint32_t) { return 50; }

class PullDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        char dirTemplate[] = "/tmp/pull_dispatch_test.XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dirTemplate));
        dir_ = dirTemplate;
        path_ = dir_ + "/unix";
        cam_.Set("/Webserver/Port", R"({"httpPort":8080,"httpsPort":443})");
        ASSERT_EQ(OnvifEvent_ListCreate(8), 0);
        Dispatch_SetServices(&s_onvif_services);
        savedState_ = s_onvif_mgr_ct.state.load();
        savedCfg_ = OnvifMgr_CfgSnapshot();
        OnvifCfgStruct cfg = savedCfg_;
        cfg.authEnable = 0;
        OnvifMgr_SetCfgRecord(cfg);
        s_onvif_mgr_ct.state.store(ONVIF_MGR_STARTED);
        ASSERT_EQ(0, Utils_UdsServerStart(path_.c_str(), 100, 16384, UdsRecvCb, &s_onvif_mgr_ct,
                                          &server_));
    }
    void TearDown() override {
        Utils_UdsServerStop(&server_);
        EventClock_SetPauseForTest(nullptr);
        Dispatch_SetServices(nullptr);
        OnvifEvent_ListDestroy();
        s_onvif_mgr_ct.state.store(savedState_);
        OnvifMgr_SetCfgRecord(savedCfg_);
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }

    // One request; whatever is read until the server closes, or until the
    // client gives up after `timeoutS`.
    std::string Exchange(const std::string &path, const std::string &action, int timeoutS = 5) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_GE(fd, 0);
        struct sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path_.c_str());
        EXPECT_EQ(0, connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)));
        struct timeval timeout {
            timeoutS, 0
        };
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        const std::string request =
            SoapPostTo(path,
                       SoapEnvelope("<tev:" + action +
                                    " xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\">" +
                                    "</tev:" + action + ">"),
                       "", "192.168.1.64");
        EXPECT_EQ(static_cast<ssize_t>(request.size()),
                  send(fd, request.data(), request.size(), MSG_NOSIGNAL));
        std::string reply;
        char buf[4096];
        ssize_t n;
        while ((n = recv(fd, buf, sizeof(buf), 0)) > 0) reply.append(buf, static_cast<size_t>(n));
        close(fd);
        return reply;
    }

    std::string dir_;
    std::string path_;
    FakeCamera cam_;
    UdsServer *server_ = nullptr;
    int32_t savedState_ = 0;
    OnvifCfgStruct savedCfg_{};
};

// Recorders that lost their pull points (a camera restart) poll them on:
// each poll used to take a place in the park for the whole pause before its
// fault, and a thousand of them filled it for everyone.
TEST_F(PullDispatch, AnUnknownPullPointIsAnsweredBeforeThePause) {
    EventClock_SetPauseForTest(MinutePause);
    const char *const unknown[] = {
        "/onvif/Events/PullPoint_2030-03-17T17:46:40Z_77",  // never made
        "/onvif/Events",                                    // names none
    };
    for (const char *path : unknown) {
        SCOPED_TRACE(path);
        EXPECT_EQ(SoapFaultOf(Exchange(path, "PullMessages")),
                  "400 SOAP-ENV:Sender wsrf-rw:ResourceUnknownFault");
    }
}

TEST_F(PullDispatch, AKnownPullPointPausesAndIsAnswered) {
    EventClock_SetPauseForTest(ShortPause);
    SoapReply created(Exchange("/onvif/Events", "CreatePullPointSubscription"));
    const std::string address = created.First("wsa5:Address");
    ASSERT_NE(address.find("/onvif/"), std::string::npos) << address;
    const std::string reply = Exchange(address.substr(address.find("/onvif/")), "PullMessages");
    EXPECT_EQ(SoapFaultOf(reply), "200");
    EXPECT_NE(reply.find("PullMessagesResponse"), std::string::npos) << reply;
}

}  // namespace
