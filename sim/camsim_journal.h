// camsim's journal: every device request it received, without secrets, so
// that tests and people can see what the daemon sent. Used by camsim's server.
#pragma once

#include <stddef.h>
#include <stdint.h>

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
    // A page of it: the entries whose "Seq" is above `after`, oldest first,
    // as many as fit `maxBytes` of JSON text (one at least). *last is the Seq
    // of the last entry given (`after` when none), *more tells whether later
    // entries are left. A journal larger than one wire frame is read page by page.
    WireDoc Page(uint64_t after, size_t maxBytes, uint64_t *last, bool *more) const;
    void Clear() { entries_.clear(); }
    // Removes the entries up to and including Seq `upTo`.
    void ClearUpTo(uint64_t upTo);

private:
    struct Entry {
        uint64_t seq;
        size_t bytes;  // of its JSON text
        WireDoc doc;
    };
    static constexpr size_t kMaxEntries = 10000;
    std::deque<Entry> entries_;
    uint64_t seq_ = 0;
};

// A copy of `data` with secret-looking members masked.
cJSON *CamsimJournal_Redact(const cJSON *data);
