// Answer-rate bound per sender address: a token bucket per address, so that
// forged probes cannot turn the camera into a reflector of unicast answers.
// Used by the WS-Discovery datagram handler.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <unordered_map>

class AnswerRate {
public:
    enum Verdict {
        ANSWER = 0,      // within the bound
        DROP_FIRST = 1,  // over the bound, first drop since the last answer (log it)
        DROP = 2,        // over the bound, already reported
    };

    // At most `maxSenders` addresses are followed; an idle one (full bucket)
    // or else the longest unseen makes room for a new one.
    explicit AnswerRate(size_t maxSenders = 512) : maxSenders_(maxSenders) {}

    // One answer to `sender` at monotonic time nowMs, with at most perSecond
    // answers a second (bursts up to perSecond). perSecond <= 0: no bound.
    Verdict Take(const std::string &sender, int perSecond, uint64_t nowMs);
    void Clear() { senders_.clear(); }
    size_t Senders() const { return senders_.size(); }

private:
    struct Bucket {
        int64_t milliTokens;  // 1000 per answer
        uint64_t lastMs;
        bool dropping;
    };
    void MakeRoom(int perSecond, uint64_t nowMs);

    size_t maxSenders_;
    std::unordered_map<std::string, Bucket> senders_;
};
