// The snapshot download: authentication, the camera's picture file, one
// reply written on the connection. Called by the dispatcher.
#include "services/media/snapshot.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <limits.h>

#include <memory>

#include "platform/common_log.h"
#include "platform/common_sys.h"
#include "runtime/manager_context.h"
#include "services/media/media_tokens.h"
#include "services/media/uri_templates.h"
#include "services/media/video_device.h"
#include "soap/auth.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "soap/http_intake.h"
#include "transport/uds_server.h"

namespace {

// A picture larger than this is not one of the camera's: it is not loaded.
constexpr int64_t kMaxPictureBytes = 32 * 1024 * 1024;

// Lets unique_ptr close the file on each early return of HttpRsp_Snapshot. unique_ptr does not
// call it for a null pointer, so a failed open closes nothing.
struct FileClose {
    void operator()(FILE *fp) const { Common_File_fClose(fp); }
};

// Sends by length, not up to a zero byte, because a picture may contain zeros. A failed write is
// only logged; callers get no result and do not retry.
void Send(UdsServer *server, int conn, const std::string &reply) {
    if (Utils_UdsSendData(server, conn, reply.data(), reply.size()) != 0) {
        LOG_WARN("reply of %d bytes not written\n", static_cast<int>(reply.size()));
    }
}

void SendUnavailable(UdsServer *server, int conn) {
    Send(server, conn, std::string(ONVIF_HTTP_SNAPSHOT_503));
}

}  // namespace

// "/onvif/GetSnapshot?stream=1" gives 1. The target is copied by its length, so it need not end in
// a zero. A null or empty target, or one without "?", gives 0, the main stream.
int Snapshot_RequestStream(const char *target, int targetLen) {
    if (target == nullptr || targetLen <= 0) {
        return 0;
    }
    const std::string url(target, static_cast<size_t>(targetLen));
    const size_t query = url.find('?');
    if (query == std::string::npos) {
        return 0;
    }
    size_t pos = query + 1;
    while (pos < url.size()) {
        size_t end = url.find('&', pos);
        if (end == std::string::npos) {
            end = url.size();
        }
        // The name must stand at the start of a parameter, so "xstream=2" does not match. An empty
        // "stream=" is passed over and the search goes on.
        if (url.compare(pos, 7, "stream=") == 0 && pos + 7 < end) {
            const std::string value = url.substr(pos + 7, end - pos - 7);
            char *stop = nullptr;
            errno = 0;
            const long v = strtol(value.c_str(), &stop, 10);
            // The whole value must be a number that fits an int: "1x" is rejected because strtol
            // stops at the "x".
            if (stop != value.c_str() && *stop == '\0' && errno != ERANGE && v >= INT_MIN &&
                v <= INT_MAX) {
                return static_cast<int>(v);
            }
            // The first "stream=" with a value decides. When that value is bad, later ones are not
            // tried.
            return 0;
        }
        // For the last parameter this moves past the end of the text, which ends the loop.
        pos = end + 1;
    }
    return 0;
}

// Returns 0 with head and picture in *reply, or -1 with *reply empty, so a caller never holds half
// a reply.
int HttpRsp_Snapshot(std::string *reply, const std::string &path) {
    reply->clear();
    std::unique_ptr<FILE, FileClose> fp(Common_File_fOpen(path.c_str(), "r"));
    if (!fp) {
        LOG_ERR("fd open failed!\n");
        return -1;
    }
    // The size is found by seeking to the end and asking for the position; the file must be
    // rewound afterwards or the read would start at the end.
    if (Common_File_fSeek(fp.get(), 0, SEEK_END) != 0) {
        LOG_ERR("fd open failed!\n");
        return -1;
    }
    const int64_t size = Common_File_fTell(fp.get());
    // Checked before the buffer is allocated. The limit of 33554432 bytes also keeps the size
    // within the int that the head is printed with.
    if (size < 0 || size > kMaxPictureBytes || Common_File_fSeek(fp.get(), 0, SEEK_SET) != 0) {
        LOG_ERR("snapshot %s: size %lld cannot be sent\n", path.c_str(),
                static_cast<long long>(size));
        return -1;
    }
    std::string out = StrFormat(ONVIF_HTTP_SNAPSHOT_HEAD, static_cast<int>(size));
    // The picture is read straight in behind the head, so this offset marks where its first byte
    // goes.
    const size_t head = out.size();
    out.resize(head + static_cast<size_t>(size));
    // The whole picture or nothing: its length is in the head already.
    if (size > 0 && Common_File_fRead(&out[head], 1, static_cast<size_t>(size), fp.get()) !=
                        static_cast<size_t>(size)) {
        LOG_ERR("snapshot %s: read failed\n", path.c_str());
        return -1;
    }
    *reply = std::move(out);
    return 0;
}

void OnvifAction_GetSnapShot(UdsServer *server, int conn, const char *data, int len) {
    AuthResult auth{};
    HttpRequest request{};
    HttpParser_Post(data, len, &request, &auth);
    // The Digest answer is over the method of this request.
    if (auth.present) {
        AuthResult_SetText(&auth.httpMethod, "GET", -1);
    }
    const OnvifCfgStruct cfg = OnvifMgr_CfgSnapshot();
    // The Digest answer must name this request's target ("/onvif/GetSnapshot?stream=N").
    const std::string target =
        request.url != nullptr ? std::string(request.url, static_cast<size_t>(request.urlLen)) : "";
    const AuthOutcome outcome = Auth_Decide(cfg.authEnable, 1, &auth, target);
    const bool stale = auth.nonceStale != 0;
    FreeAuthResult(&auth);
    if (outcome == AUTH_CHALLENGE) {
        std::string reply;
        if (stale) {
            HttpRsp_Unauth401Stale(&reply);
        } else {
            HttpRsp_Unauth401(&reply);
        }
        Send(server, conn, reply);
        return;
    }
    if (outcome == AUTH_UNAVAILABLE) {
        // The configuration service that checks the account does not answer.
        SendUnavailable(server, conn);
        return;
    }
    if (outcome == AUTH_REFUSE) {
        LOG_ERR("auth failed\n");
        std::string reply;
        HttpRsp_BadReq400(&reply);
        Send(server, conn, reply);
        return;
    }

    const int stream = Snapshot_RequestStream(request.url, request.urlLen);
    LOG_DBG("stream:[%d]\n", stream);
    if (stream < 0 || stream >= MEDIA_STREAM_COUNT) {
        // The encoder would be asked for a picture of a stream it does not have.
        LOG_WARN("snapshot of stream %d: no such stream\n", stream);
        Send(server, conn, std::string(ONVIF_HTTP_SNAPSHOT_404));
        return;
    }
    std::string path;
    RestOnvif_RequestSnapPath(0, 0, stream, &path);
    if (path.empty()) {
        LOG_ERR("get pic failed!\n");
        SendUnavailable(server, conn);
        return;
    }
    std::string reply;
    if (HttpRsp_Snapshot(&reply, path) != 0) {
        SendUnavailable(server, conn);
        return;
    }
    Send(server, conn, reply);
}
