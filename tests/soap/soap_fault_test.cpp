// SOAP faults: every row of the fault table printed as a reply (status by
// code, nested subcodes, the reason read back as it was written), a reason
// given by the request escaped once, and the action name of the
// not-supported fault.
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

TEST(SoapFault, EveryRowPrintsItsCodeSubcodesAndReason) {
    for (int i = 0; i < SOAP_FAULT_COUNT; ++i) {
        const SoapFaultRow &row = SoapFault_Row(static_cast<SoapFaultId>(i));
        SCOPED_TRACE(row.reason);
        ASSERT_EQ(i, row.id);
        std::string reply;
        EXPECT_EQ(-1, HttpRsp_Fault(&reply, row.id));
        const bool sender = row.code == SOAP_FAULT_SENDER;
        EXPECT_EQ(0u, reply.find(sender ? "HTTP/1.1 400 Bad Request\r\n"
                                        : "HTTP/1.1 500 Internal Server Error\r\n"));
        const std::string body = BodyOf(reply);
        EXPECT_EQ(static_cast<long>(body.size()), ContentLength(reply));
        std::vector<std::string> values{sender ? "SOAP-ENV:Sender" : "SOAP-ENV:Receiver"};
        if (row.subcode) values.push_back(row.subcode);
        if (row.subSubcode) values.push_back(row.subSubcode);
        EXPECT_EQ(values, SoapBodyTexts(body, "SOAP-ENV:Value"));
        // Each subcode level sits inside the one before it.
        EXPECT_EQ(values.size() - 1, SoapBodyTexts(body, "SOAP-ENV:Subcode").size());
        EXPECT_EQ(std::vector<std::string>{row.reason}, SoapBodyTexts(body, "SOAP-ENV:Text"));
        // Escaped once on the wire ("camera's" as "camera&apos;s").
        EXPECT_NE(std::string::npos, body.find(">" + XmlEscape(row.reason).str() + "</"));
    }
}

TEST(SoapFault, GivenReasonIsEscapedOnce) {
    std::string reply;
    EXPECT_EQ(-1, HttpRsp_Fault(&reply, FAULT_CONFIG_MODIFY, XmlEscape("bad <thing> & 'more'")));
    const std::string body = BodyOf(reply);
    EXPECT_NE(std::string::npos, body.find(">bad &lt;thing&gt; &amp; &apos;more&apos;<"));
    EXPECT_EQ(std::vector<std::string>{"bad <thing> & 'more'"},
              SoapBodyTexts(body, "SOAP-ENV:Text"));
    EXPECT_EQ(
        (std::vector<std::string>{"SOAP-ENV:Sender", "ter:InvalidArgVal", "ter:ConfigModify"}),
        SoapBodyTexts(body, "SOAP-ENV:Value"));
    EXPECT_EQ(-1, HttpRsp_Fault(nullptr, FAULT_NO_PROFILE));
}

TEST(SoapFault, ActionNotSupportedNamesTheAction) {
    const struct {
        const char *action;
        const char *reason;
    } cases[] = {
        {"GetFoo", "The camera does not implement the action GetFoo"},
        {"Get<&>", "The camera does not implement the action Get<&>"},
        {"", "The camera does not implement the action"},
    };
    for (const auto &c : cases) {
        std::string reply;
        HttpRsp_ActionNotSupported(&reply, XmlEscape(c.action));
        EXPECT_EQ(0u, reply.find("HTTP/1.1 500 Internal Server Error\r\n"));
        EXPECT_EQ(std::vector<std::string>{c.reason},
                  SoapBodyTexts(BodyOf(reply), "SOAP-ENV:Text"));
    }
}

TEST(SoapFault, DeviceFailureIsTheReceiverActionFault) {
    std::string reply;
    HttpRsp_Fault(&reply, FAULT_DEVICE_FAILED);
    EXPECT_EQ((std::vector<std::string>{"SOAP-ENV:Receiver", "ter:Action"}),
              SoapBodyTexts(BodyOf(reply), "SOAP-ENV:Value"));
    EXPECT_EQ(std::vector<std::string>{"The device could not complete the request"},
              SoapBodyTexts(BodyOf(reply), "SOAP-ENV:Text"));
}

}  // namespace
