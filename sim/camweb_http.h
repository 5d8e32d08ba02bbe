// camweb's reading of what nginx hands it: one HTTP request per connection,
// the Digest credentials in its Authorization header, and the web server's
// request log lines (syslog datagrams carrying one JSON object each). Used by
// camweb, the virtual camera's web page server.
#pragma once

#include <stddef.h>

#include <map>
#include <string>

struct CamWebRequest {
    std::string method;
    std::string target;                          // as sent: path and query
    std::string path;                            // target without the query
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

// Limits of what camweb reads: the page sends small requests only.
inline constexpr size_t kCamWebMaxHead = 16384;
inline constexpr size_t kCamWebMaxBody = 16384;

// 1: `raw` holds a whole request (in *out), 0: more bytes are needed, -1: not
// a request camweb takes (malformed, too large, a body without its length).
int CamWeb_ParseRequest(const std::string &raw, CamWebRequest *out);

// The parameters of "Digest k=v, k="v", ..." (names in lower case, quotes and
// backslash escapes undone). false when the header is no Digest header or a
// parameter is malformed.
bool CamWeb_ParseDigest(const std::string &header, std::map<std::string, std::string> *params);

// The JSON text of a syslog datagram: what follows the "<PRI>timestamp tag: "
// prefix, from its first '{'. Empty when there is none.
std::string CamWeb_SyslogPayload(const std::string &datagram);

// A request's outcome as the page shows it, from the HTTP status nginx relayed.
const char *CamWeb_Outcome(int status);

// A subscription's requested termination as nginx logged it from the request
// body: a duration ("PT60S", "PT1H2M", "P1DT1S") from `now`, or an absolute
// UTC time ("2027-01-03T17:45:00Z"). The end in seconds since the epoch, or
// -1 when the text is neither.
double CamWeb_TerminationEnd(const std::string &text, double now);

// The viewers of the RTSP server now, from its log: "viewer ADDR connected"
// and "viewer ADDR left" lines since its last "listening on" line.
std::map<std::string, int> CamWeb_StreamViewers(const std::string &log);
