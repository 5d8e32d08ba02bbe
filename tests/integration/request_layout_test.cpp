// Requests as clients that pretty-print their XML send them, through the real
// daemon against camsim: a UsernameToken whose values stand on lines of their
// own is accepted, and SetScopes stores the name without the layout
// whitespace and without a second URI of the same element.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/daemon_process.h"
#include "tests/support/soap_client.h"

namespace {

// The token's texts each on a line of their own, indented.
std::string LaidOut(const std::string &security) {
    std::string out;
    for (size_t i = 0; i < security.size(); ++i) {
        out += security[i];
        if (security[i] == '>' && i + 1 < security.size() && security[i + 1] != '<')
            out += "\n            ";
        if (i + 2 < security.size() && security[i + 1] == '<' && security[i + 2] == '/' &&
            security[i] != '>')
            out += "\n        ";
    }
    return out;
}

class RequestLayout : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cam_.Start()) << cam_.Log(); }
    std::string Authed(const std::string &action) {
        return SoapPost(
            SoapEnvelope(action, LaidOut(UsernameTokenSecurity("admin", cam_.AdminPassword()))));
    }
    DaemonProcess cam_;
};

TEST_F(RequestLayout, LaidOutUsernameTokenIsAccepted) {
    const std::string token = LaidOut(UsernameTokenSecurity("admin", cam_.AdminPassword()));
    ASSERT_NE(token.find("<wsse:Username>\n            admin\n        </wsse:Username>"),
              std::string::npos)
        << token;
    const std::string reply = cam_.Request(Authed("<tds:GetNetworkInterfaces/>"));
    EXPECT_EQ(reply.compare(0, 15, "HTTP/1.1 200 OK"), 0) << reply;
    // Wrong credentials laid out the same way are still refused.
    const std::string refused = cam_.Request(SoapPost(SoapEnvelope(
        "<tds:GetNetworkInterfaces/>", LaidOut(UsernameTokenSecurity("admin", "wrong")))));
    EXPECT_EQ(refused.compare(0, 24, "HTTP/1.1 400 Bad Request"), 0) << refused;
}

TEST_F(RequestLayout, SetScopesStoresTheNameWithoutLayout) {
    const struct {
        const char *scopes;
        const char *name;
        const char *shown;  // the name in the GetScopes URI
    } cases[] = {
        {"\n  <tds:Scopes>\n      onvif://www.onvif.org/name/Lobby\n  </tds:Scopes>\n", "Lobby",
         "Lobby"},
        {"<tds:Scopes>onvif://www.onvif.org/name/Hall%20A "
         "onvif://www.onvif.org/location/city/Shenzhen"
         "</tds:Scopes>",
         "Hall A", "Hall%20A"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cam_.Camsim().Journal(true);
        std::string reply =
            cam_.Request(Authed(std::string("<tds:SetScopes>") + c.scopes + "</tds:SetScopes>"));
        ASSERT_EQ(reply.compare(0, 15, "HTTP/1.1 200 OK"), 0) << reply;
        SoapReply scopes(cam_.Request(Authed("<tds:GetScopes/>")));
        std::vector<std::string> items = scopes.All("tt:ScopeItem");
        ASSERT_EQ(items.size(), 8u);
        EXPECT_EQ(items[7], std::string("onvif://www.onvif.org/name/") + c.shown);
        // The device got the name alone.
        std::vector<std::string> sent;
        for (const CamsimJournalEntry &e : cam_.Camsim().Journal())
            if (e.method == "put" && e.uri == "/Core/DeviceName") sent.push_back(e.data);
        EXPECT_EQ(sent,
                  std::vector<std::string>{std::string("{\"DeviceName\":\"") + c.name + "\"}"});
    }
}

}  // namespace
