// camsim: the stand-in of the camera's configuration service. Loads the state,
// serves the socket until SIGINT or SIGTERM. Started by the launcher and the tests.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "sim/camsim_server.h"
#include "sim/camsim_state.h"

namespace {

// Runs the simulator as one process: settings come from the environment and then the command line,
// the state is loaded, and the server runs until a signal asks it to stop, after which the state
// is saved. The server works on the same CamsimState object that is saved at the end. Bad
// arguments exit with 2, a failed load or start with 1. This flag is the only link between the
// signal handler and the server loop, hence its type, which a handler may write.
volatile sig_atomic_t s_stop = 0;

// Only sets the flag, since little else is allowed inside a signal handler; saving happens in main
// after Run returns.
void OnSignal(int) { s_stop = 1; }

void Usage() {
    fprintf(
        stderr,
        "usage: camsim [--socket PATH] [--state FILE] [--http-port N] [--rtsp-port N] [--realm "
        "TEXT]\n"
        "              [--ifname NAME] [--snap-dir DIR] [--kind fixed|dome|lens]\n"
        "Secrets come from the environment only: CAMSIM_ADMIN_PASSWORD, CAMSIM_DEFAULT_PASSWORD,\n"
        "CAMSIM_SERVICE_PASSWORD (or ONVIF_SERVICE_PASSWORD).\n");
}

}  // namespace

int main(int argc, char **argv) {
    CamsimSettings settings;
    // Read first, so that options given on the command line override the environment.
    CamsimSettings_FromEnv(&settings);
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        // Tested before the value check because help is the one option that takes no value.
        if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        }
        if (!value) {
            Usage();
            return 2;
        }
        if (arg == "--socket")
            settings.socketPath = value;
        else if (arg == "--state")
            settings.statePath = value;
        else if (arg == "--http-port") {
            settings.httpPort = atoi(value);
            settings.httpPortSet = true;
        } else if (arg == "--rtsp-port") {
            settings.rtspPort = atoi(value);
            settings.rtspPortSet = true;
        } else if (arg == "--realm")
            settings.realm = value;
        else if (arg == "--ifname")
            settings.ifname = value;
        else if (arg == "--snap-dir")
            settings.snapDir = value;
        else if (arg == "--kind")
            settings.kind = value;
        else {
            Usage();
            return 2;
        }
        // Steps over the value just used: with "--kind dome" at 1 and 2, the loop goes on at 3.
        i++;
    }
    int isOfDome = 0, lensSupport = 0;
    // An empty kind is accepted and means none was asked for. The two numbers are not used here;
    // the call only checks the name before anything is loaded.
    if (!settings.kind.empty() &&
        CamsimKind_Identity(settings.kind, &isOfDome, &lensSupport) != 0) {
        fprintf(stderr, "camsim: kind '%s' is not fixed, dome or lens\n", settings.kind.c_str());
        return 2;
    }
    if (settings.servicePassword.empty())
        fprintf(stderr,
                "camsim: no service password set: the daemon's own requests will be refused\n");

    CamsimState state;
    std::string error;
    if (state.Load(settings, &error) != 0) {
        fprintf(stderr, "camsim: %s\n", error.c_str());
        return 1;
    }
    const char *admin = state.UserPassword("admin");
    if (!admin || !*admin)
        fprintf(stderr, "camsim: user admin has no password: client logins will be refused\n");

    struct sigaction sa;
    // Zeroed flags leave out SA_RESTART, so a blocking wait such as poll or accept returns with
    // EINTR on a signal.
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Writing to a client that has hung up would otherwise end the process; now the write fails
    // with EPIPE.
    signal(SIGPIPE, SIG_IGN);

    // Holds a pointer to `state`, which is declared earlier and therefore destroyed after the
    // server.
    CamsimServer server(settings, &state);
    if (server.Start(&error) != 0) {
        fprintf(stderr, "camsim: %s\n", error.c_str());
        return 1;
    }
    fprintf(stderr, "camsim: serving %s with state %s\n", settings.socketPath.c_str(),
            settings.statePath.c_str());
    server.Run(&s_stop);
    if (state.Save(&error) != 0) fprintf(stderr, "camsim: %s\n", error.c_str());
    fprintf(stderr, "camsim: stopped\n");
    return 0;
}
