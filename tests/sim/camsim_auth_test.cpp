// Credential checks of camsim: Digest (RFC 2617 vectors), WS-UsernameToken
// (the ONVIF programmer's guide example) and the daemon's internal identity.
#include "sim/camsim_auth.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The password source that CamsimAuth_Verify asks by user name; nullptr means there is no such
// user. It knows the users of the two published examples, so their digests can be checked
// unchanged. The context argument is not needed here.
const char *Lookup(const std::string &user, void *) {
    if (user == "Mufasa") return "Circle Of Life";
    if (user == "user") return "userpassword";
    return nullptr;
}

CamsimAuthConfig Config() {
    CamsimAuthConfig c;
    c.realm = "testrealm@host.com";
    c.servicePassword = "svc-0123456";
    c.lookup = Lookup;
    return c;
}

// The defaults together form a request that must be accepted. A test copies them and changes what
// it wants to examine, so a refusal can be traced to that change.
struct DigestFields {
    const char *user = "Mufasa";
    const char *realm = "testrealm@host.com";
    const char *qop = "auth";
    const char *response = "6629fae49393a05397450978507c4ef1";
    const char *method = "GET";
};

// Builds the Header/Auth object of a request with Digest credentials, which are method 2. The
// Method inside Digest is something else: the HTTP method that the response was computed for. The
// caller owns the returned tree.
cJSON *DigestEnvelope(const DigestFields &f) {
    cJSON *env = cJSON_CreateObject();
    cJSON *auth = cJSON_AddObjectToObject(cJSON_AddObjectToObject(env, "Header"), "Auth");
    cJSON_AddNumberToObject(auth, "Method", 2);
    cJSON_AddStringToObject(auth, "UserName", f.user);
    cJSON_AddStringToObject(auth, "Password", "");
    cJSON *d = cJSON_AddObjectToObject(auth, "Digest");
    cJSON_AddStringToObject(d, "Realm", f.realm);
    cJSON_AddStringToObject(d, "Qop", f.qop);
    // The nonce, cnonce, URI and count are fixed because the expected response is a hash over
    // them. Changing one here would make the accepted cases fail.
    cJSON_AddStringToObject(d, "Nonce", "dcd98b7102dd2f0e8b11d0f600bfb0c093");
    cJSON_AddStringToObject(d, "Cnonce", "0a4f113b");
    cJSON_AddStringToObject(d, "Uri", "/dir/index.html");
    cJSON_AddStringToObject(d, "Response", f.response);
    cJSON_AddStringToObject(d, "Opaque", "5ccc069c403ebaf9f0171e9517f40e41");
    cJSON_AddStringToObject(d, "Nc", "00000001");
    cJSON_AddStringToObject(d, "Method", f.method);
    return env;
}

// Method 3 is the UsernameToken form. The creation time is fixed since the digest covers it
// together with the nonce and the password.
cJSON *TokenEnvelope(const char *user, const char *nonce, const char *digest) {
    cJSON *env = cJSON_CreateObject();
    cJSON *auth = cJSON_AddObjectToObject(cJSON_AddObjectToObject(env, "Header"), "Auth");
    cJSON_AddNumberToObject(auth, "Method", 3);
    cJSON_AddStringToObject(auth, "UserName", user);
    cJSON *t = cJSON_AddObjectToObject(auth, "UsernameToken");
    cJSON_AddStringToObject(t, "Nonce", nonce);
    cJSON_AddStringToObject(t, "Created", "2010-09-16T07:50:45Z");
    cJSON_AddStringToObject(t, "PasswordDigest", digest);
    return env;
}

// The method number is a parameter so that a test can send the right name and password under a
// method that must not accept them.
cJSON *IdentityEnvelope(int method, const char *user, const char *password) {
    cJSON *env = cJSON_CreateObject();
    cJSON *auth = cJSON_AddObjectToObject(cJSON_AddObjectToObject(env, "Header"), "Auth");
    cJSON_AddNumberToObject(auth, "Method", method);
    cJSON_AddStringToObject(auth, "UserName", user);
    cJSON_AddStringToObject(auth, "Password", password);
    return env;
}

// Takes over `env` and frees it, so callers can pass a freshly built envelope straight in. The
// user and method that CamsimAuth_Verify reports are dropped; the tests look at the result alone.
int Verify(cJSON *env) {
    std::string user;
    int method = 0;
    int rc = CamsimAuth_Verify(env, Config(), &user, &method);
    cJSON_Delete(env);
    return rc;
}

TEST(CamsimAuth, DigestResponseMatchesRfc2617Example) {
    EXPECT_EQ(CamsimAuth_DigestResponse("Mufasa", "testrealm@host.com", "Circle Of Life", "GET",
                                        "/dir/index.html", "dcd98b7102dd2f0e8b11d0f600bfb0c093",
                                        "00000001", "0a4f113b", "auth"),
              "6629fae49393a05397450978507c4ef1");
    // Without qop (RFC 2069 form), same inputs; value computed with Python's hashlib.
    EXPECT_EQ(CamsimAuth_DigestResponse("Mufasa", "testrealm@host.com", "Circle Of Life", "GET",
                                        "/dir/index.html", "dcd98b7102dd2f0e8b11d0f600bfb0c093", "",
                                        "", ""),
              "670fd8c2df070c60b045671b8b24ff02");
}

TEST(CamsimAuth, DigestAcceptedAndRefused) {
    struct Case {
        const char *name;
        DigestFields f;
        int want;
    };
    DigestFields ok;
    DigestFields upper = ok;
    upper.response = "6629FAE49393A05397450978507C4EF1";
    // The envelope still carries Cnonce and Nc, but with no qop they must stay out of the hash.
    // The response is therefore the second value from the test above.
    DigestFields noQop = ok;
    noQop.qop = "";
    noQop.response = "670fd8c2df070c60b045671b8b24ff02";
    DigestFields wrongResponse = ok;
    wrongResponse.response = "6629fae49393a05397450978507c4ef2";
    // The response stays the one computed for GET, so naming POST makes the recomputed hash
    // differ.
    DigestFields wrongMethod = ok;
    wrongMethod.method = "POST";
    DigestFields wrongRealm = ok;
    wrongRealm.realm = "otherrealm";
    DigestFields unknownUser = ok;
    unknownUser.user = "Simba";
    // A quality of protection other than auth is refused, although the user, realm and nonce are
    // all good.
    DigestFields authInt = ok;
    authInt.qop = "auth-int";
    DigestFields empty = ok;
    empty.response = "";
    const Case cases[] = {
        {"qop auth", ok, 0},
        {"upper-case hex", upper, 0},
        {"no qop", noQop, 0},
        {"wrong response", wrongResponse, -8},
        {"response for another method", wrongMethod, -8},
        {"realm the camera did not issue", wrongRealm, -8},
        {"unknown user", unknownUser, -8},
        {"auth-int", authInt, -8},
        {"empty response", empty, -8},
    };
    for (const Case &c : cases) EXPECT_EQ(Verify(DigestEnvelope(c.f)), c.want) << c.name;
}

TEST(CamsimAuth, UsernameTokenAcceptedAndRefused) {
    const char *nonce = "LKqI6G/AikKCQrN0zqZFlg==";
    const char *digest = "tuOSpGlFlIXsozq4HFNeeGeFLEI=";
    std::string computed;
    // First shows that the digest is right for these inputs. The refusals below then come from the
    // one thing each of them changes.
    ASSERT_EQ(CamsimAuth_TokenDigest(nonce, "2010-09-16T07:50:45Z", "userpassword", &computed), 0);
    EXPECT_EQ(computed, digest);

    EXPECT_EQ(Verify(TokenEnvelope("user", nonce, digest)), 0);
    // Mufasa is a known user, so this fails on the password and not on the lookup, unlike the last
    // case with "nobody".
    EXPECT_EQ(Verify(TokenEnvelope("Mufasa", nonce, digest)), -8) << "another user's password";
    EXPECT_EQ(Verify(TokenEnvelope("user", "MKqI6G/AikKCQrN0zqZFlg==", digest)), -8)
        << "other nonce";
    // The nonce has to decode as base64 before it can be hashed; one that does not is refused like
    // a wrong digest.
    EXPECT_EQ(Verify(TokenEnvelope("user", "not base64!", digest)), -8);
    EXPECT_EQ(Verify(TokenEnvelope("user", nonce, "")), -8);
    EXPECT_EQ(Verify(TokenEnvelope("nobody", nonce, digest)), -8);
}

TEST(CamsimAuth, InternalIdentity) {
    // The internal identity is the literal user name "(null)" with the service password under
    // method 1. The lines below change one part at a time, and the right password under the name
    // admin or under method 0 is refused.
    EXPECT_EQ(Verify(IdentityEnvelope(1, "(null)", "svc-0123456")), 0);
    EXPECT_EQ(Verify(IdentityEnvelope(1, "(null)", "svc-0123457")), -8);
    EXPECT_EQ(Verify(IdentityEnvelope(1, "(null)", "")), -8);
    EXPECT_EQ(Verify(IdentityEnvelope(1, "admin", "svc-0123456")), -8);
    EXPECT_EQ(Verify(IdentityEnvelope(0, "(null)", "svc-0123456")), -8) << "no credentials method";

    // Calls CamsimAuth_Verify directly, because the Verify helper always uses Config() with its
    // service password set. A plain comparison would find the two empty passwords equal, so the
    // unset case needs a check of its own.
    CamsimAuthConfig none = Config();
    none.servicePassword.clear();
    cJSON *env = IdentityEnvelope(1, "(null)", "");
    std::string user;
    int method;
    EXPECT_EQ(CamsimAuth_Verify(env, none, &user, &method), -8)
        << "unset service password accepts nothing";
    cJSON_Delete(env);
}

// Tags let a reader learn whether two passwords are equal without seeing either. So the same input
// must give the same tag, and the password must not appear inside it.
TEST(CamsimAuth, PasswordTagsEqualOnlyForEqualPasswords) {
    EXPECT_EQ(CamsimAuth_PasswordTag("factory1"), CamsimAuth_PasswordTag("factory1"));
    EXPECT_NE(CamsimAuth_PasswordTag("factory1"), CamsimAuth_PasswordTag("factory2"));
    EXPECT_EQ(CamsimAuth_PasswordTag("factory1").find("factory1"), std::string::npos);
    EXPECT_EQ(CamsimAuth_PasswordTag("x").size(), 64u);
}

}  // namespace
