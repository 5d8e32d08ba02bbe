// JSON documents of the platform utility library over cJSON: "/" and "."
// paths, case-insensitive members, array elements by index. Used by the
// device request channel, the service configuration and the device adapters.
#include "platform/common_json.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Reads and changes cJSON trees through textual paths. Reads go through Lookup, which walks a path
// with PathCursor and Child, and the typed getters convert the item it finds. Writes by path go
// through Common_Json_SetAttrValue, which splits the path first because it must know the last
// component, creates missing objects on the way and stores the value with PutMember. Items found
// by a lookup stay part of their tree, while parsed, printed, duplicated and detached results pass
// to the caller. There is no locking here, so threads sharing a document that changes must
// serialise themselves.
std::vector<std::string> SplitPath(const char *path) {
    std::vector<std::string> parts;
    if (!path) return parts;
    std::string cur;
    for (const char *p = path; *p; ++p) {
        if (*p == '/' || *p == '.') {
            // Empty components are dropped: "/a//b." gives "a" and "b".
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

bool IsDigits(const std::string &s) {
    // At most nine digits, so the largest index is 999999999 and the atoi in Child cannot overflow
    // an int.
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// One step down: a member of an object (any letter case) or, for an array,
// an element named by its decimal index.
cJSON *Child(const cJSON *node, const std::string &name) {
    if (!node) return nullptr;
    if (cJSON_IsObject(node)) return cJSON_GetObjectItem(node, name.c_str());
    // Digits count as an index only in an array; in an object "2" is an ordinary member name. An
    // index past the end gives null, which ends the lookup.
    if (cJSON_IsArray(node) && IsDigits(name)) return cJSON_GetArrayItem(node, atoi(name.c_str()));
    return nullptr;
}

// The components of a path one after the other, without splitting it up
// front: lookups are the hot path of every device reply.
class PathCursor {
public:
    // Keeps only the pointer, so the path text must outlive the cursor. A null path behaves like
    // an empty one.
    explicit PathCursor(const char *path) : p_(path ? path : "") {}
    // The next component into *name; false when none is left.
    bool Next(std::string *name) {
        while (*p_ == '/' || *p_ == '.') ++p_;
        if (!*p_) return false;
        const char *start = p_;
        while (*p_ && *p_ != '/' && *p_ != '.') ++p_;
        name->assign(start, static_cast<size_t>(p_ - start));
        return true;
    }

private:
    const char *p_;
};

// A negative `index` walks the path from `root`, and an empty path then returns `root` itself.
// With index 1 and "Users/Name" on {"Users":[{"Name":"a"},{"Name":"b"}]}, the first component
// finds the array, element 1 becomes the node and "Name" leads to "b".
cJSON *Lookup(const cJSON *root, int index, const char *path) {
    if (!root) return nullptr;
    PathCursor cursor(path);
    std::string name;
    cJSON *node = const_cast<cJSON *>(root);
    if (index >= 0) {
        // `index` picks an element of the array the first component names.
        if (!cursor.Next(&name)) return nullptr;
        cJSON *arr = Child(root, name);
        if (!cJSON_IsArray(arr)) return nullptr;
        node = cJSON_GetArrayItem(arr, index);
    }
    while (node && cursor.Next(&name)) node = Child(node, name);
    return node;
}

cJSON *NewValue(int type, double number, const char *text) {
    switch (type) {
    case COMMON_JSON_NUMBER: return cJSON_CreateNumber(number);
    case COMMON_JSON_STRING: return cJSON_CreateString(text ? text : "");
    case COMMON_JSON_ARRAY: return cJSON_CreateArray();
    case COMMON_JSON_OBJECT: return cJSON_CreateObject();
    default: return nullptr;
    }
}

// True only for containers of the wanted kind. Callers use it to leave a filled array or object
// alone instead of putting an empty one in its place.
bool SameContainer(const cJSON *item, int type) {
    return (type == COMMON_JSON_ARRAY && cJSON_IsArray(item)) ||
           (type == COMMON_JSON_OBJECT && cJSON_IsObject(item));
}

// Puts `repl` where `old` is in `parent`, under the name `old` was stored with.
bool ReplaceKeepingName(cJSON *parent, cJSON *old, cJSON *repl) {
    if (old->string) {
        // Copied before the replacement below, which frees `old` together with its name. Array
        // elements have no name and skip this block.
        char *name = strdup(old->string);
        if (!name) return false;
        // A name flagged as constant isn't owned by the item and must not be freed. The flag is
        // cleared afterwards because the new name is a heap copy that must be freed with the item.
        if (repl->string && !(repl->type & cJSON_StringIsConst)) free(repl->string);
        repl->string = name;
        repl->type &= ~cJSON_StringIsConst;
    }
    return cJSON_ReplaceItemViaPointer(parent, old, repl) != 0;
}

// Stores `value` as member `name` of the object `parent`; adopts it on success.
bool PutMember(cJSON *parent, const std::string &name, cJSON *value) {
    // The match ignores letter case: storing "name" where "Name" exists replaces that member and
    // keeps the spelling "Name".
    cJSON *old = cJSON_GetObjectItem(parent, name.c_str());
    if (old) return ReplaceKeepingName(parent, old, value);
    return cJSON_AddItemToObject(parent, name.c_str(), value) != 0;
}

int ReportedType(const cJSON *item) {
    if (cJSON_IsNumber(item) || cJSON_IsBool(item)) return COMMON_JSON_NUMBER;
    if (cJSON_IsString(item)) return COMMON_JSON_STRING;
    if (cJSON_IsArray(item)) return COMMON_JSON_ARRAY;
    if (cJSON_IsObject(item)) return COMMON_JSON_OBJECT;
    return COMMON_JSON_NULL;
}

// Rounds toward zero and clamps to the int range; NaN gives 0.
int ToInt(double v) {
    // NaN would fail both comparisons below and reach the cast, which is undefined for values an
    // int can't hold. Otherwise 3.9 gives 3, -3.9 gives -3 and 1e12 gives 2147483647.
    if (isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

}  // namespace

CommonJson *Common_Json_New(void) { return cJSON_CreateObject(); }

CommonJson *Common_Json_Parse(const char *text) { return text ? cJSON_Parse(text) : nullptr; }

CommonJson *Common_Json_ParseLen(const char *text, size_t len) {
    return text ? cJSON_ParseWithLength(text, len) : nullptr;
}

char *Common_Json_Print(const CommonJson *json) {
    return json ? cJSON_PrintUnformatted(json) : nullptr;
}

int Common_Json_SetAttrValue(CommonJson *root, int index, const char *path, int type, double number,
                             const char *text) {
    if (!root || !path) return -1;
    // Checked before the tree is touched, so an unsupported type creates no objects on the way.
    if (type != COMMON_JSON_NUMBER && type != COMMON_JSON_STRING && type != COMMON_JSON_ARRAY &&
        type != COMMON_JSON_OBJECT)
        return -1;
    std::vector<std::string> parts = SplitPath(path);
    if (parts.empty()) return -1;

    cJSON *node = root;
    size_t i = 0;
    if (index >= 0) {
        // With an index, the array and the element must exist already; neither is created here.
        cJSON *arr = Child(root, parts[0]);
        if (!cJSON_IsArray(arr)) return -1;
        cJSON *elem = cJSON_GetArrayItem(arr, index);
        if (!elem) return -1;
        if (parts.size() == 1) {
            // The path names the array itself: the element is the target.
            if (SameContainer(elem, type)) return 0;
            cJSON *value = NewValue(type, number, text);
            if (!value) return -1;
            if (!cJSON_ReplaceItemViaPointer(arr, elem, value)) {
                cJSON_Delete(value);
                return -1;
            }
            return 0;
        }
        // The first component is used up. For index 0 and "List/Name" the loop below doesn't run,
        // and "Name" is set on element 0.
        node = elem;
        i = 1;
    }

    // Stops before the last component: "A/B/C" finds or creates A and B and leaves C to the code
    // below. Unlike Lookup, a component cannot step into an array here.
    for (; i + 1 < parts.size(); ++i) {
        if (!cJSON_IsObject(node)) return -1;
        cJSON *next = cJSON_GetObjectItem(node, parts[i].c_str());
        if (!next) {
            next = cJSON_CreateObject();
            if (!next) return -1;
            if (!cJSON_AddItemToObject(node, parts[i].c_str(), next)) {
                cJSON_Delete(next);
                return -1;
            }
        }
        // An existing text or number on the way is not silently overwritten.
        node = next;
    }
    // The loop checks a node only before stepping down from it, so the last one reached, or the
    // array element itself, is checked here.
    if (!cJSON_IsObject(node)) return -1;

    const std::string &last = parts.back();
    cJSON *old = cJSON_GetObjectItem(node, last.c_str());
    // An existing container of the requested kind counts as success and keeps its contents.
    if (old && SameContainer(old, type)) return 0;
    cJSON *value = NewValue(type, number, text);
    if (!value) return -1;
    if (!PutMember(node, last, value)) {
        // The tree did not adopt the value, so it is still owned here.
        cJSON_Delete(value);
        return -1;
    }
    return 0;
}

CommonJson *Common_Json_GetAttrValue(const CommonJson *root, int index, const char *path, int *type,
                                     double *number, char *text, size_t textLen) {
    cJSON *item = Lookup(root, index, path);
    if (!item) return nullptr;
    if (type) *type = ReportedType(item);
    if (number) {
        if (cJSON_IsNumber(item))
            *number = item->valuedouble;
        else if (cJSON_IsBool(item))
            *number = cJSON_IsTrue(item) ? 1.0 : 0.0;
    }
    if (text && textLen > 0 && cJSON_IsString(item) && item->valuestring) {
        // One byte is kept for the terminator: with textLen 4, "hello" gives n = 3 and the output
        // "hel".
        size_t n = strnlen(item->valuestring, textLen - 1);
        memcpy(text, item->valuestring, n);
        text[n] = '\0';
    }
    return item;
}

// Texts are not converted: a member holding "5" gives -1 and leaves *out untouched.
int Common_Json_GetIntAt(const CommonJson *root, int index, const char *path, int *out) {
    cJSON *item = Lookup(root, index, path);
    if (!item || !out) return -1;
    if (cJSON_IsNumber(item)) {
        *out = ToInt(item->valuedouble);
        return 0;
    }
    if (cJSON_IsBool(item)) {
        *out = cJSON_IsTrue(item) ? 1 : 0;
        return 0;
    }
    return -1;
}

int Common_Json_GetInt(const CommonJson *root, const char *path, int *out) {
    return Common_Json_GetIntAt(root, -1, path, out);
}

int Common_Json_GetTextAt(const CommonJson *root, int index, const char *path, char *out,
                          size_t outLen) {
    // Looked up here first because Common_Json_GetAttrValue also returns items that aren't texts,
    // without filling `out`.
    cJSON *item = Lookup(root, index, path);
    if (!item || !out || outLen == 0 || !cJSON_IsString(item)) return -1;
    Common_Json_GetAttrValue(root, index, path, nullptr, nullptr, out, outLen);
    return 0;
}

int Common_Json_GetText(const CommonJson *root, const char *path, char *out, size_t outLen) {
    return Common_Json_GetTextAt(root, -1, path, out, outLen);
}

int Common_Json_SetInt(CommonJson *root, const char *path, double value) {
    return Common_Json_SetAttrValue(root, -1, path, COMMON_JSON_NUMBER, value, nullptr);
}

int Common_Json_SetText(CommonJson *root, const char *path, const char *value) {
    return Common_Json_SetAttrValue(root, -1, path, COMMON_JSON_STRING, 0, value);
}

CommonJson *Common_Json_GetItem(const CommonJson *root, const char *path) {
    return Lookup(root, -1, path);
}

// Doesn't search for an existing member of that name: adding one twice keeps both, and lookups
// find the first. For an array parent, `name` is ignored.
int Common_Json_AddItem(CommonJson *parent, const char *name, CommonJson *item) {
    if (!parent || !item || parent == item) return -1;
    if (cJSON_IsArray(parent)) return cJSON_AddItemToArray(parent, item) ? 0 : -1;
    if (!cJSON_IsObject(parent)) return -1;
    if (name) return cJSON_AddItemToObject(parent, name, item) ? 0 : -1;
    // An object member needs a name; an item detached from another object still carries its own.
    if (!item->string) return -1;
    // Keeps the item's own name: cJSON links object members like elements.
    return cJSON_AddItemToArray(parent, item) ? 0 : -1;
}

// The returned object already belongs to `parent`, so the caller fills it but must not delete it.
CommonJson *Common_Json_AddObject(CommonJson *parent, const char *name) {
    if (!cJSON_IsObject(parent) || !name) return nullptr;
    return cJSON_AddObjectToObject(parent, name);
}

int Common_Json_AddText(CommonJson *parent, const char *name, const char *text) {
    if (!cJSON_IsObject(parent) || !name) return -1;
    return cJSON_AddStringToObject(parent, name, text ? text : "") ? 0 : -1;
}

int Common_Json_AddNumber(CommonJson *parent, const char *name, double number) {
    if (!cJSON_IsObject(parent) || !name) return -1;
    return cJSON_AddNumberToObject(parent, name, number) ? 0 : -1;
}

CommonJson *Common_Json_DetachItem(CommonJson *parent, CommonJson *item) {
    if (!parent || !item) return nullptr;
    // Only a child of `parent`: unlinking anything else would corrupt both trees.
    for (cJSON *c = parent->child; c; c = c->next)
        if (c == item) return cJSON_DetachItemViaPointer(parent, item);
    return nullptr;
}

CommonJson *Common_Json_Duplicate(const CommonJson *json) {
    return json ? cJSON_Duplicate(json, 1) : nullptr;
}

int Common_Json_ArraySize(const CommonJson *json) {
    return cJSON_IsArray(json) ? cJSON_GetArraySize(json) : 0;
}

int Common_Json_Size(const CommonJson *json) {
    return cJSON_IsArray(json) || cJSON_IsObject(json) ? cJSON_GetArraySize(json) : 0;
}

// Frees the whole tree below `json`. An item still linked in a parent must be detached first, or
// the parent keeps a dangling pointer.
void Common_Json_Delete(CommonJson *json) {
    if (json) cJSON_Delete(json);
}

// Works in place: {"a":{"x":1,"y":2},"b":3} with {"a":{"y":5},"b":{"z":1}} laid over it becomes
// {"a":{"x":1,"y":5},"b":{"z":1}}. Members found only in `dst` stay. After a failure, the members
// handled before it remain merged.
int JsonOper_MergeObj(CommonJson *dst, const CommonJson *src, int flags) {
    (void)flags;
    if (!cJSON_IsObject(dst) || !cJSON_IsObject(src)) return -1;
    if (dst == src) return 0;
    for (const cJSON *s = src->child; s; s = s->next) {
        if (!s->string) continue;
        cJSON *d = cJSON_GetObjectItem(dst, s->string);
        if (d && cJSON_IsObject(d) && cJSON_IsObject(s)) {
            if (JsonOper_MergeObj(d, s, flags) < 0) return -1;
            continue;
        }
        // A deep copy, so `src` stays whole and the two trees share no nodes.
        cJSON *copy = cJSON_Duplicate(s, 1);
        if (!copy) return -1;
        bool ok =
            d ? ReplaceKeepingName(dst, d, copy) : cJSON_AddItemToObject(dst, s->string, copy) != 0;
        if (!ok) {
            cJSON_Delete(copy);
            return -1;
        }
    }
    return 0;
}
