// Locks of the camera's device objects: a handler that changes a device
// object by read-modify-write (GET the whole object, change its members, PUT
// it back) holds the object's lock from the read to the write, so that two
// requests changing different members of one object both survive. Used by
// every Set action and by adaptive IP.
#pragma once

// The device objects changed by read-modify-write, and how many the camera
// has of each. X(kind, count): one line adds a kind.
#define ONVIF_OBJECT_KINDS(X)                                                  \
    X(OBJECT_NET_INTERFACE, 1) /* "/Network/NetAttr/Eth/0" */                  \
    X(OBJECT_TIME, 1)          /* "/Core/Time/AllTime" */                      \
    X(OBJECT_VIDEO_ENCODER, 3) /* ".../Stream%d" attributes, one per stream */ \
    X(OBJECT_IMAGE_ATTR, 1)    /* image attributes */                          \
    X(OBJECT_OSD, 1)           /* the OSD slots */                             \
    X(OBJECT_MOTION, 1)        /* motion detection attributes */               \
    X(OBJECT_PTZ_PRESETS, 1)   /* the preset list */

enum ObjectKind {
#define ONVIF_OBJECT_KIND_ENUM(kind, count) kind,
    ONVIF_OBJECT_KINDS(ONVIF_OBJECT_KIND_ENUM)
#undef ONVIF_OBJECT_KIND_ENUM
        OBJECT_KIND_COUNT
};

// Holds the lock of object `index` (0-based, e.g. the stream) of `kind` for
// its scope. Rules: take it before the GET and keep it until the PUT is
// answered; one object lock at a time (when two are needed, in ObjectKind
// order). The main loop never takes one, so Mq_Request under it is safe. An
// index out of range takes the kind's last object.
class ObjectLockGuard {
public:
    explicit ObjectLockGuard(ObjectKind kind, int index = 0);
    ~ObjectLockGuard();
    ObjectLockGuard(const ObjectLockGuard &) = delete;
    ObjectLockGuard &operator=(const ObjectLockGuard &) = delete;

private:
    int slot_;
};
