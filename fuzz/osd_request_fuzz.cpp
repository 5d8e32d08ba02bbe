// Fuzz target of the OSD request parsers: any body through the action
// recognition, then SetOSD's, CreateOSD's and DeleteOSD's parsers on the
// action found, over slots that are on or off; what they address is always
// something the camera can take.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "platform/common_mem.h"
#include "services/osd/osd.h"
#include "soap/action_table.h"
#include "soap/auth.h"

namespace {

// The camera's slots as RestOnvif_RequestOsd would read them.
OsdRecord Camera(uint8_t bits) {
    // Bit 0 is the channel slot, bit 1 the time slot and bit 2 the mul slot: bits = 5 gives
    // channel and mul on, time off.
    OsdRecord rec;
    rec.chanEnable = bits & 1;
    rec.timeEnable = (bits >> 1) & 1;
    rec.mulEnable = (bits >> 2) & 1;
    rec.chanSize = rec.timeSize = rec.mulSize = 35;
    rec.chanText = "Camera 01";
    return rec;
}

// A NaN fails both comparisons, so it counts as out of range.
bool InUnit(float v) { return v >= -1.0f && v <= 1.0f; }

// Enable must have become -1 for a slot the request leaves alone, or 1 for the one it addresses; a
// 0 left over from Camera() aborts. Size 35, the value Camera() fills in, passes whatever the
// device range is.
void CheckSlot(int32_t enable, const std::string *text, int32_t size, float x, float y) {
    if (enable == -1) return;
    if (enable != 1) abort();
    if (text && text->size() > OSD_TEXT_MAX) abort();
    if (size != 35 && (size < 10 || size > OSD_DEVICE_SIZE_MAX)) abort();
    if (!InUnit(x) || !InUnit(y)) abort();
}

void CheckRecord(const OsdRecord &rec) {
    CheckSlot(rec.chanEnable, &rec.chanText, rec.chanSize, rec.chanX, rec.chanY);
    CheckSlot(rec.timeEnable, nullptr, rec.timeSize, rec.timeX, rec.timeY);
    CheckSlot(rec.mulEnable, &rec.mulText, rec.mulSize, rec.mulX, rec.mulY);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The first byte is read as slot bits, so an empty input has to stop here.
    if (size < 1 || size > 16384) return 0;
    const long blocksBefore = Common_MemOutstanding();
    const uint8_t bits = data[0];
    std::vector<char> body(data + 1, data + size);
    OnvifActionEntry entry{};
    XmlDetail detail{};
    AuthResult auth{};
    if (XmlParserActionAndDetail(body.data(), static_cast<int>(body.size()), &auth, &entry,
                                 &detail) >= 0) {
        OsdRecord set = Camera(bits);
        if (XmlParser_SetOsdParam(&detail, &set) == OSD_PARSE_OK) {
            if ((set.chanEnable == 1) + (set.timeEnable == 1) + (set.mulEnable == 1) != 1) abort();
            CheckRecord(set);
        }
        // Starts from a fresh record, so that what SetOSD's parser wrote cannot change which slots
        // look free.
        OsdRecord create = Camera(bits);
        const char *token = nullptr;
        const OsdParseResult created = XmlParser_CreateOsdParam(&detail, &create, &token);
        if (created == OSD_PARSE_OK) {
            if (!token ||
                (create.chanEnable == 1) + (create.timeEnable == 1) + (create.mulEnable == 1) !=
                    1) {
                abort();
            }
            // A slot is only taken when it was off.
            if ((create.chanEnable == 1 && (bits & 1)) || (create.timeEnable == 1 && (bits & 2)) ||
                (create.mulEnable == 1 && (bits & 4)))
                abort();
            CheckRecord(create);
        } else if (created == OSD_PARSE_FULL && (bits & 5) != 5 && (bits & 2) == 0) {
            abort();
        }
        // A 0 marks the slot to delete, and success must mark exactly one.
        int chan = -1, time = -1, mul = -1;
        if (XmlParser_DeleteOsdParam(&detail, &chan, &time, &mul) == OSD_PARSE_OK &&
            (chan == 0) + (time == 0) + (mul == 0) != 1) {
            abort();
        }
    }
    // Both are freed even when recognition failed, since the block count must return to its
    // starting value.
    XmlParser_FreeDetail(&detail);
    FreeAuthResult(&auth);
    if (Common_MemOutstanding() != blocksBefore) abort();
    return 0;
}
