// How long a catalogue request may hold its caller, against a real local
// HTTPS server: a server that trickles its answer a byte at a time never
// trips the stall rule, so each kind of request must still end by its overall
// deadline; and a request its caller gives up on ends at once, leaving no
// ".part" file behind.
#include "catalogue_fixture.hpp"

#include "brisel/catalogues/catalogue_transport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using brisel::catalogues::CancelFlag;
using brisel::catalogues::CatalogueConnection;
using brisel::catalogues::CatalogueTransportError;
using brisel::catalogues::Json;
using brisel::catalogues::TransferCancelled;
using brisel::catalogues::make_cancel_flag;
using catalogue_tests::CatalogueTest;
using catalogue_tests::KEY;
using test_support::ScriptedAnswer;
using namespace std::chrono_literals;

// One kind of request, made through a connection whose time-outs are `seconds`.
struct RequestKind {
    const char* name;
    std::function<void(const CatalogueConnection&, double seconds, const fs::path& folder)> run;
};

const std::vector<RequestKind> KINDS = {
    {"search",
     [](const CatalogueConnection& connection, double seconds, const fs::path&) {
         brisel::orvessa::OrvessaClient(KEY, seconds, connection).search({.query = "bach"});
     }},
    {"score download",
     [](const CatalogueConnection& connection, double seconds, const fs::path& folder) {
         CatalogueConnection quick = connection;
         quick.download_floor_seconds = seconds;
         brisel::orvessa::OrvessaClient(KEY, seconds, quick)
             .download(brisel::orvessa::ScoreRecord::from_json(Json{{"id", 5}, {"title", "Slow"}}), folder);
     }},
    {"SoundFont download",
     [](const CatalogueConnection& connection, double seconds, const fs::path& folder) {
         CatalogueConnection quick = connection;
         quick.soundfont_download_floor_seconds = seconds;
         brisel::soundfonts::SoundFontClient(KEY, seconds, quick)
             .download(brisel::soundfonts::SoundFontRecord::from_json(
                           Json{{"id", "slow"}, {"name", "Slow"}, {"available", true}}),
                       folder);
     }},
};

// Three bytes a second at most, far more than the stall rule's one byte, for
// longer than any test runs.
ScriptedAnswer trickle() {
    return ScriptedAnswer{.headers = {{"Content-Type", "application/octet-stream"}},
                          .body = std::string(100000, ' '),
                          .trickle_every = 300ms};
}

class TransferLimitsTest : public CatalogueTest {
protected:
    CatalogueConnection connection(CancelFlag cancelled = nullptr) const {
        CatalogueConnection made{server.url(), test_support::test_certificates().ca_file().string()};
        made.cancelled = std::move(cancelled);
        return made;
    }
    bool part_file_left() const {
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            if (entry.path().extension() == ".part") return true;
        }
        return false;
    }
    test_support::TempDir folder;
};

TEST_F(TransferLimitsTest, ATrickledAnswerEndsByTheRequestsDeadline) {
    constexpr double deadline = 2.0;
    for (const RequestKind& kind : KINDS) {
        SCOPED_TRACE(kind.name);
        server.answer(trickle());
        const auto started = std::chrono::steady_clock::now();
        std::string failure;
        try {
            kind.run(connection(), deadline, folder.path());
        } catch (const std::exception& error) {
            failure = error.what();
        }
        const auto took = std::chrono::steady_clock::now() - started;
        // Without a deadline the answer would take over eight hours; the
        // bound leaves room for a loaded machine.
        EXPECT_LT(took, 30s);
        EXPECT_GE(took, 1s);
        if (std::string(kind.name) == "search") {
            EXPECT_EQ(failure, "The Orvessa request timed out.");
        } else {
            EXPECT_EQ(failure, "The transfer did not finish within 2 seconds.");
        }
        EXPECT_FALSE(part_file_left());
    }
}

TEST_F(TransferLimitsTest, ARequestGivenUpEndsAtOnceAndLeavesNoPartFile) {
    for (const RequestKind& kind : KINDS) {
        for (const bool answered : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (answered ? ", while the answer trickles" : ", before any answer"));
            ScriptedAnswer answer = trickle();
            answer.never_answer = !answered;
            server.answer(answer);
            const std::size_t asked = server.requests().size();
            const CancelFlag cancelled = make_cancel_flag();
            // Gives up once the request has reached the server (and, for a
            // download under way, once its ".part" file is there).
            std::thread giver_up([&] {
                test_support::eventually([&] {
                    return server.requests().size() > asked &&
                           (!answered || std::string(kind.name) == "search" || part_file_left());
                });
                cancelled->store(true);
            });
            const auto started = std::chrono::steady_clock::now();
            EXPECT_THROW(kind.run(connection(cancelled), 45.0, folder.path()), TransferCancelled);
            giver_up.join();
            EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
            EXPECT_FALSE(part_file_left());
        }
    }
}

}  // namespace
