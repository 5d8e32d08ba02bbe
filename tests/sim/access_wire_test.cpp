// Frame encoding of the access library stand-in: the text on the wire is
// what cJSON itself prints for the same document, whatever it holds.
#include "sim/access_wire.h"

#include <gtest/gtest.h>
#include <math.h>

#include <string>

namespace {

std::string Printed(const cJSON *doc) {
    char *text = cJSON_PrintUnformatted(doc);
    std::string out = text ? text : "";
    cJSON_free(text);
    return out;
}

// The text behind the length prefix, after checking the prefix.
std::string Body(const std::string &bytes) {
    EXPECT_GE(bytes.size(), 4u);
    if (bytes.size() < 4) return "";
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t len = (size_t{p[0]} << 24) | (size_t{p[1]} << 16) | (size_t{p[2]} << 8) | p[3];
    EXPECT_EQ(len, bytes.size() - 4);
    return bytes.substr(4);
}

TEST(WireEncode, SameTextAsCjson) {
    const char *docs[] = {
        R"({})",
        R"({"a":[],"b":{},"c":[{}],"d":null,"e":true,"f":false})",
        R"({"Type":"call","Id":4294967296,"Neg":-2147483648,"Big":1e300,"Small":-1.5e-300,"E15":999999999999999,"E16":1000000000000000,"M":-123456789012345678})",
        R"({"Frac":0.1,"Third":0.3333333333333333,"Pi":3.141592653589793,"Z":-0.0,"I":2147483647})",
        R"({"Esc":"q\" b\\ s/ \b\f\n\r\t \u0001\u001f \u007f","Utf8":"Zoë 東京 \ud83d\ude00"})",
        R"({"":"empty key","k\"ey":"quoted key","Nested":[[1,[2,[3,{"x":[]}]]]]})",
    };
    for (const char *text : docs) {
        WireDoc doc(cJSON_Parse(text));
        ASSERT_TRUE(doc) << text;
        std::string bytes = "stale bytes of an earlier frame";
        ASSERT_EQ(Wire_Encode(doc.get(), &bytes), 0) << text;
        EXPECT_EQ(Body(bytes), Printed(doc.get())) << text;
    }

    // Values no parser gives: numbers that are not finite, a NULL text, raw
    // text, and a reference to another document's members.
    WireDoc built(cJSON_CreateObject());
    cJSON_AddNumberToObject(built.get(), "NaN", NAN);
    cJSON_AddNumberToObject(built.get(), "Inf", -INFINITY);
    cJSON_AddItemToObject(built.get(), "Null", cJSON_CreateString(nullptr));
    cJSON_AddRawToObject(built.get(), "Raw", "[1,2]");
    WireDoc other(cJSON_Parse(R"({"Header":{"Uri":"/a\tb"}})"));
    cJSON_AddItemToObject(built.get(), "Ref", cJSON_CreateObjectReference(other.get()->child));
    std::string bytes;
    ASSERT_EQ(Wire_Encode(built.get(), &bytes), 0);
    EXPECT_EQ(Body(bytes), Printed(built.get()));
}

TEST(WireEncode, RefusesWhatCannotGoOnTheWire) {
    std::string bytes = "kept?";
    WireDoc big(cJSON_CreateObject());
    cJSON_AddStringToObject(big.get(), "Blob", std::string(kWireMaxFrame, 'a').c_str());
    EXPECT_EQ(Wire_Encode(big.get(), &bytes), -1);
    EXPECT_TRUE(bytes.empty());

    // Just at the limit is still a frame.
    WireDoc edge(cJSON_CreateObject());
    const size_t overhead = std::string(R"({"Blob":""})").size();
    cJSON_AddStringToObject(edge.get(), "Blob", std::string(kWireMaxFrame - overhead, 'a').c_str());
    ASSERT_EQ(Wire_Encode(edge.get(), &bytes), 0);
    EXPECT_EQ(bytes.size(), kWireMaxFrame + 4);

    WireDoc invalid(cJSON_CreateObject());
    cJSON *item = cJSON_CreateNull();
    item->type = cJSON_Invalid;
    cJSON_AddItemToObject(invalid.get(), "Bad", item);
    EXPECT_EQ(Wire_Encode(invalid.get(), &bytes), -1);
    EXPECT_TRUE(bytes.empty());
}

// The frame's bytes: a length prefix, then `body` as it stands.
std::string RawFrame(const std::string &body) {
    const size_t n = body.size();
    std::string bytes = {static_cast<char>((n >> 24) & 0xff), static_cast<char>((n >> 16) & 0xff),
                         static_cast<char>((n >> 8) & 0xff), static_cast<char>(n & 0xff)};
    return bytes + body;
}

// {"Reply": ...} with arrays and objects nested `depth` deep, the frame
// object itself counted.
std::string Nested(int depth, const std::string &inner = "") {
    std::string open, close;
    for (int i = 1; i < depth; ++i) {
        open += i % 2 ? "[" : "{\"k\":";
        close.insert(0, i % 2 ? "]" : "}");
    }
    return "{\"Reply\":" + open + (inner.empty() ? "0" : inner) + close + "}";
}

TEST(WireDecoder, RefusesFramesNestedTooDeepBeforeParsing) {
    struct Case {
        const char *name;
        std::string body;
        WireDecoder::Result want;
    };
    // Brackets in strings, escaped quotes among them, do not nest.
    const std::string brackets = "\"[{[{ \\\" [[{{ \\\\\"";
    const Case cases[] = {
        {"flat", R"({"Type":"reply","Id":1})", WireDecoder::kFrame},
        {"at the bound", Nested(kWireMaxDepth), WireDecoder::kFrame},
        {"one past the bound", Nested(kWireMaxDepth + 1), WireDecoder::kError},
        {"past cJSON's own limit", Nested(5000), WireDecoder::kError},
        {"brackets in strings", Nested(kWireMaxDepth, brackets), WireDecoder::kFrame},
        {"brackets in a key", "{\"[[[[\\\"{{{{\":" + Nested(kWireMaxDepth - 1) + "}",
         WireDecoder::kFrame},
        {"escaped backslash ends the string", Nested(kWireMaxDepth, "\"\\\\\",[0]"),
         WireDecoder::kError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WireDecoder decoder;
        decoder.Feed(RawFrame(c.body).data(), c.body.size() + 4);
        WireDoc frame;
        EXPECT_EQ(decoder.Next(&frame), c.want);
        EXPECT_EQ(frame != nullptr, c.want == WireDecoder::kFrame);
        EXPECT_EQ(decoder.Buffered(), 0u);
    }
}

}  // namespace
