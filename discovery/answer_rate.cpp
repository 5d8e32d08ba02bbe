// Answer-rate bound per sender address (token buckets in thousandths of an
// answer). Used by the WS-Discovery datagram handler on the UDP thread.
#include "discovery/answer_rate.h"

namespace {

int64_t Refill(int64_t milliTokens, uint64_t elapsedMs, int perSecond) {
    const int64_t cap = static_cast<int64_t>(perSecond) * 1000;
    // perSecond answers per 1000 ms: perSecond thousandths per millisecond.
    if (elapsedMs >= 1000) return cap;
    const int64_t next = milliTokens + static_cast<int64_t>(elapsedMs) * perSecond;
    return next > cap ? cap : next;
}

}  // namespace

void AnswerRate::MakeRoom(int perSecond, uint64_t nowMs) {
    auto oldest = senders_.end();
    for (auto it = senders_.begin(); it != senders_.end(); ++it) {
        const Bucket &b = it->second;
        if (Refill(b.milliTokens, nowMs - b.lastMs, perSecond) >=
            static_cast<int64_t>(perSecond) * 1000) {
            senders_.erase(it);  // idle: forgetting it changes nothing
            return;
        }
        if (oldest == senders_.end() || b.lastMs < oldest->second.lastMs) oldest = it;
    }
    if (oldest != senders_.end()) senders_.erase(oldest);
}

AnswerRate::Verdict AnswerRate::Take(const std::string &sender, int perSecond, uint64_t nowMs) {
    if (perSecond <= 0) return ANSWER;
    auto it = senders_.find(sender);
    if (it == senders_.end()) {
        if (senders_.size() >= maxSenders_) MakeRoom(perSecond, nowMs);
        it = senders_.emplace(sender, Bucket{static_cast<int64_t>(perSecond) * 1000, nowMs, false})
                 .first;
    }
    Bucket &b = it->second;
    if (nowMs > b.lastMs) b.milliTokens = Refill(b.milliTokens, nowMs - b.lastMs, perSecond);
    b.lastMs = nowMs > b.lastMs ? nowMs : b.lastMs;
    if (b.milliTokens >= 1000) {
        b.milliTokens -= 1000;
        b.dropping = false;
        return ANSWER;
    }
    if (b.dropping) return DROP;
    b.dropping = true;
    return DROP_FIRST;
}

uint64_t ProbeCopies::Key(const char *sender, const char *datagram) {
    // FNV-1a over both texts and the end of the first.
    uint64_t h = 14695981039346656037ull;
    for (const char *text : {sender, datagram}) {
        for (const char *c = text; c && *c; ++c)
            h = (h ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
        h *= 1099511628211ull;
    }
    return h ? h : 1;
}

ProbeCopies::Seen ProbeCopies::Find(uint64_t key, int sock, uint64_t nowMs) {
    for (Probe &p : probes_) {
        if (p.key != key || nowMs < p.ms || nowMs - p.ms > kCopyWindowMs) continue;
        for (size_t i = 0; i < p.sockets; i++) {
            if (p.sock[i] == sock) {
                p.key = 0;  // a repeat: the next probe takes its place
                return FIRST;
            }
        }
        if (p.sockets == kSockets) return FIRST;
        p.sock[p.sockets++] = sock;
        return p.answered ? ANSWERED : DROPPED;
    }
    return FIRST;
}

void ProbeCopies::Note(uint64_t key, int sock, bool answered, uint64_t nowMs) {
    Probe &p = probes_[next_];
    next_ = (next_ + 1) % kKept;
    p = Probe{key, nowMs, answered, 1, {sock}};
}

LogGate::Verdict LogGate::Take(const std::string &key, Rule rule, uint64_t ms, int linesPerSecond,
                               uint64_t nowMs) {
    auto it = keys_.find(key);
    bool write;
    if (it == keys_.end()) {
        if (keys_.size() >= maxKeys_) {
            auto oldest = keys_.begin();
            for (auto k = keys_.begin(); k != keys_.end(); ++k) {
                if (k->second.lastSeenMs < oldest->second.lastSeenMs) oldest = k;
            }
            keys_.erase(oldest);
        }
        it = keys_.emplace(key, Seen{nowMs, 0}).first;
        write = true;
    } else if (rule == ONCE_PER_EPISODE) {
        write = nowMs >= it->second.lastSeenMs + ms;
    } else {
        write = nowMs >= it->second.lastWrittenMs + ms;
    }
    it->second.lastSeenMs = nowMs > it->second.lastSeenMs ? nowMs : it->second.lastSeenMs;
    if (!write) return SKIP;
    switch (budget_.Take("", linesPerSecond, nowMs)) {
    case AnswerRate::DROP_FIRST: return OVER_BUDGET;
    case AnswerRate::DROP: return OVER_BUDGET_AGAIN;
    default: break;
    }
    it->second.lastWrittenMs = nowMs;
    return WRITE;
}
