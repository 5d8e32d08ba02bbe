// Test helpers for JSON documents: compact text and member values by path,
// with visible markers for what is absent. Used by the tests that look at
// device requests and configuration documents.
#pragma once

#include <stdlib.h>

#include <string>

#include "platform/common_json.h"

// Compact text of `json`; "null" for a null document.
inline std::string JsonText(const CommonJson *json) {
    if (!json) return "null";
    char *text = Common_Json_Print(json);
    std::string out = text ? text : "null";
    free(text);
    return out;
}

// The number at `path`, or -12345 when absent or not a number.
inline int JsonInt(const CommonJson *json, const char *path) {
    int v = -12345;
    if (json) Common_Json_GetInt(json, path, &v);
    return v;
}

// The text at `path`, or "<absent>".
inline std::string JsonString(const CommonJson *json, const char *path) {
    char buf[256] = "<absent>";
    if (json) Common_Json_GetText(json, path, buf, sizeof(buf));
    return buf;
}

inline JsonPtr JsonParse(const std::string &text) {
    return JsonPtr(Common_Json_Parse(text.c_str()));
}
