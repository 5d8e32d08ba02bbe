// Replay protection of client credentials: Digest nonce counts and
// UsernameToken nonce and Created pairs, in bounded tables. Called by authentication.
#include "soap/replay_guard.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "bridge/camera_clock.h"
#include "platform/common_log.h"
#include "runtime/settings.h"
#include "soap/keyed_hash.h"

namespace {

// One entry per Digest nonce or UsernameToken nonce and Created pair, keyed
// by its fingerprint (64 bits keyed with the process secret,
// soap/keyed_hash.h): a client's nonce may be long, the fingerprint is 8
// bytes, and nobody can choose nonces that crowd one bucket. Two keys of one
// fingerprint (about one chance in 10^15 with a full table) would refuse the
// second: a refusal, never an acceptance.
struct Entry {
    int64_t time;        // orders eviction: the nonce's issue time, the token's Created
    uint32_t count;      // Digest: the highest nonce count accepted; token: repeats accepted
    uint32_t lifetime;   // from time + lifetime on the nonce is refused for its age alone
    uint64_t below;      // Digest: bit i set when count - 1 - i was accepted
    uint64_t client;     // token: fingerprint of the client's address (0: unknown)
    int64_t acceptedAt;  // token: when the pair was first accepted (camera seconds)
    int64_t Expires() const { return time + lifetime; }
};
static_assert(REPLAY_DIGEST_COUNT_WINDOW == 64, "one bit of Entry::below per count");

class Table {
public:
    explicit Table(const char *what) : what_(what) {}
    const Entry *Find(uint64_t key) const {
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : &it->second;
    }
    // True when `time` is at or below what eviction has dropped: such
    // nonces cannot be told from replays any more.
    bool BelowFloor(int64_t time) const { return hasFloor_ && time <= floor_; }
    void Put(uint64_t key, const Entry &e, int64_t now, size_t max) {
        auto it = map_.find(key);
        if (it != map_.end()) {
            it->second = e;
            return;
        }
        if (map_.size() >= max) Evict(now, max, e.lifetime);
        map_.emplace(key, e);
    }
    void Clear() {
        map_.clear();
        hasFloor_ = false;
        floor_ = 0;
        episodeUntil_ = INT64_MIN;
    }

private:
    // Makes room for an eighth of the bound at once (so that a full table
    // costs one pass per eighth, not one per request): what has expired
    // goes first; only when that is not enough do the oldest go, and the
    // floor rises to the newest of them. Sized for the window at the rate
    // the camera verifies credentials, the floor then lies about a window
    // back, where hardly any honest client's clock is.
    void Evict(int64_t now, size_t max, uint32_t lifetime) {
        const size_t keep = max - std::max<size_t>(max / 8, 1);
        for (auto it = map_.begin(); it != map_.end();) {
            if (it->second.Expires() <= now)
                it = map_.erase(it);
            else
                ++it;
        }
        if (map_.size() <= keep) return;
        std::vector<int64_t> times;
        times.reserve(map_.size());
        for (const auto &kv : map_) times.push_back(kv.second.time);
        const size_t drop = map_.size() - keep;
        std::nth_element(times.begin(), times.begin() + static_cast<long>(drop - 1), times.end());
        const int64_t cutoff = times[drop - 1];
        for (auto it = map_.begin(); it != map_.end();) {
            if (it->second.time <= cutoff)
                it = map_.erase(it);
            else
                ++it;
        }
        if (!hasFloor_ || cutoff > floor_) floor_ = cutoff;
        hasFloor_ = true;
        // One line per episode: an overload that lasts extends it.
        if (now >= episodeUntil_)
            LOG_WARN(
                "%s replay table full (%zu accepted within their lifetime): those %lld s old "
                "or older are refused until it drains\n",
                what_, max, static_cast<long long>(now - floor_));
        episodeUntil_ = now + lifetime;
    }

    const char *what_;
    std::unordered_map<uint64_t, Entry> map_;
    bool hasFloor_ = false;
    int64_t floor_ = 0;
    int64_t episodeUntil_ = INT64_MIN;
};

// Both tables, shared by the request threads; guarded by one lock.
std::mutex s_lock;
Table s_digest("Digest nonce");
Table s_tokens("UsernameToken nonce");

size_t Bound() { return static_cast<size_t>(Settings_Get().replayTableMax); }

// Kept one second past the window: a nonce is refused for its age from then on.
uint32_t Lifetime(int64_t windowSec) {
    return static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(windowSec, 0), 1 << 30) + 1);
}

// False without the process secret: then no nonce can be told from a
// replay, and every one is refused.
bool Fingerprint(const std::string &text, uint64_t *fp) {
    return KeyedHash_Process().Fingerprint(text.data(), text.size(), fp);
}

// The token table's key text: the nonce's length ahead of it, so that no
// other split of the same bytes into nonce and Created gives the same key.
std::string TokenKeyText(const std::string &nonce, const std::string &created) {
    std::string text = std::to_string(nonce.size());
    text.push_back(':');
    text.append(nonce);
    text.append(created);
    return text;
}

ReplayVerdict DigestVerdict(uint64_t key, uint32_t nc, int64_t issuedSec) {
    const Entry *e = s_digest.Find(key);
    if (!e) return s_digest.BelowFloor(issuedSec) ? REPLAY_SEEN : REPLAY_FRESH;
    if (nc > e->count) return REPLAY_FRESH;
    const uint32_t back = e->count - nc;  // 0: the highest itself
    if (back == 0 || back > REPLAY_DIGEST_COUNT_WINDOW) return REPLAY_SEEN;
    return (e->below >> (back - 1)) & 1 ? REPLAY_SEEN : REPLAY_FRESH;
}

// `e` with count `nc` recorded (a FRESH one).
Entry WithCount(Entry e, uint32_t nc) {
    if (nc < e.count) {
        e.below |= uint64_t{1} << (e.count - nc - 1);
        return e;
    }
    const uint32_t shift = nc - e.count;
    // The old highest becomes bit shift - 1; what falls out of the window is forgotten.
    e.below = shift > REPLAY_DIGEST_COUNT_WINDOW ? 0
              : shift == REPLAY_DIGEST_COUNT_WINDOW
                  ? uint64_t{1} << 63
                  : (e.below << shift) | (uint64_t{1} << (shift - 1));
    e.count = nc;
    return e;
}

// The fingerprint of a client address; 0 for an unknown one, which no
// repeat is ever granted to.
uint64_t ClientKey(const std::string &client) {
    uint64_t fp = 0;
    if (client.empty() || !Fingerprint("client:" + client, &fp)) return 0;
    return fp ? fp : 1;
}

ReplayVerdict TokenVerdict(uint64_t key, int64_t createdSec, uint64_t client, int64_t nowSec) {
    const Entry *e = s_tokens.Find(key);
    if (!e) return s_tokens.BelowFloor(createdSec) ? REPLAY_SEEN : REPLAY_FRESH;
    const int64_t since = nowSec - e->acceptedAt;  // a clock set back does not extend it
    const bool repeat = client != 0 && client == e->client && since >= 0 &&
                        since <= REPLAY_TOKEN_REPEAT_SEC && e->count < REPLAY_TOKEN_REPEAT_MAX;
    return repeat ? REPLAY_FRESH : REPLAY_SEEN;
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
    uint64_t key;
    if (!Fingerprint(nonce, &key)) return REPLAY_SEEN;
    std::lock_guard<std::mutex> guard(s_lock);
    return DigestVerdict(key, nc, issuedSec);
}

ReplayVerdict Replay_DigestCommit(const std::string &nonce, uint32_t nc, int64_t issuedSec,
                                  int64_t nowSec, int64_t lifetimeSec) {
    uint64_t key;
    if (!Fingerprint(nonce, &key)) return REPLAY_SEEN;
    std::lock_guard<std::mutex> guard(s_lock);
    if (DigestVerdict(key, nc, issuedSec) == REPLAY_SEEN) return REPLAY_SEEN;
    const Entry *old = s_digest.Find(key);
    const Entry e =
        old ? WithCount(*old, nc) : Entry{issuedSec, nc, Lifetime(lifetimeSec), 0, 0, 0};
    s_digest.Put(key, e, nowSec, Bound());
    return REPLAY_FRESH;
}

ReplayVerdict Replay_TokenCheck(const ReplayToken &token, int64_t nowSec) {
    uint64_t key;
    if (!Fingerprint(TokenKeyText(token.nonce, token.created), &key)) return REPLAY_SEEN;
    const uint64_t client = ClientKey(token.client);
    std::lock_guard<std::mutex> guard(s_lock);
    return TokenVerdict(key, token.createdSec, client, nowSec);
}

ReplayVerdict Replay_TokenCommit(const ReplayToken &token, int64_t nowSec, int64_t windowSec) {
    uint64_t key;
    if (!Fingerprint(TokenKeyText(token.nonce, token.created), &key)) return REPLAY_SEEN;
    const uint64_t client = ClientKey(token.client);
    std::lock_guard<std::mutex> guard(s_lock);
    if (TokenVerdict(key, token.createdSec, client, nowSec) == REPLAY_SEEN) return REPLAY_SEEN;
    const Entry *old = s_tokens.Find(key);
    Entry e = old ? *old : Entry{token.createdSec, 0, Lifetime(windowSec), 0, client, nowSec};
    if (old) ++e.count;
    s_tokens.Put(key, e, nowSec, Bound());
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

void Replay_ResetForTest(void) {
    std::lock_guard<std::mutex> guard(s_lock);
    s_digest.Clear();
    s_tokens.Clear();
}
