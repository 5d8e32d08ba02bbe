// Locks of the camera's device objects: one mutex per object, taken by the
// scoped guard around a read-modify-write. Called by the Set handlers.
#include "bridge/object_lock.h"

#include <mutex>

namespace {

constexpr int kCounts[] = {
#define ONVIF_OBJECT_KIND_COUNT(kind, count) count,
    ONVIF_OBJECT_KINDS(ONVIF_OBJECT_KIND_COUNT)
#undef ONVIF_OBJECT_KIND_COUNT
};

constexpr int FirstSlot(int kind) {
    int slot = 0;
    for (int k = 0; k < kind; ++k) slot += kCounts[k];
    return slot;
}

constexpr int kSlots = FirstSlot(OBJECT_KIND_COUNT);

// One per device object; locked by request workers and async tasks.
std::mutex s_object_locks[kSlots];

int SlotOf(ObjectKind kind, int index) {
    int k = kind < 0 || kind >= OBJECT_KIND_COUNT ? 0 : static_cast<int>(kind);
    if (index < 0) index = 0;
    if (index >= kCounts[k]) index = kCounts[k] - 1;
    return FirstSlot(k) + index;
}

}  // namespace

ObjectLockGuard::ObjectLockGuard(ObjectKind kind, int index) : slot_(SlotOf(kind, index)) {
    s_object_locks[slot_].lock();
}

ObjectLockGuard::~ObjectLockGuard() { s_object_locks[slot_].unlock(); }
