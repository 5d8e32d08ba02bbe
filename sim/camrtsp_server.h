// camrtsp's RTSP server on GStreamer: the three stream paths, each a live
// H.264 or H.265 test picture encoded only while somebody watches. Run by camrtsp's main.
#pragma once

#include <string>

// camrtsp's settings, from the environment.
struct CamRtspSettings {
    std::string address = "0.0.0.0";  // CAMRTSP_ADDRESS: where the server listens
    int port = 554;                   // CAMRTSP_PORT; 0 takes a free port (said in the log)
    std::string servicePassword;      // ONVIF_SERVICE_PASSWORD: the internal identity
    // Viewers authenticate with HTTP Digest as the camera's account
    // (CAMRTSP_USER, CAMRTSP_PASSWORD) unless the stream is open (CAMRTSP_OPEN=1).
    std::string user = "admin";
    std::string password;
    std::string realm = "IPCamera";  // CAMRTSP_REALM
    bool open = false;
};

// 0, or -1 with *error when a variable holds no usable value.
int CamRtspSettings_FromEnv(CamRtspSettings *s, std::string *error);

// Listens and serves until SIGINT or SIGTERM; the process's exit code.
int CamRtsp_Serve(const CamRtspSettings &settings);
