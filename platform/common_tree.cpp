// cJSON-style tree of the platform utility library with caller records
// attached to items by a process-wide map. Used by the REST node.
#include "platform/common_tree.h"

#include <mutex>
#include <unordered_map>

namespace {

// Pointer and size exactly as the caller gave them; this code neither reads nor frees the data.
struct ExtData {
    void *data;
    size_t size;
};

// Records attached to tree items, keyed by item; guarded by g_extLock.
std::mutex g_extLock;
std::unordered_map<const cJSON *, ExtData> &ExtMap() {
    // Allocated once and never deleted, so the map remains usable while static objects are
    // destroyed at exit.
    static auto *map = new std::unordered_map<const cJSON *, ExtData>;
    return *map;
}

// Drops the entries of item, its following siblings and everything below them, so pass the first
// child of a list. The caller must hold g_extLock, as the map is changed here.
void ForgetTree(std::unordered_map<const cJSON *, ExtData> &map, const cJSON *item) {
    // Iterative over siblings, recursive into children (depth is the tree's).
    for (; item; item = item->next) {
        map.erase(item);
        if (item->child) ForgetTree(map, item->child);
    }
}

}  // namespace

CommonJson *Common_cJSON_CreateObject(void) { return cJSON_CreateObject(); }
CommonJson *Common_cJSON_CreateArray(void) { return cJSON_CreateArray(); }
CommonJson *Common_cJSON_CreateString(const char *text) {
    return cJSON_CreateString(text ? text : "");
}
CommonJson *Common_cJSON_CreateNumber(double number) { return cJSON_CreateNumber(number); }

int Common_cJSON_AddItemToObject(CommonJson *object, const char *name, CommonJson *item) {
    // On -1 the item was not attached and still belongs to the caller; after success the tree
    // frees it.
    if (!cJSON_IsObject(object) || !name || !item || object == item) return -1;
    return cJSON_AddItemToObject(object, name, item) ? 0 : -1;
}

int Common_cJSON_AddItemToArray(CommonJson *array, CommonJson *item) {
    if (!cJSON_IsArray(array) || !item || array == item) return -1;
    return cJSON_AddItemToArray(array, item) ? 0 : -1;
}

CommonJson *Common_cJSON_GetObjectItem(const CommonJson *object, const char *name) {
    if (!cJSON_IsObject(object) || !name) return nullptr;
    // cJSON ignores letter case in this lookup, so "Name" also finds "name".
    return cJSON_GetObjectItem(object, name);
}

int Common_cJSON_GetArraySize(const CommonJson *array) {
    return cJSON_IsArray(array) || cJSON_IsObject(array) ? cJSON_GetArraySize(array) : 0;
}

CommonJson *Common_cJSON_GetArrayItem(const CommonJson *array, int index) {
    if (!array || index < 0) return nullptr;
    return cJSON_GetArrayItem(array, index);
}

void Common_cJSON_Delete(CommonJson *item) {
    if (!item) return;
    {
        // Entries must go before cJSON frees the items: a later item could be allocated at the
        // same address and would appear to carry the old record. The lock is dropped before the
        // tree itself is freed.
        std::lock_guard<std::mutex> lock(g_extLock);
        auto &map = ExtMap();
        // Skips the walk over the whole tree when no item anywhere has a record.
        if (!map.empty()) {
            map.erase(item);
            ForgetTree(map, item->child);
        }
    }
    cJSON_Delete(item);
}

int Common_cJSON_SetItemExtData(CommonJson *item, void *data, size_t size) {
    if (!item) return -1;
    std::lock_guard<std::mutex> lock(g_extLock);
    // Null data detaches. Setting again replaces the entry without releasing the earlier data,
    // which stays the caller's concern.
    if (data)
        ExtMap()[item] = ExtData{data, size};
    else
        ExtMap().erase(item);
    return 0;
}

void *Common_cJSON_GetItemExtData(const CommonJson *item, size_t *size) {
    if (!item) return nullptr;
    std::lock_guard<std::mutex> lock(g_extLock);
    auto &map = ExtMap();
    auto it = map.find(item);
    // Without an entry *size is left untouched, so check the returned pointer before using it.
    if (it == map.end()) return nullptr;
    if (size) *size = it->second.size;
    return it->second.data;
}
