// SOAP faults: the HTTP status by fault code, nested ONVIF subcodes, the
// escaped reason, and the one receiver fault.
#include "soap/soap_fault.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "tests/support/soap_client.h"

namespace {

// Builds fault replies in memory and checks them from the outside in: status line first, then the
// declared length against the real body, then the texts of the SOAP elements. BodyOf and
// ContentLength cut the raw reply apart for this, and SoapBodyTexts reads the elements from the
// body. A reply without a blank line yields an empty body.
std::string BodyOf(const std::string &reply) {
    const size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? "" : reply.substr(end + 4);
}

long ContentLength(const std::string &reply) {
    const size_t at = reply.find("Content-Length: ");
    // The 16 skips "Content-Length: " itself, and strtol stops at the line end. A missing header
    // gives -1, which no body size can equal.
    return at == std::string::npos ? -1 : strtol(reply.c_str() + at + 16, nullptr, 10);
}

TEST(SoapFault, CodeSubcodesAndReason) {
    const struct {
        SoapFaultCode code;
        const char *subcode;
        const char *subSubcode;
        const char *status;
        // Expected Value texts from the outermost code inwards. The list also sets the Subcode
        // count: three values mean two nested subcodes, one value means none.
        std::vector<std::string> values;
    } cases[] = {
        {SOAP_FAULT_SENDER,
         "ter:InvalidArgVal",
         "ter:NoProfile",
         "HTTP/1.1 400 Bad Request\r\n",
         {"SOAP-ENV:Sender", "ter:InvalidArgVal", "ter:NoProfile"}},
        {SOAP_FAULT_RECEIVER,
         "ter:ActionNotSupported",
         nullptr,
         "HTTP/1.1 500 Internal Server Error\r\n",
         {"SOAP-ENV:Receiver", "ter:ActionNotSupported"}},
        {SOAP_FAULT_RECEIVER,
         nullptr,
         nullptr,
         "HTTP/1.1 500 Internal Server Error\r\n",
         {"SOAP-ENV:Receiver"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.values.back());
        std::string reply;
        ASSERT_EQ(0,
                  HttpRsp_SoapFault(&reply, c.code, c.subcode, c.subSubcode, "bad <thing> & more"));
        // Position 0 means the status line must open the reply, not just occur in it.
        EXPECT_EQ(0u, reply.find(c.status));
        const std::string body = BodyOf(reply);
        EXPECT_EQ(static_cast<long>(body.size()), ContentLength(reply));
        EXPECT_EQ(c.values, SoapBodyTexts(body, "SOAP-ENV:Value"));
        // The reason comes back with its plain < and &, so the escaping in the reply must survive
        // a round trip.
        EXPECT_EQ(std::vector<std::string>{"bad <thing> & more"},
                  SoapBodyTexts(body, "SOAP-ENV:Text"));
        // Each subcode level sits inside the one before it.
        EXPECT_EQ(c.values.size() - 1, SoapBodyTexts(body, "SOAP-ENV:Subcode").size());
    }
    EXPECT_EQ(-1, HttpRsp_SoapFault(nullptr, SOAP_FAULT_SENDER, nullptr, nullptr, "x"));
}

TEST(SoapFault, ReceiverFaultIsTheActionFailure) {
    std::string reply;
    ASSERT_EQ(0, HttpRsp_ReceiverFault(&reply));
    EXPECT_EQ(0u, reply.find("HTTP/1.1 500 Internal Server Error\r\n"));
    const std::string body = BodyOf(reply);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<std::string>{"SOAP-ENV:Receiver", "ter:Action"}),
              SoapBodyTexts(body, "SOAP-ENV:Value"));
    EXPECT_EQ(std::vector<std::string>{ONVIF_RECEIVER_FAULT_REASON},
              SoapBodyTexts(body, "SOAP-ENV:Text"));
}

}  // namespace
