// Client-supplied text made safe for one log line: control characters and
// bytes outside printable ASCII shown as escapes, the length bounded. Called
// wherever a log message carries what a client or peer sent.
#pragma once

#include <stddef.h>

#include <string>

// The longest stretch of a client's text that a log line carries.
constexpr size_t LOG_TEXT_MAX = 128;

// `text` with "\n", "\r", "\t", "\\" and "\xHH" for every other byte below
// 0x20 or from 0x7f up, cut after `max` input bytes with "...(N bytes)"
// naming the whole length. Null gives "(null)". A user name with a line feed
// can then never start a forged line of its own.
std::string LogText(const char *text, size_t max = LOG_TEXT_MAX);
std::string LogText(const std::string &text, size_t max = LOG_TEXT_MAX);
