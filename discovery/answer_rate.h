// Answer-rate bound per sender address: a token bucket per address, so that
// forged probes cannot turn the camera into a reflector of unicast answers;
// and the gate of the datagram path's log lines, so that a flood of them
// cannot fill the log. Used by the WS-Discovery datagram handler.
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

// The copies of one probe on the camera's sockets: the server has one per
// address, and a probe sent to the group reaches each of them on its device.
// A copy takes the verdict of the probe's first arrival, so a probe counts
// once against the sender's bound and the camera's budget however many of
// the camera's addresses answer it. The same datagram again on a socket that
// had it already is the sender's next probe (clients repeat theirs). The
// last kKept probes are kept, each for the sockets of kSockets addresses; a
// copy beyond that counts anew.
class ProbeCopies {
public:
    enum Seen {
        FIRST = 0,  // a new probe: decide on it, then Note() the verdict
        ANSWERED = 1,
        DROPPED = 2,
    };
    // The probe's key: its sender and its bytes (copies are the same bytes;
    // a forged collision only shares a verdict).
    static uint64_t Key(const char *sender, const char *datagram);
    // The datagram with `key` on `sock` at monotonic time nowMs.
    Seen Find(uint64_t key, int sock, uint64_t nowMs);
    // The verdict on a probe that Find() called FIRST.
    void Note(uint64_t key, int sock, bool answered, uint64_t nowMs);
    void Clear() { *this = ProbeCopies(); }

private:
    static constexpr size_t kKept = 32;
    static constexpr size_t kSockets = 8;
    static constexpr uint64_t kCopyWindowMs = 1000;
    struct Probe {
        uint64_t key;
        uint64_t ms;
        bool answered;
        size_t sockets;  // how many of `sock` had it
        int sock[kSockets];
    };
    Probe probes_[kKept] = {};  // a ring; key 0 is free
    size_t next_ = 0;
};

// Which log lines of the datagram path are written. Each line has a key (the
// sender and what happened); a key is written once per episode (it had been
// quiet for quietMs) or at most once every intervalMs, and all keys together
// at most linesPerSecond lines (a token bucket), so neither one sender nor a
// crowd of forged ones can fill the log. At most `maxKeys` keys are followed;
// the longest unseen makes room for a new one.
class LogGate {
public:
    enum Rule {
        ONCE_PER_EPISODE = 0,   // again only after the key was quiet for `ms`
        ONCE_PER_INTERVAL = 1,  // again once `ms` have passed since it was written
    };
    enum Verdict {
        WRITE = 0,
        SKIP = 1,         // this key's rule holds it back
        OVER_BUDGET = 2,  // the camera-wide budget is spent (first time: log that)
        OVER_BUDGET_AGAIN = 3,
    };

    explicit LogGate(size_t maxKeys = 512) : maxKeys_(maxKeys) {}
    Verdict Take(const std::string &key, Rule rule, uint64_t ms, int linesPerSecond,
                 uint64_t nowMs);
    void Clear() {
        keys_.clear();
        budget_.Clear();
    }

private:
    struct Seen {
        uint64_t lastSeenMs;
        uint64_t lastWrittenMs;
    };
    size_t maxKeys_;
    std::unordered_map<std::string, Seen> keys_;
    AnswerRate budget_{1};
};
