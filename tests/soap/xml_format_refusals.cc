// What the template printer refuses to compile, one case per REFUSAL value
// (tests/CMakeLists.txt compiles each and expects the compiler's message);
// REFUSAL 0 is the accepted use, which must compile. Named .cc so that no
// test program takes it in.
#include <string>

#include "soap/envelope.h"

namespace {

constexpr char kTwo[] = "<a>%s</a><b>%d</b>";

}  // namespace

std::string Printed(const char *device, const std::string &name, long long big) {
    std::string reply;
#if REFUSAL == 0
    HttpRsp_Frame200(&reply, XmlFormat<kTwo>(XmlEscape(device), 1));
    HttpRsp_Frame200(&reply, XmlFormat<kTwo>(XmlEscape(name), 2));
#elif REFUSAL == 1  // a raw C text for %s
    HttpRsp_Frame200(&reply, XmlFormat<kTwo>(device, 1));
#elif REFUSAL == 2  // a raw std::string for %s
    HttpRsp_Frame200(&reply, XmlFormat<kTwo>(name, 1));
#elif REFUSAL == 3  // fewer arguments than conversions
    HttpRsp_Frame200(&reply, XmlFormat<kTwo>(XmlEscape(device)));
#elif REFUSAL == 4  // an int where the template has %s
    HttpRsp_Frame200(&reply, XmlFormat<kTwo>(1, 1));
#elif REFUSAL == 5  // escaping what is escaped already
    HttpRsp_Frame200(&reply, XmlFormat<kTwo>(XmlEscape(XmlEscape(device)), 1));
#elif REFUSAL == 6  // a body that is no printed XML
    HttpRsp_Frame200(&reply, name);
#elif REFUSAL == 7  // a number wider than %d takes
    HttpRsp_Frame200(&reply, XmlFormat<kTwo>(XmlEscape(device), big));
#endif
    return reply;
}
