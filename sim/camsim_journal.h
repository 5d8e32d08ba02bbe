// camsim's journal: every device request it received, without secrets, so
// that tests and people can see what the daemon sent. Used by camsim's server.
#pragma once

#include <deque>
#include <string>

#include "sim/access_wire.h"

class CamsimJournal {
public:
    // Records one request. Values in `data` whose names, or the names of a
    // container around them, look like secrets (password, pwd, digest,
    // response, nonce) are replaced by "***".
    void Add(const std::string &module, const std::string &method, const std::string &uri,
             int authMethod, const std::string &user, const cJSON *data);
    // The entries as a JSON array, oldest first.
    WireDoc List() const;
    void Clear() { entries_.clear(); }

private:
    static constexpr size_t kMaxEntries = 10000;
    std::deque<WireDoc> entries_;
    uint64_t seq_ = 0;
};

// A copy of `data` with secret-looking members masked.
cJSON *CamsimJournal_Redact(const cJSON *data);
