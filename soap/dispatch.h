// Request dispatch: the receive callback of the Unix-domain server. Checks the
// service state, parses HTTP and SOAP, applies the authentication policy, runs
// the action's handler from the handler table and writes the reply.
#pragma once

#include <stdint.h>

#include <string>

struct UdsServer;
struct XmlDetail;

// Fills *reply with a complete HTTP reply, or leaves it empty (nothing is
// written). SetNetworkInterfaces is called a second time with reply == null to
// apply its settings.
typedef int (*OnvifActionHandler)(std::string *reply, XmlDetail *detail, const char *body);

struct OnvifFunMapEntry {
    int32_t id;
    OnvifActionHandler handler;
};

extern const OnvifFunMapEntry s_onvif_fun_map[];

void UdsRecvCb(UdsServer *server, int conn, const char *data, int len, void *userData);
int UdsRspHandle400(UdsServer *server, int conn);

// Handler of the rows whose action is not built yet: the 400 reply.
int OnvifAction_NotImplemented(std::string *reply, XmlDetail *detail, const char *body);
