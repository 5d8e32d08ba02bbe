// HTTP request intake: one http-parser pass over a forwarded request fills the
// URL, the body and the Authorization, RemoteAddr and HostAddr header values
// (pointers into the receive buffer). Called by the dispatcher.
#include "soap/http_intake.h"

#include <string.h>
#include <strings.h>

#include <http_parser.h>

#include "platform/common_log.h"
#include "soap/auth.h"

namespace {

HttpRequest *RequestOf(http_parser *parser) { return static_cast<HttpRequest *>(parser->data); }

int request_null_cb(http_parser *) { return 0; }

int request_url_cb(http_parser *parser, const char *at, size_t length) {
    HttpRequest *request = RequestOf(parser);
    request->url = at;
    request->urlLen = static_cast<int32_t>(length);
    return 0;
}

int response_status_cb(http_parser *, const char *at, size_t length) {
    LOG_DBG("status @%.*s@\n", static_cast<int>(length), at);
    return 0;
}

// Header names are case-insensitive: a client's "authorization" is its login
// (nginx passes names as the client wrote them). Another name that merely
// starts with one of them ("Authorization-Info") is not it.
bool IsHeader(const char *at, size_t length, const char *name) {
    return length == strlen(name) && strncasecmp(at, name, length) == 0;
}

// A header name marks which of the three values comes next. The marker is
// set only while the header has not been recorded: a repeated header must
// not change the size that belongs to the first value.
int request_header_field_cb(http_parser *parser, const char *at, size_t length) {
    HttpRequest *request = RequestOf(parser);
    const int32_t nameLen = static_cast<int32_t>(length);
    if (IsHeader(at, length, "Authorization")) {
        if (request->authorization == nullptr) {
            request->authorizationLen = nameLen;
        }
    } else if (IsHeader(at, length, "RemoteAddr")) {
        if (request->remoteAddr == nullptr) {
            request->remoteAddrSize = nameLen;
        }
    } else if (IsHeader(at, length, "HostAddr")) {
        if (request->hostAddr == nullptr) {
            request->hostAddrSize = nameLen;
        }
    }
    return 0;
}

int request_header_value_cb(http_parser *parser, const char *at, size_t length) {
    HttpRequest *request = RequestOf(parser);
    const int32_t valueLen = static_cast<int32_t>(length);
    if (request->authorization == nullptr && request->authorizationLen > 0) {
        request->authorization = at;
        request->authorizationLen = valueLen;
    }
    if (request->remoteAddr == nullptr && request->remoteAddrSize > 0) {
        request->remoteAddr = at;
        request->remoteAddrSize = valueLen + 1;
    }
    if (request->hostAddr == nullptr && request->hostAddrSize > 0) {
        request->hostAddr = at;
        request->hostAddrSize = valueLen + 1;
    }
    return 0;
}

int request_body_cb(http_parser *parser, const char *at, size_t length) {
    HttpRequest *request = RequestOf(parser);
    request->body = at;
    request->bodyLen = static_cast<int32_t>(length);
    return 0;
}

// In the library's order: message begin, URL, status, header field, header
// value, headers complete, body, message complete, chunk header, chunk complete.
const http_parser_settings s_request_settings = {
    request_null_cb,         request_url_cb,  response_status_cb, request_header_field_cb,
    request_header_value_cb, request_null_cb, request_body_cb,    request_null_cb,
    request_null_cb,         request_null_cb,
};

}  // namespace

int HttpParser_Post(const char *text, int len, HttpRequest *request, AuthResult *auth) {
    if (request == nullptr) {
        return 0;
    }
    memset(request, 0, sizeof(*request));
    if (text == nullptr || len <= 0) {
        return 0;
    }

    http_parser parser;
    http_parser_init(&parser, HTTP_BOTH);
    parser.data = request;
    const size_t parsed =
        http_parser_execute(&parser, &s_request_settings, text, static_cast<size_t>(len));
    if (parsed != static_cast<size_t>(len)) {
        LOG_DBG("parser failed\n");
    }

    // A name seen without its value leaves only a marker behind.
    if (request->authorization == nullptr) {
        request->authorizationLen = 0;
    }
    if (request->remoteAddr == nullptr) {
        request->remoteAddrSize = 0;
    }
    if (request->hostAddr == nullptr) {
        request->hostAddrSize = 0;
    }

    if (request->authorization != nullptr && auth != nullptr) {
        HttpParser_GetAuthResult(request->authorization, request->authorizationLen, auth);
    }
    return 0;
}
