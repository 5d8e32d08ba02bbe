// camrtsp: the stand-in of the camera's RTSP server. Serves the main, sub and
// third stream as live test pictures. Started by the launcher and the tests.
#include <malloc.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "sim/camrtsp_server.h"

int main(int argc, char **argv) {
    if (argc > 1) {
        const bool help = strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0;
        fprintf(
            help ? stdout : stderr,
            "usage: camrtsp\n"
            "Settings come from the environment: CAMRTSP_PORT (554; 0 a free port), "
            "CAMRTSP_ADDRESS\n"
            "(0.0.0.0), CAMSIM_SOCKET (the configuration service), ONVIF_SERVICE_PASSWORD (the\n"
            "internal identity that reads the streams' settings), CAMRTSP_USER (admin) and\n"
            "CAMRTSP_PASSWORD (the account viewers authenticate as, HTTP Digest), CAMRTSP_REALM\n"
            "(IPCamera), CAMRTSP_OPEN (1: no authentication).\n");
        return help ? 0 : 2;
    }
    CamRtspSettings settings;
    std::string error;
    if (CamRtspSettings_FromEnv(&settings, &error) != 0) {
        fprintf(stderr, "camrtsp: %s\n", error.c_str());
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    // Frames and the encoder's pictures are large blocks. With a fixed mmap
    // threshold they go back to the system when a pipeline stops; glibc's
    // sliding threshold would keep tens of MiB per camera after the first
    // viewer.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    return CamRtsp_Serve(settings);
}
