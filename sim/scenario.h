// Scenarios for recorder tests: a timed script of what happens to a camera
// (alarms, a stalled or refusing configuration service, a reboot, the stream
// stopping, an address change) and the summary of what clients did
// meanwhile, counted from the camera's logs. Used by camsimctl play.
//
// A scenario file, one step a line ("#" starts a comment):
//   at 30s motion on              at TIME COMMAND
//   every 30s motion pulse 5s     every PERIOD [from TIME] [until TIME] COMMAND
//   at 2m reboot
//   at 3m end                     the scenario's length (else the last step + 5 s)
// TIME: 90, 90s, 500ms, 2m, 1m30s or 1:30. Commands: motion|tamper on|off|pulse
// DURATION [channel N]; service stall|slow MS|refuse [CODE]|ok; reboot;
// stream stop|start; address A.B.C.D/N; end.
#pragma once

#include <signal.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

// One thing done to every camera at a time, as camsim's control commands
// take it.
struct ScenarioAction {
    int64_t atMs = 0;
    int line = 0;         // in the scenario file
    std::string text;     // as the summary shows it: "motion on", "reboot"
    std::string command;  // camsim control command: "alarm", "fault", "fault-clear", "power"
    std::string kind;     // alarm: motion|tamper; fault: code|delay|noreply; power: the action
    int value = 0;        // alarm: status; fault: code or delay
    int channel = 0;
};

struct ScenarioPlan {
    std::vector<ScenarioAction> actions;  // in time order (file order within one time)
    int64_t endMs = 0;
};

// Milliseconds of a TIME text; false when it is none.
bool Scenario_ParseTime(const std::string &text, int64_t *ms);
// 0, or -1 with *error naming the line and what is wrong.
int Scenario_Parse(const std::string &text, ScenarioPlan *plan, std::string *error);

// What clients did at one camera while the scenario ran.
struct ScenarioCounts {
    // SOAP action (or "GET /onvif/GetSnapshot") -> HTTP status -> requests.
    std::map<std::string, std::map<int, int>> requests;
    int notifyDelivered = 0;
    int notifyFailed = 0;
    int streamSessions = 0;  // viewers that connected
    int streamEnded = 0;     // viewers that left

    int Requests() const;
    int RequestsOf(const std::string &action) const;
    void Add(const ScenarioCounts &other);
};

// The web server's client lines ("MSEC ADDR STATUS ACTION URI ..."), the
// daemon's log (Notify dumps and failures) and the RTSP server's log, as
// they grew during the scenario.
void Scenario_CountWebLog(const std::string &text, ScenarioCounts *counts);
void Scenario_CountDaemonLog(const std::string &text, ScenarioCounts *counts);
void Scenario_CountStreamLog(const std::string &text, ScenarioCounts *counts);

// The summary's JSON object of one camera's counts, and its text lines.
cJSON *Scenario_CountsJson(const ScenarioCounts &counts);
std::string Scenario_CountsText(const ScenarioCounts &counts, const std::string &indent);

// Plays `plan` against the cameras whose runtime folders are `dirs` (camsim's
// socket is DIR/camsim.sock), then writes OUT.txt and OUT.json and prints
// the text. Stops early, with a summary of what happened so far, when *stop
// becomes non-zero. 0, or -1 when a summary could not be written.
int Scenario_Play(const ScenarioPlan &plan, const std::string &scenarioPath,
                  const std::vector<std::string> &dirs, const std::string &out,
                  volatile sig_atomic_t *stop);
