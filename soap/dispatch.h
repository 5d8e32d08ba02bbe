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

#include "transport/uds_server.h"

struct XmlDetail;

// Fills *reply with a complete HTTP reply, or leaves it empty (nothing is
// written). Returns 0, or -1 when it answered with a fault because it could
// not do what was asked. `reply` is never null: the dispatcher (and the
// check before a pause) always passes a string of its own, empty, so a
// handler does not test it.
typedef int (*OnvifActionHandler)(std::string *reply, XmlDetail *detail, const char *body);
// What a row flagged APPLIES_AFTER does once its reply has been written (the
// client has its answer before, say, the address changes). Not called after
// an answer of -1.
typedef void (*OnvifAfterReply)(XmlDetail *detail, const char *body);

// One row of the handler table. `beforePause` (rows flagged PAUSES, may be
// null): called before the pause with an empty reply; one that it fills is
// written at once and the request ends there, no pause and no handler.
// `afterReply`: the apply slot of a row flagged APPLIES_AFTER.
struct OnvifFunMapEntry {
    int32_t id;
    OnvifActionHandler handler;
    OnvifActionHandler beforePause;
    OnvifAfterReply afterReply;
};

// The snapshot download ("GET /onvif/GetSnapshot?..."), handed the raw request
// before any parsing or authentication; it writes its own reply.
typedef void OnvifSnapshotDownload(UdsServer *server, int conn, const char *data, int len);

// What the dispatcher calls: the handler table (ONVIF_ACTION_COUNT rows, row i
// holds action id i), the snapshot download and the length of the pause of
// the rows flagged PAUSES.
//
// Where a request runs follows its row's flags (soap/action_list.def): on
// the receive worker that read it when the action makes no device request
// (no CALLS) and no credential check or default-password test is due; every
// other request, and every snapshot download, may wait: it runs in place on
// at most 3 of the 4 workers, beyond them on the wait lane, so that
// requests waiting on the configuration service never hold the workers the
// quick ones need. A request keeps the deadline it got on arrival
// (ONVIF_DEVICE_TIMEOUT_MS for all its device requests together); when the
// service does not answer it gets the "not ready" receiver fault.
//
// A row flagged PAUSES (PullMessages) runs its beforePause check, then is
// parked for `pauseMs()` with no thread waiting, then authenticated and
// handled on the wait lane; its deadline starts after the pause, and a
// client that leaves during the pause is never handled. Beyond the park's
// room the request gets FAULT_TOO_MANY_WAITING at once (logged once
// per episode), beyond the lane's the "not ready" fault. A snapshot
// download is an HTTP GET, not SOAP: without room, or with its deadline past
// when a thread takes it up, it gets a plain 503 with Retry-After.
typedef uint32_t OnvifPauseFn(void);
struct OnvifServices {
    const OnvifFunMapEntry *funMap;
    OnvifSnapshotDownload *snapshotDownload;
    OnvifPauseFn *pauseMs;  // null: rows flagged PAUSES do not pause
};

// Installs the services (the manager, before the request server starts; tests
// with tables of their own). Null: every action answers ter:ActionNotSupported
// and the snapshot download 404.
void Dispatch_SetServices(const OnvifServices *services);

// The receive callback: routes, parses and classifies the request once,
// answers it at once when nothing in it waits, else returns where the rest
// runs (the wait lane, in place where a worker may; the park for a pause).
UdsNext UdsRecvCb(UdsServer *server, int conn, const char *data, int len, void *userData);
int UdsRspHandle400(UdsServer *server, int conn);

// Handler of the rows whose action is not built yet: ter:ActionNotSupported.
int OnvifAction_NotImplemented(std::string *reply, XmlDetail *detail, const char *body);

// The snapshot slot's default: 404 Not Found.
void Dispatch_SnapshotNotAvailable(UdsServer *server, int conn, const char *data, int len);

// The request text as the debug dump prints it: the value of every
// Authorization header and the content of every element whose name contains
// "Password" or "Nonce" are replaced by "***".
std::string Dispatch_MaskRequest(const char *data, size_t len);
