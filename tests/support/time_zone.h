// Test fixture: the process's local time zone (TZ) changed for one scope and
// restored afterwards. Used by the tests of local time texts.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <string>

class ScopedTz {
public:
    explicit ScopedTz(const char *tz) {
        const char *old = getenv("TZ");
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTz() {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTz(const ScopedTz &) = delete;
    ScopedTz &operator=(const ScopedTz &) = delete;

private:
    bool hadOld_ = false;
    std::string old_;
};
