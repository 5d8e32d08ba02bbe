// The "/Onvif" REST node as the camera's other components reach it: through
// camsim (camsimctl rest ...), with the configuration stored by camsim.
#include <signal.h>
#include <stdio.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/daemon_process.h"

namespace {

// camsimctl's output (one JSON line) for `args`.
std::string Ctl(const DaemonProcess &cam, const std::string &args) {
    std::string cmd = "CAMSIM_SOCKET='" + cam.CamsimSocket() + "' " ONVIF_BIN_DIR
                      "/sim/camsimctl " + args + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return std::string();
    std::string out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

TEST(StartupRest, NodeAnswersThroughCamsimAndPutIsStoredAcrossRestart) {
    DaemonProcess cam;
    ASSERT_TRUE(cam.Start()) << cam.Log();

    std::string list = Ctl(cam, "rest get /Onvif");
    EXPECT_NE(list.find(R"({"Uri":"/Onvif/Port","Label":"Port","Describe":"This is Onvif describe","Method":["get"]})"),
              std::string::npos)
        << list;
    EXPECT_NE(list.find(R"("Method":["get","put"])"), std::string::npos) << list;
    EXPECT_NE(Ctl(cam, "rest get '/Onvif/Port?x'").find(R"({"OnvifPort":80})"), std::string::npos);
    EXPECT_NE(Ctl(cam, "rest get /Onvif/Nope").find(R"("Code":-99004,"Describe":"No such Uri")"),
              std::string::npos);

    EXPECT_NE(Ctl(cam, "rest put /Onvif/OnvifCfg '{\"authEnable\":0}'").find(R"("Code":0)"),
              std::string::npos);
    // Task 6 refreshes the manager's record after the save.
    EXPECT_TRUE(cam.WaitForLog("authEnable 0 adaptiveIp 0!\n", 10000)) << cam.Log();

    cam.Signal(SIGINT);
    ASSERT_EQ(cam.WaitDaemon(40000), 0);
    ASSERT_TRUE(cam.StartDaemon());
    ASSERT_TRUE(cam.WaitForLog("ONVIF_MSG_MGR_START_DONE\n", 30000)) << cam.Log();
    EXPECT_NE(Ctl(cam, "rest get /Onvif/OnvifCfg").find(R"({"adaptiveIp":0,"authEnable":0})"),
              std::string::npos);
}

}  // namespace
