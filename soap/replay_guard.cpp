// Replay protection of client credentials: Digest nonce counts and
// UsernameToken nonces, in bounded tables. Called by authentication.
#include "soap/replay_guard.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <mutex>
#include <unordered_map>

#include "bridge/camera_clock.h"

namespace {

// One table: key -> (a count, a time). `time` orders eviction: for Digest
// the nonce's issue time, for tokens their Created time.
struct Entry {
    uint32_t count;
    int64_t time;
    int64_t expires;
};

class Table {
public:
    // The entry of `key`, or null.
    const Entry *Find(const std::string &key) const {
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : &it->second;
    }
    // True when `time` is at or below what eviction has dropped: such keys
    // cannot be told from replays any more.
    bool BelowFloor(int64_t time) const { return hasFloor_ && time <= floor_; }
    void Put(const std::string &key, const Entry &e, int64_t now) {
        auto it = map_.find(key);
        if (it != map_.end()) {
            it->second = e;
            return;
        }
        if (map_.size() >= REPLAY_TABLE_MAX) Evict(now);
        map_.emplace(key, e);
    }
    void Clear() {
        map_.clear();
        hasFloor_ = false;
        floor_ = 0;
    }

private:
    // Drops what has expired; when nothing has, the oldest, raising the floor.
    void Evict(int64_t now) {
        for (auto it = map_.begin(); it != map_.end();) {
            if (it->second.expires <= now)
                it = map_.erase(it);
            else
                ++it;
        }
        if (map_.size() < REPLAY_TABLE_MAX) return;
        auto oldest = map_.begin();
        for (auto it = map_.begin(); it != map_.end(); ++it)
            if (it->second.time < oldest->second.time) oldest = it;
        if (!hasFloor_ || oldest->second.time > floor_) floor_ = oldest->second.time;
        hasFloor_ = true;
        map_.erase(oldest);
    }

    std::unordered_map<std::string, Entry> map_;
    bool hasFloor_ = false;
    int64_t floor_ = 0;
};

// Both tables, shared by the request threads; guarded by one lock.
std::mutex s_lock;
Table s_digest;
Table s_tokens;

ReplayVerdict DigestVerdict(const std::string &nonce, uint32_t nc, int64_t issuedSec) {
    const Entry *e = s_digest.Find(nonce);
    if (e) return nc > e->count ? REPLAY_FRESH : REPLAY_SEEN;
    return s_digest.BelowFloor(issuedSec) ? REPLAY_SEEN : REPLAY_FRESH;
}

ReplayVerdict TokenVerdict(const std::string &nonce, int64_t createdSec) {
    if (s_tokens.Find(nonce)) return REPLAY_SEEN;
    return s_tokens.BelowFloor(createdSec) ? REPLAY_SEEN : REPLAY_FRESH;
}

bool Digits(const char *p, int n, int *out) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (!isdigit(static_cast<unsigned char>(p[i]))) return false;
        v = v * 10 + (p[i] - '0');
    }
    *out = v;
    return true;
}

}  // namespace

ReplayVerdict Replay_DigestCheck(const std::string &nonce, uint32_t nc, int64_t issuedSec) {
    std::lock_guard<std::mutex> guard(s_lock);
    return DigestVerdict(nonce, nc, issuedSec);
}

ReplayVerdict Replay_DigestCommit(const std::string &nonce, uint32_t nc, int64_t issuedSec,
                                  int64_t nowSec, int64_t lifetimeSec) {
    std::lock_guard<std::mutex> guard(s_lock);
    if (DigestVerdict(nonce, nc, issuedSec) == REPLAY_SEEN) return REPLAY_SEEN;
    s_digest.Put(nonce, Entry{nc, issuedSec, issuedSec + lifetimeSec + 1}, nowSec);
    return REPLAY_FRESH;
}

ReplayVerdict Replay_TokenCheck(const std::string &nonce, int64_t createdSec) {
    std::lock_guard<std::mutex> guard(s_lock);
    return TokenVerdict(nonce, createdSec);
}

ReplayVerdict Replay_TokenCommit(const std::string &nonce, int64_t createdSec, int64_t nowSec,
                                 int64_t windowSec) {
    std::lock_guard<std::mutex> guard(s_lock);
    if (TokenVerdict(nonce, createdSec) == REPLAY_SEEN) return REPLAY_SEEN;
    s_tokens.Put(nonce, Entry{0, createdSec, createdSec + windowSec + 1}, nowSec);
    return REPLAY_FRESH;
}

bool Replay_ParseDateTime(const char *text, int64_t *utcSec) {
    if (!text || !utcSec) return false;
    while (isspace(static_cast<unsigned char>(*text))) ++text;
    // YYYY-MM-DDThh:mm:ss
    int year, mon, day, hour, min, sec;
    if (strlen(text) < 19 || !Digits(text, 4, &year) || text[4] != '-' ||
        !Digits(text + 5, 2, &mon) || text[7] != '-' || !Digits(text + 8, 2, &day) ||
        (text[10] != 'T' && text[10] != 't') || !Digits(text + 11, 2, &hour) || text[13] != ':' ||
        !Digits(text + 14, 2, &min) || text[16] != ':' || !Digits(text + 17, 2, &sec))
        return false;
    if (mon < 1 || mon > 12 || day < 1 || day > 31 || hour > 23 || min > 59 || sec > 60)
        return false;
    const char *p = text + 19;
    if (*p == '.') {
        ++p;
        if (!isdigit(static_cast<unsigned char>(*p))) return false;
        while (isdigit(static_cast<unsigned char>(*p))) ++p;
    }
    int offset = 0;
    if (*p == 'Z' || *p == 'z') {
        ++p;
    } else if (*p == '+' || *p == '-') {
        int oh, om;
        if (!Digits(p + 1, 2, &oh) || p[3] != ':' || !Digits(p + 4, 2, &om) || oh > 14 || om > 59)
            return false;
        offset = (oh * 60 + om) * 60 * (*p == '-' ? -1 : 1);
        p += 6;
    }
    while (isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p != '\0') return false;
    *utcSec = CameraClock_UtcSeconds(year, mon, day, hour, min, sec) - offset;
    return true;
}

void Replay_Reset(void) {
    std::lock_guard<std::mutex> guard(s_lock);
    s_digest.Clear();
    s_tokens.Clear();
}
