// A process's own figures for the benchmarks, read from /proc: CPU time
// (user + system, all threads), resident memory and open descriptors. Used
// by the load drivers to charge onvifd alone, not the driver or the kernel's
// work on the driver's side of the socket.
#pragma once

#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

// CPU time the process has used so far, in ms; -1 when it cannot be read.
inline double ProcCpuMs(pid_t pid) {
    if (pid <= 0) return -1;
    char path[64];
    snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
    FILE *fp = fopen(path, "r");
    if (!fp) return -1;
    char buf[1024];
    size_t n = fread(buf, 1, sizeof(buf) - 1, fp);
    fclose(fp);
    buf[n] = '\0';
    // The command name may hold spaces: the fields after its ")" start with
    // the state (field 3); utime and stime are fields 14 and 15.
    const char *p = strrchr(buf, ')');
    if (!p) return -1;
    unsigned long long utime = 0, stime = 0;
    if (sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return -1;
    return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A "kB" figure of /proc/PID/status ("VmRSS", "VmHWM"); -1 when unknown.
inline long ProcStatusKiB(pid_t pid, const char *field) {
    char path[64];
    snprintf(path, sizeof(path), "/proc/%d/status", static_cast<int>(pid));
    FILE *fp = fopen(path, "r");
    if (!fp) return -1;
    char line[256];
    long kib = -1;
    const size_t len = strlen(field);
    while (fgets(line, sizeof(line), fp)) {
        if (strncmp(line, field, len) == 0 && line[len] == ':') {
            sscanf(line + len + 1, "%ld", &kib);
            break;
        }
    }
    fclose(fp);
    return kib;
}

// Open descriptors of the process; -1 when unknown.
inline int ProcOpenFds(pid_t pid) {
    char path[64];
    snprintf(path, sizeof(path), "/proc/%d/fd", static_cast<int>(pid));
    DIR *d = opendir(path);
    if (!d) return -1;
    int n = 0;
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}
