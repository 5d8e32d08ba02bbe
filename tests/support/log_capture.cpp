// Test helper: log sink that records messages.
#include "tests/support/log_capture.h"

#include "platform/common_log.h"

// Routes log messages to a static sink for the object's lifetime, with the object itself as the
// user pointer, and appends them to a list. Recording and reading share one mutex, so a test can
// count lines while other threads log.
LogCapture::LogCapture() { Common_Log_SetSink(&LogCapture::Sink, this); }

LogCapture::~LogCapture() { Common_Log_SetSink(nullptr, nullptr); }

void LogCapture::Sink(int level, const char *func, const char *text, void *user) {
    auto *self = static_cast<LogCapture *>(user);
    std::lock_guard<std::mutex> lock(self->lock_);
    // Null arguments become empty text, because a std::string cannot be built from a null pointer.
    self->lines_.push_back({level, func ? func : "", text ? text : ""});
}

int LogCapture::Count(const std::string &text, int level) const {
    std::lock_guard<std::mutex> lock(lock_);
    int n = 0;
    for (const auto &l : lines_)
        if (l.text == text && (level < 0 || l.level == level)) ++n;
    return n;
}

int LogCapture::CountContaining(const std::string &part, int level) const {
    std::lock_guard<std::mutex> lock(lock_);
    int n = 0;
    for (const auto &l : lines_)
        if (l.text.find(part) != std::string::npos && (level < 0 || l.level == level)) ++n;
    return n;
}

std::vector<LoggedLine> LogCapture::Lines() const {
    std::lock_guard<std::mutex> lock(lock_);
    // The copy is made under the lock, so the caller can walk it while logging continues.
    return lines_;
}

void LogCapture::Clear() {
    std::lock_guard<std::mutex> lock(lock_);
    lines_.clear();
}
