// Read-modify-write of the camera's device objects: the one way a Set
// changes an object of the configuration service. Take the object's lock,
// read the whole object, require the members the write carries back, change
// what the request changed, write back. A read that succeeds without Data, or
// without one of those members, is unreadable like a failed one: writing it
// back would put zeros or defaults in place of what the camera holds, so
// nothing is written and the Set answers with the receiver fault. Used by the
// device adapters of every service.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bridge/object_lock.h"
#include "platform/common_json.h"

// One device object as a change reads and writes it.
struct DeviceObjectRef {
    std::string uri;
    // Paths relative to the reply's Data ("NTP/Enable") of the members the
    // write carries back from the read; a member of JSON null counts as absent.
    std::vector<std::string> required;
    // >= 0: the paths are those of element `element` of the list their first
    // component names ("NameOsdList/Enable" of element 0), which must exist.
    int element = -1;
    // JSON text sent as the body of the read ({"Type":15}); empty: none.
    std::string query;
    int timeoutMs = 1000;
};

// What a change ends with. A change function's own non-zero value (positive,
// by convention) is handed back unchanged: nothing was written.
enum DeviceChangeResult {
    DEVICE_CHANGED = 0,
    DEVICE_UNREADABLE = -1,  // the read failed, had no Data or lacked a required member
    DEVICE_UNWRITTEN = -2,   // the write failed (or its body could not be built)
};

// The read rule on its own, for a caller that holds the object's lock (or
// only reads): 0 and the whole object in *object, or DEVICE_UNREADABLE after
// logging why (*object is then null).
int DeviceObject_Read(const DeviceObjectRef &ref, JsonPtr *object);
// A "put" of `body` on the object's URI: 0, or DEVICE_UNWRITTEN after logging.
int DeviceObject_Write(const DeviceObjectRef &ref, JsonPtr body);

// Edits the objects of one lock, e.g. the OSD's three slots or the image
// attribute groups: holds the lock of (kind, index) from construction to
// destruction, so every read and write made through it sees no other change
// in between. One edit at a time per thread (the locks are not re-entrant).
class DeviceObjectEdit {
public:
    // Given the object as read, changes it in place and returns 0 to have it
    // written back whole; or sets *body to write that instead (an object the
    // camera takes only some members of); any other value writes nothing.
    using ChangeFn = std::function<int(CommonJson *object, JsonPtr *body)>;

    explicit DeviceObjectEdit(ObjectKind kind, int index = 0);
    DeviceObjectEdit(const DeviceObjectEdit &) = delete;
    DeviceObjectEdit &operator=(const DeviceObjectEdit &) = delete;

    int Read(const DeviceObjectRef &ref, JsonPtr *object) const;
    int Write(const DeviceObjectRef &ref, JsonPtr body) const;
    // Read, change, write of one object: DEVICE_CHANGED, DEVICE_UNREADABLE,
    // DEVICE_UNWRITTEN, or the change's own non-zero value.
    int Change(const DeviceObjectRef &ref, const ChangeFn &change) const;

private:
    ObjectLockGuard lock_;
};

// The whole read-modify-write of one object under its own lock.
int DeviceObject_Change(ObjectKind kind, int index, const DeviceObjectRef &ref,
                        const DeviceObjectEdit::ChangeFn &change);
