// The catalogue protocol of the score library against a real local HTTPS
// server: the requests it sends, how every kind of answer is worded, time-outs,
// redirects and the certificate check.
#include "catalogue_fixture.hpp"

#include "brisel/catalogues/catalogue_transport.hpp"
#include "crash_log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using brisel::catalogues::CatalogueTransportError;
using brisel::catalogues::Json;
using brisel::orvessa::OrvessaClient;
using brisel::orvessa::SearchRequest;
using catalogue_tests::answer_of_size;
using catalogue_tests::CatalogueTest;
using catalogue_tests::ok;
using catalogue_tests::PATH;
using catalogue_tests::KEY;
using catalogue_tests::orvessa_message;
using test_support::ScriptedAnswer;

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(OrvessaRequests, UrlsFollowTheFormEncoding) {
    const OrvessaClient client(KEY);
    EXPECT_EQ(client.api_url(), brisel::orvessa::DEFAULT_API_URL);
    EXPECT_TRUE(client.api_url().starts_with("https://"));
    EXPECT_TRUE(client.api_url().ends_with(PATH));
    const std::string base = std::string(brisel::orvessa::DEFAULT_API_URL);
    struct Case {
        brisel::orvessa::QueryParams params;
        std::string query;
    };
    const Case cases[] = {
        {{{"q", "Für Elise"}, {"composer", ""}, {"instrument", ""}, {"genre", ""}, {"page", 1}, {"limit", 50}},
         "action=search&q=F%C3%BCr+Elise&page=1&limit=50"},
        {{{"q", ""}, {"composer", "Bach"}, {"instrument", ""}, {"genre", ""}, {"page", 1}, {"limit", 50}},
         "action=search&composer=Bach&page=1&limit=50"},
        {{{"id", 0}, {"absent", std::monostate{}}, {"x", "a/b&c=d~_.-"}}, "action=search&id=0&x=a%2Fb%26c%3Dd~_.-"},
    };
    for (const auto& c : cases) EXPECT_EQ(client._url("search", c.params), base + "?" + c.query);
    const OrvessaClient with_query(KEY, 45.0, {"https://example.org/api?v=2", "", 120.0});
    EXPECT_EQ(with_query._url("health"), "https://example.org/api?v=2&action=health");
}

TEST(OrvessaRequests, HeadersInOrderAndUnusableKeysCountAsNone) {
    const brisel::catalogues::HeaderList expected{{"Authorization", std::string("Bearer ") + KEY},
                                                  {"X-API-Key", KEY},
                                                  {"Accept", "application/json"},
                                                  {"User-Agent", "Bexmoor-Lirovel/1.1.2"}};
    EXPECT_EQ(OrvessaClient(std::string("  ") + KEY + "\n").api_key(), KEY);
    EXPECT_EQ(OrvessaClient(std::string("  ") + KEY + "\n")._headers(), expected);
    for (const std::string& key : std::vector<std::string>{"", "   ", std::string("ab\ncd"), std::string("ab\x7f" "cd"), std::string("a\0b", 3)}) {
        EXPECT_EQ(orvessa_message([&] { OrvessaClient(key)._headers(); }), "No Orvessa API key is configured.");
    }
}

TEST_F(CatalogueTest, SearchScoreAndHealthSendTheirQueriesAndTheFourHeaders) {
    server.script({ok(R"({"ok":true,"data":[]})"), ok(R"({"ok":true,"data":{"id":42,"title":"Ave Maria"}})"),
                   ok(R"({"ok":true,"data":{"status":"up"}})")});
    const auto page = client().search({.query = "Für Elise"});
    EXPECT_TRUE(page.items.empty());
    EXPECT_EQ(client().score(42).title, "Ave Maria");
    EXPECT_EQ(client().health(), Json::parse(R"({"status":"up"})"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, PATH + "?action=search&q=F%C3%BCr+Elise&page=1&limit=50");
    EXPECT_EQ(requests[1].target, PATH + "?action=score&id=42");
    EXPECT_EQ(requests[2].target, PATH + "?action=health");
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("Authorization"), std::string("Bearer ") + KEY);
        EXPECT_EQ(request.header("X-API-Key"), KEY);
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.header("User-Agent"), "Bexmoor-Lirovel/1.1.2");
        // No content coding is asked for, so the size limits count what arrives.
        EXPECT_FALSE(request.header("Accept-Encoding"));
        EXPECT_EQ(request.target.find(KEY), std::string::npos);
    }
}

TEST_F(CatalogueTest, TheFourHeadersGoOutInTheirOrderAndNothingElseIsAsked) {
    test_support::RawRequestRecorder recorder(catalogue_tests::test_certificates(),
                                              test_support::RawRequestRecorder::json_answer(R"({"ok":true,"data":{"up":1}})"));
    const OrvessaClient client = catalogue_tests::client_at(recorder.port(), 45.0);
    EXPECT_EQ(client.search({.query = "Für Elise"}).items.size(), 0u);
    EXPECT_EQ(recorder.head(), "GET " + PATH + "?action=search&q=F%C3%BCr+Elise&page=1&limit=50 HTTP/1.1\r\n"
                               "Host: 127.0.0.1:" + std::to_string(recorder.port()) + "\r\n"
                               "Authorization: Bearer " + KEY + "\r\n"
                               "X-API-Key: " + KEY + "\r\n"
                               "Accept: application/json\r\n"
                               "User-Agent: Bexmoor-Lirovel/1.1.2");
}

TEST_F(CatalogueTest, EveryAnswerIsWordedAsTheProtocolSays) {
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        std::string message;  // empty: the answer is returned
    };
    const std::string too_large = "The Orvessa response was unexpectedly large.";
    const std::string invalid = "Orvessa returned an invalid response.";
    const std::string unexpected = "Orvessa returned an unexpected response.";
    const std::string failed = "Orvessa request failed.";
    const std::vector<Case> cases = {
        {"8388608 bytes with a length", ok(answer_of_size(8388608)), ""},
        {"8388608 bytes without a length", {.body = answer_of_size(8388608), .chunked = true}, ""},
        {"8388609 declared, refused before the body", {.body = "{}", .declared_length = 8388609}, too_large},
        {"8388609 bytes without a length", {.body = answer_of_size(8388609), .chunked = true}, too_large},
        {"byte-order mark", ok("\xEF\xBB\xBF{\"ok\":true}"), invalid},
        {"empty body", ok(""), invalid},
        {"not UTF-8", ok("{\"ok\":true,\"data\":\"\xC3\x28\"}"), invalid},
        {"overlong UTF-8", ok("{\"ok\":true,\"data\":\"\xC0\xAF\"}"), invalid},
        {"not JSON", ok("<html></html>"), invalid},
        {"nested 100000 deep", ok(nested(100000)), invalid},
        {"nested 257 deep", ok("{\"ok\":true,\"data\":" + nested(256) + "}"), invalid},
        {"nested 256 deep", ok("{\"ok\":true,\"data\":" + nested(255) + "}"), ""},
        {"top-level array", ok("[1,2]"), unexpected},
        {"top-level text", ok("\"ok\""), unexpected},
        {"top-level number", ok("7"), unexpected},
        {"top-level null", ok("null"), unexpected},
        {"ok without data", ok(R"({"ok":true})"), ""},
        {"ok 1", ok(R"({"ok":1})"), ""},
        {"ok no", ok(R"({"ok":"no"})"), ""},
        {"ok 0", ok(R"({"ok":0})"), failed},
        {"ok empty text", ok(R"({"ok":""})"), failed},
        {"ok false", ok(R"({"ok":false})"), failed},
        {"ok missing", ok(R"({"data":[]})"), failed},
        {"error message", ok(R"({"ok":false,"error":{"message":"Too many requests today."}})"), "Too many requests today."},
        {"error message 42", ok(R"({"ok":false,"error":{"message":42}})"), "42"},
        {"error message empty", ok(R"({"ok":false,"error":{"message":""}})"), failed},
        {"error not an object", ok(R"({"ok":false,"error":"boom"})"), invalid},
        {"401 with a message", {.status = 401, .body = R"({"error":{"message":"This key has expired."}})"},
         "This key has expired."},
        {"401 empty", {.status = 401}, "The Orvessa API key was not supplied."},
        {"401 not JSON", {.status = 401, .body = "denied"}, "The Orvessa API key was not supplied."},
        {"403", {.status = 403, .body = R"({"error":"no"})"}, "The Orvessa API key was rejected."},
        {"404", {.status = 404, .body = R"({"error":null})"}, "The requested Orvessa score was not found."},
        {"500 with HTML", {.status = 500, .headers = {{"Content-Type", "text/html"}}, .body = "<h1>Oops</h1>"},
         "Orvessa returned HTTP 500."},
        {"500 nested deep", {.status = 500, .body = nested(100000)}, "Orvessa returned HTTP 500."},
    };
    for (const auto& c : cases) {
        server.answer(c.answer);
        if (c.message.empty()) {
            try {
                const Json answer = client()._json("health");
                EXPECT_TRUE(answer.is_object()) << c.name;
            } catch (const std::exception& error) {
                ADD_FAILURE() << c.name << ": " << error.what();
            }
        } else {
            EXPECT_EQ(orvessa_message([&] { client()._json("health"); }), c.message) << c.name;
        }
    }
}

TEST_F(CatalogueTest, ALengthThatIsNoWholeNumberIsAnInvalidResponse) {
    // curl itself refuses an empty length too, so it cannot be passed over.
    for (const std::string length : {"abc", "-5", "12abc", "1.5", ""}) {
        test_support::RawRequestRecorder recorder(
            catalogue_tests::test_certificates(),
            "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\nConnection: close\r\n\r\n{\"ok\":true}");
        const OrvessaClient client = catalogue_tests::client_at(recorder.port(), 45.0);
        EXPECT_EQ(orvessa_message([&] { client.health(); }), "Orvessa returned an invalid response.") << length;
    }
}

TEST_F(CatalogueTest, AnAnswerCutShortPassesOnInTheTransportsWords) {
    server.answer({.body = R"({"ok":true})", .declared_length = 1000});
    EXPECT_THROW(client()._json("health"), CatalogueTransportError);
    // The client is usable again afterwards.
    server.answer(ok(R"({"ok":true,"data":{"up":1}})"));
    EXPECT_EQ(client().health(), Json::parse(R"({"up":1})"));
}

TEST_F(CatalogueTest, SearchReadsItemsAndPagingLeniently) {
    struct Case {
        const char* name;
        SearchRequest request;
        std::string answer;
        std::string sent;  // page and limit as sent
        std::int64_t page, pages, total, limit;
        std::size_t items;
    };
    const std::vector<Case> cases = {
        {"no meta", {.page = 2}, R"({"ok":true})", "page=2&limit=50", 2, 0, 0, 50, 0},
        {"service numbers win", {}, R"({"ok":true,"meta":{"page":"3","pages":9,"total":412,"limit":20}})",
         "page=1&limit=50", 3, 9, 412, 20, 0},
        {"real page", {}, R"({"ok":true,"meta":{"page":2.7}})", "page=1&limit=50", 2, 0, 0, 50, 0},
        {"unreadable page", {.page = 4}, R"({"ok":true,"meta":{"page":"abc","limit":null}})", "page=4&limit=50", 4, 0, 0, 50, 0},
        {"page and limit clamped", {.page = 0, .limit = 0}, R"({"ok":true})", "page=1&limit=1", 0, 0, 0, 0, 0},
        {"limit capped", {.page = -3, .limit = 500}, R"({"ok":true})", "page=1&limit=100", -3, 0, 0, 500, 0},
        {"limit 100", {.limit = 100}, R"({"ok":true})", "page=1&limit=100", 1, 0, 0, 100, 0},
        {"junk items skipped", {}, R"({"ok":true,"data":[{"id":1,"title":"A"},"junk",null,{"id":2,"title":"B"}]})",
         "page=1&limit=50", 1, 0, 0, 50, 2},
        {"data an object", {}, R"({"ok":true,"data":{"id":1}})", "page=1&limit=50", 1, 0, 0, 50, 0},
        {"data a text", {}, R"({"ok":true,"data":"none"})", "page=1&limit=50", 1, 0, 0, 50, 0},
    };
    for (const auto& c : cases) {
        server.answer(ok(c.answer));
        const auto page = client().search(c.request);
        EXPECT_EQ(page.page, c.page) << c.name;
        EXPECT_EQ(page.pages, c.pages) << c.name;
        EXPECT_EQ(page.total, c.total) << c.name;
        EXPECT_EQ(page.limit, c.limit) << c.name;
        EXPECT_EQ(page.items.size(), c.items) << c.name;
        EXPECT_EQ(server.requests().back().target, PATH + "?action=search&" + c.sent) << c.name;
    }
    server.answer(ok(R"({"ok":true,"data":[{"id":1,"title":"A"},"junk",null,{"id":2,"title":"B"}]})"));
    const auto page = client().search();
    ASSERT_EQ(page.items.size(), 2u);
    EXPECT_EQ(page.items[0].title, "A");
    EXPECT_EQ(page.items[1].title, "B");
    for (const char* broken : {R"({"ok":true,"data":true})", R"({"ok":true,"data":5})", R"({"ok":true,"meta":[1]})"}) {
        server.answer(ok(broken));
        EXPECT_EQ(orvessa_message([&] { client().search(); }), "Orvessa returned an unexpected response.") << broken;
    }
}

TEST_F(CatalogueTest, ScoreDetailsAndHealthNeedTheirData) {
    for (const char* data : {"[]", "\"text\"", "null"}) {
        server.answer(ok(std::string(R"({"ok":true,"data":)") + data + "}"));
        EXPECT_EQ(orvessa_message([&] { client().score(7); }), "Orvessa returned invalid score details.") << data;
    }
    server.answer(ok(R"({"ok":true})"));
    EXPECT_EQ(orvessa_message([&] { client().score(7); }), "Orvessa returned invalid score details.");
    for (const char* data : {"null", "false", "[]"}) {
        server.answer(ok(std::string(R"({"ok":true,"data":)") + data + "}"));
        EXPECT_EQ(client().health(), Json::object()) << data;
    }
}

TEST_F(CatalogueTest, NoKeyMeansNoConnection) {
    for (const std::string key : {"", "  \t "}) {
        EXPECT_EQ(orvessa_message([&] { client(key).health(); }), "No Orvessa API key is configured.");
        EXPECT_EQ(orvessa_message([&] { client(key).search(); }), "No Orvessa API key is configured.");
        EXPECT_EQ(orvessa_message([&] { client(key).score(1); }), "No Orvessa API key is configured.");
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CatalogueTest, ACertificateFromAnotherAuthorityIsRefused) {
    test_support::TestCertificates strangers;
    test_support::CatalogueServer impostor(strangers);
    impostor.answer(ok(R"({"ok":true})"));
    const OrvessaClient client = catalogue_tests::client_at(impostor.port());
    const std::string message = orvessa_message([&] { client.health(); });
    EXPECT_TRUE(message.starts_with("Could not contact Orvessa: ")) << message;
    EXPECT_TRUE(impostor.requests().empty());
}

TEST_F(CatalogueTest, TimeOutsAreWordedByWhereTheyStrikeAndNeverShowTheKey) {
    test_support::TempDir logs;
    test_support::ScopedEnv log_folder("LOCALAPPDATA", logs.path().string());
    test_support::SilentListener silent;
    const OrvessaClient handshake = catalogue_tests::client_at(silent.port(), 1.0);
    std::vector<std::string> messages;
    messages.push_back(orvessa_message([&] { handshake.health(); }));
    EXPECT_TRUE(messages.back().starts_with("Could not contact Orvessa: ")) << messages.back();
    EXPECT_GT(messages.back().size(), std::string("Could not contact Orvessa: ").size());

    server.answer({.never_answer = true});
    messages.push_back(orvessa_message([&] { client(KEY, 1.0).health(); }));
    EXPECT_EQ(messages.back(), "The Orvessa request timed out.");

    server.answer({.body = R"({"ok":true,"data":"abcdefgh"})", .stall_after = 10});
    messages.push_back(orvessa_message([&] { client(KEY, 1.0).health(); }));
    EXPECT_EQ(messages.back(), "The Orvessa request timed out.");

    for (const auto& message : messages) {
        try {
            throw brisel::orvessa::OrvessaError(message);
        } catch (...) {
            crash_log::log_exception(std::current_exception());
        }
        EXPECT_EQ(message.find(KEY), std::string::npos) << message;
    }
    const std::string log = test_support::read_file(crash_log::log_path());
    EXPECT_NE(log.find("timed out"), std::string::npos);
    EXPECT_EQ(log.find(KEY), std::string::npos);
}

TEST_F(CatalogueTest, RedirectsCarryTheKeyOnlyToTheSameHostAndPort) {
    // Same host and port: followed, with the key.
    server.script({{.status = 302, .headers = {{"Location", PATH + "?moved=1"}}}, ok(R"({"ok":true,"data":{"n":1}})")});
    EXPECT_EQ(client().health(), Json::parse(R"({"n":1})"));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, PATH + "?moved=1");
    EXPECT_EQ(requests[1].header("X-API-Key"), KEY);
    EXPECT_EQ(requests[1].header("Authorization"), std::string("Bearer ") + KEY);

    // Another port: followed, without the key.
    test_support::CatalogueServer other(catalogue_tests::test_certificates());
    other.answer(ok(R"({"ok":true,"data":{"n":2}})"));
    server.script({{.status = 307, .headers = {{"Location", other.url("/elsewhere")}}}});
    EXPECT_EQ(client().health(), Json::parse(R"({"n":2})"));
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_FALSE(other.requests()[0].header("Authorization"));
    EXPECT_FALSE(other.requests()[0].header("X-API-Key"));
    EXPECT_EQ(other.requests()[0].header("User-Agent"), "Bexmoor-Lirovel/1.1.2");
    EXPECT_EQ(other.requests()[0].header("Accept"), "application/json");

    // Plain http: not followed at all.
    const std::size_t before = server.requests().size();
    server.script({{.status = 302, .headers = {{"Location", "http://127.0.0.1:" + std::to_string(server.port()) + PATH}}}});
    EXPECT_EQ(orvessa_message([&] { client().health(); }), "Orvessa returned HTTP 302.");
    EXPECT_EQ(server.requests().size(), before + 1);
}

TEST_F(CatalogueTest, FiveRedirectsAreFollowedAndASixthIsNot) {
    const ScriptedAnswer again{.status = 301, .headers = {{"Location", PATH + "?again"}}};
    server.script({again, again, again, again, again, ok(R"({"ok":true,"data":{"n":5}})")});
    EXPECT_EQ(client().health(), Json::parse(R"({"n":5})"));
    EXPECT_EQ(server.requests().size(), 6u);
    server.script({again});
    EXPECT_EQ(orvessa_message([&] { client().health(); }), "Orvessa returned HTTP 301.");
    EXPECT_EQ(server.requests().size(), 12u);
}

}  // namespace
