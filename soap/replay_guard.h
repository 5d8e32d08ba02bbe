// Replay protection of client credentials: the nonce counts accepted per
// Digest nonce (RFC 7616), and the WS-UsernameToken nonce and Created pairs
// accepted within the Created window. Both tables are bounded. Called by
// authentication.
#pragma once

#include <stdint.h>

#include <string>

enum ReplayVerdict {
    REPLAY_FRESH = 0,  // may be used (check), or recorded (commit)
    REPLAY_SEEN = 1,   // a replay, or too old to tell: refuse
};

// The most entries each table holds by default (setting
// ONVIF_REPLAY_TABLE_MAX): the UsernameTokens of a whole window at about 50
// verified requests a second, about 1 MiB on the camera when full. A full
// table drops what has expired first; only when that is not enough do the
// oldest go, and from then on everything as old as they were is refused.
constexpr int REPLAY_TABLE_MAX_DEFAULT = 16384;

// How far below the highest nonce count accepted for a Digest nonce an unused
// count is still accepted: requests a client sends in parallel on one nonce
// arrive in any order. A count further below is refused.
constexpr uint32_t REPLAY_DIGEST_COUNT_WINDOW = 64;

// A Digest answer with nonce count `nc` for `nonce` (issued at `issuedSec`
// on the nonce clock): FRESH when `nc` has not been accepted for that nonce
// and lies above the highest accepted one or at most
// REPLAY_DIGEST_COUNT_WINDOW below it. Commit records it once the
// configuration service has accepted the credentials; SEEN then means a
// request with the same count was accepted meanwhile.
ReplayVerdict Replay_DigestCheck(const std::string &nonce, uint32_t nc, int64_t issuedSec);
ReplayVerdict Replay_DigestCommit(const std::string &nonce, uint32_t nc, int64_t issuedSec,
                                  int64_t nowSec, int64_t lifetimeSec);

// A UsernameToken's use: its Nonce and its Created text as sent
// (`createdSec`: the same in UTC seconds), and the address of the client that
// sent it ("" when unknown).
struct ReplayToken {
    std::string nonce;
    std::string created;
    int64_t createdSec;
    std::string client;
};

// Some clients keep one nonce for a whole session and write Created in
// milliseconds: requests they send within one millisecond carry the same
// pair. The pair is good again from the client that used it first, within
// this many seconds of its first acceptance and this many times; from any
// other client, later, or more often it is a replay.
constexpr int64_t REPLAY_TOKEN_REPEAT_SEC = 2;
constexpr uint32_t REPLAY_TOKEN_REPEAT_MAX = 16;

// FRESH when the token's Nonce and Created pair has not been accepted within
// the window, or is one of the repeats above (`nowSec`: the camera's UTC
// seconds). The password digest covers both, so a Created not seen before
// is a new proof even on a nonce the client used before. Commit records the
// pair until createdSec + windowSec.
ReplayVerdict Replay_TokenCheck(const ReplayToken &token, int64_t nowSec);
ReplayVerdict Replay_TokenCommit(const ReplayToken &token, int64_t nowSec, int64_t windowSec);

// Parses an xsd:dateTime ("2024-05-01T12:00:00Z", with fractions and a zone
// offset or none, read as UTC) into UTC seconds. False when it is not one.
bool Replay_ParseDateTime(const char *text, int64_t *utcSec);

// Forgets everything (tests).
void Replay_ResetForTest(void);
