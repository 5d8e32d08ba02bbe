// Read-modify-write of device objects: the read that refuses what a write
// could not carry back, the write, and the edit that holds the object's lock
// around both. Called by the device adapters of the Set actions.
#include "bridge/object_change.h"

#include <utility>

#include "bridge/rest_channel.h"
#include "platform/common_log.h"

namespace {

// A member that is there with a value (JSON null is no value).
bool HasMember(const CommonJson *object, int element, const std::string &path) {
    int type = COMMON_JSON_NULL;
    const CommonJson *item =
        Common_Json_GetAttrValue(object, element, path.c_str(), &type, nullptr, nullptr, 0);
    return item != nullptr && !cJSON_IsNull(item);
}

}  // namespace

int DeviceObject_Read(const DeviceObjectRef &ref, JsonPtr *object) {
    if (object == nullptr) return DEVICE_UNREADABLE;
    object->reset();
    CommonJson *query = nullptr;
    if (!ref.query.empty()) {
        query = Common_Json_Parse(ref.query.c_str());
        if (query == nullptr) {
            LOG_ERR("%s: read not built\n", ref.uri.c_str());
            return DEVICE_UNREADABLE;
        }
    }
    JsonPtr data;
    if (RestOnvif_SelfRequest(REST_METHOD_GET, ref.uri.c_str(), query, &data, ref.timeoutMs) != 0) {
        LOG_ERR("%s unreadable, nothing changed\n", ref.uri.c_str());
        return DEVICE_UNREADABLE;
    }
    if (!data) {
        LOG_ERR("%s answered without Data, nothing changed\n", ref.uri.c_str());
        return DEVICE_UNREADABLE;
    }
    for (const std::string &path : ref.required) {
        if (!HasMember(data.get(), ref.element, path)) {
            LOG_ERR("%s answered without %s, nothing changed\n", ref.uri.c_str(), path.c_str());
            return DEVICE_UNREADABLE;
        }
    }
    *object = std::move(data);
    return DEVICE_CHANGED;
}

int DeviceObject_Write(const DeviceObjectRef &ref, JsonPtr body) {
    if (!body) {
        LOG_ERR("%s: write not built\n", ref.uri.c_str());
        return DEVICE_UNWRITTEN;
    }
    if (RestOnvif_SelfRequest(REST_METHOD_PUT, ref.uri.c_str(), body.release(), nullptr,
                              ref.timeoutMs) != 0) {
        LOG_ERR("%s: write failed\n", ref.uri.c_str());
        return DEVICE_UNWRITTEN;
    }
    return DEVICE_CHANGED;
}

DeviceObjectEdit::DeviceObjectEdit(ObjectKind kind, int index) : lock_(kind, index) {}

int DeviceObjectEdit::Read(const DeviceObjectRef &ref, JsonPtr *object) const {
    return DeviceObject_Read(ref, object);
}

int DeviceObjectEdit::Write(const DeviceObjectRef &ref, JsonPtr body) const {
    return DeviceObject_Write(ref, std::move(body));
}

int DeviceObjectEdit::Change(const DeviceObjectRef &ref, const ChangeFn &change) const {
    JsonPtr object;
    const int read = Read(ref, &object);
    if (read != DEVICE_CHANGED) return read;
    JsonPtr body;
    const int changed = change(object.get(), &body);
    if (changed != 0) return changed;
    return Write(ref, body ? std::move(body) : std::move(object));
}

int DeviceObject_Change(ObjectKind kind, int index, const DeviceObjectRef &ref,
                        const DeviceObjectEdit::ChangeFn &change) {
    DeviceObjectEdit edit(kind, index);
    return edit.Change(ref, change);
}
