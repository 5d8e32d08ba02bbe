// Requests nested as deep as one receive (16 KiB) allows, through the real
// daemon: its receive workers run on 64 KiB stacks, so neither Mini-XML nor
// any walk over a request's elements may recurse with the depth. The daemon
// answers each (a fault or not) and goes on serving.
#include <string>

#include <gtest/gtest.h>

#include "tests/support/daemon_process.h"
#include "tests/support/soap_client.h"
#include "tests/support/soap_request.h"

namespace {

// `depth` elements each inside the one before; left open when not `closed`.
std::string Nest(int depth, bool closed, const char *name = "a") {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += std::string("<") + name + ">";
        if (closed) close += std::string("</") + name + ">";
    }
    return open + close;
}

TEST(DeepRequest, DaemonAnswersAndKeepsServing) {
    DaemonProcess cam;
    ASSERT_TRUE(cam.Start()) << cam.Log();
    const std::string token = UsernameTokenSecurity("admin", cam.AdminPassword());
    const std::string deep = Nest(1700, true);       // about 12 KiB
    const std::string unclosed = Nest(4000, false);  // a tree left open at the end
    const std::string bodies[] = {
        "<tds:GetDeviceInformation>" + deep + "</tds:GetDeviceInformation>",
        "<tds:SetScopes><tds:Scopes>" + deep + "</tds:Scopes></tds:SetScopes>",
        "<tds:SetHostname><tds:Name>" + deep + "</tds:Name></tds:SetHostname>",
        "<tds:SetNTP>" + deep + "</tds:SetNTP>",
        "<tds:SetNetworkInterfaces>" + deep + "</tds:SetNetworkInterfaces>",
        "<tds:SetSystemDateAndTime>" + deep + "</tds:SetSystemDateAndTime>",
        "<tds:CreateUsers><tds:User>" + deep + "</tds:User></tds:CreateUsers>",
        "<wsnt:Subscribe><wsnt:ConsumerReference>" + deep +
            "</wsnt:ConsumerReference></wsnt:Subscribe>",
        "<wsnt:Renew>" + deep + "</wsnt:Renew>",
        "<trt:GetStreamUri>" + deep + "</trt:GetStreamUri>",
        "<trt:SetVideoEncoderConfiguration>" + deep + "</trt:SetVideoEncoderConfiguration>",
        "<tr2:SetVideoEncoderConfiguration>" + deep + "</tr2:SetVideoEncoderConfiguration>",
        "<timg:SetImagingSettings>" + deep + "</timg:SetImagingSettings>",
        "<tptz:ContinuousMove>" + deep + "</tptz:ContinuousMove>",
        "<tan:CreateRules>" + deep + "</tan:CreateRules>",
        "<tan:ModifyRules>" + deep + "</tan:ModifyRules>",
        "<tds:GetDeviceInformation>" + unclosed,
        deep + "<tds:GetDeviceInformation/>",
    };
    for (const std::string &body : bodies) {
        SCOPED_TRACE(body.substr(0, 60));
        const std::string request = SoapPost(SoapEnvelope(body, token));
        ASSERT_LE(request.size(), 16384u) << "within one receive";
        const std::string reply = cam.Request(request);
        EXPECT_EQ(reply.rfind("HTTP/1.1 ", 0), 0u) << reply.substr(0, 200);
        ASSERT_EQ(cam.Request(SoapPost(SoapEnvelope("<tds:GetSystemDateAndTime/>")))
                      .rfind("HTTP/1.1 200", 0),
                  0u)
            << cam.Log();
    }
    const std::string reply =
        cam.Request(SoapPost(SoapEnvelope("<tds:GetDeviceInformation/>", token + deep)));
    EXPECT_EQ(reply.rfind("HTTP/1.1 ", 0), 0u) << reply.substr(0, 200);
}

}  // namespace
