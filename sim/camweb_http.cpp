// camweb's reading of requests, Digest headers and request log lines.
#include "sim/camweb_http.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <strings.h>
#include <time.h>

namespace {

// Turns text from browsers, nginx and log files into plain values and keeps no state between
// calls. The request parser is run again over the same growing buffer for as long as it answers 0,
// and the Digest parser later takes the authorization value from the finished request. Lower gives
// both one spelling for their map keys, and Token settles which characters a name may hold. The
// other functions read log text: a payload or time they can't read comes back as an empty string
// or -1, while viewer lines that don't fit are skipped.
std::string Lower(std::string s) {
    for (char &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string &s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) b++;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) e--;
    return s.substr(b, e - b);
}

bool Token(char c) {
    return isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
}

}  // namespace

// Starts again from byte 0 on each call, so the caller just appends to raw and keeps no parser
// state. *out is complete on 1 alone; 0 or -1 can leave it partly filled.
int CamWeb_ParseRequest(const std::string &raw, CamWebRequest *out) {
    size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos) return raw.size() > kCamWebMaxHead ? -1 : 0;
    if (headEnd > kCamWebMaxHead) return -1;
    *out = CamWebRequest();
    size_t lineEnd = raw.find("\r\n");
    const std::string line = raw.substr(0, lineEnd);
    size_t sp1 = line.find(' ');
    // sp1 passes its npos on to sp2, so one test below catches either missing space. Two blanks
    // after the method give sp2 == sp1 + 1, an empty target, which must be refused before
    // target[0] is read.
    size_t sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos || sp1 == 0 || sp2 == sp1 + 1)
        return -1;
    out->method = line.substr(0, sp1);
    out->target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    if (line.compare(sp2 + 1, 5, "HTTP/") != 0 || out->target[0] != '/') return -1;
    for (char c : out->method)
        if (!isupper(static_cast<unsigned char>(c))) return -1;
    for (char c : out->target)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return -1;
    out->path = out->target.substr(0, out->target.find('?'));
    size_t pos = lineEnd + 2;
    while (pos < headEnd) {
        size_t next = raw.find("\r\n", pos);
        if (next == std::string::npos || next > headEnd) next = headEnd;
        const std::string h = raw.substr(pos, next - pos);
        size_t colon = h.find(':');
        if (colon == std::string::npos || colon == 0) return -1;
        std::string name = Lower(h.substr(0, colon));
        for (char c : name)
            if (!Token(c)) return -1;
        std::string value = Trim(h.substr(colon + 1));
        auto it = out->headers.find(name);
        if (it == out->headers.end())
            out->headers[name] = value;
        else if (name == "content-length" || name == "authorization" || name == "host")
            return -1;  // one of these twice: ambiguous
        else
            it->second += ", " + value;
        pos = next + 2;
    }
    size_t length = 0;
    auto cl = out->headers.find("content-length");
    if (cl != out->headers.end()) {
        const std::string &v = cl->second;
        // Six digits at most keep atol far from overflow: "999999" passes here and is then refused
        // by the body limit.
        if (v.empty() || v.size() > 6) return -1;
        for (char c : v)
            if (!isdigit(static_cast<unsigned char>(c))) return -1;
        length = static_cast<size_t>(atol(v.c_str()));
        if (length > kCamWebMaxBody) return -1;
    }
    // The end of a chunked body can't be found from a length, so such a request is refused instead
    // of being read as one without a body.
    if (out->headers.count("transfer-encoding")) return -1;
    const size_t bodyStart = headEnd + 4;
    if (raw.size() < bodyStart + length) return 0;
    out->body = raw.substr(bodyStart, length);
    return 1;
}

bool CamWeb_ParseDigest(const std::string &header, std::map<std::string, std::string> *params) {
    params->clear();
    size_t i = 0;
    while (i < header.size() && header[i] == ' ') i++;
    // The size test covers the six letters and the blank after them, so header[i + 6] exists.
    // "Digestive" fails at that blank.
    if (header.size() < i + 7 || strncasecmp(header.c_str() + i, "Digest", 6) != 0 ||
        header[i + 6] != ' ')
        return false;
    i += 7;
    const size_t n = header.size();
    while (i < n) {
        while (i < n && (header[i] == ' ' || header[i] == ',' || header[i] == '\t')) i++;
        if (i >= n) break;
        size_t start = i;
        while (i < n && Token(header[i])) i++;
        if (i == start) return false;
        std::string name = Lower(header.substr(start, i - start));
        while (i < n && header[i] == ' ') i++;
        if (i >= n || header[i] != '=') return false;
        i++;
        while (i < n && header[i] == ' ') i++;
        std::string value;
        if (i < n && header[i] == '"') {
            i++;
            bool closed = false;
            while (i < n) {
                char c = header[i++];
                // The character after a backslash is taken as it stands, so an escaped quote
                // doesn't end the value. A backslash at the very end is kept, and the value then
                // counts as unclosed.
                if (c == '\\' && i < n) {
                    value.push_back(header[i++]);
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    value.push_back(c);
                }
            }
            if (!closed) return false;
        } else {
            start = i;
            while (i < n && header[i] != ',' && header[i] != ' ') i++;
            value = header.substr(start, i - start);
        }
        if (params->count(name)) return false;  // a parameter twice: ambiguous
        (*params)[name] = value;
    }
    return !params->empty();
}

std::string CamWeb_SyslogPayload(const std::string &datagram) {
    if (datagram.empty() || datagram[0] != '<') return "";
    size_t brace = datagram.find('{');
    if (brace == std::string::npos) return "";
    std::string payload = datagram.substr(brace);
    while (!payload.empty() && (payload.back() == '\n' || payload.back() == '\r'))
        payload.pop_back();
    return payload;
}

const char *CamWeb_Outcome(int status) {
    if (status == 401 || status == 403) return "refused";
    if (status >= 200 && status < 400) return "authorized";
    return "fault";
}

// The leading 'P' picks the duration form. "PT1H2M" sets inTime at the 'T', then adds 3600 and
// 120, which gives now + 3720. An 'M' ahead of the 'T' would mean months, which have no fixed
// length, and gives -1.
double CamWeb_TerminationEnd(const std::string &text, double now) {
    if (text.size() >= 2 && text[0] == 'P') {
        double seconds = 0;
        bool inTime = false, any = false;
        size_t i = 1;
        while (i < text.size()) {
            if (text[i] == 'T') {
                if (inTime) return -1;
                inTime = true;
                i++;
                continue;
            }
            size_t start = i;
            while (i < text.size() &&
                   (isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'))
                i++;
            // A number needs one to nine characters and a unit after it: "PT60" stops without a
            // unit and gives -1.
            if (i == start || i >= text.size() || i - start > 9) return -1;
            const double v = atof(text.substr(start, i - start).c_str());
            const char unit = text[i++];
            if (!inTime && unit == 'D')
                seconds += v * 86400;
            else if (inTime && unit == 'H')
                seconds += v * 3600;
            else if (inTime && unit == 'M')
                seconds += v * 60;
            else if (inTime && unit == 'S')
                seconds += v;
            else
                return -1;
            any = true;
        }
        return any ? now + seconds : -1;
    }
    struct tm tm = {};
    int y, mo, d, h, mi;
    double s;
    char z = 0;
    if (sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf%c", &y, &mo, &d, &h, &mi, &s, &z) != 7 ||
        z != 'Z' || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 ||
        !(s >= 0 && s < 61))  // a NaN's seconds ("nan") compare false both ways
        return -1;
    // struct tm counts years from 1900 and months from 0, so 2027-01 becomes 127 and 0. tm_sec
    // stays 0 because s, with its fraction, is added after timegm, which reads the fields as UTC.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    return static_cast<double>(timegm(&tm)) + s;
}

// Replays the log from its top: connected adds one to the address, left takes one away, and the
// entry goes when it reaches zero, so the map holds just addresses with an open session.
std::map<std::string, int> CamWeb_StreamViewers(const std::string &log) {
    std::map<std::string, int> viewers;
    size_t pos = 0;
    while (pos < log.size()) {
        size_t end = log.find('\n', pos);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(pos, end - pos);
        pos = end + 1;
        if (line.find("camrtsp: listening on") != std::string::npos) {
            viewers.clear();
            continue;
        }
        size_t v = line.find("viewer ");
        if (v == std::string::npos) continue;
        size_t sp = line.find(' ', v + 7);
        if (sp == std::string::npos) continue;
        const std::string addr = line.substr(v + 7, sp - v - 7);
        const std::string rest = line.substr(sp + 1);
        if (rest.compare(0, 9, "connected") == 0) {
            viewers[addr]++;
        } else if (rest.compare(0, 4, "left") == 0) {
            auto it = viewers.find(addr);
            // A left whose connected line is no longer in the text finds no entry and changes
            // nothing.
            if (it != viewers.end() && --it->second <= 0) viewers.erase(it);
        }
    }
    return viewers;
}
