// Test helper: child processes of the fixtures: their environment, a start
// with output to files, a stop, short programs run to their end with a
// deadline, and waiting for a text in a log file. Used by daemon_process,
// camrtsp_process and rtsp_probe.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

int64_t Child_NowMs();
// The whole file, "" when it cannot be read.
std::string Child_ReadFile(const std::string &path);

// The environment of a child: ours, with `overrides` replacing or adding.
std::vector<std::string> Child_Env(const std::map<std::string, std::string> &overrides);
// The network a child runs in: the test's own, or a network namespace made
// for it alone (only loopback, up: a daemon there joins no group on a LAN and
// reaches none), or a named one of `ip netns` (a namespace the
// test made, /run/netns/NAME).
struct ChildNet {
    enum Kind { INHERIT, PRIVATE, NAMED };
    Kind kind = INHERIT;
    std::string name;
};

// fork + exec of `binary` with stdout and stderr to the files (created
// afresh); stdin is /dev/null and the child dies with the test. -1 when it
// could not start (also when its network could not be set up).
pid_t Child_Spawn(const std::string &binary, const std::vector<std::string> &args,
                  const std::vector<std::string> &env, const std::string &outPath,
                  const std::string &errPath, const ChildNet &net = ChildNet());
// SIGTERM, SIGKILL after `graceMs`, and reaps the child: its exit code,
// 128 + signal when a signal ended it.
int Child_End(pid_t pid, int graceMs);

// Runs argv[0] (looked up in PATH) with stdin /dev/null until it ends or
// `timeoutMs` passed (then it is killed); its exit code, -1 when it could not
// run or was killed. Standard output goes to *out, standard error to *err
// (when given).
int Child_Run(const std::vector<std::string> &argv, std::string *out, std::string *err,
              int timeoutMs);

// How often `text` occurs in the file, and waiting until it occurs `count` times.
int Child_CountInFile(const std::string &path, const std::string &text);
bool Child_WaitInFile(const std::string &path, const std::string &text, int count, int timeoutMs);
