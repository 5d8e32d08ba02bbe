// Request dispatch: the receive callback of the Unix-domain server. Checks the
// service state, parses HTTP and SOAP, applies the authentication policy, runs
// the action's handler from the handler table and writes the reply.
#pragma once

#include <stdint.h>

#include <stddef.h>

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

// The snapshot download ("GET /onvif/GetSnapshot?..."), handed the raw request
// before any parsing or authentication. The default here is a weak symbol
// that answers 404 Not Found; the media service replaces it with a strong
// definition (keep that in a source file the handler table already pulls in,
// so the linker takes it from the static library).
void Snapshot_Download(UdsServer *server, int conn, const char *data, int len);

// The request text as the debug dump prints it: the value of every
// Authorization header and the content of every element whose name contains
// "Password" or "Nonce" are replaced by "***".
std::string Dispatch_MaskRequest(const char *data, size_t len);

// Test seam: while set, action `id` runs `handler` instead of its row in
// s_onvif_fun_map (null restores the row). Not used by the daemon.
void Dispatch_SetHandlerOverride(int id, OnvifActionHandler handler);
