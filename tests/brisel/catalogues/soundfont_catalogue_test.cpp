// The SoundFont catalogue client against a real local HTTPS server: its
// requests, the bounded catalogue answer and how every kind of answer is worded.
#include "catalogue_fixture.hpp"

#include "brisel/catalogues/catalogue_transport.hpp"
#include "brisel/catalogues/soundfonts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using brisel::catalogues::CatalogueTransportError;
using brisel::soundfonts::SoundFontClient;
using brisel::soundfonts::SoundFontRecord;
using catalogue_tests::answer_of_size;
using catalogue_tests::CatalogueTest;
using catalogue_tests::ok;
using catalogue_tests::PATH;
using catalogue_tests::KEY;
using catalogue_tests::orvessa_message;
using test_support::ScriptedAnswer;

class SoundFontCatalogueTest : public CatalogueTest {
protected:
    SoundFontClient soundfonts(const std::string& key = KEY) const {
        return catalogue_tests::soundfont_client_at(server.port(), 45.0, 180.0, key);
    }
    std::vector<std::string> ids(const std::string& body) {
        server.answer(ok(body));
        std::vector<std::string> found;
        for (const SoundFontRecord& record : soundfonts().list()) found.push_back(record.id);
        return found;
    }
};

TEST(SoundFontRequests, UrlsAlwaysUseAQuestionMarkAndLeaveEmptyValuesOut) {
    EXPECT_EQ(SoundFontClient::_url("download_soundfont", {{"id", std::string()}}),
              "https://api.bexmoor.com/products/software/lirovelapi.php?action=download_soundfont");
    EXPECT_EQ(SoundFontClient::_url("download_soundfont", {{"id", std::string("fluid r3/ü")}, {"n", std::int64_t{0}}}),
              "https://api.bexmoor.com/products/software/lirovelapi.php?action=download_soundfont&id=fluid+r3%2F%C3%BC&n=0");
    // The endpoint's own query is not looked for.
    EXPECT_EQ(SoundFontClient::_url("soundfonts", {}, "https://h/p?x=1"), "https://h/p?x=1?action=soundfonts");
}

TEST(SoundFontRequests, HeadersInOrderAndUnusableKeysCountAsNone) {
    const SoundFontClient client(std::string(" ") + KEY + "\t");
    EXPECT_EQ(client.api_key(), KEY);
    EXPECT_DOUBLE_EQ(client.timeout(), 45.0);
    const brisel::catalogues::HeaderList expected{{"Authorization", std::string("Bearer ") + KEY},
                                                  {"X-API-Key", KEY},
                                                  {"Accept", "application/octet-stream"},
                                                  {"User-Agent", "Bexmoor-Lirovel/1.1.2"}};
    EXPECT_EQ(client._headers("application/octet-stream"), expected);
    EXPECT_EQ(client._headers()[2].second, "application/json");
    for (const std::string& key : std::vector<std::string>{"", " \t ", "ab\ncd", std::string("a\0b", 3)}) {
        EXPECT_EQ(orvessa_message([&] { SoundFontClient(key)._headers(); }), "No Orvessa API key is configured.");
    }
}

TEST_F(SoundFontCatalogueTest, ListAsksForTheCatalogueWithTheFourHeaders) {
    test_support::RawRequestRecorder recorder(catalogue_tests::test_certificates(),
                                              test_support::RawRequestRecorder::json_answer(R"({"ok":true,"data":[]})"));
    EXPECT_TRUE(catalogue_tests::soundfont_client_at(recorder.port()).list().empty());
    EXPECT_EQ(recorder.head(), "GET " + PATH + "?action=soundfonts HTTP/1.1\r\n"
                               "Host: 127.0.0.1:" + std::to_string(recorder.port()) + "\r\n"
                               "Authorization: Bearer " + KEY + "\r\n"
                               "X-API-Key: " + KEY + "\r\n"
                               "Accept: application/json\r\n"
                               "User-Agent: Bexmoor-Lirovel/1.1.2");
}

TEST_F(SoundFontCatalogueTest, RecordsKeepTheAnswersOrderAndOnlyObjectsCount) {
    EXPECT_EQ(ids(R"({"ok":true,"data":[{"id":"a"},5,"text",null,{"id":"b"},{"name":"no id"},{"id":"a"}]})"),
              (std::vector<std::string>{"a", "b", "", "a"}));
    for (const std::string empty : {R"({"ok":true})", R"({"ok":true,"data":null})", R"({"ok":true,"data":false})",
                                    R"({"ok":true,"data":[]})", R"({"ok":"no","data":{"id":"x"}})",
                                    R"({"ok":1,"data":"text"})", R"({"ok":true,"data":0})"}) {
        EXPECT_TRUE(ids(empty).empty()) << empty;
    }
    server.answer(ok(R"({"ok":true,"data":[{"id":"fluid-r3","name":"Fluid","size":"1024","sha256":"AB"}]})"));
    const auto records = soundfonts().list();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "Fluid");
    EXPECT_EQ(records[0].size, 1024);
    EXPECT_EQ(records[0].sha256, "ab");
}

TEST_F(SoundFontCatalogueTest, EveryAnswerIsWordedAsTheCatalogueSays) {
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        std::string message;  // empty: the catalogue is read
    };
    const std::string too_large = "The SoundFont catalogue response was unexpectedly large.";
    const std::string invalid = "The SoundFont library returned an invalid response.";
    const std::string failed = "SoundFont catalogue request failed.";
    const std::vector<Case> cases = {
        {"2097152 bytes with a length", ok(answer_of_size(2097152)), ""},
        {"2097152 bytes without a length", {.body = answer_of_size(2097152), .chunked = true}, ""},
        {"2097153 bytes without a length", {.body = answer_of_size(2097153), .chunked = true}, too_large},
        {"2097153 bytes with a length", ok(answer_of_size(2097153)), too_large},
        {"far more without a length", {.body = "{", .filler = 40'000'000, .chunked = true}, too_large},
        {"empty body", ok(""), invalid},
        {"byte-order mark", ok("\xEF\xBB\xBF{\"ok\":true}"), invalid},
        {"not UTF-8", ok("{\"ok\":true,\"data\":\"\xC3\x28\"}"), invalid},
        {"not JSON", ok("<html></html>"), invalid},
        {"top-level array", ok(R"([{"id":"a"}])"), failed},
        {"top-level text", ok(R"("ok")"), failed},
        {"ok false", ok(R"({"ok":false})"), failed},
        {"ok missing", ok(R"({"data":[{"id":"a"}]})"), failed},
        {"error message", ok(R"({"ok":false,"error":{"message":"The catalogue is being rebuilt."}})"),
         "The catalogue is being rebuilt."},
        {"error message 42", ok(R"({"ok":false,"error":{"message":42}})"), "42"},
        {"error without message", ok(R"({"ok":false,"error":{"code":7}})"), failed},
        {"404 without message", {.status = 404, .body = "<h1>Not here</h1>"}, "The requested Orvessa score was not found."},
        {"403", {.status = 403}, "The Orvessa API key was rejected."},
        {"503 with a message", {.status = 503, .body = R"({"error":{"message":"Back soon."}})"}, "Back soon."},
        {"500", {.status = 500}, "Orvessa returned HTTP 500."},
    };
    for (const auto& c : cases) {
        server.answer(c.answer);
        if (c.message.empty()) {
            EXPECT_NO_THROW(soundfonts().list()) << c.name;
        } else {
            EXPECT_EQ(orvessa_message([&] { soundfonts().list(); }), c.message) << c.name;
        }
    }
}

TEST_F(SoundFontCatalogueTest, MalformedEnvelopesFailWithAnErrorOfTheirOwn) {
    for (const std::string body : {R"({"ok":false,"error":"boom"})", R"({"ok":false,"error":[1]})",
                                   R"({"ok":true,"data":5})", R"({"ok":true,"data":true})"}) {
        server.answer(ok(body));
        try {
            soundfonts().list();
            ADD_FAILURE() << body << ": no error";
        } catch (const brisel::orvessa::OrvessaError& error) {
            ADD_FAILURE() << body << ": " << error.what();
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()), "") << body;
        }
    }
}

TEST_F(SoundFontCatalogueTest, ADeclaredLengthAloneIsNoFailure) {
    // The length is not looked at: curl goes by the chunks, and so does the size cap.
    test_support::RawRequestRecorder recorder(
        catalogue_tests::test_certificates(),
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
        "Content-Length: 99999999\r\nConnection: close\r\n\r\n17\r\n{\"ok\":true,\"data\":[{}]}\r\n0\r\n\r\n");
    EXPECT_EQ(catalogue_tests::soundfont_client_at(recorder.port()).list().size(), 1u);
}

TEST_F(SoundFontCatalogueTest, WithoutAKeyNothingIsSent) {
    for (const std::string key : {"", "   "}) {
        EXPECT_EQ(orvessa_message([&] { soundfonts(key).list(); }), "No Orvessa API key is configured.");
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SoundFontCatalogueTest, AServiceOutOfReachIsWordedAndOtherTransferFailuresPassOn) {
    test_support::SilentListener silent;
    const std::string message = orvessa_message([&] { catalogue_tests::soundfont_client_at(silent.port(), 1.0).list(); });
    EXPECT_TRUE(message.starts_with("Could not contact the SoundFont library: ")) << message;
    EXPECT_GT(message.size(), std::string("Could not contact the SoundFont library: ").size());
    EXPECT_EQ(message.find(KEY), std::string::npos);

    // Once the request is out, a time-out or a body cut short is the transport's own.
    server.answer({.never_answer = true});
    try {
        catalogue_tests::soundfont_client_at(server.port(), 1.0).list();
        ADD_FAILURE() << "no error";
    } catch (const CatalogueTransportError& error) {
        EXPECT_TRUE(error.timed_out()) << error.what();
    }
    server.release_held();
    server.answer({.body = R"({"ok":true})", .declared_length = 1000});
    EXPECT_THROW(soundfonts().list(), CatalogueTransportError);
}

}  // namespace
