// Fuzz target of the whole request path: any bytes as nginx forwards them,
// written to the daemon's Unix-domain request server, through the routing,
// HTTP and SOAP parsing, the authentication policy (on or off, as bit 0 of
// the first byte says; the bits above pick the kind of camera) and the
// handler, to the reply the server writes. The camera is
// camsim's in memory (fuzz/handler_env.h). The server answers every input
// and closes the connection within the deadline; a reply is empty or a
// whole HTTP reply with XML. Subscriptions and pull points answer
// ter:ActionNotSupported here (they keep state and threads beyond one
// request, and a push subscription would send Notify off this host).
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "fuzz/handler_env.h"
#include "runtime/manager_context.h"
#include "services/handler_table.h"
#include "soap/action_table.h"
#include "soap/dispatch.h"
#include "transport/uds_server.h"

namespace {

std::string g_path;
UdsServer *g_server = nullptr;
OnvifFunMapEntry g_table[ONVIF_ACTION_COUNT];
OnvifServices g_services{g_table, Dispatch_SnapshotNotAvailable, nullptr};

void StartOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int id = 0; id < ONVIF_ACTION_COUNT; ++id) g_table[id] = s_onvif_fun_map[id];
        for (int id : {ONVIF_ACTION_Subscribe, ONVIF_ACTION_Renew, ONVIF_ACTION_Unsubscribe,
                       ONVIF_ACTION_CreatePullPointSubscription, ONVIF_ACTION_PullMessages,
                       ONVIF_ACTION_PullPointSetSynchronizationPoint}) {
            g_table[id] = OnvifFunMapEntry{id, OnvifAction_NotImplemented, nullptr, nullptr};
        }
        Dispatch_SetServices(&g_services);
        char dir[] = "/tmp/onvif-fuzz-XXXXXX";
        if (mkdtemp(dir) == nullptr) abort();
        g_path = std::string(dir) + "/onvif.sock";
        if (Utils_UdsServerStart(g_path.c_str(), 100, 16384, UdsRecvCb, &s_onvif_mgr_ct,
                                 &g_server) != 0)
            abort();
        s_onvif_mgr_ct.state.store(ONVIF_MGR_STARTED);
        // The server's threads end, and its socket goes, before the process does.
        atexit([] {
            Utils_UdsServerStop(&g_server);
            unlink(g_path.c_str());
            rmdir(g_path.substr(0, g_path.rfind('/')).c_str());
        });
    });
}

void SetAuth(int on) {
    OnvifCfgStruct cfg = OnvifMgr_CfgSnapshot();
    if (cfg.authEnable == on) return;
    cfg.authEnable = on;
    OnvifMgr_SetCfgRecord(cfg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size > 16385) return 0;  // one receive is at most 16384 bytes
    HandlerEnv_Fresh(data[0] >> 1);
    StartOnce();
    SetAuth(data[0] & 1);

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) abort();
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", g_path.c_str());
    if (connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) != 0) abort();
    // One write, as nginx hands a request over, then the end of it.
    size_t sent = 0;
    while (sent < size - 1) {
        const ssize_t n = send(fd, data + 1 + sent, size - 1 - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    std::string reply;
    char buf[4096];
    for (;;) {
        struct pollfd readable = {fd, POLLIN, 0};
        // Far beyond every device deadline: a request the server never ends.
        if (poll(&readable, 1, 60000) != 1) abort();
        const ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) break;
        reply.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    HandlerEnv_CheckReply(reply);
    return 0;
}
