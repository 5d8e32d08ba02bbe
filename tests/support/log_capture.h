// Test helper: records every log message while it lives, so tests can assert
// on the daemon's log texts.
#pragma once

#include <mutex>
#include <string>
#include <vector>

struct LoggedLine {
    int level;
    std::string func;
    std::string text;
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // Number of messages whose text equals `text` exactly (level < 0: any level).
    int Count(const std::string &text, int level = -1) const;
    // Number of messages whose text contains `part`.
    int CountContaining(const std::string &part, int level = -1) const;
    std::vector<LoggedLine> Lines() const;
    void Clear();

private:
    static void Sink(int level, const char *func, const char *text, void *user);
    mutable std::mutex lock_;
    std::vector<LoggedLine> lines_;
};
