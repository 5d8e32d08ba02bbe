// Frames exchanged between the access library stand-in, camsim and camsimctl:
// a 4-byte big-endian length, then that many bytes of JSON. Used by all three.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include <cjson/cJSON.h>

// Largest frame body accepted or sent. A longer frame is a protocol error: the
// receiver drops the connection, the sender fails the call without sending.
constexpr size_t kWireMaxFrame = 1u << 20;

// Deepest nesting of arrays and objects a frame body may have. cJSON parses,
// prints and frees recursively, and the access library reads replies on
// threads with small stacks: a deeper frame is a protocol error. Real frames
// nest a handful of levels.
constexpr int kWireMaxDepth = 64;

// Buffers that serve frame after frame keep at most this much room: one
// large frame does not pin its size for the rest of a connection's life.
constexpr size_t kKeepRoom = 64u << 10;

// camsim's socket when CAMSIM_SOCKET is not set.
#define WIRE_DEFAULT_SOCKET "/var/run/camsim/camsim.sock"

// Frame "Type" texts. Every frame also carries a numeric "Id": the caller's
// call id, echoed by the matching "reply" / "rest-reply".
#define WIRE_REGISTER "register"  // -> camsim: {"Module": {...}, "Role": module, calls or control}
#define WIRE_CALL "call"          // module -> camsim: {"Request": envelope}
#define WIRE_SUBSCRIBE "subscribe"      // module -> camsim: {"Uri"}
#define WIRE_LOAD_CONFIG "load-config"  // module -> camsim: {"ConfigType": 0 saved, 1 defaults}
#define WIRE_SAVE_CONFIG "save-config"  // module -> camsim: {"Config"}
#define WIRE_CONTROL "control"          // camsimctl -> camsim: {"Command", "Args"}
#define WIRE_REPLY "reply"  // camsim -> caller: {"Code", "Reply"/"Config"/"Result", "Error"}
#define WIRE_EVENT "event"  // camsim -> module: {"Uri", "Event"}
#define WIRE_REST_CALL "rest-call"    // camsim -> module: {"Request"}
#define WIRE_REST_REPLY "rest-reply"  // module -> camsim: {"Code", "Reply"}

struct CjsonFree {
    void operator()(cJSON *json) const { cJSON_Delete(json); }
};
using WireDoc = std::unique_ptr<cJSON, CjsonFree>;

// A new frame object {"Type": type, "Id": id}.
WireDoc Wire_NewFrame(const char *type, uint64_t id);
const char *Wire_Type(const cJSON *frame);
uint64_t Wire_Id(const cJSON *frame);

// Serialises `frame` into `out` (length prefix included), printed in place
// in out's own room. -1 (and `out` empty) when the text is larger than
// kWireMaxFrame or cannot be printed.
int Wire_Encode(const cJSON *frame, std::string *out);

// Writes all of `bytes` to a blocking socket (EINTR retried, no SIGPIPE).
// 0 or -1 with errno set.
int Wire_WriteAll(int fd, const std::string &bytes);

// Same on a socket shared with nobody, but never past the monotonic time
// `deadlineMs` (Wire_MonoMs): 0; -1 on error with errno set; -2 when the time
// ran out (part of the frame may have gone: the stream is then out of step).
int Wire_WriteAllBy(int fd, const std::string &bytes, int64_t deadlineMs);

// Incremental frame splitter for one connection.
class WireDecoder {
public:
    enum Result { kNeedMore, kFrame, kError };
    void Feed(const char *data, size_t len) { buf_.append(data, len); }
    // kFrame with *frame set; kNeedMore; kError for an oversized length, a
    // body nested deeper than kWireMaxDepth or one that is not a JSON object
    // (the connection should then be dropped).
    Result Next(WireDoc *frame);
    size_t Buffered() const { return buf_.size(); }

private:
    std::string buf_;
};

// Reads from a blocking socket until one frame is complete or `timeoutMs`
// passed. 0 with *frame set; -1 on error or EOF; -2 time-out; -3 protocol
// error (oversized or malformed frame).
int Wire_ReadFrame(int fd, WireDecoder *decoder, WireDoc *frame, int timeoutMs);

// Same on a blocking socket read by one thread alone, which waits in recv
// itself rather than in poll first: one system call per read. Its receive
// time-out (SO_RCVTIMEO) is kept in *armedMs (0: not set yet) and changed
// only when the time left to `deadlineMs` (Wire_MonoMs) is short.
int Wire_ReadFrameBy(int fd, WireDecoder *decoder, WireDoc *frame, int64_t deadlineMs,
                     int *armedMs);

// Connects a stream socket to `path`. The fd, or -1 with errno set.
int Wire_Connect(const std::string &path);

// Monotonic milliseconds, for the time-outs of all three.
int64_t Wire_MonoMs();
