// camsim's fault injection: per device URI, fail with a chosen code, delay
// the reply, or send none, for the next K calls or until cleared. Used by camsim's server.
#pragma once

#include <string>
#include <vector>

enum CamsimFaultKind { CAMSIM_FAULT_CODE, CAMSIM_FAULT_DELAY, CAMSIM_FAULT_NOREPLY };

struct CamsimFault {
    std::string uri;  // path without query; compared without regard to case; "*": every URI
    CamsimFaultKind kind;
    int value = 0;       // the reply code, or the delay in ms
    int remaining = -1;  // calls still affected; -1 until cleared
};

class CamsimFaults {
public:
    void Set(const CamsimFault &fault);  // replaces an earlier fault on the same URI
    void Clear(const std::string &uri);  // empty: every fault
    // The fault that applies to this call (and counts it), or false.
    bool Take(const std::string &uri, CamsimFault *out);
    const std::vector<CamsimFault> &List() const { return faults_; }

private:
    std::vector<CamsimFault> faults_;
};

// The URI without its query, for matching.
std::string CamsimFaults_Path(const std::string &uri);
