// Test helper: throw-away network namespaces joined by veth pairs, and running
// code inside one on a thread of its own. Used by the network utility tests;
// needs root (tests skip themselves otherwise).
#pragma once

#include <functional>
#include <string>

// True when namespaces can be made here (root, iproute2); otherwise *why says
// what is missing.
bool NetNs_Supported(std::string *why);

// A namespace with a name unique to this process and test run; deleted (with
// every interface inside it) when the object goes.
class NetNs {
public:
    explicit NetNs(const std::string &tag);
    ~NetNs();
    NetNs(const NetNs &) = delete;
    NetNs &operator=(const NetNs &) = delete;

    bool ok() const { return ok_; }
    const std::string &name() const { return name_; }
    // Runs a shell command inside the namespace; its exit status.
    int Exec(const std::string &cmd) const;
    // Runs fn on a new thread that has joined the namespace, and waits for it.
    // False when the thread could not join.
    bool Run(const std::function<void()> &fn) const;

private:
    std::string name_;
    bool ok_ = false;
};

// Runs fn on a new thread that has joined the namespace `name` of ip netns
// (one made by a test or a script), and waits for it. False when it could not join.
bool NetNs_RunIn(const std::string &name, const std::function<void()> &fn);

// An interface name of at most 15 characters, unique to this process.
std::string NetNs_IfName(const char *prefix);
// Creates a veth pair with end ifA in a and ifB in b, both up; waits until
// both report their link up. False on failure.
bool NetNs_VethPair(const NetNs &a, const std::string &ifA, const NetNs &b, const std::string &ifB);
// Runs a command in the current namespace; its exit status.
int NetNs_Shell(const std::string &cmd);
