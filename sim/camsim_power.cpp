// camsim's requests to the launcher that runs the camera. Used by camsim's server.
#include "sim/camsim_power.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Builds and delivers the one-line requests that the launcher carries out. CamsimPower_Request
// runs every action through CamsimPower_Valid first, so a line reaches the file only in one of the
// accepted forms. The line is appended before the signal goes out, so the launcher has it to read
// when SIGUSR1 arrives.
bool CamsimPower_Valid(const std::string &action) {
    if (action == "reboot" || action == "stream-stop" || action == "stream-start") return true;
    static const char kAddress[] = "address ";
    // sizeof counts the terminating zero, so one less compares just the 8 characters of "address
    // ".
    if (action.compare(0, sizeof kAddress - 1, kAddress) != 0) return false;
    // The launcher hands this to ip(8): only a plain IPv4 address and prefix pass.
    const std::string arg = action.substr(sizeof kAddress - 1);
    const size_t slash = arg.find('/');
    if (slash == std::string::npos) return false;
    const std::string prefix = arg.substr(slash + 1);
    // Digits only, one or two of them, then the range: "24" passes, while "0", "33" and "024"
    // fail.
    if (prefix.empty() || prefix.size() > 2 ||
        prefix.find_first_not_of("0123456789") != std::string::npos || atoi(prefix.c_str()) < 1 ||
        atoi(prefix.c_str()) > 32)
        return false;
    struct in_addr a;
    return inet_pton(AF_INET, arg.substr(0, slash).c_str(), &a) == 1;
}

int CamsimPower_Request(const CamsimSettings &settings, const std::string &action,
                        std::string *error) {
    if (!CamsimPower_Valid(action)) {
        *error = "not a launcher action: " + action;
        return -1;
    }
    // A pid of 0 or below would make kill() address process groups instead of one process.
    if (settings.launcherPid <= 0 || settings.launcherRequests.empty()) {
        *error = "no launcher runs this camera (CAMSIM_LAUNCHER_PID, CAMSIM_LAUNCHER_REQUESTS)";
        return -1;
    }
    // O_APPEND puts each request after those still in the file; O_NOFOLLOW refuses a path whose
    // last part is a symbolic link.
    int fd = open(settings.launcherRequests.c_str(),
                  O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = "cannot write " + settings.launcherRequests + ": " + strerror(errno);
        return -1;
    }
    const std::string line = action + "\n";
    const ssize_t n = write(fd, line.data(), line.size());
    close(fd);
    // Catches a short write as well as -1, and the launcher is not signalled then.
    if (n != static_cast<ssize_t>(line.size())) {
        *error = "cannot write " + settings.launcherRequests;
        return -1;
    }
    if (kill(settings.launcherPid, SIGUSR1) != 0) {
        *error = "cannot signal the launcher: " + std::string(strerror(errno));
        return -1;
    }
    return 0;
}
