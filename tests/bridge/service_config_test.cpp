// Service configuration: the record normalisation, the load that merges the
// stored document over the built-in defaults, and the configuration kinds of
// the main loop's request handler, against an in-memory configuration store.
#include "bridge/service_config.h"

#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "bridge/rest_channel.h"
#include "platform/common_json.h"
#include "runtime/manager.h"
#include "tests/support/fake_camera.h"
#include "tests/support/log_capture.h"

namespace {

// Calls HandleReqData directly on the test thread, without queue or loop, so each request is
// finished when Req returns. Load hands a saved text to the camera and requests the load. After
// that a test can look at the outcome from two sides: Record gives the structure the handler
// publishes, and Stored gives the document written back to the camera. Tests that read the record
// load first, so that they do not depend on what an earlier test left behind.
class ServiceConfig : public ::testing::Test {
protected:
    // Loading needs a non-null handle, and TearDown takes it away again so that it does not leak
    // into the next test.
    void SetUp() override { RestOnvif_SetModuleHandle(reinterpret_cast<AccessHandle>(0x1)); }
    void TearDown() override { RestOnvif_SetModuleHandle(nullptr); }
    int32_t Req(int kind, void *req = nullptr, int reqLen = 0, void *out = nullptr,
                int outLen = 0) {
        // The handler reports 0 or -1 here, so 12345 coming back means it never wrote a result.
        int32_t result = 12345;
        HandleReqData(kind, req, reqLen, &result, out, outLen);
        return result;
    }
    int32_t Load(const char *saved) {
        cam_.SetSavedConfig(saved);
        return Req(ONVIF_REQ_LOAD_CFG);
    }
    OnvifCfgStruct Record() {
        OnvifCfgStruct cfg;
        // Filled with a pattern instead of zeros, so a field the handler leaves out does not pass
        // for a real 0 or an empty string.
        memset(&cfg, 0x5a, sizeof(cfg));
        EXPECT_EQ(Req(ONVIF_REQ_GET_CFG, nullptr, 0, &cfg, sizeof(cfg)), 0);
        return cfg;
    }
    // Parses the text the camera holds, so it shows what was saved and not what the record says.
    JsonPtr Stored() { return JsonPtr(Common_Json_Parse(cam_.SavedConfig().c_str())); }

    FakeCamera cam_;
};

TEST(ServiceConfigRecord, NormalisesEveryEntryWhenRead) {
    // Each row gives the document and then the fields expected from it. Values out of range or of
    // the wrong type fall back to the default: AuthEnable 7 or "0" gives 1, OnvifPort 0 or 1e12
    // gives 80, Timeout -5 gives 86400. Timeout 0 is accepted as it is. The 19 digits in
    // FixedIpAddr are cut to 15, the length of the longest dotted IPv4 address. The last row shows
    // names matching in either letter case.
    const struct {
        const char *doc;
        int authEnable, onvifPort, adaptiveIp, timeout, fixedIp, discoveryMode;
        const char *fixedIpAddr;
    } cases[] = {
        {"{}", 1, 80, 0, 86400, 0, 0, ""},
        {R"({"AuthEnable":7})", 1, 80, 0, 86400, 0, 0, ""},
        {R"({"AuthEnable":2})", 2, 80, 0, 86400, 0, 0, ""},
        {R"({"AuthEnable":0})", 0, 80, 0, 86400, 0, 0, ""},
        {R"({"AuthEnable":-1})", 1, 80, 0, 86400, 0, 0, ""},
        {R"({"AuthEnable":"0"})", 1, 80, 0, 86400, 0, 0, ""},
        {R"({"AdaptiveIp":-1})", 1, 80, 0, 86400, 0, 0, ""},
        {R"({"AdaptiveIp":1,"Timeout":600})", 1, 80, 1, 600, 0, 0, ""},
        {R"({"AdaptiveIp":2})", 1, 80, 0, 86400, 0, 0, ""},
        {R"({"OnvifPort":0})", 1, 80, 0, 86400, 0, 0, ""},
        {R"({"OnvifPort":8080})", 1, 8080, 0, 86400, 0, 0, ""},
        {R"({"OnvifPort":1e12})", 1, 80, 0, 86400, 0, 0, ""},
        {R"({"Timeout":-5})", 1, 80, 0, 86400, 0, 0, ""},
        {R"({"Timeout":0})", 1, 80, 0, 0, 0, 0, ""},
        {R"({"FixedIp":-1})", 1, 80, 0, 86400, 0, 0, ""},
        {R"({"FixedIp":1,"FixedIpAddr":"192.168.1.64"})", 1, 80, 0, 86400, 1, 0, "192.168.1.64"},
        {R"({"FixedIpAddr":"1234567890123456789"})", 1, 80, 0, 86400, 0, 0, "123456789012345"},
        {R"({"DiscoveryMode":1})", 1, 80, 0, 86400, 0, 1, ""},
        {R"({"DiscoveryMode":3})", 1, 80, 0, 86400, 0, 0, ""},
        {R"({"authenable":0,"ONVIFPORT":554})", 0, 554, 0, 86400, 0, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.doc);
        JsonPtr doc(Common_Json_Parse(c.doc));
        ASSERT_TRUE(doc);
        OnvifCfgStruct cfg;
        // The pattern makes sure every expected value was really written, including the defaults
        // for entries the document lacks.
        memset(&cfg, 0x5a, sizeof(cfg));
        RestOnvif_CfgJsonToCfgStruct(doc.get(), &cfg);
        EXPECT_EQ(cfg.authEnable, c.authEnable);
        EXPECT_EQ(cfg.onvifPort, c.onvifPort);
        EXPECT_EQ(cfg.adaptiveIp, c.adaptiveIp);
        EXPECT_EQ(cfg.timeout, c.timeout);
        EXPECT_EQ(cfg.fixedIp, c.fixedIp);
        EXPECT_EQ(cfg.discoveryMode, c.discoveryMode);
        EXPECT_STREQ(cfg.fixedIpAddr, c.fixedIpAddr);
    }
}

TEST(ServiceConfigRecord, RecordWritesItsEntriesIntoTheStoredNames) {
    JsonPtr doc(Common_Json_Parse(SERVICE_CONFIG_DEFAULT_JSON));
    OnvifCfgStruct cfg{};
    cfg.authEnable = 0;
    cfg.adaptiveIp = 1;
    cfg.fixedIp = 1;
    cfg.onvifPort = 9999;  // not written: only stored and published
    // With no terminator in the field, the writer must limit the copy by itself. Fifteen letters
    // are expected in the document.
    memset(cfg.fixedIpAddr, 'A', sizeof(cfg.fixedIpAddr));  // unterminated
    RestOnvif_CfgStructToCfgJson(&cfg, doc.get());

    char *text = Common_Json_Print(doc.get());
    std::string printed(text);
    free(text);
    // The printed text is searched because exact spelling matters here, while reading the record
    // accepts names in either case.
    EXPECT_NE(printed.find("\"AuthEnable\":0"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\"AdaptiveIp\":1"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\"FixedIp\":1"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\"FixedIpAddr\":\"AAAAAAAAAAAAAAA\""), std::string::npos) << printed;
    // The document keeps the port from the defaults, although the record says 9999.
    EXPECT_NE(printed.find("\"OnvifPort\":80"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("authEnable"), std::string::npos) << "no second, lower-case entry";
}

TEST_F(ServiceConfig, LoadLaysSavedValuesOverDefaultsAndStoresTheMerge) {
    // The saved text overrides two defaults and adds an entry the defaults do not know. The checks
    // below cover all three outcomes: overridden, filled in from the defaults, and kept although
    // unknown.
    ASSERT_EQ(Load(R"({"AuthEnable":0,"OnvifPort":8000,"Extra":"kept"})"), 0);
    // The load itself writes the merged document back, exactly once.
    EXPECT_EQ(cam_.Saves(), 1);
    JsonPtr stored = Stored();
    char buf[64] = "";
    int v = -1;
    EXPECT_EQ(Common_Json_GetText(stored.get(), "BuildTime", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "2018-1-19 18:16Z");
    EXPECT_EQ(Common_Json_GetText(stored.get(), "TZ/TimeZone", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "UTC");
    EXPECT_EQ(Common_Json_GetInt(stored.get(), "TZ/TimeOffset", &v), 0);
    EXPECT_EQ(v, 800);
    EXPECT_EQ(Common_Json_GetInt(stored.get(), "AuthEnable", &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(Common_Json_GetText(stored.get(), "Extra", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "kept");

    OnvifCfgStruct cfg = Record();
    EXPECT_EQ(cfg.authEnable, 0);
    EXPECT_EQ(cfg.onvifPort, 8000);
    EXPECT_EQ(cfg.timeout, 86400);
}

TEST_F(ServiceConfig, NothingSavedUsesDefaultsWithPlatformDefaultsOverThem) {
    LogCapture log;
    cam_.SetPlatformDefaults(R"({"OnvifPort":8899,"DiscoveryMode":1})");
    // Null means that nothing is saved. The load still succeeds and stores what it put together:
    // the platform's port 8899 replaces the built-in 80, while BuildTime and authEnable keep their
    // built-in values.
    ASSERT_EQ(Load(nullptr), 0);
    EXPECT_EQ(log.Count("load configure failed, use default configure\n", 1), 1);
    EXPECT_EQ(cam_.Saves(), 1);
    JsonPtr stored = Stored();
    int v = 0;
    EXPECT_EQ(Common_Json_GetInt(stored.get(), "OnvifPort", &v), 0);
    EXPECT_EQ(v, 8899);
    EXPECT_NE(Common_Json_GetItem(stored.get(), "BuildTime"), nullptr);
    OnvifCfgStruct cfg = Record();
    EXPECT_EQ(cfg.onvifPort, 8899);
    EXPECT_EQ(cfg.discoveryMode, 1);
    EXPECT_EQ(cfg.authEnable, 1);
}

TEST_F(ServiceConfig, LoadWithoutModuleHandleFails) {
    // Undoes what SetUp did, so the load runs without a handle.
    RestOnvif_SetModuleHandle(nullptr);
    LogCapture log;
    EXPECT_EQ(Load("{}"), -1);
    EXPECT_EQ(log.Count("moduel handle is null or cfg is null\n", 0), 1);
    // A failed load must not write anything to the store.
    EXPECT_EQ(cam_.Saves(), 0);
}

TEST_F(ServiceConfig, GetItemCopiesOneEntryOrTheWholeDocument) {
    ASSERT_EQ(Load(R"({"OnvifPort":8000})"), 0);
    JsonPtr out(Common_Json_New());
    // The request pointer is not const, hence the array. The length passed along, 9, counts the
    // letters without the terminator.
    char name[] = "onvifport";
    EXPECT_EQ(Req(ONVIF_REQ_GET_CFG_ITEM, name, 9, out.get()), 0);
    // A single entry is put straight into the output object, whereas the whole document further
    // down arrives under a Data member.
    ASSERT_NE(out->child, nullptr);
    EXPECT_STREQ(out->child->string, "OnvifPort") << "the entry keeps its stored name";
    EXPECT_EQ(out->child->valueint, 8000);

    LogCapture log;
    char missing[] = "NoSuchEntry";
    JsonPtr out2(Common_Json_New());
    EXPECT_EQ(Req(ONVIF_REQ_GET_CFG_ITEM, missing, 11, out2.get()), -1);
    EXPECT_EQ(log.Count("NoSuchEntry cfg error\n", 0), 1);
    // After a failed lookup the output stays empty, so the caller gets no partial entry.
    EXPECT_EQ(Common_Json_Size(out2.get()), 0);

    JsonPtr all(Common_Json_New());
    // A null name asks for the whole document.
    EXPECT_EQ(Req(ONVIF_REQ_GET_CFG_ITEM, nullptr, 0, all.get()), 0);
    EXPECT_NE(Common_Json_GetItem(all.get(), "Data/BuildTime"), nullptr);
    EXPECT_NE(Common_Json_GetItem(all.get(), "Data/TZ/TimeZone"), nullptr);
}

TEST_F(ServiceConfig, SetCfgSavesTheRecordAndReloads) {
    ASSERT_EQ(Load("{}"), 0);
    // Starts from the current record, so that the fields not touched below keep their loaded
    // values.
    OnvifCfgStruct cfg = Record();
    // Mode 2 is accepted on this path, although a put to the REST node refuses it.
    cfg.authEnable = 2;
    cfg.adaptiveIp = 1;
    cfg.fixedIp = 1;
    strcpy(cfg.fixedIpAddr, "10.1.2.3");
    LogCapture log;
    ASSERT_EQ(Req(ONVIF_REQ_SET_CFG, &cfg, sizeof(cfg)), 0);
    EXPECT_EQ(log.Count("set config done\n"), 1);

    JsonPtr stored = Stored();
    int v = -1;
    char addr[32] = "";
    EXPECT_EQ(Common_Json_GetInt(stored.get(), "AuthEnable", &v), 0);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(Common_Json_GetInt(stored.get(), "AdaptiveIp", &v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(Common_Json_GetText(stored.get(), "FixedIpAddr", addr, sizeof(addr)), 0);
    EXPECT_STREQ(addr, "10.1.2.3");

    // Read again after the request, to show that the published record follows the saved document.
    OnvifCfgStruct back = Record();
    EXPECT_EQ(back.authEnable, 2);
    EXPECT_EQ(back.adaptiveIp, 1);
    EXPECT_EQ(back.fixedIp, 1);
    EXPECT_STREQ(back.fixedIpAddr, "10.1.2.3");
}

TEST_F(ServiceConfig, FailedSaveOrMergeIsReportedAsFailure) {
    ASSERT_EQ(Load("{}"), 0);
    OnvifCfgStruct cfg = Record();
    // From here on the store refuses to save. Its own code, -5, is not passed on, and callers see
    // -1.
    cam_.SetSaveResult(-5);
    {
        // Each block has its own capture, so the count of 1 covers only the messages of that one
        // request.
        LogCapture log;
        EXPECT_EQ(Req(ONVIF_REQ_SET_CFG, &cfg, sizeof(cfg)), -1);
        EXPECT_EQ(log.Count("cfg error\n", 0), 1);
    }
    {
        LogCapture log;
        // The document to merge is well formed, so the failure comes from the save alone.
        JsonPtr tz(Common_Json_Parse(R"({"TZ":{"TimeZone":"CST-8:00:00"}})"));
        EXPECT_EQ(Req(ONVIF_REQ_MERGE_CFG, tz.get()), -1);
        EXPECT_EQ(log.Count("cfg error\n", 0), 1);
    }
    // Saving works again, so the next failure can only come from the null document.
    cam_.SetSaveResult(0);
    {
        LogCapture log;
        EXPECT_EQ(Req(ONVIF_REQ_MERGE_CFG, nullptr), -1);
        EXPECT_EQ(log.Count("merge cfg failed\n", 0), 1);
    }
    // Eight bytes are fewer than the record needs. The length is checked in both directions, for a
    // record handed in and for one to be filled.
    EXPECT_EQ(Req(ONVIF_REQ_SET_CFG, &cfg, 8), -1) << "short record";
    EXPECT_EQ(Req(ONVIF_REQ_GET_CFG, nullptr, 0, &cfg, 8), -1) << "short output";
}

TEST_F(ServiceConfig, MergeLaysTimeZoneOverTheDocumentAndSaves) {
    ASSERT_EQ(Load("{}"), 0);
    // Only one member of TZ is given. The merge goes into the nested object instead of replacing
    // it, so TimeOffset keeps its 800.
    JsonPtr tz(Common_Json_Parse(R"({"TZ":{"TimeZone":"CST-8:00:00"}})"));
    EXPECT_EQ(Req(ONVIF_REQ_MERGE_CFG, tz.get()), 0);
    JsonPtr stored = Stored();
    char buf[32] = "";
    int offset = 0;
    EXPECT_EQ(Common_Json_GetText(stored.get(), "TZ/TimeZone", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "CST-8:00:00");
    EXPECT_EQ(Common_Json_GetInt(stored.get(), "TZ/TimeOffset", &offset), 0);
    EXPECT_EQ(offset, 800) << "members not given stay";
}

TEST_F(ServiceConfig, AlarmAndUnknownKindsLeaveMinusOne) {
    ASSERT_EQ(Load("{}"), 0);
    char buf[64] = {0};
    // Real buffers are passed both ways, so the refusal is not due to missing arguments. Since Req
    // starts its result at 12345, the -1 must have been written by the handler.
    for (int kind : {5, 6, 7, -1, 100})
        EXPECT_EQ(Req(kind, buf, sizeof(buf), buf, sizeof(buf)), -1) << kind;
}

}  // namespace
