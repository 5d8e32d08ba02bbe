// Load driver for one device exchange alone: registers with the configuration
// service through the access library (the one onvifd links) and calls "get"
// URIs from 1 and 4 threads. Prints calls/s, latency and this process's own
// CPU per call: the floor that N exchanges put under an action's cost.
// A row without a successful call says FAILED and the run exits 1.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/closed_loop.h"
#include "platform/access.h"
#include "platform/common_json.h"

namespace {

// The envelope onvifd sends for its own requests: the internal identity, and
// every Digest and UsernameToken member present but empty, so the frame has
// the size of the daemon's.
CommonJson *MakeEnvelope(const char *uri, const char *password) {
    CommonJson *root = Common_Json_New();
    CommonJson *header = Common_Json_AddObject(root, "Header");
    Common_Json_AddText(header, "Method", "get");
    Common_Json_AddText(header, "Uri", uri);
    CommonJson *auth = Common_Json_AddObject(header, "Auth");
    Common_Json_AddNumber(auth, "Method", 1);
    Common_Json_AddText(auth, "UserName", "(null)");
    Common_Json_AddText(auth, "Password", password);
    CommonJson *digest = Common_Json_AddObject(auth, "Digest");
    for (const char *name :
         {"Realm", "Qop", "Nonce", "Cnonce", "Uri", "Response", "Opaque", "Nc", "Method"})
        Common_Json_AddText(digest, name, "");
    CommonJson *token = Common_Json_AddObject(auth, "UsernameToken");
    for (const char *name : {"Nonce", "Created", "PasswordDigest"})
        Common_Json_AddText(token, name, "");
    Common_Json_AddNumber(header, "IsRemote", 1);
    return root;
}

// One call: true when a reply with code 0 came back.
bool Call(AccessHandle h, const CommonJson *request) {
    CommonJson *reply = nullptr;
    const int rc = Access_CallFunctions(h, request, &reply, 30000);
    int code = -1;
    if (rc == ACCESS_OK && reply) Common_Json_GetInt(reply, "Header/Code", &code);
    Common_Json_Delete(reply);
    return rc == ACCESS_OK && code == 0;
}

std::vector<int> ParseList(const std::string &list) {
    std::vector<int> out;
    size_t p = 0;
    while (p < list.size()) {
        size_t q = list.find(',', p);
        if (q == std::string::npos) q = list.size();
        const int n = atoi(list.substr(p, q - p).c_str());
        if (n > 0) out.push_back(n);
        p = q + 1;
    }
    return out;
}

void Usage() {
    fprintf(stderr,
            "usage: access_load [--seconds S] [--threads 1,4] [--rounds N] [--uri URI]...\n"
            "  CAMSIM_SOCKET names the configuration service, ONVIF_SERVICE_PASSWORD the\n"
            "  password of the daemon's own requests\n");
}

}  // namespace

int main(int argc, char **argv) {
    double seconds = 2.0;
    int rounds = 3;
    std::vector<int> threads = {1, 4};
    std::vector<std::string> uris;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) {
            seconds = atof(argv[++i]);
        } else if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, atoi(argv[++i]));
        } else if (a == "--threads" && i + 1 < argc) {
            threads = ParseList(argv[++i]);
        } else if (a == "--uri" && i + 1 < argc) {
            uris.push_back(argv[++i]);
        } else {
            Usage();
            return 2;
        }
    }
    // One of the stream attributes GetProfiles reads (the largest of its
    // four replies), and the smallest reply there is.
    if (uris.empty())
        uris = {"/BoardSys/Video/Attribute/Device0/Channel0/Stream0", "/Core/Version"};
    const char *password = getenv("ONVIF_SERVICE_PASSWORD");
    if (!password || !*password) {
        fprintf(stderr, "access_load: ONVIF_SERVICE_PASSWORD is not set\n");
        return 2;
    }

    CommonJson *reg = Common_Json_New();
    Common_Json_AddText(reg, "SystemName", "tarq");
    Common_Json_AddText(reg, "ModuleName", "AccessBench");
    AccessHandle h = nullptr;
    const int rc = Access_Init(&h, reg, 0, nullptr, nullptr);
    Common_Json_Delete(reg);
    if (rc != ACCESS_OK) {
        fprintf(stderr, "access_load: registration failed (access library error %d)\n", rc);
        return 1;
    }

    printf("%d rounds of %.1f s each; medians over the rounds\n", rounds, seconds);
    printf("%-52s %7s %10s %10s %10s %6s %12s\n", "device request (get)", "threads", "calls/s",
           "median ms", "p99 ms", "fails", "cpu ms/call");
    bool ok = true;
    for (int n : threads) {
        for (const std::string &uri : uris) {
            CommonJson *request = MakeEnvelope(uri.c_str(), password);
            std::vector<double> cps, median, p99, cpu;
            long failures = 0;
            int empty = 0;  // rounds without a successful call: nothing measured
            for (int r = 0; r < rounds; ++r) {
                const LoadFigures f =
                    DriveLoad(n, seconds, getpid(), [&] { return Call(h, request); });
                failures += f.failures;
                if (!f.Measured()) {
                    ++empty;
                    continue;
                }
                cps.push_back(f.perSecond);
                median.push_back(f.medianMs);
                p99.push_back(f.p99Ms);
                cpu.push_back(f.cpuMsPerCall);
            }
            Common_Json_Delete(request);
            if (empty > 0) {
                printf("%-52s %7d FAILED: %d of %d rounds without a successful call (%ld failed)\n",
                       uri.c_str(), n, empty, rounds, failures);
                ok = false;
            } else {
                printf("%-52s %7d %10.0f %10.3f %10.3f %6ld %12.4f\n", uri.c_str(), n, Median(cps),
                       Median(median), Median(p99), failures, Median(cpu));
            }
            fflush(stdout);
        }
    }
    Access_Unint(&h);
    if (!ok) printf("FAILED: some figures above were not measured\n");
    return ok ? 0 : 1;
}
