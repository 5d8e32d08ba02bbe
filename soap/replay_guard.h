// Replay protection of client credentials: the highest nonce count accepted
// per Digest nonce (RFC 7616), and the WS-UsernameToken nonces accepted within
// the Created window. Both tables are bounded. Called by authentication.
#pragma once

#include <stdint.h>

#include <string>

enum ReplayVerdict {
    REPLAY_FRESH = 0,  // may be used (check), or recorded (commit)
    REPLAY_SEEN = 1,   // a replay, or too old to tell: refuse
};

// The most entries each table holds by default (setting
// ONVIF_REPLAY_TABLE_MAX): the UsernameTokens of a whole window at about 50
// verified requests a second, about 700 KiB on the camera when full. A full
// table drops what has expired first; only when that is not enough do the
// oldest go, and from then on everything as old as they were is refused.
constexpr int REPLAY_TABLE_MAX_DEFAULT = 16384;

// A Digest answer with nonce count `nc` for `nonce` (issued at `issuedSec`
// on the nonce clock): FRESH when `nc` is above every count accepted for
// that nonce. Commit records it once the configuration service has accepted
// the credentials; SEEN then means another request with the same or a
// higher count was accepted meanwhile.
ReplayVerdict Replay_DigestCheck(const std::string &nonce, uint32_t nc, int64_t issuedSec);
ReplayVerdict Replay_DigestCommit(const std::string &nonce, uint32_t nc, int64_t issuedSec,
                                  int64_t nowSec, int64_t lifetimeSec);

// A UsernameToken nonce with its Created time (UTC seconds): FRESH when it
// has not been accepted within the window. Commit records it until
// createdSec + windowSec.
ReplayVerdict Replay_TokenCheck(const std::string &nonce, int64_t createdSec);
ReplayVerdict Replay_TokenCommit(const std::string &nonce, int64_t createdSec, int64_t nowSec,
                                 int64_t windowSec);

// Parses an xsd:dateTime ("2024-05-01T12:00:00Z", with fractions and a zone
// offset or none, read as UTC) into UTC seconds. False when it is not one.
bool Replay_ParseDateTime(const char *text, int64_t *utcSec);

// Forgets everything (tests).
void Replay_Reset(void);
