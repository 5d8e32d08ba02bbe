// camsim's journal: every device request it received, without secrets, so
// that tests and people can see what the daemon sent. Used by camsim's server.
#include "sim/camsim_journal.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <utility>
#include <vector>

namespace {

// Keeps a bounded, numbered record of requests in memory, with secrets masked before anything is
// stored. Add builds an entry, passes its data through CamsimJournal_Redact and notes the size of
// its JSON text; Page uses that size to cut the journal into pieces without printing it again.
// Entries stay in rising "Seq" order, which paging and ClearUpTo both depend on. A name counts as
// secret when it contains one of the words below in any letter case, so "UserPwd2" matches.
bool LooksSecret(const char *name) {
    std::string lower;
    for (const char *p = name; *p; p++)
        lower.push_back(static_cast<char>(tolower(static_cast<unsigned char>(*p))));
    static const char *const kWords[] = {"password", "passwd", "pwd",   "digest",
                                         "response", "nonce",  "secret"};
    for (const char *w : kWords)
        if (lower.find(w) != std::string::npos) return true;
    return false;
}

}  // namespace

// The caller owns the copy, and `data` is left as it was. Null comes back when there is nothing to
// copy or the copy fails.
cJSON *CamsimJournal_Redact(const cJSON *data) {
    cJSON *copy = cJSON_Duplicate(data, 1);
    if (!copy) return nullptr;
    // Depth-first over every container: a value is masked when its own name
    // or the name of a container around it looks like a secret
    // ({"Password": {"Value": ...}}, {"Pwds": ["..."]}).
    std::vector<std::pair<cJSON *, bool>> stack{{copy, false}};
    while (!stack.empty()) {
        cJSON *node = stack.back().first;
        bool inSecret = stack.back().second;
        stack.pop_back();
        for (cJSON *item = node->child; item; item = item->next) {
            // Array elements have no name, so they can only inherit the mark from their container.
            bool secret = inSecret || (item->string && LooksSecret(item->string));
            if (cJSON_IsObject(item) || cJSON_IsArray(item)) {
                stack.emplace_back(item, secret);
                continue;
            }
            if (!secret) continue;
            // Masked in place so that the member keeps its name and position.
            if (cJSON_IsString(item)) {
                cJSON_SetValuestring(item, "***");
            } else {
                // Numbers, booleans and nulls turn into strings: {"Pwd": 1234} becomes {"Pwd":
                // "***"}. The text is allocated because cJSON frees it with the item, and the
                // numeric fields are cleared so the old value does not linger there.
                item->type = cJSON_String;
                item->valuestring = strdup("***");
                item->valuedouble = 0;
                item->valueint = 0;
            }
        }
    }
    return copy;
}

void CamsimJournal::Add(const std::string &module, const std::string &method,
                        const std::string &uri, int authMethod, const std::string &user,
                        const cJSON *data) {
    WireDoc entry(cJSON_CreateObject());
    if (!entry) return;
    // Numbering starts at 1 and goes on after a clear, so a reader's last Seq stays usable.
    const uint64_t seq = ++seq_;
    cJSON_AddNumberToObject(entry.get(), "Seq", static_cast<double>(seq));
    cJSON_AddStringToObject(entry.get(), "Module", module.c_str());
    cJSON_AddStringToObject(entry.get(), "Method", method.c_str());
    cJSON_AddStringToObject(entry.get(), "Uri", uri.c_str());
    cJSON_AddNumberToObject(entry.get(), "AuthMethod", authMethod);
    cJSON_AddStringToObject(entry.get(), "UserName", user.c_str());
    if (data) cJSON_AddItemToObject(entry.get(), "Data", CamsimJournal_Redact(data));
    size_t bytes = 0;
    if (char *text = cJSON_PrintUnformatted(entry.get())) {
        bytes = strlen(text);
        free(text);
    }
    entries_.push_back(Entry{seq, bytes, std::move(entry)});
    // The oldest entry makes room, so a slow reader may see a gap in Seq.
    if (entries_.size() > kMaxEntries) entries_.pop_front();
}

WireDoc CamsimJournal::List() const {
    WireDoc list(cJSON_CreateArray());
    for (const Entry &e : entries_)
        cJSON_AddItemToArray(list.get(), cJSON_Duplicate(e.doc.get(), 1));
    return list;
}

WireDoc CamsimJournal::Page(uint64_t after, size_t maxBytes, uint64_t *last, bool *more) const {
    WireDoc page(cJSON_CreateArray());
    *last = after;
    *more = false;
    size_t used = 0;
    for (const Entry &e : entries_) {
        if (e.seq <= after) continue;
        // The first entry passes whatever its size; otherwise one larger than maxBytes would block
        // the reader for good.
        if (used > 0 && used + e.bytes > maxBytes) {
            *more = true;
            break;
        }
        cJSON_AddItemToArray(page.get(), cJSON_Duplicate(e.doc.get(), 1));
        // The extra byte is the comma between entries. With maxBytes 100, entries of 60 and 39
        // bytes both fit (61 + 39 = 100), and a third sets *more.
        used += e.bytes + 1;
        *last = e.seq;
    }
    return page;
}

void CamsimJournal::ClearUpTo(uint64_t upTo) {
    while (!entries_.empty() && entries_.front().seq <= upTo) entries_.pop_front();
}
