// Request dispatch: the receive callback of the Unix-domain server. Checks the
// service state, parses HTTP and SOAP, applies the authentication policy, runs
// the action's handler from the handler table and writes the reply. The
// handler table and the snapshot download come from the services layer above
// (services/handler_table.cpp), installed by the manager with
// Dispatch_SetServices.
#pragma once

#include <stdint.h>

#include <stddef.h>

#include <string>

struct UdsServer;
struct XmlDetail;

// Fills *reply with a complete HTTP reply, or leaves it empty (nothing is
// written). Returns 0, or -1 when it answered with a fault because it could
// not do what was asked. SetNetworkInterfaces is called a second time with
// reply == null to apply its settings, unless its answer returned -1.
typedef int (*OnvifActionHandler)(std::string *reply, XmlDetail *detail, const char *body);

struct OnvifFunMapEntry {
    int32_t id;
    OnvifActionHandler handler;
};

// The snapshot download ("GET /onvif/GetSnapshot?..."), handed the raw request
// before any parsing or authentication; it writes its own reply.
typedef void OnvifSnapshotDownload(UdsServer *server, int conn, const char *data, int len);

// What the dispatcher calls: the handler table (ONVIF_ACTION_COUNT rows, row i
// holds action id i) and the snapshot download.
//
// Where a request runs: on the receive worker that read it only when its
// action is quick (`quick[id]` 1: the handler makes no device request and
// never pauses) and no credential check or default-password test is due;
// every other request, and every snapshot download, is handed to the wait
// lane (Utils_UdsDefer), so that requests waiting on the configuration
// service never hold the workers the quick ones need. A request on the
// lane keeps the deadline it got on arrival (ONVIF_DEVICE_TIMEOUT_MS for
// all its device requests together); when the service does not answer it
// gets the "not ready" receiver fault.
//
// An action that pauses before it runs (`pauseMs(id)` above 0: PullMessages)
// is parked for that long with no thread waiting (Utils_UdsDeferAfter), then
// authenticated and handled on the wait lane; its deadline starts after the
// pause, and a client that leaves during the pause is never handled. Beyond
// the park's room, as beyond the lane's, the "not ready" fault answers at once.
typedef uint32_t OnvifPauseFn(int id);
struct OnvifServices {
    const OnvifFunMapEntry *funMap;
    OnvifSnapshotDownload *snapshotDownload;
    const uint8_t *quick;   // ONVIF_ACTION_COUNT flags; null: none is quick
    OnvifPauseFn *pauseMs;  // null: no action pauses
};

// Installs the services (the manager, before the request server starts; tests
// with tables of their own). Null: every action answers ter:ActionNotSupported
// and the snapshot download 404.
void Dispatch_SetServices(const OnvifServices *services);

void UdsRecvCb(UdsServer *server, int conn, const char *data, int len, void *userData);
int UdsRspHandle400(UdsServer *server, int conn);

// Handler of the rows whose action is not built yet: ter:ActionNotSupported.
int OnvifAction_NotImplemented(std::string *reply, XmlDetail *detail, const char *body);

// The snapshot slot's default: 404 Not Found.
void Dispatch_SnapshotNotAvailable(UdsServer *server, int conn, const char *data, int len);

// The request text as the debug dump prints it: the value of every
// Authorization header and the content of every element whose name contains
// "Password" or "Nonce" are replaced by "***".
std::string Dispatch_MaskRequest(const char *data, size_t len);
