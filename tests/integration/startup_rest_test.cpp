// The "/Onvif" REST node as the camera's other components reach it: through
// camsim (camsimctl rest ...), with the configuration stored by camsim.
#include <signal.h>
#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/daemon_process.h"

namespace {

// camsimctl's output (one JSON line) for a REST call into the daemon.
std::string Rest(const DaemonProcess &cam, const std::vector<std::string> &args) {
    std::vector<std::string> full = {"rest"};
    full.insert(full.end(), args.begin(), args.end());
    std::string out;
    cam.Camsim().Ctl(full, &out);
    return out;
}

TEST(StartupRest, NodeAnswersThroughCamsimAndPutIsStoredAcrossRestart) {
    DaemonProcess cam;
    ASSERT_TRUE(cam.Start()) << cam.Log();

    std::string list = Rest(cam, {"get", "/Onvif"});
    EXPECT_NE(
        list.find(
            R"({"Uri":"/Onvif/Port","Label":"Port","Describe":"This is Onvif describe","Method":["get"]})"),
        std::string::npos)
        << list;
    EXPECT_NE(list.find(R"("Method":["get","put"])"), std::string::npos) << list;
    EXPECT_NE(Rest(cam, {"get", "/Onvif/Port?x"}).find(R"({"OnvifPort":80})"), std::string::npos);
    EXPECT_NE(Rest(cam, {"get", "/Onvif/Nope"}).find(R"("Code":-99004,"Describe":"No such Uri")"),
              std::string::npos);

    EXPECT_NE(Rest(cam, {"put", "/Onvif/OnvifCfg", R"({"authEnable":0})"}).find(R"("Code":0)"),
              std::string::npos);
    // Task 6 refreshes the manager's record after the save.
    EXPECT_TRUE(cam.WaitForLog("authEnable 0 adaptiveIp 0!\n", 10000)) << cam.Log();

    cam.Signal(SIGINT);
    ASSERT_EQ(cam.WaitDaemon(40000), 0);
    ASSERT_TRUE(cam.StartDaemon());
    ASSERT_TRUE(cam.WaitForLog("ONVIF_MSG_MGR_START_DONE\n", 30000)) << cam.Log();
    EXPECT_NE(Rest(cam, {"get", "/Onvif/OnvifCfg"}).find(R"({"adaptiveIp":0,"authEnable":0})"),
              std::string::npos);
}

}  // namespace
