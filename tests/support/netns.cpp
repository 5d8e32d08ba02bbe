// Test helper: throw-away network namespaces and veth pairs for the network
// utility tests (see netns.h).
#include "tests/support/netns.h"

#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> s_counter{0};

// Single-quotes a shell word.
std::string Quote(const std::string &s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

bool LinkUp(const NetNs &ns, const std::string &ifName) {
    // Operational state "UP" means the kernel has activated the queue too.
    return ns.Exec("ip link show dev " + Quote(ifName) + " | grep -q 'state UP'") == 0;
}

}  // namespace

int NetNs_Shell(const std::string &cmd) {
    std::string quiet = "(" + cmd + ") >/dev/null 2>&1";
    int rc = system(quiet.c_str());
    return (rc >= 0 && WIFEXITED(rc)) ? WEXITSTATUS(rc) : -1;
}

bool NetNs_Supported(std::string *why) {
    if (geteuid() != 0) {
        if (why) *why = "network namespace tests need root";
        return false;
    }
    if (NetNs_Shell("ip -V") != 0) {
        if (why) *why = "iproute2 (ip) is not installed";
        return false;
    }
    NetNs probe("probe");
    if (!probe.ok()) {
        if (why) *why = "ip netns add failed (no namespace support here)";
        return false;
    }
    return true;
}

NetNs::NetNs(const std::string &tag) {
    name_ = "onvt-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(s_counter++);
    ok_ = NetNs_Shell("ip netns add " + Quote(name_)) == 0;
    if (ok_) Exec("ip link set lo up");
}

NetNs::~NetNs() {
    std::string path = "/run/netns/" + name_;
    // Also when "ip netns add" reported a failure after making the namespace.
    if (access(path.c_str(), F_OK) != 0) return;
    // Deleting can fail for a moment while another run mounts or unmounts
    // its namespaces; a left-over namespace would outlive the test.
    for (int attempt = 0; attempt < 20; attempt++) {
        NetNs_Shell("ip netns del " + Quote(name_));
        if (access(path.c_str(), F_OK) != 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    fprintf(stderr, "netns: could not delete %s\n", name_.c_str());
}

int NetNs::Exec(const std::string &cmd) const {
    return NetNs_Shell("ip netns exec " + Quote(name_) + " sh -c " + Quote(cmd));
}

bool NetNs::Run(const std::function<void()> &fn) const { return NetNs_RunIn(name_, fn); }

bool NetNs_RunIn(const std::string &name, const std::function<void()> &fn) {
    bool joined = false;
    std::string path = "/run/netns/" + name;
    std::thread worker([&] {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        // The network namespace is per thread: only this thread moves.
        joined = setns(fd, CLONE_NEWNET) == 0;
        close(fd);
        if (joined) fn();
    });
    worker.join();
    return joined;
}

std::string NetNs_IfName(const char *prefix) {
    char name[16];
    snprintf(name, sizeof(name), "%.3s%d%c%d", prefix, static_cast<int>(getpid() % 100000), 'x',
             static_cast<int>(s_counter++ % 1000));
    return name;
}

bool NetNs_VethPair(const NetNs &a, const std::string &ifA, const NetNs &b,
                    const std::string &ifB) {
    if (NetNs_Shell("ip link add " + Quote(ifA) + " netns " + Quote(a.name()) +
                    " type veth peer name " + Quote(ifB) + " netns " + Quote(b.name())) != 0)
        return false;
    if (a.Exec("ip link set dev " + Quote(ifA) + " up") != 0) return false;
    if (b.Exec("ip link set dev " + Quote(ifB) + " up") != 0) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (LinkUp(a, ifA) && LinkUp(b, ifB)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
