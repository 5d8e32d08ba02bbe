// Tests of the JSON documents with path access: lookup by "/" and "." paths,
// array indexes, case-insensitive members, outputs, updates and merging.
#include "platform/common_json.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// Exercises path lookup, typed reads, writes, merging, adoption and parsing of the JSON documents.
// The tests of writes parse a small literal through Doc, change it and compare the whole text from
// Print, so member order, stored names and untouched parts are checked along with the new value.
// JsonPtr owns each document, while an item given to Common_Json_AddItem passes to the parent only
// when the call succeeds. Each test builds its own documents, so no state carries over.
constexpr int kAbsent = -1;

// The raw strings join into one document. The second list element has no Text but a nested Pos,
// and Count has a fraction.
const char kCamera[] =
    R"({"Header":{"Auth":{"Method":"digest"}},)"
    R"("NameOsdList":[{"Enable":true,"Text":"Cam"},{"Enable":false,"Pos":{"X":5}}],)"
    R"("Count":12.7,"Name":"abcdef","Nothing":null})";

// EXPECT is used because ASSERT needs a function that returns void. After a failed parse the
// caller therefore goes on with a null document.
JsonPtr Doc(const char *text = kCamera) {
    JsonPtr doc(Common_Json_Parse(text));
    EXPECT_NE(doc, nullptr);
    return doc;
}

// The printed text belongs to the caller, so it is copied and then freed. A null result becomes an
// empty string.
std::string Print(const CommonJson *json) {
    char *text = Common_Json_Print(json);
    std::string out = text ? text : "";
    free(text);
    return out;
}

TEST(CommonJson, LooksUpPathsIndexesAndAnyLetterCase) {
    struct Case {
        // With -1 the path is used alone. From 0 up it picks the element of the array that the
        // path meets: index 1 with "NameOsdList/Pos/X" goes to the second element and then to its
        // Pos/X, which is 5.
        int index;
        const char *path;
        int type;  // kAbsent: no such item
        double number;
        const char *text;
    };
    // Booleans read as numbers, true as 1 and false as 0. An index is an error when the path meets
    // no array, as with index 0 on "Header/Auth", and so is one past the end.
    const Case cases[] = {
        {-1, "Header/Auth/Method", COMMON_JSON_STRING, 0, "digest"},
        {-1, "header.auth.METHOD", COMMON_JSON_STRING, 0, "digest"},
        {-1, "/Header/Auth/", COMMON_JSON_OBJECT, 0, nullptr},
        {0, "NameOsdList/Text", COMMON_JSON_STRING, 0, "Cam"},
        {0, "nameosdlist/enable", COMMON_JSON_NUMBER, 1, nullptr},
        {1, "NameOsdList.Enable", COMMON_JSON_NUMBER, 0, nullptr},
        {1, "NameOsdList/Pos/X", COMMON_JSON_NUMBER, 5, nullptr},
        {1, "NameOsdList", COMMON_JSON_OBJECT, 0, nullptr},
        {-1, "NameOsdList/1/Pos/X", COMMON_JSON_NUMBER, 5, nullptr},
        {-1, "NameOsdList/2", kAbsent, 0, nullptr},
        {-1, "NameOsdList", COMMON_JSON_ARRAY, 0, nullptr},
        {2, "NameOsdList/Enable", kAbsent, 0, nullptr},
        {0, "Header/Auth", kAbsent, 0, nullptr},
        {0, "Missing/X", kAbsent, 0, nullptr},
        {-1, "Header/Auth/Method/Deeper", kAbsent, 0, nullptr},
        {-1, "Header/Realm", kAbsent, 0, nullptr},
        {-1, "Nothing", COMMON_JSON_NULL, 0, nullptr},
    };
    JsonPtr doc = Doc();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " index " + std::to_string(c.index));
        // These start values are not expected from any found item, so they show whether the call
        // wrote to an output.
        int type = -7;
        double number = -7;
        char text[32] = "untouched";
        CommonJson *item =
            Common_Json_GetAttrValue(doc.get(), c.index, c.path, &type, &number, text, sizeof text);
        if (c.type == kAbsent) {
            EXPECT_EQ(item, nullptr);
            // A failed lookup must leave all three outputs as they were, so callers can preset
            // defaults.
            EXPECT_EQ(type, -7);
            EXPECT_EQ(number, -7);
            EXPECT_STREQ(text, "untouched");
            continue;
        }
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(type, c.type);
        // For other types the table's number is only a filler and is not compared.
        if (c.type == COMMON_JSON_NUMBER) {
            EXPECT_EQ(number, c.number);
        }
        // Only a string item fills the buffer. For the other types the table holds null and the
        // marker has to survive.
        EXPECT_STREQ(text, c.text ? c.text : "untouched");
    }
}

TEST(CommonJson, OutputsOfAnotherTypeStayUntouched) {
    JsonPtr doc = Doc();
    char text[16] = "keep";
    double number = -1;
    // A number item leaves the text output alone, a text item the number.
    ASSERT_NE(Common_Json_GetAttrValue(doc.get(), -1, "Count", nullptr, nullptr, text, sizeof text),
              nullptr);
    // The type and number outputs were null in this call, so a caller may ask for just the outputs
    // it wants.
    EXPECT_STREQ(text, "keep");
    ASSERT_NE(Common_Json_GetAttrValue(doc.get(), -1, "Name", nullptr, &number, nullptr, 0),
              nullptr);
    EXPECT_EQ(number, -1);

    int out = 99;
    // The typed getters are stricter than Common_Json_GetAttrValue: an item of the wrong type is a
    // failure, not a success with nothing written.
    EXPECT_EQ(Common_Json_GetInt(doc.get(), "Name", &out), -1);
    EXPECT_EQ(out, 99);
    EXPECT_EQ(Common_Json_GetText(doc.get(), "Count", text, sizeof text), -1);
    EXPECT_STREQ(text, "keep");
    EXPECT_EQ(Common_Json_GetIntAt(doc.get(), 1, "NameOsdList/Enable", &out), 0);
    // The stored false arrives as 0. As out held 99 before, the call must have written it.
    EXPECT_EQ(out, 0);
}

TEST(CommonJson, TextIsTruncatedAndTerminated) {
    JsonPtr doc = Doc();
    char text[4];
    // Filling the buffer first makes a missing terminator visible. Four bytes take "abc" and the
    // terminator, and cutting the text still counts as success.
    memset(text, 'z', sizeof text);
    EXPECT_EQ(Common_Json_GetText(doc.get(), "Name", text, sizeof text), 0);
    EXPECT_STREQ(text, "abc");
    // One byte has room for the terminator only.
    char one[1] = {'z'};
    EXPECT_EQ(Common_Json_GetText(doc.get(), "Name", one, sizeof one), 0);
    EXPECT_EQ(one[0], '\0');
}

TEST(CommonJson, GetIntRoundsTowardZeroAndClamps) {
    struct Case {
        double value;
        int expected;
    };
    // Values beyond the int range stop at its limits and NaN becomes 0. A plain cast of these from
    // double to int would be undefined.
    const Case cases[] = {
        {12.7, 12}, {-3.9, -3}, {1e20, INT_MAX}, {-1e20, INT_MIN}, {2147483647.0, INT_MAX},
        {NAN, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        JsonPtr doc(Common_Json_New());
        ASSERT_EQ(Common_Json_SetInt(doc.get(), "V", c.value), 0);
        // None of the expected results is 1234, so a getter that wrote nothing would fail.
        int out = 1234;
        EXPECT_EQ(Common_Json_GetInt(doc.get(), "V", &out), 0);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(CommonJson, SetReplacesInPlaceKeepingTheStoredName) {
    JsonPtr doc = Doc(R"({"AuthEnable":1,"Port":80})");
    // The name matches in any letter case. The number becomes a text in the same position, and the
    // key keeps the spelling AuthEnable.
    ASSERT_EQ(Common_Json_SetAttrValue(doc.get(), -1, "authEnable", COMMON_JSON_STRING, 0, "on"),
              0);
    EXPECT_EQ(Print(doc.get()), R"({"AuthEnable":"on","Port":80})");
    ASSERT_EQ(Common_Json_SetInt(doc.get(), "PORT", 8080), 0);
    EXPECT_EQ(Print(doc.get()), R"({"AuthEnable":"on","Port":8080})");
    // A null text is stored as an empty string, and a name not found is appended at the end.
    ASSERT_EQ(Common_Json_SetText(doc.get(), "Empty", nullptr), 0);
    EXPECT_EQ(Print(doc.get()), R"({"AuthEnable":"on","Port":8080,"Empty":""})");
}

TEST(CommonJson, SetCreatesIntermediateObjectsButNeverOverwritesAValueOnTheWay) {
    JsonPtr doc = Doc(R"({"Net":{"Mode":"dhcp"}})");
    // Net exists and is entered, while Ipv4 is missing and gets created. Both separators may
    // appear in one path.
    ASSERT_EQ(Common_Json_SetInt(doc.get(), "Net/Ipv4.Prefix", 24), 0);
    EXPECT_EQ(Print(doc.get()), R"({"Net":{"Mode":"dhcp","Ipv4":{"Prefix":24}}})");
    // Mode holds a text, so the path cannot pass through it. The print after it shows that the
    // failed call changed nothing.
    EXPECT_EQ(Common_Json_SetInt(doc.get(), "Net/Mode/Sub", 1), -1);
    EXPECT_EQ(Print(doc.get()), R"({"Net":{"Mode":"dhcp","Ipv4":{"Prefix":24}}})");
    // An empty path names no member, and 42 is not accepted as a type. Both are refused.
    EXPECT_EQ(Common_Json_SetInt(doc.get(), "", 1), -1);
    EXPECT_EQ(Common_Json_SetAttrValue(doc.get(), -1, "X", 42, 0, nullptr), -1);
}

TEST(CommonJson, SetContainersKeepAnExistingOne) {
    JsonPtr doc = Doc(R"({"Obj":{"A":1},"List":[1]})");
    // Setting a container means making sure that one is there: obj and list keep their contents
    // and their stored names, and only New is created, empty.
    EXPECT_EQ(Common_Json_SetAttrValue(doc.get(), -1, "obj", COMMON_JSON_OBJECT, 0, nullptr), 0);
    EXPECT_EQ(Common_Json_SetAttrValue(doc.get(), -1, "list", COMMON_JSON_ARRAY, 0, nullptr), 0);
    EXPECT_EQ(Common_Json_SetAttrValue(doc.get(), -1, "New", COMMON_JSON_ARRAY, 0, nullptr), 0);
    EXPECT_EQ(Print(doc.get()), R"({"Obj":{"A":1},"List":[1],"New":[]})");
}

TEST(CommonJson, SetAddressesArrayElementsAndRefusesBeyondTheEnd) {
    JsonPtr doc = Doc(R"({"Osd":[{"Enable":0},{"Enable":0}]})");
    // The index goes to the array on the path, so only the second element changes.
    EXPECT_EQ(Common_Json_SetAttrValue(doc.get(), 1, "osd/Enable", COMMON_JSON_NUMBER, 1, nullptr),
              0);
    // Pos is missing in the first element and is created there, just as in a path without an
    // index.
    EXPECT_EQ(Common_Json_SetAttrValue(doc.get(), 0, "Osd/Pos/X", COMMON_JSON_NUMBER, 3, nullptr),
              0);
    EXPECT_EQ(Print(doc.get()), R"({"Osd":[{"Enable":0,"Pos":{"X":3}},{"Enable":1}]})");
    // The list has elements 0 and 1. Index 2 does not append a new one.
    EXPECT_EQ(Common_Json_SetAttrValue(doc.get(), 2, "Osd/Enable", COMMON_JSON_NUMBER, 1, nullptr),
              -1);
    // With an index the array must already exist, since it is not created on the way.
    EXPECT_EQ(
        Common_Json_SetAttrValue(doc.get(), 0, "Missing/Enable", COMMON_JSON_NUMBER, 1, nullptr),
        -1);
    // When the path ends at the array itself, the index replaces that whole element, here an
    // object by a text.
    EXPECT_EQ(Common_Json_SetAttrValue(doc.get(), 1, "Osd", COMMON_JSON_STRING, 0, "x"), 0);
    EXPECT_EQ(Print(doc.get()), R"({"Osd":[{"Enable":0,"Pos":{"X":3}},"x"]})");
}

TEST(CommonJson, MergeLaysMembersOverNestedObjects) {
    // Objects present on both sides merge member by member at each depth, so Width 1920 and the
    // codec's Name stay while height 720 and gop 25 replace the old values under the destination's
    // spelling. Arrays do not merge: [1,2,3] becomes [9]. New members such as Fps go to the end of
    // their object.
    JsonPtr dst = Doc(R"({"Video":{"Width":1920,"Height":1080,"Codec":{"Name":"H264","Gop":50}},)"
                      R"("List":[1,2,3],"Keep":"k"})");
    JsonPtr src = Doc(R"({"video":{"height":720,"Codec":{"gop":25},"Fps":30},"List":[9],)"
                      R"("Added":{"A":true}})");
    ASSERT_EQ(JsonOper_MergeObj(dst.get(), src.get(), 0), 0);
    EXPECT_EQ(Print(dst.get()),
              R"({"Video":{"Width":1920,"Height":720,"Codec":{"Name":"H264","Gop":25},"Fps":30},)"
              R"("List":[9],"Keep":"k","Added":{"A":true}})");
    // The source is copied, not moved.
    EXPECT_EQ(Print(src.get()), R"({"video":{"height":720,"Codec":{"gop":25},"Fps":30},"List":[9],)"
                                R"("Added":{"A":true}})");

    // A text cannot be merged with an object, so the source object takes its place, still under
    // the stored name Video.
    JsonPtr replaced = Doc(R"({"Video":"off"})");
    ASSERT_EQ(JsonOper_MergeObj(replaced.get(), src.get(), 0), 0);
    EXPECT_EQ(Print(replaced.get()), R"({"Video":{"height":720,"Codec":{"gop":25},"Fps":30},)"
                                     R"("List":[9],"Added":{"A":true}})");

    // Both sides must be objects. Null or an array on either side gives a negative result.
    JsonPtr array = Doc("[1]");
    EXPECT_LT(JsonOper_MergeObj(nullptr, src.get(), 0), 0);
    EXPECT_LT(JsonOper_MergeObj(dst.get(), nullptr, 0), 0);
    EXPECT_LT(JsonOper_MergeObj(array.get(), src.get(), 0), 0);
    EXPECT_LT(JsonOper_MergeObj(dst.get(), array.get(), 0), 0);
}

TEST(CommonJson, AddItemAdoptsUnderAGivenOrItsOwnName) {
    JsonPtr doc(Common_Json_New());
    // On success the document owns the new item and frees it with the rest.
    ASSERT_EQ(Common_Json_AddItem(doc.get(), "Data", cJSON_CreateNumber(1)), 0);
    JsonPtr other = Doc(R"({"Uri":"/a"})");
    // The item still belongs to other, so a copy is made to be adopted. The copy keeps its name
    // Uri, which the null name below relies on.
    CommonJson *named = Common_Json_Duplicate(Common_Json_GetItem(other.get(), "uri"));
    ASSERT_NE(named, nullptr);
    ASSERT_EQ(Common_Json_AddItem(doc.get(), nullptr, named), 0);
    JsonPtr list = Doc("[]");
    // Array elements need no name, so null is accepted for an unnamed item here.
    ASSERT_EQ(Common_Json_AddItem(list.get(), nullptr, cJSON_CreateString("e")), 0);
    // The list now belongs to doc, so the JsonPtr has to let go of it or it would be freed twice.
    ASSERT_EQ(Common_Json_AddItem(doc.get(), "List", list.release()), 0);
    EXPECT_EQ(Print(doc.get()), R"({"Data":1,"Uri":"/a","List":["e"]})");
    EXPECT_EQ(Common_Json_Size(doc.get()), 3);
    EXPECT_EQ(Common_Json_ArraySize(Common_Json_GetItem(doc.get(), "list")), 1);
    // A number has no members, so its size is 0.
    EXPECT_EQ(Common_Json_Size(Common_Json_GetItem(doc.get(), "Data")), 0);

    // Refused: the item stays the caller's.
    JsonPtr unnamed(cJSON_CreateNumber(2));
    // The first call has neither a given name nor one in the item. The second has a number as its
    // parent, which cannot hold members.
    EXPECT_EQ(Common_Json_AddItem(doc.get(), nullptr, unnamed.get()), -1);
    EXPECT_EQ(Common_Json_AddItem(Common_Json_GetItem(doc.get(), "Data"), "X", unnamed.get()), -1);
}

TEST(CommonJson, ParseLenStopsAtTheGivenLength) {
    const char text[] = R"({"A":1}garbage)";
    // The document is exactly 7 characters long, so the garbage after it is not read. With 6 the
    // closing brace is missing and parsing fails.
    JsonPtr doc(Common_Json_ParseLen(text, 7));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Print(doc.get()), R"({"A":1})");
    EXPECT_EQ(JsonPtr(Common_Json_ParseLen(text, 6)), nullptr);
    // Wrapping the result in a JsonPtr frees it should the parse succeed against expectation.
    EXPECT_EQ(JsonPtr(Common_Json_Parse("{\"A\":")), nullptr);
    EXPECT_EQ(JsonPtr(Common_Json_Parse(nullptr)), nullptr);
}

}  // namespace
