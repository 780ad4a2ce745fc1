#include "core/OutputPreview.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <random>

using namespace quellix;

namespace {

// A text as a tool wrote it and as it may be shown.
struct MaskCase {
    const char *name;
    QString raw;
    QString masked;
};

} // namespace

TEST(OutputPreviewTest, KeepsTheShapeAndMasksEveryValue)
{
    const MaskCase cases[] = {
        {"keys, structure and lengths stay; strings and numbers go",
         QStringLiteral(R"({"name":"ab","n":[12,3.5e-2],"ok":true,"none":null,"nested":{"k":"v"}})"),
         QStringLiteral(R"({"name":"**","n":[**,******],"ok":true,"none":null,"nested":{"k":"*"}})")},
        {"credentials under any key", QStringLiteral(R"({"accessToken":"s3cr3t","jwt":"eyJ.x.y","otp":123456})"),
         QStringLiteral(R"({"accessToken":"******","jwt":"*******","otp":******})")},
        {"a bearer value", QStringLiteral(R"({"authorization": "Bearer abc.def"})"),
         QStringLiteral(R"({"authorization": "**************"})")},
        {"white space and letter case kept", QStringLiteral("{ \"Access_Token\" :\n \"abc\" }"),
         QStringLiteral("{ \"Access_Token\" :\n \"***\" }")},
        {"escaped quotes inside a value", QStringLiteral(R"({"password":"a\"b\\","next":"x"})"),
         QStringLiteral(R"({"password":"******","next":"*"})")},
        {"JSON embedded in a string is masked whole", QStringLiteral(R"({"payload":"{\"api_key\":\"k-1\"}"})"),
         QStringLiteral(R"({"payload":"*********************"})")},
        {"cut off inside a value", QStringLiteral(R"({"user":{"session_token":"abc12)"),
         QStringLiteral(R"({"user":{"session_token":"*****)")},
        {"cut off before a value", QStringLiteral(R"({"token": )"), QStringLiteral(R"({"token": )")},
        {"text: after = and :", QStringLiteral("GET /v1/x?token=abc&page=2 failed: denied"),
         QStringLiteral("GET *****?token=***&page=* failed: ******")},
        {"text: a bearer header", QStringLiteral("Authorization: Bearer eyJhbGc.e30.sig"),
         QStringLiteral("Authorization: Bearer ***************")},
        {"text: bearer without a colon", QStringLiteral("sent bearer eyJhbGc.e30.sig twice"),
         QStringLiteral("sent bearer *************** twice")},
        {"text: numbers", QStringLiteral("code 482913 expired"), QStringLiteral("code ****** expired")},
        {"text without values stays", QStringLiteral("RATE_LIMITED UNAVAILABLE"), QStringLiteral("RATE_LIMITED UNAVAILABLE")},
        {"empty", QString(), QString()},
    };
    for (const MaskCase &c : cases) {
        const QString masked = OutputPreview::mask(c.raw);
        EXPECT_EQ(masked, c.masked) << c.name;
        EXPECT_EQ(masked.size(), c.raw.size()) << c.name;
    }
}

// Error lines as tools print them: every credential goes, whatever its form, and the rest of
// the line stays as written. The shape masking of the output preview hides at least as much.
TEST(OutputPreviewTest, CredentialsInToolErrorLinesAreMaskedAndTheRestStaysReadable)
{
    const MaskCase cases[] = {
        {"Go HTTP error with the token in the query", QStringLiteral(R"q(Error: Get "https://api.quellix.com/v1/app_state?access_token=qlx_at_7f3b9c2e&page=2": dial tcp 10.1.2.3:443: connect: connection refused)q"),
         QStringLiteral(R"q(Error: Get "https://api.quellix.com*************************************************": dial tcp 10.1.2.3:443: connect: connection refused)q")},
        {"token quoted after its name", QStringLiteral(R"q(Error: invalid token "qlx_live_4b8d1e": expired)q"),
         QStringLiteral(R"q(Error: invalid token "***************": expired)q")},
        {"Basic credentials", QStringLiteral(R"q(request failed: Authorization: Basic dXNlcjpodW50ZXIy)q"),
         QStringLiteral(R"q(request failed: Authorization: Basic ****************)q")},
        {"token scheme", QStringLiteral(R"q(Authorization: token ghp_16C7e42F292c6912E7710c838347Ae178B4a (401 Unauthorized))q"),
         QStringLiteral(R"q(Authorization: token **************************************** (401 Unauthorized))q")},
        {"Bearer JWT", QStringLiteral(R"q(Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1c2VyLTEifQ.c2lnbmF0dXJl)q"),
         QStringLiteral(R"q(Authorization: Bearer ********************************************************)q")},
        {"Digest parameters", QStringLiteral(R"q(retrying with Authorization: Digest username="bob", realm="api", nonce="dcd98b7102dd", response="6629fae49393a05397450978507c4ef1")q"),
         QStringLiteral(R"q(retrying with Authorization: Digest username="***", realm="***", nonce="************", response="********************************")q")},
        {"AWS signature parameters", QStringLiteral(R"q(Authorization: AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20240501/us-east-1/s3/aws4_request, SignedHeaders=host;x-amz-date, Signature=fe5f80f77d5fa3be)q"),
         QStringLiteral(R"q(Authorization: **************** Credential=**********************************************, SignedHeaders=***************, Signature=****************)q")},
        {"single-quoted value", QStringLiteral(R"q(config: token='qlx_cfg_0a1b2c' ignored)q"),
         QStringLiteral(R"q(config: token='**************' ignored)q")},
        {"bracketed value", QStringLiteral(R"q(api_key=(qlx_k_998877) rejected)q"),
         QStringLiteral(R"q(api_key=(************) rejected)q")},
        {"JSON error body", QStringLiteral(R"q(unexpected response 401: {"error":"invalid_grant","error_description":"expired","access_token":"qlx_at_1","refresh_token":"qlx_rt_2","token_type":"bearer"})q"),
         QStringLiteral(R"q(unexpected response 401: {"error":"invalid_grant","error_description":"expired","access_token":"********","refresh_token":"********","token_type":"bearer"})q")},
        {"logfmt", QStringLiteral(R"q(time=2024-05-01T10:00:00Z level=error msg="refresh failed" api_key=qlx_k_abc123 status=401)q"),
         QStringLiteral(R"q(time=*************:00:*** level=error msg="refresh failed" api_key=************ status=401)q")},
        {"form body of the token request", QStringLiteral(R"q(POST https://app.quellix.com/auth/plugin/token: grant_type=authorization_code&code=Zm9vYmFy&client_id=quellix-desktop&code_verifier=dBjftJeZ4CVP)q"),
         QStringLiteral(R"q(POST https://app.quellix.com******************: grant_type=authorization_code&code=********&client_id=quellix-desktop&code_verifier=************)q")},
        {"Go map of headers", QStringLiteral(R"q(headers: map[Authorization:[Bearer qlx_at_55aa] Content-Type:[application/json] X-Api-Key:[qlx_k_77]])q"),
         QStringLiteral(R"q(headers: map[Authorization:[Bearer ***********] Content-Type:[application/json] X-Api-Key:[********]])q")},
        {"Go struct", QStringLiteral(R"q(&{AccessToken:qlx_at_go1 TokenType:Bearer Expiry:2024-05-01 10:00:00 +0000 UTC})q"),
         QStringLiteral(R"q(&{AccessToken:********** TokenType:Bearer Expiry:********** 10:00:00 ***** UTC})q")},
        {"Cookie header", QStringLiteral(R"q(Cookie: qsid=8f7e6d5c; theme=dark)q"),
         QStringLiteral(R"q(Cookie: *************************)q")},
        {"URL user part", QStringLiteral(R"q(fatal: unable to access 'https://x-access-token:ghs_abc123@github.com/acme/tools.git/': Could not resolve host)q"),
         QStringLiteral(R"q(fatal: unable to access 'https://*************************@github.com****************': Could not resolve host)q")},
        {"proxy address with a password", QStringLiteral(R"q(proxyconnect tcp: dial tcp: lookup proxy.corp: no such host (HTTPS_PROXY=http://bob:hunter2@proxy.corp:3128))q"),
         QStringLiteral(R"q(proxyconnect tcp: dial tcp: lookup proxy.corp: no such host (HTTPS_PROXY=http://***********@proxy.corp:3128))q")},
        {"environment dump", QStringLiteral(R"q(QUELLIX_API_KEY=qlx_k_env42 QUELLIX_ENDPOINT=https://app.quellix.com HOME=/home/bob)q"),
         QStringLiteral(R"q(QUELLIX_API_KEY=*********** QUELLIX_ENDPOINT=https://app.quellix.com HOME=/home/bob)q")},
        {"YAML-like line", QStringLiteral(R"q(session_token: qlx_st_6f6f6f)q"),
         QStringLiteral(R"q(session_token: *************)q")},
        {"flag echoed back", QStringLiteral(R"q(exec: quellix pulse --api-key qlx_k_flag9: permission denied)q"),
         QStringLiteral(R"q(exec: quellix pulse --api-key ***********: permission denied)q")},
        {"JSON inside a JSON string", QStringLiteral(R"q({"level":"error","msg":"auth failed","body":"{\"password\":\"hunter22\"}"})q"),
         QStringLiteral(R"q({"level":"error","msg":"auth failed","body":"{\"password\":\"********\"}"})q")},
        {"bare JWT beside a marker", QStringLiteral(R"q(AUTH_EXPIRED: session expired for eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1In0.sig)q"),
         QStringLiteral(R"q(AUTH_EXPIRED: session expired for ****************************************)q")},
        {"password in a sentence with a colon", QStringLiteral(R"q(login failed for bob, password: hunter2; try again)q"),
         QStringLiteral(R"q(login failed for bob, password: *******; try again)q")},
        {"percent-encoded query inside a parameter", QStringLiteral(R"q(redirect=https%3A%2F%2Fapp.quellix.com%2Fcb%3Faccess_token%3Dqlx_at_enc%26x%3D1 refused)q"),
         QStringLiteral(R"q(redirect=********************************************************************** refused)q")},
        {"markers and hints stay", QStringLiteral(R"q(RATE_LIMITED retry_after=30 UNAVAILABLE AUTH_UNAUTHORIZED)q"),
         QStringLiteral(R"q(RATE_LIMITED retry_after=30 UNAVAILABLE AUTH_UNAUTHORIZED)q")},
        {"no credential at all", QStringLiteral(R"q(Error: list-incidents-json: context deadline exceeded (Client.Timeout exceeded while awaiting headers))q"),
         QStringLiteral(R"q(Error: list-incidents-json: context deadline exceeded (Client.Timeout exceeded while awaiting headers))q")},

    };
    for (const MaskCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString masked = OutputPreview::redact(c.raw);
        EXPECT_EQ(masked, c.masked);
        const QString line = OutputPreview::ofStandardError(QStringLiteral("app-state-json"), c.raw);
        EXPECT_EQ(line, c.masked);
        const QString shape = OutputPreview::mask(c.raw);
        ASSERT_EQ(shape.size(), c.raw.size());
        for (qsizetype i = 0; i < c.masked.size(); ++i) {
            if (c.masked[i] == OutputPreview::maskCharacter && c.raw[i] != OutputPreview::maskCharacter)
                EXPECT_EQ(shape[i], OutputPreview::maskCharacter) << "at " << i << ": " << shape.toStdString();
        }
    }
}

namespace {

// A line in which a credential used to pass the masking: every character of every occurrence
// of `secret` must come back masked, and `kept` (when given) must come back as written.
struct LeakCase {
    QString name;
    QString raw;
    QString secret;
    QString kept;
};

// Every position of every occurrence of `secret` in `raw` that `masked` does not mask.
QString unmaskedSecret(const QString &raw, const QString &masked, const QString &secret)
{
    QString left;
    for (qsizetype at = raw.indexOf(secret); at >= 0; at = raw.indexOf(secret, at + 1)) {
        for (qsizetype k = at; k < at + secret.size(); ++k) {
            if (masked[k] != OutputPreview::maskCharacter)
                left.append(masked[k]);
        }
    }
    return left;
}

} // namespace

// The lines of the hardening round that still leaked a credential, through both maskings: the
// standard-error line and the decode-failure preview.
TEST(OutputPreviewTest, NoCharacterOfASecretPassesWhateverItsWritingOrSurroundings)
{
    const QString secret = QStringLiteral("qlx7abcdef123");
    const QString punctuated = QStringLiteral("hunter2#secret");
    QList<LeakCase> cases;
    for (const char *name : {"token", "password", "secret", "credentials", "passwd", "jwt"}) {
        cases.append({"percent-encoded query: " + QLatin1String(name),
                      "callback refused: redirect=https%3A%2F%2Fapp.quellix.com%2Fcb%3F" + QLatin1String(name) + "%3D" + secret
                          + "%26x%3D1 (400)",
                      secret, QStringLiteral(" (400)")});
    }
    const QString jwt = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1c2VyLTEiLCJleHAiOjE3MTQ1NTc2MDB9.c2lnbmF0dXJlLXNpZw");
    cases.append({"a web token after an encoded \"=\" under any name",
                  "redirect=https%3A%2F%2Fapp.quellix.com%2Fcb%3Fstate%3D" + jwt + "%26x%3D1 refused", jwt, " refused"});
    cases.append({"JSON key written with an escape", R"({"to\u006ben":")" + secret + R"(","user":"bob"})", secret,
                  R"("user":"bob")"});
    cases.append({"JSON key with an escaped underscore", R"({"access\u005ftoken":")" + secret + R"("})", secret, {}});
    cases.append({"a secret used as a JSON key", R"({"sessions":{")" + secret + R"(":{"user":"bob"}}})", secret,
                  R"({"sessions":)"});
    for (const QChar stop : {u'#', u')', u';', u',', u'&'}) {
        const QString value = QStringLiteral("hunter2") + stop + QStringLiteral("secret");
        cases.append({QStringLiteral("a value holding \"%1\" after a colon").arg(stop), "login failed, password: " + value + " (try again)",
                      value, " (try again)"});
        cases.append({QStringLiteral("a value holding \"%1\" in a flag").arg(stop), "exec: quellix --password=" + value + " failed",
                      value, " failed"});
    }
    cases.append({"a value ending in sentence punctuation", "password: " + punctuated + "; try again", punctuated, "; try again"});
    cases.append({"Bearer with an encoded space", "GET /x?authorization=Bearer%20" + secret + " 401", secret, "GET /x?authorization="});
    cases.append({"a token in a URL path", "GET https://api.quellix.com/v1/tokens/" + secret + "/refresh: 404", secret,
                  "GET https://api.quellix.com"});
    const QString spacedHeader = QStringLiteral("eyAiYWxnIjogIkhTMjU2IiwgInR5cCI6ICJKV1QiIH0.eyJzdWIiOiJ1c2VyLTEiLCJleHAiOjE3MTQ1NTc2MDB9.c2ln");
    const QString lineHeader = QStringLiteral("ewogICJhbGciOiAiSFMyNTYiCn0.eyJzdWIiOiJ1c2VyLTEiLCJleHAiOjE3MTQ1NTc2MDB9.c2ln");
    cases.append({"a web token whose header is spaced", "session expired for " + spacedHeader + " (401)", spacedHeader, " (401)"});
    cases.append({"a web token whose header spans lines", "cached " + lineHeader, lineHeader, "cached "});
    cases.append({"a raw \"@\" in a URL's password", "proxyconnect tcp: http://bob:hunt@r2@proxy.corp:3128: refused",
                  "hunt@r2", "@proxy.corp:3128: refused"});
    cases.append({"Basic credentials under an unlisted name", "upstream_basic=Ym9iOmh1bnRlcjIjc2VjcmV0 rejected",
                  "Ym9iOmh1bnRlcjIjc2VjcmV0", " rejected"});
    cases.append({"JSON escaped twice",
                  R"({"msg":"relay","body":"{\"data\":\"{\\\"token\\\":\\\")" + secret + R"(\\\"}\"}"})", secret, R"({"msg":"relay")"});
    cases.append({"JSON key escaped twice", R"({"body":"{\"to\\u006ben\":\")" + secret + R"(\"}"})", secret, {}});
    cases.append({"a .netrc line", "machine api.quellix.com login bob password " + punctuated, punctuated, "login bob"});
    cases.append({"a .netrc entry over lines", "machine api.quellix.com\n  login bob\n  password " + secret + "\n", secret,
                  "login bob"});
    cases.append({"a variable name ending in PAT", "GITHUB_PAT=Zk93Tq81mWv02 HOME=/home/bob", "Zk93Tq81mWv02", "HOME=/home/bob"});
    cases.append({"a variable name ending in PASS", "DB_PASS=" + punctuated + " DB_HOST=db", punctuated, "DB_HOST=db"});
    cases.append({"a prefixed token standing alone", "using ghp_16C7e42F292c6912E7710c838347Ae178B4a from the keychain",
                  "ghp_16C7e42F292c6912E7710c838347Ae178B4a", "from the keychain"});
    cases.append({"the service's own token standing alone", "profile default: qlx_live_4b8d1e9f0a (expired)",
                  "qlx_live_4b8d1e9f0a", "(expired)"});

    for (const LeakCase &c : std::as_const(cases)) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_TRUE(c.raw.contains(c.secret));
        const QString line = OutputPreview::redact(c.raw);
        ASSERT_EQ(line.size(), c.raw.size());
        EXPECT_EQ(unmaskedSecret(c.raw, line, c.secret), QString()) << line.toStdString();
        if (!c.kept.isEmpty())
            EXPECT_TRUE(line.contains(c.kept)) << line.toStdString();
        const QString shape = OutputPreview::mask(c.raw);
        EXPECT_EQ(unmaskedSecret(c.raw, shape, c.secret), QString()) << shape.toStdString();
    }
}

// Ordinary error output that no rule naming secrets caught: what may pass decides, so each
// comes back with no character of its secret, through both maskings, and stays readable.
TEST(OutputPreviewTest, ErrorOutputKeepsOnlyWhatMayPass)
{
    const QString jwt = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1c2VyLTEi\nLCJleHAiOjE3MTQ1NTc2MDB9.c2lnbmF0dXJl");
    const QString pemBody = QStringLiteral("MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7\n"
                                           "VJTUt9Us8cKjMzEfYyjiWA4R4/M2bS1GB4t7NXp98C3SC6dVMvDuictGeurT8jNbvJZHtCSuYEvu");
    // A byte that is not UTF-8 inside the token, as the captured text holds it (U+FFFD).
    const QString broken = QString::fromUtf8("abcDEFghi\xff" "JKLmnoPQRstu");
    const LeakCase cases[] = {
        {"a URL password holding \"/\"", "dial postgres://app:Kq/9Zr7Xw@db.internal:5432/app failed", "app:Kq/9Zr7Xw",
         "dial postgres://"},
        {"a URL password holding \"#\"", "proxyconnect tcp: http://bob:hunt#er2@proxy.corp:3128: refused", "bob:hunt#er2",
         "@proxy.corp:3128: refused"},
        {"user:password@host without a scheme", "proxyconnect tcp: dial deploy:Zq9xPw7Lk2@proxy.corp:3128: connection refused",
         "deploy:Zq9xPw7Lk2", "connection refused"},
        {"a token as a path segment", "POST https://hooks.example.com/services/T0/B0/SECRETxyzWebhook7 failed: 404 Not Found",
         "/services/T0/B0/SECRETxyzWebhook7", "POST https://hooks.example.com"},
        {"a pretty-printed JSON value on the line after its key",
         "decode failed: {\n  \"password\":\n    \"correct horse battery staple\",\n  \"user\": \"bob\"\n}",
         "correct horse battery staple", "\"user\": \"bob\""},
        {"a YAML block scalar", "config:\n  token: >-\n    correct horse\n    battery staple\n  user: bob\n",
         "correct horse\n    battery staple", "  user: bob"},
        {"an XML element", "response: <auth><password>correct horse</password></auth>", "correct horse", "</password></auth>"},
        {"an XML element over lines", "<config>\n  <token>\n    zebra crossing\n  </token>\n</config>", "zebra crossing",
         "</token>"},
        {"a secret used as a JSON key", R"({"sessions":{"Kq9Zr7XwPlMn":{"user":"bob"}}})", "Kq9Zr7XwPlMn", R"({"sessions":{")"},
        {"a connection string", "DefaultEndpointsProtocol=https;AccountName=acct;AccountKey=Zm9vYmFyYmF6cXV4+abc/def==;EndpointSuffix=core.windows.net",
         "Zm9vYmFyYmF6cXV4+abc/def==", "EndpointSuffix=core.windows.net"},
        {"a connection string's key in words", "Server=db;User Id=app;AccountKey=correcthorse;Encrypt=yes", "correcthorse",
         "Server=db;User Id=app;"},
        {"a password glued to its flag", "exec: mysql -uroot -pS3cr3tPassw0rd -h db: exit status 1", "S3cr3tPassw0rd",
         "exit status 1"},
        {"a PEM body without its BEGIN line", "key material:\n" + pemBody + "\n(truncated)", pemBody, "(truncated)"},
        {"a web token wrapped over two lines", "token " + jwt + " rejected", jwt, " rejected"},
        {"a byte that is not UTF-8 inside a Bearer token", "Authorization: Bearer " + broken + " (401)", broken, " (401)"},
        {"words stay", "dial tcp: lookup db.internal: no such host; open /home/bob/.config/quellix: permission denied",
         QString(), "dial tcp: lookup db.internal: no such host; open /home/bob/.config/quellix: permission denied"},
    };
    for (const LeakCase &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString line = OutputPreview::redact(c.raw);
        ASSERT_EQ(line.size(), c.raw.size());
        EXPECT_TRUE(line.contains(c.kept)) << line.toStdString();
        if (c.secret.isEmpty())
            continue;
        ASSERT_TRUE(c.raw.contains(c.secret));
        // Line breaks and blanks inside a secret are the text's own, not the secret's.
        const auto masked = [&](const QString &out) {
            QString left = unmaskedSecret(c.raw, out, c.secret);
            left.remove(QRegularExpression(QStringLiteral("\\s")));
            return left;
        };
        EXPECT_EQ(masked(line), QString()) << line.toStdString();
        const QString shape = OutputPreview::mask(c.raw);
        EXPECT_EQ(masked(shape), QString()) << shape.toStdString();
    }
}

namespace {

// A secret of `length` characters drawn from `alphabet`; percent-encoded bytes when the
// alphabet is a URL's.
QString randomSecret(std::mt19937 &random, QStringView alphabet, int length, bool percent)
{
    QString secret;
    while (secret.size() < length) {
        if (percent && random() % 8 == 0) {
            secret += QStringLiteral("%%1").arg(int(random() % 256), 2, 16, QLatin1Char('0')).toUpper();
            continue;
        }
        secret += alphabet[qsizetype(random() % alphabet.size())];
    }
    return secret.left(length);
}

// The longest run of characters of [from, to) in `raw` that `masked` left as they were.
qsizetype longestKeptRun(const QString &raw, const QString &masked, qsizetype from, qsizetype to)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (qsizetype k = from; k < to; ++k) {
        run = masked[k] == raw[k] ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

} // namespace

// Random secrets of the alphabets tokens are made of, in the shapes of error output that used to
// leak them: neither masking leaves four characters of a secret in a row. Seeded, so a failure
// repeats; the secrets are 16 to 64 characters long, as generated credentials are.
TEST(OutputPreviewTest, NoRandomSecretKeepsFourCharactersInARow)
{
    struct Alphabet {
        const char *name;
        QStringView characters;
        bool percent;
    };
    const Alphabet alphabets[] = {
        {"base64", u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", false},
        {"hex", u"0123456789abcdef", false},
        {"token", u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~", false},
        {"URL", u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~", true},
    };
    // "{S}" is the secret; "{S2}" the rest of it, where a shape cuts it in two.
    const QString shapes[] = {
        QStringLiteral("dial postgres://app:{S}@db.internal:5432/app failed"),
        QStringLiteral("proxyconnect tcp: deploy:{S}@proxy.corp:3128: connection refused"),
        QStringLiteral("POST https://hooks.example.com/services/T0/B0/{S} failed: 404"),
        QStringLiteral("GET https://api.quellix.com/v1/state?page=2&access={S}#top: 401"),
        QStringLiteral("{\n  \"password\":\n    \"{S}\"\n}"),
        QStringLiteral("config:\n  token: >-\n    {S}\n  user: bob"),
        QStringLiteral("<auth><password>{S}</password></auth>"),
        QStringLiteral(R"({"sessions":{"{S}":{"user":"bob"}}})"),
        QStringLiteral("AccountName=acct;AccountKey={S};EndpointSuffix=core.windows.net"),
        QStringLiteral("exec: mysql -p{S} -h db: exit status 1"),
        QStringLiteral("Authorization: Bearer {S} (401)"),
        QStringLiteral("cached key {S}\n{S2} expired"),
        QStringLiteral("Bearer {S}\uFFFD{S2} rejected"),
        QStringLiteral("error: {S}: permission denied"),
    };
    std::mt19937 random(54);
    int lines = 0;
    for (int round = 0; round < 300; ++round) {
        for (const Alphabet &alphabet : alphabets) {
            for (const QString &shape : shapes) {
                const int length = 16 + int(random() % 49);
                const QString secret = randomSecret(random, alphabet.characters, length, alphabet.percent);
                const qsizetype cut = shape.contains(u"{S2}") ? length / 2 : length;
                const QString first = secret.left(cut);
                const QString second = secret.mid(cut);
                const qsizetype at = shape.indexOf(u"{S}");
                const QString raw = QString(shape).replace(QStringLiteral("{S}"), first).replace(QStringLiteral("{S2}"), second);
                const qsizetype secondAt = second.isEmpty() ? -1 : raw.indexOf(second, at + first.size());
                for (const QString &out : {OutputPreview::redact(raw), OutputPreview::mask(raw)}) {
                    ASSERT_EQ(out.size(), raw.size());
                    qsizetype kept = longestKeptRun(raw, out, at, at + first.size());
                    if (secondAt >= 0)
                        kept = std::max(kept, longestKeptRun(raw, out, secondAt, secondAt + second.size()));
                    ASSERT_LT(kept, 4) << alphabet.name << " secret " << secret.toStdString() << "\n"
                                       << raw.toStdString() << "\n" << out.toStdString();
                }
                ++lines;
            }
        }
    }
    EXPECT_EQ(lines, 300 * 4 * 14);
}

// A PEM block goes whole, its armour lines stay; the preview of a decode failure (logged at
// error level) masks it too, also when the preview ends inside the block.
TEST(OutputPreviewTest, PemBlocksGoWholeInTheLineAndInThePreview)
{
    const QString body = QStringLiteral("MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7\nVJTUt9Us8cKjMzEfYyjiWA4R4/M2bS1GB4t7NXp98C3SC6dVMvDuictGeurT8jNbvJZHtCSuYEvu\n");
    const QString pem = "-----BEGIN PRIVATE KEY-----\n" + body + "-----END PRIVATE KEY-----";
    struct Case {
        const char *name;
        QString raw;
    };
    const Case cases[] = {
        {"on its own lines", "loaded key:\n" + pem + "\ndone"},
        {"inside a JSON string", R"({"key":")" + QString(pem).replace(u'\n', QStringLiteral("\\n")) + R"(","id":7})"},
        {"cut off before its end", "loaded key:\n-----BEGIN RSA PRIVATE KEY-----\n" + body.left(40)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString line = OutputPreview::redact(c.raw);
        for (const QString &bodyLine : body.split(u'\n', Qt::SkipEmptyParts)) {
            for (const QString &piece : {bodyLine, bodyLine.left(40)}) {
                if (c.raw.contains(piece))
                    EXPECT_EQ(unmaskedSecret(c.raw, line, piece), QString()) << line.toStdString();
            }
        }
        EXPECT_TRUE(line.contains(QStringLiteral("-----BEGIN "))) << line.toStdString();
    }

    // The decode-failure preview: the start of the output, cut in the middle of the block.
    const QString output = "Using profile qlx_live_4b8d1e9f0a\n" + pem + "\n" + QString(600, u'x');
    const QString preview = OutputPreview::of(QStringLiteral("app-state-json"), output);
    EXPECT_EQ(preview.size(), OutputPreview::characterLimit);
    for (const QString &bodyLine : body.split(u'\n', Qt::SkipEmptyParts))
        EXPECT_EQ(unmaskedSecret(output.left(preview.size()), preview, bodyLine), QString()) << preview.toStdString();
    EXPECT_EQ(unmaskedSecret(output, preview, QStringLiteral("qlx_live_4b8d1e9f0a")), QString()) << preview.toStdString();
    // The preview is cut at 500 characters, but a credential that runs past the cut is still
    // recognised by what follows it.
    const QString cutToken = QString(490, u'.') + QStringLiteral(" ghp_16C7e42F292c6912E7710c838347Ae178B4a");
    const QString cutPreview = OutputPreview::of(QStringLiteral("app-state-json"), cutToken);
    EXPECT_EQ(cutPreview.mid(491), QString(9, OutputPreview::maskCharacter));
}

TEST(OutputPreviewTest, TakesWholeUserPerceivedCharacters)
{
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");   // one flag: two regional indicators, four code units
    struct Case {
        const char *name;
        QString text;
        int count;
        QString expected;
    };
    const Case cases[] = {
        {"shorter text whole", QStringLiteral("abc"), 5, QStringLiteral("abc")},
        {"plain cut", QStringLiteral("abcdef"), 3, QStringLiteral("abc")},
        {"surrogate pair kept", QStringLiteral("ab\U0001F600cd"), 3, QStringLiteral("ab\U0001F600")},
        {"combining mark kept", QStringLiteral("abe\u0301z"), 3, QStringLiteral("abe\u0301")},
        {"flag kept", QStringLiteral("a") + flag + QStringLiteral("b"), 2, QStringLiteral("a") + flag},
        {"beyond the first window", QString(3000, u'a') + flag, 3001, QString(3000, u'a') + flag},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OutputPreview::leadingCharacters(c.text, c.count), c.expected) << c.name;
}
