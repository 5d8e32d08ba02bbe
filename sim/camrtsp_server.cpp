// camrtsp's RTSP server on GStreamer: three mounts, a live H.264 or H.265 test picture
// each, encoded only while somebody watches. Run by camrtsp's main.
//
// Threads: the main loop (listening socket, session expiry, signals); the
// server's client threads, which read the stream's settings from the
// configuration service when a viewer needs a pipeline (gen_key) and build
// it (create_element); per running pipeline the appsrc streaming thread,
// which draws each frame, and the encoder's threads. Shared between them:
// the camera clock's offset (an atomic), nothing else.
#include "sim/camrtsp_server.h"

#include <errno.h>
#include <malloc.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <memory>
#include <vector>

#include <glib-unix.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>
#include <gst/video/video.h>

#include "sim/camrtsp_device.h"
#include "sim/test_pattern.h"

namespace {

void Log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void Log(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const std::string text = CamRtsp_FormatV(fmt, ap);
    va_end(ap);
    fprintf(stderr, "camrtsp: %s\n", text.c_str());
}

// The camera's clock is the camera's, not a stream's: every read refreshes
// it and every running picture shows it.
std::atomic<int64_t> s_clock_offset{0};
// Pipelines alive, so that a stop waits for each to end.
std::atomic<int> s_feeds{0};

const char *ProfileName(int profile) {
    return profile == 0 ? "baseline" : profile == 1 ? "main" : "high";
}

// ---- one running picture ---------------------------------------------------

// What the appsrc of one pipeline draws; owned by the appsrc's callbacks
// and released with the pipeline.
struct Feed {
    CamRtspView view;
    GstVideoInfo info;
    GstBufferPool *pool = nullptr;
    uint64_t frame = 0;
    std::string settingsText;

    Feed() { s_feeds++; }
    ~Feed() {
        if (pool) {
            gst_buffer_pool_set_active(pool, FALSE);
            gst_object_unref(pool);
        }
        Log("stream %d: encoder stopped after %llu frames", view.stream.stream,
            static_cast<unsigned long long>(frame));
        // The encoder's threads leave their malloc arenas behind.
        malloc_trim(0);
        s_feeds--;
    }
};

void FeedDelete(gpointer p) { delete static_cast<Feed *>(p); }

// Waits until the frame is due on the pipeline's clock: appsrc pushes as
// fast as it is asked, and the picture must run in real time.
void WaitUntilDue(GstElement *src, GstClockTime pts) {
    GstClock *clock = gst_element_get_clock(src);
    if (!clock) return;
    const GstClockTime due = gst_element_get_base_time(src) + pts;
    const GstClockTime now = gst_clock_get_time(clock);
    if (due > now && due - now <= GST_SECOND) {
        GstClockID id = gst_clock_new_single_shot_id(clock, due);
        gst_clock_id_wait(id, nullptr);
        gst_clock_id_unref(id);
    }
    gst_object_unref(clock);
}

// appsrc's streaming thread: one frame each call.
void NeedData(GstAppSrc *src, guint, gpointer user) {
    Feed *f = static_cast<Feed *>(user);
    const int fps = f->view.stream.fps;
    const GstClockTime pts = gst_util_uint64_scale(f->frame, GST_SECOND, static_cast<guint64>(fps));
    WaitUntilDue(GST_ELEMENT(src), pts);

    GstBuffer *buf = nullptr;
    if (gst_buffer_pool_acquire_buffer(f->pool, &buf, nullptr) != GST_FLOW_OK) return;
    GstVideoFrame vf;
    if (!gst_video_frame_map(&vf, &f->info, buf, GST_MAP_WRITE)) {
        gst_buffer_unref(buf);
        return;
    }
    TestPatternImage image;
    image.width = GST_VIDEO_FRAME_WIDTH(&vf);
    image.height = GST_VIDEO_FRAME_HEIGHT(&vf);
    image.format = TestPatternFormat::I420;
    for (int p = 0; p < 3; p++) {
        image.plane[p] = static_cast<uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&vf, p));
        image.stride[p] = GST_VIDEO_FRAME_PLANE_STRIDE(&vf, p);
    }
    const time_t shown = time(nullptr) + static_cast<time_t>(s_clock_offset.load());
    TestPattern_Render(image, {f->view.cameraName, TestPattern_TimeText(shown), f->settingsText},
                       f->frame);
    gst_video_frame_unmap(&vf);

    GST_BUFFER_PTS(buf) = pts;
    GST_BUFFER_DURATION(buf) = gst_util_uint64_scale(1, GST_SECOND, static_cast<guint64>(fps));
    f->frame++;
    gst_app_src_push_buffer(src, buf);
}

// The encoder and payloader of a stream. x264's fastest preset codes
// Constrained Baseline; CABAC makes it Main, the 8x8 transform High. x265
// codes Main. Both keep under the bit rate (VBV of one second); the filler
// on the encoder's output brings the stream up to it.
std::string EncoderLaunch(const CamRtspStream &s) {
    if (CamRtsp_CodecOf(s) == CamRtspCodec::H265)
        return CamRtsp_Format(
            "x265enc name=enc tune=zerolatency speed-preset=ultrafast bitrate=%d key-int-max=%d "
            "option-string=\"vbv-maxrate=%d:vbv-bufsize=%d:pools=2:frame-threads=1\" "
            "! video/x-h265,profile=main,stream-format=byte-stream,alignment=au "
            "! rtph265pay name=pay0 pt=96 config-interval=-1",
            s.bitrateKbps, s.gop, s.bitrateKbps, s.bitrateKbps);
    const char *tools = s.profile == 0   ? ""
                        : s.profile == 1 ? "cabac=true "
                                         : "cabac=true dct8x8=true ";
    return CamRtsp_Format(
        "x264enc name=enc tune=zerolatency speed-preset=ultrafast threads=1 bitrate=%d "
        "vbv-buf-capacity=1000 key-int-max=%d %s"
        "! video/x-h264,profile=%s,stream-format=byte-stream,alignment=au "
        "! rtph264pay name=pay0 pt=96 config-interval=-1",
        s.bitrateKbps, s.gop, tools, ProfileName(s.profile));
}

// The encoder's output, one coded picture a buffer: the filler unit due
// after it is appended to the picture's buffer.
GstPadProbeReturn AddFiller(GstPad *, GstPadProbeInfo *info, gpointer user) {
    CamRtspFiller *filler = static_cast<CamRtspFiller *>(user);
    GstBuffer *buf = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buf) return GST_PAD_PROBE_OK;
    const size_t size = filler->After(gst_buffer_get_size(buf));
    if (size == 0) return GST_PAD_PROBE_OK;
    GstMemory *mem = gst_allocator_alloc(nullptr, size, nullptr);
    GstMapInfo map;
    if (!mem || !gst_memory_map(mem, &map, GST_MAP_WRITE)) {
        if (mem) gst_memory_unref(mem);
        return GST_PAD_PROBE_OK;
    }
    filler->Write(map.data, size);
    gst_memory_unmap(mem, &map);
    buf = gst_buffer_make_writable(buf);
    gst_buffer_append_memory(buf, mem);
    GST_PAD_PROBE_INFO_DATA(info) = buf;
    return GST_PAD_PROBE_OK;
}

void FillerDelete(gpointer p) { delete static_cast<CamRtspFiller *>(p); }

// The pipeline of one view: appsrc (the picture) -> encoder -> RTP
// payloader. Null with a log line when it cannot be built.
GstElement *BuildPipeline(const CamRtspView &asked) {
    CamRtspView view = asked;
    // Without GStreamer's x265 element (Debian's gstreamer1.0-plugins-bad) a
    // stream set to H.265 is still a stream: H.264, and the log says why.
    if (CamRtsp_CodecOf(view.stream) == CamRtspCodec::H265) {
        GstElementFactory *x265 = gst_element_factory_find("x265enc");
        if (x265) {
            gst_object_unref(x265);
        } else {
            Log("stream %d is set to H.265, but GStreamer has no x265enc "
                "(gstreamer1.0-plugins-bad): "
                "H.264",
                view.stream.stream);
            view.stream.encodeFormat = 0;
        }
    }
    const CamRtspStream &s = view.stream;
    const std::string launch = CamRtsp_Format(
        "( appsrc name=src is-live=true format=time max-bytes=%d "
        "caps=video/x-raw,format=I420,width=%d,height=%d,framerate=%d/1 ! %s )",
        s.width * s.height * 3, s.width, s.height, s.fps, EncoderLaunch(s).c_str());
    GError *error = nullptr;
    GstElement *bin =
        gst_parse_launch_full(launch.c_str(), nullptr, GST_PARSE_FLAG_PLACE_IN_BIN, &error);
    if (!bin || error) {
        Log("stream %d: cannot build the pipeline: %s", s.stream,
            error ? error->message : "unknown error");
        if (error) g_error_free(error);
        if (bin) gst_object_unref(bin);
        return nullptr;
    }
    if (GstElement *enc = gst_bin_get_by_name(GST_BIN(bin), "enc")) {
        GstPad *out = gst_element_get_static_pad(enc, "src");
        if (out) {
            gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, AddFiller,
                              new CamRtspFiller(CamRtsp_CodecOf(s), s.bitrateKbps, s.fps),
                              FillerDelete);
            gst_object_unref(out);
        }
        gst_object_unref(enc);
    }
    GstElement *src = gst_bin_get_by_name(GST_BIN(bin), "src");
    std::unique_ptr<Feed> feed(new Feed);
    feed->view = view;
    feed->settingsText = CamRtsp_SettingsText(s);
    gst_video_info_set_format(&feed->info, GST_VIDEO_FORMAT_I420, static_cast<guint>(s.width),
                              static_cast<guint>(s.height));
    GST_VIDEO_INFO_FPS_N(&feed->info) = s.fps;
    GST_VIDEO_INFO_FPS_D(&feed->info) = 1;
    GstCaps *caps = gst_video_info_to_caps(&feed->info);
    feed->pool = gst_video_buffer_pool_new();
    GstStructure *config = gst_buffer_pool_get_config(feed->pool);
    gst_buffer_pool_config_set_params(config, caps, static_cast<guint>(feed->info.size), 2, 0);
    gst_caps_unref(caps);
    if (!src || !gst_buffer_pool_set_config(feed->pool, config) ||
        !gst_buffer_pool_set_active(feed->pool, TRUE)) {
        Log("stream %d: cannot set up the frame buffers", s.stream);
        if (src) gst_object_unref(src);
        gst_object_unref(bin);
        return nullptr;
    }
    Log("stream %d: encoder starts: %s, I-frame every %d frames, %s", s.stream,
        feed->settingsText.c_str(), s.gop, CamRtsp_CodecText(s).c_str());
    GstAppSrcCallbacks callbacks;
    memset(&callbacks, 0, sizeof callbacks);
    callbacks.need_data = NeedData;
    gst_app_src_set_callbacks(GST_APP_SRC(src), &callbacks, feed.release(), FeedDelete);
    gst_object_unref(src);
    return bin;
}

// ---- the media factory of one mount ------------------------------------------

// Viewers with the same settings share one pipeline, so the media's key is
// the settings: a viewer arriving after a change gets a pipeline of its own
// with the new settings, the ones watching keep theirs.
struct CamRtspFactory {
    GstRTSPMediaFactory parent;
    int stream;
    const CamRtspSettings *settings;
};
struct CamRtspFactoryClass {
    GstRTSPMediaFactoryClass parent_class;
};

GType camrtsp_factory_get_type();
G_DEFINE_TYPE(CamRtspFactory, camrtsp_factory, GST_TYPE_RTSP_MEDIA_FACTORY)

// gen_key and create_element run one after the other on the same client
// thread for a new pipeline: the view read for the key is the one built.
thread_local std::unique_ptr<CamRtspView> t_view;

gchar *FactoryGenKey(GstRTSPMediaFactory *factory, const GstRTSPUrl *url) {
    CamRtspFactory *self = reinterpret_cast<CamRtspFactory *>(factory);
    std::vector<std::string> notes;
    t_view.reset(
        new CamRtspView(CamRtsp_ReadView(self->stream, self->settings->servicePassword, &notes)));
    for (const std::string &n : notes) Log("%s", n.c_str());
    s_clock_offset.store(t_view->clockOffset);
    const CamRtspStream &s = t_view->stream;
    return g_strdup_printf("%s|%dx%d|%d|%d|%d|%d|%d|%s", url->abspath, s.width, s.height, s.fps,
                           s.bitrateKbps, s.gop, s.profile, static_cast<int>(CamRtsp_CodecOf(s)),
                           t_view->cameraName.c_str());
}

GstElement *FactoryCreateElement(GstRTSPMediaFactory *factory, const GstRTSPUrl *) {
    CamRtspFactory *self = reinterpret_cast<CamRtspFactory *>(factory);
    std::unique_ptr<CamRtspView> view = std::move(t_view);
    if (!view) {
        std::vector<std::string> notes;
        view.reset(new CamRtspView(
            CamRtsp_ReadView(self->stream, self->settings->servicePassword, &notes)));
        for (const std::string &n : notes) Log("%s", n.c_str());
    }
    return BuildPipeline(*view);
}

void camrtsp_factory_class_init(CamRtspFactoryClass *klass) {
    GstRTSPMediaFactoryClass *base = GST_RTSP_MEDIA_FACTORY_CLASS(klass);
    base->gen_key = FactoryGenKey;
    base->create_element = FactoryCreateElement;
}

void camrtsp_factory_init(CamRtspFactory *self) {
    self->stream = 0;
    self->settings = nullptr;
}

// ---- the main loop -----------------------------------------------------------

gboolean OnStopSignal(gpointer loop) {
    Log("stopping");
    g_main_loop_quit(static_cast<GMainLoop *>(loop));
    return G_SOURCE_CONTINUE;  // removed with the other one on the way out
}

gboolean OnSessionsExpired(GstRTSPSessionPool *pool, gpointer) {
    gst_rtsp_session_pool_cleanup(pool);
    return G_SOURCE_CONTINUE;
}

GstRTSPFilterResult CloseClient(GstRTSPServer *, GstRTSPClient *, gpointer) {
    return GST_RTSP_FILTER_REMOVE;
}

const char kPeerKey[] = "camrtsp-peer";
// The role every factory grants its viewers: the account's token carries it.
const char kViewerRole[] = "viewer";

// Digest with the camera's account, as recorders expect: they send the
// ONVIF credentials to RTSP. A request without them gets 401 and a
// challenge; without a password set, nobody gets in.
GstRTSPAuth *NewAuth(const CamRtspSettings &settings) {
    GstRTSPAuth *auth = gst_rtsp_auth_new();
    gst_rtsp_auth_set_supported_methods(auth, GST_RTSP_AUTH_DIGEST);
    gst_rtsp_auth_set_realm(auth, settings.realm.c_str());
    if (!settings.password.empty()) {
        GstRTSPToken *token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING,
                                                 kViewerRole, nullptr);
        gst_rtsp_auth_add_digest(auth, settings.user.c_str(), settings.password.c_str(), token);
        gst_rtsp_token_unref(token);
    }
    return auth;
}

void OnClientClosed(GstRTSPClient *client, gpointer) {
    const char *peer = static_cast<const char *>(g_object_get_data(G_OBJECT(client), kPeerKey));
    Log("viewer %s left", peer ? peer : "?");
}

void OnClientConnected(GstRTSPServer *, GstRTSPClient *client, gpointer) {
    GstRTSPConnection *conn = gst_rtsp_client_get_connection(client);
    const char *ip = conn ? gst_rtsp_connection_get_ip(conn) : nullptr;
    g_object_set_data_full(G_OBJECT(client), kPeerKey, g_strdup(ip ? ip : "?"), g_free);
    Log("viewer %s connected", ip ? ip : "?");
    g_signal_connect(client, "closed", G_CALLBACK(OnClientClosed), nullptr);
}

}  // namespace

int CamRtspSettings_FromEnv(CamRtspSettings *s, std::string *error) {
    if (const char *v = getenv("CAMRTSP_ADDRESS"); v && *v) s->address = v;
    if (const char *v = getenv("CAMRTSP_PORT"); v && *v) {
        char *end = nullptr;
        errno = 0;
        const long port = strtol(v, &end, 10);
        if (errno || *end || port < 0 || port > 65535) {
            *error = CamRtsp_Format("CAMRTSP_PORT: not a port: '%s'", v);
            return -1;
        }
        s->port = static_cast<int>(port);
    }
    if (const char *v = getenv("ONVIF_SERVICE_PASSWORD"); v && *v) s->servicePassword = v;
    if (const char *v = getenv("CAMRTSP_USER"); v && *v) s->user = v;
    if (const char *v = getenv("CAMRTSP_PASSWORD"); v && *v) s->password = v;
    if (const char *v = getenv("CAMRTSP_REALM"); v && *v) s->realm = v;
    if (const char *v = getenv("CAMRTSP_OPEN"); v && *v) {
        if (strcmp(v, "1") != 0 && strcmp(v, "0") != 0) {
            *error = CamRtsp_Format("CAMRTSP_OPEN: 1 or 0, not '%s'", v);
            return -1;
        }
        s->open = strcmp(v, "1") == 0;
    }
    return 0;
}

int CamRtsp_Serve(const CamRtspSettings &settings) {
    gst_init(nullptr, nullptr);
    if (settings.servicePassword.empty())
        Log("no service password (ONVIF_SERVICE_PASSWORD): reads are refused, every stream has its "
            "defaults");

    GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
    GstRTSPServer *server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server, settings.address.c_str());
    const std::string service = std::to_string(settings.port);
    gst_rtsp_server_set_service(server, service.c_str());
    GstRTSPMountPoints *mounts = gst_rtsp_server_get_mount_points(server);
    for (const CamRtspMount &m : CAMRTSP_MOUNTS) {
        CamRtspFactory *f =
            static_cast<CamRtspFactory *>(g_object_new(camrtsp_factory_get_type(), nullptr));
        f->stream = m.stream;
        f->settings = &settings;
        gst_rtsp_media_factory_set_shared(GST_RTSP_MEDIA_FACTORY(f), TRUE);
        if (!settings.open)
            gst_rtsp_media_factory_add_role(GST_RTSP_MEDIA_FACTORY(f), kViewerRole,
                                            GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN,
                                            TRUE, GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT,
                                            G_TYPE_BOOLEAN, TRUE, nullptr);
        // DESCRIBE looks the path up without the query, SETUP and PLAY with
        // it: a client that appends the stream's control to the URL it was
        // given asks for "/ch01.264?dev=1/stream=0". Both paths lead to the
        // one factory, so both requests reach the same shared pipeline.
        g_object_ref(f);
        gst_rtsp_mount_points_add_factory(mounts, m.path, GST_RTSP_MEDIA_FACTORY(f));
        const std::string withQuery = std::string(m.path) + CAMRTSP_QUERY;
        gst_rtsp_mount_points_add_factory(mounts, withQuery.c_str(), GST_RTSP_MEDIA_FACTORY(f));
    }
    g_object_unref(mounts);
    g_signal_connect(server, "client-connected", G_CALLBACK(OnClientConnected), nullptr);
    if (!settings.open) {
        GstRTSPAuth *auth = NewAuth(settings);
        gst_rtsp_server_set_auth(server, auth);
        g_object_unref(auth);
        if (settings.password.empty())
            Log("no password for %s (CAMRTSP_PASSWORD) and the stream is not open: every viewer "
                "is refused",
                settings.user.c_str());
    }

    int rc = 0;
    const guint serverSource = gst_rtsp_server_attach(server, nullptr);
    if (serverSource == 0) {
        Log("cannot listen on %s:%d", settings.address.c_str(), settings.port);
        rc = 1;
    } else {
        // Expired sessions (a viewer gone without TEARDOWN) are swept when
        // one is due, not on a periodic timer: an idle camera sleeps.
        GstRTSPSessionPool *pool = gst_rtsp_server_get_session_pool(server);
        GSource *expiry = gst_rtsp_session_pool_create_watch(pool);
        g_source_set_callback(expiry, G_SOURCE_FUNC(OnSessionsExpired), nullptr, nullptr);
        g_source_attach(expiry, nullptr);
        g_object_unref(pool);
        const guint sigint = g_unix_signal_add(SIGINT, OnStopSignal, loop);
        const guint sigterm = g_unix_signal_add(SIGTERM, OnStopSignal, loop);
        Log("listening on rtsp://%s:%d%s, %s, %s (%s)", settings.address.c_str(),
            gst_rtsp_server_get_bound_port(server), CAMRTSP_MOUNTS[0].path, CAMRTSP_MOUNTS[1].path,
            CAMRTSP_MOUNTS[2].path, settings.open ? "open" : "Digest");
        g_main_loop_run(loop);
        g_source_remove(sigint);
        g_source_remove(sigterm);
        // Viewers are closed before the server goes, so that every pipeline
        // stops in order: their teardown runs on this context.
        gst_rtsp_server_client_filter(server, CloseClient, nullptr);
        const gint64 until = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
        while (s_feeds.load() > 0 && g_get_monotonic_time() < until)
            if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(10000);
        if (s_feeds.load() > 0) Log("%d pipelines did not stop within 5 s", s_feeds.load());
        g_source_destroy(expiry);
        g_source_unref(expiry);
        g_source_remove(serverSource);
    }
    g_object_unref(server);
    g_main_loop_unref(loop);
    gst_deinit();
    Log("stopped");
    return rc;
}
