// The handler table: every row of soap/action_list.def put at the index of
// its id, with the slots some rows have (the check before a pause, the apply
// after the reply), and the snapshot download slot. Used by the manager,
// which hands it to the dispatcher.
#include "services/handler_table.h"

#include <string>

#include "events/pull_point.h"
#include "services/device/network.h"
#include "services/media/snapshot.h"

// Every handler named in the description, declared here so that a row is the
// only line an action needs (the services' headers declare them too).
#define ONVIF_ROW(id, key, name, service, flags, handler) \
    int handler(std::string *reply, XmlDetail *detail, const char *body);
#include "soap/action_list.def"
#undef ONVIF_ROW

namespace {

using namespace OnvifActionRow;

struct RowFlags {
    int32_t id;
    uint32_t flags;
};

constexpr RowFlags kFlags[] = {
#define ONVIF_ROW(id, key, name, service, flags, handler) {id, flags},
#include "soap/action_list.def"
#undef ONVIF_ROW
};

// The checks before a pause: PullMessages answers a poll of a pull point
// that does not exist at once, instead of after its pause.
constexpr struct {
    OnvifActionId id;
    OnvifActionHandler check;
} kBeforePause[] = {
    {ONVIF_ACTION_PullMessages, OnvifAction_PullMessagesBeforePause},
};

// The applies after the reply: SetNetworkInterfaces changes the address
// once its client has the answer.
constexpr struct {
    OnvifActionId id;
    OnvifAfterReply apply;
} kAfterReply[] = {
    {ONVIF_ACTION_SetNetworkInterfaces, OnvifAction_SetNetworkInterfacesApply},
};

constexpr OnvifFunMapEntry kRows[] = {
#define ONVIF_ROW(id, key, name, service, flags, handler) {id, handler, nullptr, nullptr},
#include "soap/action_list.def"
#undef ONVIF_ROW
};

constexpr std::array<OnvifFunMapEntry, ONVIF_ACTION_COUNT> ByIds() {
    std::array<OnvifFunMapEntry, ONVIF_ACTION_COUNT> table{};
    for (const OnvifFunMapEntry &row : kRows) table[static_cast<size_t>(row.id)] = row;
    for (const auto &slot : kBeforePause) table[slot.id].beforePause = slot.check;
    for (const auto &slot : kAfterReply) table[slot.id].afterReply = slot.apply;
    return table;
}

constexpr uint32_t FlagsOf(int id) {
    for (const RowFlags &row : kFlags) {
        if (row.id == id) return row.flags;
    }
    return 0;
}

}  // namespace

constexpr std::array<OnvifFunMapEntry, ONVIF_ACTION_COUNT> s_onvif_fun_map = ByIds();

namespace {

// Row i holds id i; a check before a pause only on a row that pauses; an
// apply slot exactly on the rows that apply after their reply. (Judged by
// the slot lists' ids: a function's address is no constant under every
// sanitizer.)
constexpr bool HasApplySlot(int id) {
    for (const auto &slot : kAfterReply) {
        if (slot.id == id) return true;
    }
    return false;
}

constexpr bool RowsSound() {
    for (int i = 0; i < ONVIF_ACTION_COUNT; ++i) {
        if (s_onvif_fun_map[static_cast<size_t>(i)].id != i) return false;
        if (HasApplySlot(i) != ((FlagsOf(i) & APPLIES_AFTER) != 0)) return false;
    }
    for (const auto &slot : kBeforePause) {
        if ((FlagsOf(slot.id) & PAUSES) == 0) return false;
    }
    return true;
}
static_assert(sizeof(kRows) / sizeof(kRows[0]) == ONVIF_ACTION_COUNT, "one row per action");
// GCC's AddressSanitizer build cannot compare a handler's address with null
// at compile time; every other build checks the rows.
#if !defined(__SANITIZE_ADDRESS__)
static_assert(RowsSound(), "handler table: rows hold their ids, slots match the flags");
#endif

}  // namespace

// The snapshot download slot ("GET /onvif/GetSnapshot?..."): the media
// service puts its download function here.
constexpr OnvifSnapshotDownload *kSnapshotDownload = OnvifAction_GetSnapShot;

// PullMessages pauses before its handler runs (the event clock says how
// long); the dispatcher parks it meanwhile, so the pause holds no thread.
const OnvifServices s_onvif_services = {s_onvif_fun_map.data(), kSnapshotDownload,
                                        OnvifEvent_PullPauseMs};
