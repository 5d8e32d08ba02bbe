// Test helpers of the media handler tests: a handler run on a request sent
// to a service's URL, and the tokens of a reply's elements.
#pragma once

#include <string>
#include <vector>

#include <mxml.h>

#include "tests/support/soap_client.h"
#include "tests/support/soap_request.h"

// The reply of `handler` to `action` (the Body's content) sent to `url`.
inline std::string RunMediaHandler(int (*handler)(std::string *, XmlDetail *, const char *),
                                   const std::string &action,
                                   const std::string &url = "/onvif/Media",
                                   const std::string &host = "192.168.1.64") {
    ParsedRequest req(action, host);
    req.SetUrl(url);
    return RunHandler(handler, &req);
}

// The "token" attribute of every `element` of a 200 reply, in document order.
inline std::vector<std::string> ReplyTokens(const std::string &reply, const char *element) {
    SoapReply parsed(reply);
    std::vector<std::string> out;
    for (mxml_node_t *n =
             mxmlFindElement(parsed.Tree(), parsed.Tree(), element, nullptr, nullptr, MXML_DESCEND);
         n != nullptr;
         n = mxmlFindElement(n, parsed.Tree(), element, nullptr, nullptr, MXML_DESCEND)) {
        const char *token = mxmlElementGetAttr(n, "token");
        out.push_back(token != nullptr ? token : "");
    }
    return out;
}
