// JSON documents of the platform utility library, addressed by paths such as
// "Header/Auth/Method" ("." also separates). Member names match without regard
// to letter case. Used by the device request channel, the service configuration
// and every device adapter; documents handed to a caller belong to the caller.
#pragma once

#include <stddef.h>
#include <memory>

#include <cjson/cJSON.h>

typedef cJSON CommonJson;

enum CommonJsonType {
    COMMON_JSON_NULL = 0,  // reported for a JSON null (true/false report as numbers 1/0)
    COMMON_JSON_NUMBER = 3,
    COMMON_JSON_STRING = 5,
    COMMON_JSON_ARRAY = 6,
    COMMON_JSON_OBJECT = 7,
};

// A new empty object.
CommonJson *Common_Json_New(void);
CommonJson *Common_Json_Parse(const char *text);
CommonJson *Common_Json_ParseLen(const char *text, size_t len);
// Compact text; release it with free().
char *Common_Json_Print(const CommonJson *json);

// Sets the value at `path` below `root`, creating the objects on the way.
// index >= 0 addresses element `index` of the array named by the path's first
// component (the rest of the path is then relative to that element).
// type COMMON_JSON_NUMBER takes `number`, COMMON_JSON_STRING takes `text`
// (null stores ""), COMMON_JSON_ARRAY / COMMON_JSON_OBJECT create an empty
// container unless one is there already. An existing member is replaced in
// place and keeps its stored name. A text, number or array on the way is not
// replaced by an object: that fails. 0 on success, -1 on failure.
int Common_Json_SetAttrValue(CommonJson *root, int index, const char *path, int type, double number,
                             const char *text);

// Looks up `path` (index as above; a decimal component also selects an element
// of an array on the way). Returns the item or null. When found, its
// type goes to *type, a number to *number and a text to text[textLen]
// (truncated, always terminated) for the outputs that are given and that match
// the item's type; outputs stay untouched when the path is absent. true/false
// count as numbers 1/0.
CommonJson *Common_Json_GetAttrValue(const CommonJson *root, int index, const char *path, int *type,
                                     double *number, char *text, size_t textLen);

// Convenience forms of GetAttrValue: 0 when the value was there with that type.
int Common_Json_GetInt(const CommonJson *root, const char *path, int *out);
int Common_Json_GetIntAt(const CommonJson *root, int index, const char *path, int *out);
int Common_Json_GetText(const CommonJson *root, const char *path, char *out, size_t outLen);
int Common_Json_GetTextAt(const CommonJson *root, int index, const char *path, char *out,
                          size_t outLen);
int Common_Json_SetInt(CommonJson *root, const char *path, double value);
int Common_Json_SetText(CommonJson *root, const char *path, const char *value);

// The item at `path`, or null.
CommonJson *Common_Json_GetItem(const CommonJson *root, const char *path);
// Adopts `item` under `name` in the object `parent` (a null name keeps the
// item's own name); appends it when `parent` is an array. 0 or -1 (then the
// item still belongs to the caller).
int Common_Json_AddItem(CommonJson *parent, const char *name, CommonJson *item);
// Building a fresh document: appends member `name` to the object `parent`
// without looking for one of that name first (the caller knows there is
// none). The new empty object, or null.
CommonJson *Common_Json_AddObject(CommonJson *parent, const char *name);
// Same for a text (null stores "") and a number: 0 or -1.
int Common_Json_AddText(CommonJson *parent, const char *name, const char *text);
int Common_Json_AddNumber(CommonJson *parent, const char *name, double number);
// Takes `item`, a member or element of `parent`, out of it: the caller owns
// it then. Null when `item` is null or not one of parent's.
CommonJson *Common_Json_DetachItem(CommonJson *parent, CommonJson *item);
CommonJson *Common_Json_Duplicate(const CommonJson *json);
int Common_Json_ArraySize(const CommonJson *json);
// Members of an object or elements of an array; 0 for anything else.
int Common_Json_Size(const CommonJson *json);
void Common_Json_Delete(CommonJson *json);

// Lays the members of `src` over those of `dst` (nested objects are merged
// member by member, anything else is replaced by a copy). Negative on failure.
int JsonOper_MergeObj(CommonJson *dst, const CommonJson *src, int flags);

// Owner of a document.
struct CommonJsonDeleter {
    void operator()(CommonJson *json) const { Common_Json_Delete(json); }
};
using JsonPtr = std::unique_ptr<CommonJson, CommonJsonDeleter>;
