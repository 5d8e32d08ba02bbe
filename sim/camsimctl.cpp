// camsimctl: control command of camsim for people and tests: journal, state,
// REST calls into a module, alarms, faults, the launcher's actions and timed
// scenarios. Prints JSON, exits non-zero on failure.
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sim/access_wire.h"
#include "sim/scenario.h"

namespace {

// Turns a command line into one control frame, sends it over camsim's socket and prints the result
// as JSON. main takes out --socket, builds the frame's Args in a chain of command branches, then
// connects, registers as "control" and exchanges frames. Arguments are checked before the
// connection is made: wrong usage or bad JSON exits with 2, while a failed connection, a missing
// answer or a refused command exits with 1. play takes a path of its own: Play reads a scenario
// file and hands it to Scenario_Play with a stop flag set by signals.
void Usage() {
    fprintf(
        stderr,
        "usage: camsimctl [--socket PATH] COMMAND\n"
        "  journal [--clear]                      requests camsim received, one JSON line each\n"
        "  state get [URI]                        the state object at URI (whole tree without)\n"
        "  state put URI JSON                     merge JSON into the object at URI\n"
        "  rest get|put URI [JSON] [--module M]   call a module's REST node (default module "
        "Onvif)\n"
        "  alarm motion|tamper on|off [--channel N]   raise or clear an alarm\n"
        "  alarm status                           the state of every alarm source\n"
        "  fault URI (--code N | --delay MS | --noreply) [--count K]\n"
        "  fault clear [URI]                      (URI * : every URI)\n"
        "  power reboot|stream-stop|stream-start|address A.B.C.D/N   what the launcher does\n"
        "  interface                              take the interface into the network record\n"
        "  play FILE [--dir DIR]... [--out PREFIX]   a timed scenario against the camera of\n"
        "                                         each runtime folder (default: the socket's\n"
        "                                         folder); summary in PREFIX.txt and .json\n"
        "                                         (default DIR/scenario-summary)\n"
        "The socket is CAMSIM_SOCKET (default " WIRE_DEFAULT_SOCKET ").\n");
}

// Unformatted output keeps a value on a single line, which gives the journal its one entry per
// line. The text comes from the heap and is freed here.
void Print(const cJSON *json) {
    char *text = cJSON_PrintUnformatted(json);
    if (text) {
        printf("%s\n", text);
        free(text);
    }
}

// On failure *out is left null and the caller exits with 2, so bad JSON ends the command before
// camsim is contacted.
int ParseJson(const char *text, WireDoc *out) {
    out->reset(cJSON_Parse(text));
    if (!*out) {
        fprintf(stderr, "camsimctl: not JSON: %s\n", text);
        return -1;
    }
    return 0;
}

// Written by the signal handler and read by the running scenario; volatile sig_atomic_t is the
// type the language allows for this.
volatile sig_atomic_t s_stop = 0;
void OnStop(int) { s_stop = 1; }

// play FILE [--dir DIR]... [--out PREFIX]
int Play(const std::vector<std::string> &args, const std::string &socketPath) {
    std::string file, out;
    std::vector<std::string> dirs;
    // Starts at 1 because args[0] is the word "play" itself.
    for (size_t i = 1; i < args.size(); i++) {
        // Each --dir appends an empty string and assigns to it, so repeated ones add up in order,
        // while a repeated --out overwrites the earlier one. Either word without a value falls
        // through to the usage text, since a file name may not begin with "--".
        if ((args[i] == "--dir" || args[i] == "--out") && i + 1 < args.size()) {
            (args[i] == "--dir" ? dirs.emplace_back() : out) = args[i + 1];
            i++;
        } else if (file.empty() && args[i].compare(0, 2, "--") != 0) {
            file = args[i];
        } else {
            Usage();
            return 2;
        }
    }
    if (file.empty()) {
        Usage();
        return 2;
    }
    // A socket at /run/camsim/camsim.sock gives the folder /run/camsim; a bare file name gives
    // ".".
    if (dirs.empty()) {
        const size_t slash = socketPath.rfind('/');
        dirs.push_back(slash == std::string::npos ? "." : socketPath.substr(0, slash));
    }
    // Must follow the step above, which ensures that dirs has a first entry.
    if (out.empty()) out = dirs[0] + "/scenario-summary";
    FILE *f = fopen(file.c_str(), "re");
    if (!f) {
        fprintf(stderr, "camsimctl: cannot read %s: %s\n", file.c_str(), strerror(errno));
        return 2;
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    ScenarioPlan plan;
    std::string error;
    // The scenario is parsed before signals are set up or anything is played, so a faulty file
    // ends with 2 and has no effect on a camera.
    if (Scenario_Parse(text, &plan, &error) != 0) {
        fprintf(stderr, "camsimctl: %s: %s\n", file.c_str(), error.c_str());
        return 2;
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    // sa_flags stays 0, so without SA_RESTART a blocking call that a signal can interrupt returns
    // with EINTR instead of resuming.
    sa.sa_handler = OnStop;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Writing to a peer that has closed then fails with EPIPE instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    return Scenario_Play(plan, file, dirs, out, &s_stop) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    const char *env = getenv("CAMSIM_SOCKET");
    // An empty variable counts as unset, and --socket below overrides both the variable and the
    // default.
    std::string socketPath = env && *env ? env : WIRE_DEFAULT_SOCKET;
    std::vector<std::string> args;
    for (int i = 1; i < argc; i++) {
        // Takes --socket from any position, so the branches below can count words from the command
        // on. As the last word, with no value, it stays in args.
        if (strcmp(argv[i], "--socket") == 0 && i + 1 < argc)
            socketPath = argv[++i];
        else
            args.push_back(argv[i]);
    }
    if (args.empty()) {
        Usage();
        return 2;
    }
    // Reports whether the word is present and removes it, so that later positions count only the
    // remaining words. It returns at once after erasing, because the indexes have shifted.
    auto flag = [&args](const char *name) {
        for (size_t i = 0; i < args.size(); i++)
            if (args[i] == name) {
                args.erase(args.begin() + static_cast<long>(i));
                return true;
            }
        return false;
    };
    // Removes the name together with its value. The bound i + 1 ensures that there is a value;
    // when nothing matches, *value keeps the default the caller put there.
    auto option = [&args](const char *name, std::string *value) {
        for (size_t i = 0; i + 1 < args.size(); i++)
            if (args[i] == name) {
                *value = args[i + 1];
                args.erase(args.begin() + static_cast<long>(i),
                           args.begin() + static_cast<long>(i) + 2);
                return true;
            }
        return false;
    };

    if (args[0] == "play") return Play(args, socketPath);

    // The Id given here is provisional; the exchange loop sets it anew for each request.
    WireDoc frame = Wire_NewFrame(WIRE_CONTROL, 1);
    // Args belongs to frame, so this pointer is valid as long as frame is and must not be freed.
    cJSON *a = cJSON_AddObjectToObject(frame.get(), "Args");
    std::string command;
    bool jsonLines = false;
    // A reference into args stays valid here, because flag and option remove only words behind the
    // command name.
    const std::string &what = args[0];
    if (what == "journal") {
        command = "journal";
        cJSON_AddBoolToObject(a, "Clear", flag("--clear"));
        jsonLines = true;
    } else if (what == "state" && args.size() >= 2 && args[1] == "get") {
        command = "state-get";
        // Without a URI the member is left out, which asks for the whole tree.
        if (args.size() >= 3) cJSON_AddStringToObject(a, "Uri", args[2].c_str());
    } else if (what == "state" && args.size() == 4 && args[1] == "put") {
        command = "state-put";
        WireDoc data;
        if (ParseJson(args[3].c_str(), &data) < 0) return 2;
        cJSON_AddStringToObject(a, "Uri", args[2].c_str());
        // release hands the parsed value over to the frame; if data kept it, it would be freed
        // twice.
        cJSON_AddItemToObject(a, "Data", data.release());
    } else if (what == "power" && args.size() >= 2) {
        command = "power";
        std::string action = args[1];
        for (size_t i = 2; i < args.size(); i++) action += " " + args[i];
        cJSON_AddStringToObject(a, "Action", action.c_str());
    } else if (what == "interface" && args.size() == 1) {
        command = "interface";
    } else if (what == "rest" && args.size() >= 3) {
        command = "rest";
        std::string module = "Onvif";
        // Has to come before args[3] is used: "rest get /x --module M" has five words, of which
        // three remain, so no Data is sent.
        option("--module", &module);
        if (args[1] != "get" && args[1] != "put") {
            Usage();
            return 2;
        }
        cJSON_AddStringToObject(a, "Module", module.c_str());
        cJSON_AddStringToObject(a, "Method", args[1].c_str());
        cJSON_AddStringToObject(a, "Uri", args[2].c_str());
        if (args.size() >= 4) {
            WireDoc data;
            if (ParseJson(args[3].c_str(), &data) < 0) return 2;
            cJSON_AddItemToObject(a, "Data", data.release());
        }
    } else if (what == "alarm" && args.size() == 2 && args[1] == "status") {
        command = "alarm-status";
    } else if (what == "alarm" && args.size() >= 3) {
        command = "alarm";
        std::string channel = "0";
        option("--channel", &channel);
        if ((args[1] != "motion" && args[1] != "tamper") || (args[2] != "on" && args[2] != "off")) {
            Usage();
            return 2;
        }
        cJSON_AddStringToObject(a, "Kind", args[1].c_str());
        cJSON_AddNumberToObject(a, "Status", args[2] == "on" ? 1 : 0);
        cJSON_AddNumberToObject(a, "Channel", atoi(channel.c_str()));
    } else if (what == "fault" && args.size() >= 2 && args[1] == "clear") {
        command = "fault-clear";
        if (args.size() >= 3) cJSON_AddStringToObject(a, "Uri", args[2].c_str());
    } else if (what == "fault" && args.size() >= 2) {
        command = "fault";
        std::string value, count;
        const char *kind = nullptr;
        // The first of --code, --delay and --noreply that is found, in this order, decides the
        // kind. None of them is a usage error.
        if (option("--code", &value))
            kind = "code";
        else if (option("--delay", &value))
            kind = "delay";
        else if (flag("--noreply"))
            kind = "noreply";
        if (!kind) {
            Usage();
            return 2;
        }
        cJSON_AddStringToObject(a, "Uri", args[1].c_str());
        cJSON_AddStringToObject(a, "Kind", kind);
        // For --noreply value is still empty, and atoi turns that into 0.
        cJSON_AddNumberToObject(a, "Value", atoi(value.c_str()));
        // Count is sent only when given.
        if (option("--count", &count)) cJSON_AddNumberToObject(a, "Count", atoi(count.c_str()));
    } else {
        Usage();
        return 2;
    }
    cJSON_AddStringToObject(frame.get(), "Command", command.c_str());

    int fd = Wire_Connect(socketPath);
    if (fd < 0) {
        fprintf(stderr, "camsimctl: cannot connect to %s: %s\n", socketPath.c_str(),
                strerror(errno));
        return 1;
    }
    // Registration is the first exchange on the connection. Its reply is read here, so that the
    // first read in the loop gets the answer to the command.
    WireDoc reg = Wire_NewFrame(WIRE_REGISTER, 0);
    cJSON_AddStringToObject(reg.get(), "Role", "control");
    std::string bytes;
    WireDecoder decoder;
    WireDoc reply;
    if (Wire_Encode(reg.get(), &bytes) < 0 || Wire_WriteAll(fd, bytes) < 0 ||
        Wire_ReadFrame(fd, &decoder, &reply, 5000) != 0) {
        fprintf(stderr, "camsimctl: no answer from camsim\n");
        close(fd);
        return 1;
    }
    // The journal comes a page at a time, each after the last entry of the
    // one before, until camsim has no more.
    uint64_t after = 0;
    // Only journal goes round more than once; the other commands leave at the break after printing
    // their result.
    for (uint64_t id = 1;; ++id) {
        cJSON_SetNumberValue(cJSON_GetObjectItem(frame.get(), "Id"), static_cast<double>(id));
        if (jsonLines) {
            // The old value is deleted first because adding would append a second After. In the
            // first turn there is nothing to delete.
            cJSON_DeleteItemFromObject(a, "After");
            cJSON_AddNumberToObject(a, "After", static_cast<double>(after));
        }
        if (Wire_Encode(frame.get(), &bytes) < 0 || Wire_WriteAll(fd, bytes) < 0 ||
            Wire_ReadFrame(fd, &decoder, &reply, 20000) != 0) {
            fprintf(stderr, "camsimctl: no answer from camsim\n");
            close(fd);
            return 1;
        }
        const cJSON *code = cJSON_GetObjectItem(reply.get(), "Code");
        // A reply without a numeric Code counts as a failure, just like a non-zero one.
        if (!cJSON_IsNumber(code) || code->valueint != 0) {
            const cJSON *error = cJSON_GetObjectItem(reply.get(), "Error");
            fprintf(stderr, "camsimctl: %s failed: %s\n", command.c_str(),
                    cJSON_IsString(error) ? error->valuestring : "unknown error");
            close(fd);
            return 1;
        }
        const cJSON *result = cJSON_GetObjectItem(reply.get(), "Result");
        if (!jsonLines) {
            // A successful command without a Result prints nothing and still exits with 0.
            if (result) Print(result);
            break;
        }
        const uint64_t before = after;
        const cJSON *e;
        cJSON_ArrayForEach(e, result) {
            Print(e);
            const cJSON *seq = cJSON_GetObjectItem(e, "Seq");
            // Ends up as the Seq of the last numbered entry on the page, which the next request
            // sends as After.
            if (cJSON_IsNumber(seq)) after = static_cast<uint64_t>(seq->valuedouble);
        }
        // If a page ends with Seq 3, after becomes 3 and the next request starts behind it. A page
        // that brings no new number leaves after equal to before and ends the loop even when More
        // is true, so it cannot repeat the same request endlessly.
        if (!cJSON_IsTrue(cJSON_GetObjectItem(reply.get(), "More")) || after == before) break;
    }
    close(fd);
    return 0;
}
