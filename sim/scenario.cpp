// Scenarios for recorder tests: the script, the player and the summary of
// what clients did. Used by camsimctl play.
#include "sim/scenario.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "sim/access_wire.h"

namespace {

// Splits at runs of white space, so a blank line gives an empty list.
std::vector<std::string> Words(const std::string &line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// Digits only: a sign, a space or a unit fails. At most twelve digits keep the value far inside
// int64_t, even after minutes are turned into milliseconds. *out is left alone on failure.
bool Number(const std::string &text, int64_t *out) {
    if (text.empty() || text.size() > 12 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *out = strtoll(text.c_str(), nullptr, 10);
    return true;
}

// The limit of 1000000000 keeps the cast to int in range. A lone minus leaves an empty text, which
// Number refuses.
bool SignedNumber(const std::string &text, int *out) {
    int64_t v = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!Number(negative ? text.substr(1) : text, &v) || v > 1000000000) return false;
    *out = static_cast<int>(negative ? -v : v);
    return true;
}

// "motion on [channel N]" and the like: the actions of one step at `at`.
int ParseCommand(const std::vector<std::string> &w, size_t first, int64_t at, int line,
                 std::vector<ScenarioAction> *out, bool *isEnd, std::string *error) {
    // first may equal w.size(), which gives an empty command, but must not be larger.
    std::vector<std::string> c(w.begin() + static_cast<long>(first), w.end());
    *isEnd = false;
    ScenarioAction a;
    a.atMs = at;
    a.line = line;
    if (c.empty()) {
        *error = "a time without a command";
        return -1;
    }
    const std::string &verb = c[0];
    if (verb == "motion" || verb == "tamper") {
        int channel = 0;
        // The channel clause is taken off the end first, so that the sizes tested below are the
        // same with and without it: "motion pulse 2s channel 3" shrinks from five words to three.
        if (c.size() >= 4 && c[c.size() - 2] == "channel") {
            if (!SignedNumber(c.back(), &channel) || channel < 0) {
                *error = "channel: a number from 0";
                return -1;
            }
            c.resize(c.size() - 2);
        }
        a.command = "alarm";
        a.kind = verb;
        a.channel = channel;
        if (c.size() == 2 && (c[1] == "on" || c[1] == "off")) {
            a.value = c[1] == "on";
            a.text = verb + " " + c[1];
            out->push_back(a);
            return 0;
        }
        int64_t length = 0;
        // A pulse becomes two actions from the same line: at 10 s with a length of 2 s, on at
        // 10000 ms and off at 12000 ms. A zero length is refused, as on and off would fall
        // together.
        if (c.size() == 3 && c[1] == "pulse" && Scenario_ParseTime(c[2], &length) && length > 0) {
            a.value = 1;
            a.text = verb + " on";
            out->push_back(a);
            a.value = 0;
            a.text = verb + " off";
            a.atMs = at + length;
            out->push_back(a);
            return 0;
        }
        *error = verb + ": on, off or pulse DURATION [channel N]";
        return -1;
    }
    if (verb == "service") {
        a.command = "fault";
        if (c.size() == 2 && c[1] == "stall") {
            a.kind = "noreply";
            a.text = "service stall";
        } else if (c.size() == 3 && c[1] == "slow" && SignedNumber(c[2], &a.value) && a.value > 0) {
            a.kind = "delay";
            a.text = "service slow " + c[2] + " ms";
        } else if ((c.size() == 2 || c.size() == 3) && c[1] == "refuse") {
            a.kind = "code";
            // Stands when no code is given; SignedNumber overwrites it otherwise.
            a.value = -1;
            if (c.size() == 3 && (!SignedNumber(c[2], &a.value) || a.value == 0)) {
                *error = "service refuse: a reply code other than 0";
                return -1;
            }
            a.text = "service refuse " + std::to_string(a.value);
        } else if (c.size() == 2 && c[1] == "ok") {
            // A command of its own: Control sends it with the Uri alone, without Kind or Value.
            a.command = "fault-clear";
            a.text = "service ok";
        } else {
            *error = "service: stall, slow MS, refuse [CODE] or ok";
            return -1;
        }
        out->push_back(a);
        return 0;
    }
    // What is left goes out as a power command, whose whole meaning is in kind: Control sends that
    // as Action.
    a.command = "power";
    if (c.size() == 1 && verb == "reboot") {
        a.kind = "reboot";
    } else if (c.size() == 2 && verb == "stream" && (c[1] == "stop" || c[1] == "start")) {
        a.kind = "stream-" + c[1];
    } else if (c.size() == 2 && verb == "address") {
        // Control splits this text again and relies on the slash and the address being valid, so
        // both are checked here.
        const size_t slash = c[1].find('/');
        struct in_addr addr;
        int64_t prefix = 0;
        if (slash == std::string::npos ||
            inet_pton(AF_INET, c[1].substr(0, slash).c_str(), &addr) != 1 ||
            !Number(c[1].substr(slash + 1), &prefix) || prefix < 1 || prefix > 32) {
            *error = "address: A.B.C.D/N";
            return -1;
        }
        a.kind = "address " + c[1];
    } else if (c.size() == 1 && verb == "end") {
        *isEnd = true;
        // No action is added: the caller takes the end from isEnd and its own time.
        return 0;
    } else {
        *error = "unknown command '" + verb +
                 "' (motion, tamper, service, reboot, stream, address, end)";
        return -1;
    }
    // For a stream the text for people differs from kind: "stream stop" against "stream-stop".
    a.text = verb == "stream" ? "stream " + c[1] : a.kind;
    out->push_back(a);
    return 0;
}

// A file that cannot be opened counts as empty, so a log not there yet adds nothing.
std::string ReadFrom(const std::string &path, off_t offset) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    in.seekg(offset);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A missing file has size 0, so a log created later is counted from its first byte.
off_t SizeOf(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// What a log gained since `offset`: a log that camlog rotated meanwhile
// (it is smaller now) continues in LOG.1.
std::string GrownSince(const std::string &path, off_t offset) {
    // With an offset of 900 and a log now 200 bytes long, the result is LOG.1 from byte 900 on and
    // then all 200 bytes of the new log, in the order they were written.
    if (SizeOf(path) >= offset) return ReadFrom(path, offset);
    return ReadFrom(path + ".1", offset) + ReadFrom(path, 0);
}

// One control command to camsim; 0, or -1 with *error.
int Control(const std::string &socketPath, const ScenarioAction &a, int64_t addressStep,
            std::string *error) {
    WireDoc frame = Wire_NewFrame(WIRE_CONTROL, 1);
    cJSON_AddStringToObject(frame.get(), "Command", a.command.c_str());
    cJSON *args = cJSON_AddObjectToObject(frame.get(), "Args");
    // The command decides which Args are filled. For an alarm, Status carries 1 for on and 0 for
    // off.
    if (a.command == "alarm") {
        cJSON_AddStringToObject(args, "Kind", a.kind.c_str());
        cJSON_AddNumberToObject(args, "Status", a.value);
        cJSON_AddNumberToObject(args, "Channel", a.channel);
    } else if (a.command == "fault") {
        cJSON_AddStringToObject(args, "Uri", "*");
        cJSON_AddStringToObject(args, "Kind", a.kind.c_str());
        cJSON_AddNumberToObject(args, "Value", a.value);
    } else if (a.command == "fault-clear") {
        cJSON_AddStringToObject(args, "Uri", "*");
    } else if (a.kind.compare(0, 8, "address ") == 0 && addressStep > 0) {
        // Camera K of a fleet takes the address plus K-1: no two share one.
        std::string spec = a.kind.substr(8);
        // The eight characters cut off above are the word "address" and its space, put there by
        // ParseCommand.
        const size_t slash = spec.find('/');
        struct in_addr addr;
        inet_pton(AF_INET, spec.substr(0, slash).c_str(), &addr);
        // The sum is done in host byte order so that it carries between octets: a last octet of
        // 255 plus 1 becomes 0 and raises the third by one.
        addr.s_addr = htonl(ntohl(addr.s_addr) + static_cast<uint32_t>(addressStep));
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &addr, text, sizeof text);
        cJSON_AddStringToObject(args, "Action",
                                ("address " + std::string(text) + spec.substr(slash)).c_str());
    } else {
        cJSON_AddStringToObject(args, "Action", a.kind.c_str());
    }
    int fd = Wire_Connect(socketPath);
    if (fd < 0) {
        *error = "cannot connect to " + socketPath + ": " + strerror(errno);
        return -1;
    }
    WireDoc reg = Wire_NewFrame(WIRE_REGISTER, 0);
    cJSON_AddStringToObject(reg.get(), "Role", "control");
    std::string bytes;
    WireDecoder decoder;
    WireDoc reply;
    int rc = -1;
    // Registration goes first, then the command; each is answered before the next step, and the
    // chain stops at the first failure. The answer to the registration is only waited for: the
    // second one replaces it in reply and is the one examined below.
    if (Wire_Encode(reg.get(), &bytes) == 0 && Wire_WriteAll(fd, bytes) == 0 &&
        Wire_ReadFrame(fd, &decoder, &reply, 5000) == 0 && Wire_Encode(frame.get(), &bytes) == 0 &&
        Wire_WriteAll(fd, bytes) == 0 && Wire_ReadFrame(fd, &decoder, &reply, 10000) == 0) {
        const cJSON *code = cJSON_GetObjectItem(reply.get(), "Code");
        const cJSON *why = cJSON_GetObjectItem(reply.get(), "Error");
        // cJSON_IsNumber is false for a null item, so an answer without Code counts as a refusal.
        if (cJSON_IsNumber(code) && code->valueint == 0)
            rc = 0;
        else
            *error = cJSON_IsString(why) ? why->valuestring : "refused";
    } else {
        *error = "no answer from camsim";
    }
    close(fd);
    return rc;
}

// Waits for a moment on the Wire_MonoMs clock, not for a length of time, so delays do not add up
// from step to step; a moment already past returns true at once. False means that the stop flag
// was set.
bool Sleep(int64_t untilMs, volatile sig_atomic_t *stop) {
    while (!*stop) {
        const int64_t left = untilMs - Wire_MonoMs();
        if (left <= 0) return true;
        // Naps of at most 100 ms bound how long a stop goes unnoticed and keep tv_nsec below one
        // second, as nanosleep requires. A nap cut short by a signal only goes round the loop
        // again.
        struct timespec ts = {0, static_cast<long>(std::min<int64_t>(left, 100)) * 1000000L};
        nanosleep(&ts, nullptr);
    }
    return false;
}

// One decimal, for display: 1500 gives 1.5 and 40 gives 0.0.
std::string Seconds(int64_t ms) {
    char text[32];
    snprintf(text, sizeof text, "%.1f", static_cast<double>(ms) / 1000.0);
    return text;
}

// What a play keeps for one camera: the log sizes at the start, so that only later lines count,
// and the results taken from them.
struct Camera {
    std::string dir;
    off_t web = 0, daemon = 0, stream = 0;
    // Set only when this run created the file, so that one that was there before is not deleted.
    bool madeDebugFile = false;
    ScenarioCounts counts;
    int failedSteps = 0;
};

}  // namespace

// Tries the forms in turn: minutes and seconds with a colon, then ms, then the m and s units. *ms
// is written only on success and is never negative, since Number takes no sign.
bool Scenario_ParseTime(const std::string &text, int64_t *ms) {
    int64_t a = 0, b = 0;
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
        // The seconds need exactly two digits, up to 59: 1:30 gives 90000, while 1:5 and 1:75 are
        // refused.
        if (!Number(text.substr(0, colon), &a) || text.size() - colon != 3 ||
            !Number(text.substr(colon + 1), &b) || b > 59)
            return false;
        *ms = (a * 60 + b) * 1000;
        return true;
    }
    // Must come before the search for m, which would split 500ms at its m and then refuse the
    // rest. The comma expression stores the value only once Number has accepted it.
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "ms") == 0)
        return Number(text.substr(0, text.size() - 2), &a) && (*ms = a, true);
    // 90, 90s, 2m, 1m30s
    const size_t m = text.find('m');
    // 1m30s splits into 1 and 30s and gives 90000; 2m leaves nothing after the m and returns
    // 120000. Without an m the whole text is seconds and a stays 0.
    std::string seconds = text;
    if (m != std::string::npos) {
        if (!Number(text.substr(0, m), &a)) return false;
        seconds = text.substr(m + 1);
        if (seconds.empty()) {
            *ms = a * 60000;
            return true;
        }
    }
    if (!seconds.empty() && seconds.back() == 's') seconds.pop_back();
    if (!Number(seconds, &b)) return false;
    *ms = (a * 60 + b) * 1000;
    return true;
}

// Works in two passes. The lines are read first and the repeats held back, because a repeat
// without until runs to the end of the plan, which a later line may give. On failure the return is
// -1, *error names the line, and plan may be partly filled.
int Scenario_Parse(const std::string &text, ScenarioPlan *plan, std::string *error) {
    // An every line held back: words and first locate its command, and until is -1 when none was
    // named.
    struct Repeat {
        int64_t period, from, until;
        std::vector<std::string> words;
        size_t first;
        int line;
    };
    std::vector<Repeat> repeats;
    plan->actions.clear();
    // -1 marks an end not given; a time from the script is 0 or more.
    plan->endMs = -1;
    int64_t last = 0;
    std::istringstream in(text);
    std::string raw;
    for (int line = 1; std::getline(in, raw); line++) {
        const size_t hash = raw.find('#');
        // Everything from # on is dropped, also behind a command.
        std::vector<std::string> w = Words(hash == std::string::npos ? raw : raw.substr(0, hash));
        if (w.empty()) continue;
        // why may be *error itself, as in fail(*error): the new text is put together before it is
        // assigned.
        auto fail = [&](const std::string &why) {
            *error = "line " + std::to_string(line) + ": " + why;
            return -1;
        };
        bool isEnd = false;
        if (w[0] == "at") {
            int64_t at = 0;
            if (w.size() < 2 || !Scenario_ParseTime(w[1], &at))
                return fail("at TIME COMMAND (TIME: 90, 90s, 2m, 1m30s, 1:30, 500ms)");
            std::vector<ScenarioAction> actions;
            if (ParseCommand(w, 2, at, line, &actions, &isEnd, error) != 0) return fail(*error);
            if (isEnd) {
                // A later end line replaces an earlier one.
                plan->endMs = at;
                continue;
            }
            // Looks at the actions' own times, since the off of a pulse lies after at.
            for (const ScenarioAction &a : actions) last = std::max(last, a.atMs);
            plan->actions.insert(plan->actions.end(), actions.begin(), actions.end());
        } else if (w[0] == "every") {
            // first starts behind "every" and the period. The lower bound on the period also
            // guarantees that the unrolling loop below advances.
            Repeat r{0, 0, -1, w, 2, line};
            if (w.size() < 2 || !Scenario_ParseTime(w[1], &r.period) || r.period < 100)
                return fail("every PERIOD [from TIME] [until TIME] COMMAND (PERIOD from 100ms)");
            // Takes from and until in either order; a second one of the same kind wins. One that
            // is not followed by a valid time ends the loop and is left to ParseCommand, which
            // reports it as an unknown command.
            for (;;) {
                int64_t t = 0;
                if (r.first + 1 < w.size() && (w[r.first] == "from" || w[r.first] == "until") &&
                    Scenario_ParseTime(w[r.first + 1], &t)) {
                    (w[r.first] == "from" ? r.from : r.until) = t;
                    r.first += 2;
                } else {
                    break;
                }
            }
            // A trial parse whose actions are thrown away: it reports a bad command under its own
            // line, so that the unrolling below can ignore the result.
            std::vector<ScenarioAction> probe;
            if (ParseCommand(w, r.first, r.from, line, &probe, &isEnd, error) != 0)
                return fail(*error);
            if (isEnd) return fail("every ... end: an end happens once (at TIME end)");
            repeats.push_back(r);
        } else {
            return fail("a step starts with 'at' or 'every'");
        }
    }
    // Without an end line the plan ends 5 s after the last step or until, whichever is later. A
    // repeat with no until has no bound then and is refused.
    if (plan->endMs < 0) {
        for (const Repeat &r : repeats)
            if (r.until < 0) {
                *error = "line " + std::to_string(r.line) +
                         ": 'every' without 'until' needs an 'at TIME end' line";
                return -1;
            }
        for (const Repeat &r : repeats) last = std::max(last, r.until);
        plan->endMs = last + 5000;
    }
    for (const Repeat &r : repeats) {
        // Needs endMs settled above. The range is half open: "every 10s until 30s" runs at 0, 10
        // and 20 s, and an until beyond the plan's end is cut back to it.
        const int64_t until = r.until < 0 ? plan->endMs : std::min(r.until, plan->endMs);
        for (int64_t t = r.from; t < until; t += r.period) {
            bool isEnd = false;
            std::string ignored;
            ParseCommand(r.words, r.first, t, r.line, &plan->actions, &isEnd, &ignored);
        }
    }
    // The unrolled repeats were appended after the at steps, so the list is not in time order yet.
    // Steps at the same moment follow the order of the script, and the stable sort keeps actions
    // of one line as they were added.
    std::stable_sort(plan->actions.begin(), plan->actions.end(),
                     [](const ScenarioAction &x, const ScenarioAction &y) {
                         return x.atMs != y.atMs ? x.atMs < y.atMs : x.line < y.line;
                     });
    // A pulse's end beyond the scenario's end still happens: the camera is
    // left without an alarm on.
    if (!plan->actions.empty()) plan->endMs = std::max(plan->endMs, plan->actions.back().atMs);
    return 0;
}

// Each logged request counts whatever its status, refused ones included.
int ScenarioCounts::Requests() const {
    int n = 0;
    for (const auto &action : requests)
        for (const auto &status : action.second) n += status.second;
    return n;
}

// An action not in the map gives 0.
int ScenarioCounts::RequestsOf(const std::string &action) const {
    auto it = requests.find(action);
    int n = 0;
    if (it != requests.end())
        for (const auto &status : it->second) n += status.second;
    return n;
}

// operator[] starts a missing action or status at 0, so one seen on a single camera still reaches
// the total.
void ScenarioCounts::Add(const ScenarioCounts &o) {
    for (const auto &action : o.requests)
        for (const auto &status : action.second)
            requests[action.first][status.first] += status.second;
    notifyDelivered += o.notifyDelivered;
    notifyFailed += o.notifyFailed;
    streamSessions += o.streamSessions;
    streamEnded += o.streamEnded;
}

// Adds to *counts without clearing it, so the caller starts from a fresh object.
void Scenario_CountWebLog(const std::string &text, ScenarioCounts *counts) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // MSEC ADDR STATUS ACTION URI ...
        std::vector<std::string> w = Words(line);
        int status = 0;
        // The URI in w[4] is read below, hence five words; a line whose third word is no number is
        // passed over.
        if (w.size() < 5 || !SignedNumber(w[2], &status)) continue;
        std::string action = w[3];
        // Without a SOAP body: a snapshot download, or a client's first try
        // before the Digest challenge (curl sends no body then).
        if (action == "-")
            action = w[4] == "/onvif/GetSnapshot" ? "GET /onvif/GetSnapshot" : "(no body) " + w[4];
        counts->requests[action][status]++;
    }
}

// Delivered and failed are looked for independently in each line, and other lines are ignored.
void Scenario_CountDaemonLog(const std::string &text, ScenarioCounts *counts) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // A delivered Notify is dumped as "ESC[0;32mHOST:PORT @POST ..."
        // while the debug file exists; a failed one is always logged.
        static const char kDump[] = "\33[0;32m";
        size_t at = line.find(kDump);
        if (at != std::string::npos) {
            // The first space after the colour code must be the one in front of @POST, with a
            // colon before it, so that the text between is a single HOST:PORT word. Other output
            // in the same colour is not counted.
            const size_t post = line.find(" @POST ", at);
            const size_t colon = line.find(':', at);
            if (post != std::string::npos && colon != std::string::npos && colon < post &&
                line.find(' ', at) == post)
                counts->notifyDelivered++;
        }
        if (line.find("notify send to ") != std::string::npos &&
            line.find(" failed, remove node") != std::string::npos)
            counts->notifyFailed++;
    }
}

// Starts and ends are counted apart: a viewer connected before the run can leave during it, so
// more sessions may end than start.
void Scenario_CountStreamLog(const std::string &text, ScenarioCounts *counts) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("camrtsp: viewer ") == std::string::npos) continue;
        // The size is tested first because the subtraction would wrap on a short line. Comparing
        // the end of the line keeps the same word further in from counting.
        if (line.size() >= 10 && line.compare(line.size() - 10, 10, " connected") == 0)
            counts->streamSessions++;
        else if (line.size() >= 5 && line.compare(line.size() - 5, 5, " left") == 0)
            counts->streamEnded++;
    }
}

// The caller owns the returned tree and must delete it or hand it to another; Scenario_Play adds
// it to its root.
cJSON *Scenario_CountsJson(const ScenarioCounts &c) {
    cJSON *o = cJSON_CreateObject();
    cJSON *req = cJSON_AddObjectToObject(o, "Requests");
    cJSON_AddNumberToObject(req, "Total", c.Requests());
    cJSON *by = cJSON_AddObjectToObject(req, "ByAction");
    for (const auto &action : c.requests) {
        cJSON *a = cJSON_AddObjectToObject(by, action.first.c_str());
        cJSON_AddNumberToObject(a, "Total", c.RequestsOf(action.first));
        for (const auto &status : action.second)
            cJSON_AddNumberToObject(a, std::to_string(status.first).c_str(), status.second);
    }
    // Picked out of the same requests, so these are already in Total; an action that was not seen
    // shows as 0.
    cJSON *subs = cJSON_AddObjectToObject(o, "Subscriptions");
    for (const char *action :
         {"Subscribe", "Renew", "Unsubscribe", "CreatePullPointSubscription", "PullMessages"})
        cJSON_AddNumberToObject(subs, action, c.RequestsOf(action));
    cJSON *notify = cJSON_AddObjectToObject(o, "Notify");
    cJSON_AddNumberToObject(notify, "Delivered", c.notifyDelivered);
    cJSON_AddNumberToObject(notify, "Failed", c.notifyFailed);
    cJSON *stream = cJSON_AddObjectToObject(o, "StreamSessions");
    cJSON_AddNumberToObject(stream, "Started", c.streamSessions);
    cJSON_AddNumberToObject(stream, "Ended", c.streamEnded);
    return o;
}

std::string Scenario_CountsText(const ScenarioCounts &c, const std::string &indent) {
    std::string out = indent + "requests: " + std::to_string(c.Requests()) + "\n";
    for (const auto &action : c.requests) {
        out += indent + "  " + action.first + ": " + std::to_string(c.RequestsOf(action.first));
        // Each status is listed as count x status, so two answers of 200 and one of 401 to Renew
        // read "Renew: 3 (2 x 200, 1 x 401)".
        std::string statuses;
        for (const auto &status : action.second)
            statuses += (statuses.empty() ? "" : ", ") + std::to_string(status.second) + " x " +
                        std::to_string(status.first);
        out += " (" + statuses + ")\n";
    }
    out += indent + "subscriptions: Subscribe " + std::to_string(c.RequestsOf("Subscribe")) +
           ", Renew " + std::to_string(c.RequestsOf("Renew")) + ", Unsubscribe " +
           std::to_string(c.RequestsOf("Unsubscribe")) + ", CreatePullPointSubscription " +
           std::to_string(c.RequestsOf("CreatePullPointSubscription")) + ", PullMessages " +
           std::to_string(c.RequestsOf("PullMessages")) + "\n";
    out += indent + "notify: " + std::to_string(c.notifyDelivered) + " delivered, " +
           std::to_string(c.notifyFailed) + " failed\n";
    out += indent + "stream sessions: " + std::to_string(c.streamSessions) + " started, " +
           std::to_string(c.streamEnded) + " ended\n";
    return out;
}

// Runs the steps on the cameras in time order, then counts what each log gained and writes the
// summary as JSON and as text. A stop cuts the waiting short, but the summary is still written.
// The return value tells only whether both files were written; failed steps are found in the
// summary.
int Scenario_Play(const ScenarioPlan &plan, const std::string &scenarioPath,
                  const std::vector<std::string> &dirs, const std::string &out,
                  volatile sig_atomic_t *stop) {
    std::vector<Camera> cams(dirs.size());
    for (size_t i = 0; i < dirs.size(); i++) {
        Camera &c = cams[i];
        c.dir = dirs[i];
        // Taken before the first step, so that what the logs already held is left out of the
        // counts.
        c.web = SizeOf(c.dir + "/nginx-access.log");
        c.daemon = SizeOf(c.dir + "/onvifd.log");
        c.stream = SizeOf(c.dir + "/camrtsp.log");
        // The daemon dumps each Notify it delivered while its debug file
        // exists: that is how deliveries are counted.
        const std::string debug = c.dir + "/onvif_debug";
        if (access(debug.c_str(), F_OK) != 0) {
            // O_EXCL fails if the file has appeared since the check, and it is then not marked for
            // deletion.
            int fd = open(debug.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) {
                close(fd);
                c.madeDebugFile = true;
            }
        }
    }
    fprintf(stderr, "camsimctl: scenario %s: %zu steps over %s s on %zu camera(s)\n",
            scenarioPath.c_str(), plan.actions.size(), Seconds(plan.endMs).c_str(), cams.size());
    // root comes to own the nodes added below, so the single cJSON_Delete at the end frees them.
    cJSON *root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, "Scenario", scenarioPath.c_str());
    cJSON *steps = cJSON_AddArrayToObject(root, "Steps");
    std::string text = "scenario " + scenarioPath + "\n";
    // Step times count from here, so the setup above does not eat into them.
    const int64_t start = Wire_MonoMs();
    bool cut = false;
    for (const ScenarioAction &a : plan.actions) {
        if (!Sleep(start + a.atMs, stop)) {
            cut = true;
            break;
        }
        int failed = 0;
        std::string why;
        // Every camera at once, as near the step's time as a fleet allows:
        // a few threads share the cameras, each camera's error kept apart.
        std::vector<std::string> errors(cams.size());
        // With 40 cameras 16 threads run, and thread 0 takes cameras 0, 16 and 32. Without cameras
        // no thread starts.
        const size_t workers = std::min<size_t>(cams.size(), 16);
        std::vector<std::thread> threads;
        // w is captured by value because the loop goes on changing it. The threads write to
        // different elements of errors, so no lock is needed.
        for (size_t w = 0; w < workers; w++)
            threads.emplace_back([&, w] {
                for (size_t i = w; i < cams.size(); i += workers)
                    if (Control(cams[i].dir + "/camsim.sock", a, static_cast<int64_t>(i),
                                &errors[i]) == 0)
                        errors[i].clear();
                    else if (errors[i].empty())
                        errors[i] = "failed";
            });
        // Joined within the step: errors must outlive the threads, and the next step starts only
        // when each camera has answered or failed.
        for (std::thread &t : threads) t.join();
        for (size_t i = 0; i < cams.size(); i++) {
            // An empty text means success, which is why a failure without a text was given the
            // word "failed" above.
            if (errors[i].empty()) continue;
            failed++;
            cams[i].failedSteps++;
            // The text of the last failing camera stands for the whole step.
            why = errors[i];
        }
        // The string built for the failure text lives until fprintf returns, so its c_str() stays
        // valid for the call.
        fprintf(
            stderr, "camsimctl: %s s: %s%s\n", Seconds(a.atMs).c_str(), a.text.c_str(),
            failed ? (" failed on " + std::to_string(failed) + " camera(s): " + why).c_str() : "");
        cJSON *step = cJSON_CreateObject();
        cJSON_AddNumberToObject(step, "At", static_cast<double>(a.atMs) / 1000.0);
        cJSON_AddStringToObject(step, "Do", a.text.c_str());
        cJSON_AddNumberToObject(step, "Failed", failed);
        if (failed) cJSON_AddStringToObject(step, "Error", why.c_str());
        cJSON_AddItemToArray(steps, step);
        text += "  " + Seconds(a.atMs) + " s " + a.text +
                (failed ? " (failed on " + std::to_string(failed) + ": " + why + ")" : "") + "\n";
    }
    // Waits out the time after the last step, so that what clients do until the plan's end still
    // counts. A run already cut goes straight to the summary.
    if (!cut && !Sleep(start + plan.endMs, stop)) cut = true;
    // Measured ahead of the settling wait, which is therefore not part of the reported time.
    const int64_t ran = Wire_MonoMs() - start;
    // The web server writes its client lines out within a second.
    struct timespec settle = {1, 500000000L};
    nanosleep(&settle, nullptr);

    ScenarioCounts total;
    cJSON *cameras = cJSON_AddArrayToObject(root, "Cameras");
    std::string perCamera;
    for (Camera &c : cams) {
        Scenario_CountWebLog(GrownSince(c.dir + "/nginx-access.log", c.web), &c.counts);
        Scenario_CountDaemonLog(GrownSince(c.dir + "/onvifd.log", c.daemon), &c.counts);
        Scenario_CountStreamLog(GrownSince(c.dir + "/camrtsp.log", c.stream), &c.counts);
        // Removed only after the run and the settling wait, so that late deliveries are still
        // dumped.
        if (c.madeDebugFile) unlink((c.dir + "/onvif_debug").c_str());
        total.Add(c.counts);
        cJSON *one = Scenario_CountsJson(c.counts);
        cJSON_AddStringToObject(one, "Dir", c.dir.c_str());
        cJSON_AddNumberToObject(one, "FailedSteps", c.failedSteps);
        cJSON_AddItemToArray(cameras, one);
        // With one camera the total says the same, so its own section is left out.
        if (cams.size() > 1) perCamera += c.dir + ":\n" + Scenario_CountsText(c.counts, "  ");
    }
    cJSON_AddNumberToObject(root, "Seconds", static_cast<double>(ran) / 1000.0);
    cJSON_AddBoolToObject(root, "Complete", !cut);
    cJSON_AddItemToObject(root, "Total", Scenario_CountsJson(total));
    text += (cut ? "stopped after " : "ran ") + Seconds(ran) + " s on " +
            std::to_string(cams.size()) + " camera(s)\n";
    text += (cams.size() > 1 ? "all cameras:\n" : "") + Scenario_CountsText(total, "  ");
    text += perCamera;

    int rc = 0;
    // The printed text does not depend on the tree, so root can go first. It is null when printing
    // fails, and the JSON file then holds just a newline.
    char *json = cJSON_Print(root);
    cJSON_Delete(root);
    for (const auto &file : {std::make_pair(out + ".json", std::string(json ? json : "")),
                             std::make_pair(out + ".txt", text)}) {
        // Written under a temporary name and then renamed, so that a reader finds either the
        // previous file or the new one in full.
        const std::string tmp = file.first + ".tmp";
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << file.second << (file.first == out + ".json" ? "\n" : "");
        f.close();
        // close() flushes, so a full disk may show in f only now. A failure on the first file does
        // not keep the second from being tried.
        if (!f || rename(tmp.c_str(), file.first.c_str()) != 0) {
            fprintf(stderr, "camsimctl: cannot write %s\n", file.first.c_str());
            rc = -1;
        }
    }
    free(json);
    fputs(text.c_str(), stdout);
    fflush(stdout);
    return rc;
}
