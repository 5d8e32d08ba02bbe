// Fuzz target of the SOAP action recognition: any body text through the
// document walk, credential pick-up and the element text lookup handlers use.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz/guard_page.h"
#include "platform/common_mem.h"
#include "soap/action_table.h"
#include "soap/auth.h"
#include "soap/element_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 16384) {
        return 0;
    }
    const long blocksBefore = Common_MemOutstanding();
    std::vector<char> body(data, data + size);
    OnvifActionEntry entry{};
    XmlDetail detail{};
    AuthResult auth{};
    const int id =
        XmlParserActionAndDetail(body.data(), static_cast<int>(size), &auth, &entry, &detail);
    if (id < ONVIF_ACTION_LONG_PREFIX || id >= ONVIF_ACTION_COUNT) {
        abort();
    }
    if (memchr(detail.actionNs, '\0', sizeof(detail.actionNs)) == nullptr) {
        abort();
    }
    // Only what was parsed is kept; the request element's name is read from it.
    if ((id == ONVIF_ACTION_NOT_XML && detail.xmlTree != nullptr) ||
        (id >= 0 && detail.xmlTree == nullptr)) {
        abort();
    }
    if (id == ONVIF_ACTION_NONE && XmlParser_BodyElementName(&detail).size() > size) {
        abort();
    }
    if (id >= 0) {
        if (detail.actionNode == nullptr || entry.id != id || detail.actionId != id) {
            abort();
        }
        std::string text;
        if (XmlParser_GetElementText(detail.actionNode, "tt:Name", "Name", &text) == 0 &&
            (text.empty() || text.front() == ' ' || text.back() == ' ')) {
            abort();  // a text found is never empty nor padded
        }
    }
    if (auth.present != 0 && (auth.userName == nullptr || auth.tokenNonce == nullptr ||
                              auth.tokenPasswordDigest == nullptr)) {
        abort();
    }
    XmlParser_FreeDetail(&detail);
    FreeAuthResult(&auth);
    // Recognition loads a copy of its own; the same text loaded right before
    // an unreadable page shows a read of Mini-XML (not instrumented) past
    // its end.
    mxml_node_t *top = mxmlNewXML("1.0");
    XmlParser_Load(top, GuardPage_Copy(data, size, true));
    mxmlDelete(top);
    if (Common_MemOutstanding() != blocksBefore) {
        abort();
    }
    return 0;
}
