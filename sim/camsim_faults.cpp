// camsim's fault injection: per device URI, fail with a chosen code, delay
// the reply, or send none, for the next K calls or until cleared. Used by camsim's server.
#include "sim/camsim_faults.h"

#include <strings.h>

std::string CamsimFaults_Path(const std::string &uri) {
    size_t q = uri.find('?');
    std::string path = q == std::string::npos ? uri : uri.substr(0, q);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

void CamsimFaults::Set(const CamsimFault &fault) {
    CamsimFault f = fault;
    f.uri = CamsimFaults_Path(f.uri);
    Clear(f.uri);
    if (f.remaining != 0) faults_.push_back(f);
}

void CamsimFaults::Clear(const std::string &uri) {
    if (uri.empty()) {
        faults_.clear();
        return;
    }
    std::string path = CamsimFaults_Path(uri);
    for (size_t i = 0; i < faults_.size();) {
        if (strcasecmp(faults_[i].uri.c_str(), path.c_str()) == 0)
            faults_.erase(faults_.begin() + static_cast<long>(i));
        else
            i++;
    }
}

bool CamsimFaults::Take(const std::string &uri, CamsimFault *out) {
    // A fault on the URI itself comes before one on every URI ("*").
    std::string path = CamsimFaults_Path(uri);
    for (const char *want : {path.c_str(), "*"}) {
        for (size_t i = 0; i < faults_.size(); i++) {
            if (strcasecmp(faults_[i].uri.c_str(), want) != 0) continue;
            *out = faults_[i];
            if (faults_[i].remaining > 0 && --faults_[i].remaining == 0)
                faults_.erase(faults_.begin() + static_cast<long>(i));
            return true;
        }
    }
    return false;
}
