// Scenario scripts and summaries: times in every written form, repeats and
// pulses laid out in time order, the scenario's length, refused lines named
// by number, and the counts taken from the web server's client lines, the
// daemon's log and the RTSP server's log.
#include "sim/scenario.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Scenario, TimesInEveryForm) {
    // A bare number is seconds, and M:SS is minutes and seconds: 1:30 is 60 + 30 = 90 s. The part
    // after the colon needs two digits and must stay below 60, hence "1:3" and "1:75" are refused.
    const struct {
        const char *text;
        int64_t ms;  // -1: refused
    } cases[] = {
        {"90", 90000},   {"90s", 90000}, {"500ms", 500}, {"2m", 120000}, {"1m30s", 90000},
        {"1:30", 90000}, {"0", 0},       {"", -1},       {"s", -1},      {"1:3", -1},
        {"1:75", -1},    {"-5s", -1},    {"5h", -1},     {"1.5s", -1},   {"m", -1},
    };
    for (const auto &c : cases) {
        // A value no case expects, so an accepted text that left ms unset would show.
        int64_t ms = -7;
        const bool ok = Scenario_ParseTime(c.text, &ms);
        // Zero is a valid time; only the table's -1 stands for a refusal.
        EXPECT_EQ(ok, c.ms >= 0) << c.text;
        if (ok) {
            EXPECT_EQ(ms, c.ms) << c.text;
        }
    }
}

// Puts each action on one line, its time in ms and its text, so that a whole plan compares in one
// step and a failure prints both lists.
std::vector<std::string> Timeline(const ScenarioPlan &plan) {
    std::vector<std::string> out;
    for (const ScenarioAction &a : plan.actions)
        out.push_back(std::to_string(a.atMs) + " " + a.text);
    return out;
}

// The README's sample: motion every 30 s, a reboot at 2 min.
TEST(Scenario, RepeatsAndPulsesInTimeOrder) {
    ScenarioPlan plan;
    std::string error;
    // The "every" line has no "until", so the end at 150 s bounds it: pulses start at 10, 40, 70,
    // 100 and 130 s, and 160 s would be too late. The script's lines are out of time order on
    // purpose.
    ASSERT_EQ(Scenario_Parse("# sample\n"
                             "every 30s from 10s motion pulse 5s   # motion\n"
                             "at 2m reboot\n"
                             "at 100s service slow 800\n"
                             "at 1:50 service ok\n"
                             "at 2:30 end\n",
                             &plan, &error),
              0)
        << error;
    // Each pulse gives an "on" and, 5 s later, an "off". At 100000 two steps fall together, and
    // the one from the earlier script line comes first.
    EXPECT_EQ(Timeline(plan),
              (std::vector<std::string>{"10000 motion on", "15000 motion off", "40000 motion on",
                                        "45000 motion off", "70000 motion on", "75000 motion off",
                                        "100000 motion on", "100000 service slow 800 ms",
                                        "105000 motion off", "110000 service ok", "120000 reboot",
                                        "130000 motion on", "135000 motion off"}));
    // 2:30 is 150 s. The end sets the plan's length and is no action of its own.
    EXPECT_EQ(plan.endMs, 150000);
    // Indexes count in the sorted timeline: 7 is the slow service at 100 s and 10 the reboot at
    // 120 s.
    EXPECT_EQ(plan.actions[0].command, "alarm");
    EXPECT_EQ(plan.actions[7].command, "fault");
    EXPECT_EQ(plan.actions[7].kind, "delay");
    EXPECT_EQ(plan.actions[7].value, 800);
    EXPECT_EQ(plan.actions[10].command, "power");
    EXPECT_EQ(plan.actions[10].kind, "reboot");
}

TEST(Scenario, CommandsAndTheirCameraActions) {
    // On and off become the values 1 and 0, and a channel not named is 0. "refuse" without a
    // number means -1. An address travels inside the kind, since value holds only an int.
    const struct {
        const char *line;
        const char *command, *kind;
        int value, channel;
    } cases[] = {
        {"at 1s tamper on channel 2", "alarm", "tamper", 1, 2},
        {"at 1s motion off", "alarm", "motion", 0, 0},
        {"at 1s service stall", "fault", "noreply", 0, 0},
        {"at 1s service refuse", "fault", "code", -1, 0},
        {"at 1s service refuse -8", "fault", "code", -8, 0},
        {"at 1s service ok", "fault-clear", "", 0, 0},
        {"at 1s stream stop", "power", "stream-stop", 0, 0},
        {"at 1s stream start", "power", "stream-start", 0, 0},
        {"at 1s address 10.77.0.50/24", "power", "address 10.77.0.50/24", 0, 0},
    };
    for (const auto &c : cases) {
        ScenarioPlan plan;
        std::string error;
        ASSERT_EQ(Scenario_Parse(c.line, &plan, &error), 0) << c.line << ": " << error;
        ASSERT_EQ(plan.actions.size(), 1u) << c.line;
        EXPECT_EQ(plan.actions[0].command, c.command) << c.line;
        EXPECT_EQ(plan.actions[0].kind, c.kind) << c.line;
        EXPECT_EQ(plan.actions[0].value, c.value) << c.line;
        EXPECT_EQ(plan.actions[0].channel, c.channel) << c.line;
        // The single step is at 1000 ms, and 5000 more make 6000.
        EXPECT_EQ(plan.endMs, 6000) << "without an end: the last step and 5 s";
    }
}

TEST(Scenario, RefusedLinesAreNamed) {
    const struct {
        const char *text;
        const char *error;
    } cases[] = {
        {"at 1s motion on\nsoon reboot\n", "line 2: a step starts with 'at' or 'every'"},
        {"at never reboot\n", "line 1: at TIME COMMAND"},
        {"at 1s dance\n", "line 1: unknown command 'dance'"},
        {"at 1s motion blink\n", "line 1: motion: on, off or pulse"},
        {"at 1s service slow\n", "line 1: service: stall, slow MS"},
        {"at 1s address 10.1.2.3\n", "line 1: address: A.B.C.D/N"},
        {"at 1s address 10.1.2.3/33\n", "line 1: address: A.B.C.D/N"},
        {"every 5s motion on\n", "line 1: 'every' without 'until' needs an 'at TIME end' line"},
        {"every 10ms motion on\nat 1s end\n", "line 1: every PERIOD"},
        {"\n\nat 2s\n", "line 3: a time without a command"},
    };
    for (const auto &c : cases) {
        ScenarioPlan plan;
        std::string error;
        EXPECT_EQ(Scenario_Parse(c.text, &plan, &error), -1) << c.text;
        // rfind from position 0 tests for a prefix: the table needs only the start of each
        // message, and the rest may be reworded freely.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
    }
}

TEST(Scenario, CountsWhatClientsDidFromTheLogs) {
    ScenarioCounts counts;
    // Fields are time, client, status, action and path. A "-" for the action is counted under its
    // path instead, as "(no body) ..." or "GET ..."; the last line has no such fields and must be
    // skipped.
    Scenario_CountWebLog(
        "1798996006.163 10.77.0.1 401 - /onvif/device_service\n"
        "1798996006.165 10.77.0.1 200 GetDeviceInformation /onvif/device_service\n"
        "1798996006.166 10.77.0.1 200 GetDeviceInformation /onvif/device_service\n"
        "1798996006.170 10.77.0.1 200 Subscribe /onvif/Events\n"
        "1798996006.171 10.77.0.1 400 PullMessages /onvif/Events\n"
        "1798996006.180 10.77.0.1 200 - /onvif/GetSnapshot\n"
        "a line that is none\n",
        &counts);
    // Only the "@POST" lines that start with a consumer's address count as delivered. The "recv"
    // line is a request coming in, and the Host line belongs to a message already counted.
    Scenario_CountDaemonLog(
        "\33[0;32mrecv @POST /onvif/device_service HTTP/1.0\n"
        "\33[0;32m10.77.0.1:8765 @POST /notify1 HTTP/1.1\n"
        "Host: 10.77.0.1:8765\n"
        "\33[0;32m10.77.0.1:8765 @POST /notify1 HTTP/1.1\n"
        "[ERROR] OnvifEvent_SendEvent: notify send to 10.77.0.9 80 failed, remove node\n",
        &counts);
    // Sessions are counted by "connected" and ends by "left". One viewer that comes twice makes
    // two sessions, and the encoder's line counts for neither.
    Scenario_CountStreamLog(
        "camrtsp: viewer 10.77.0.1 connected\n"
        "camrtsp: stream 0: encoder starts: 1920x1080\n"
        "camrtsp: viewer 10.77.0.1 left\n"
        "camrtsp: viewer 10.77.0.1 connected\n",
        &counts);
    // The 401, two GetDeviceInformation, Subscribe, PullMessages and the snapshot.
    EXPECT_EQ(counts.Requests(), 6);
    EXPECT_EQ(counts.requests["GetDeviceInformation"][200], 2);
    EXPECT_EQ(counts.requests["(no body) /onvif/device_service"][401], 1);
    EXPECT_EQ(counts.requests["GET /onvif/GetSnapshot"][200], 1);
    // Every status counts here: the only PullMessages was answered with 400.
    EXPECT_EQ(counts.RequestsOf("PullMessages"), 1);
    EXPECT_EQ(counts.notifyDelivered, 2);
    EXPECT_EQ(counts.notifyFailed, 1);
    EXPECT_EQ(counts.streamSessions, 2);
    EXPECT_EQ(counts.streamEnded, 1);

    ScenarioCounts twice = counts;
    // Adding the counts to their own copy must double every figure, which the JSON below is
    // checked for.
    twice.Add(counts);
    cJSON *json = Scenario_CountsJson(twice);
    char *text = cJSON_PrintUnformatted(json);
    // Copied before the printed text is freed; that text and the cJSON tree are separate
    // allocations, each released by its own call.
    const std::string s = text;
    free(text);
    cJSON_Delete(json);
    EXPECT_NE(s.find("\"GetDeviceInformation\":{\"Total\":4,\"200\":4}"), std::string::npos) << s;
    // Subscription actions that never occurred are still listed, with 0, so a reader of the
    // summary always finds the same keys.
    EXPECT_NE(s.find("\"Subscriptions\":{\"Subscribe\":2,\"Renew\":0,\"Unsubscribe\":0,"
                     "\"CreatePullPointSubscription\":0,\"PullMessages\":2}"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("\"Notify\":{\"Delivered\":4,\"Failed\":2}"), std::string::npos) << s;
    EXPECT_NE(s.find("\"StreamSessions\":{\"Started\":4,\"Ended\":2}"), std::string::npos) << s;
}

}  // namespace
