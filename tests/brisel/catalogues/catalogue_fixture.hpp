// A catalogue client talking to a local HTTPS server that trusts only the
// test authority, with the proxy variables cleared.
#pragma once

#include "brisel/catalogues/orvessa.hpp"
#include "brisel/catalogues/soundfonts.hpp"
#include "support/catalogue_server.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <set>
#include <functional>
#include <string>

namespace catalogue_tests {

inline constexpr const char* KEY = "k3y-Secret-Value";

inline const std::string PATH = "/products/software/lirovelapi.php";

// A 200 answer carrying `body` as JSON.
inline test_support::ScriptedAnswer ok(const std::string& body) { return test_support::ScriptedAnswer{.body = body}; }

// A JSON answer of exactly `size` bytes whose "data" is a text (no records).
inline std::string answer_of_size(std::size_t size) {
    const std::string start = R"({"ok":true,"data":")";
    const std::string end = R"("})";
    return start + std::string(size - start.size() - end.size(), 'x') + end;
}

// The names of the entries directly in `folder`.
inline std::set<std::string> folder_names(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

using test_support::test_certificates;

// A client of the service at https://127.0.0.1:PORT, trusting only the test authority.
inline brisel::orvessa::OrvessaClient client_at(int port, double timeout = 45.0, double download_floor = 120.0,
                                                const std::string& key = KEY) {
    return brisel::orvessa::OrvessaClient(key, timeout,
                                          {"https://127.0.0.1:" + std::to_string(port) +
                                               "/products/software/lirovelapi.php",
                                           test_certificates().ca_file().string(), download_floor});
}

// A SoundFont catalogue client of the same local service; `file_floor` is the
// least time-out of the SoundFont file request.
inline brisel::soundfonts::SoundFontClient soundfont_client_at(int port, double timeout = 45.0, double file_floor = 180.0,
                                                               const std::string& key = KEY) {
    return brisel::soundfonts::SoundFontClient(key, timeout,
                                               {"https://127.0.0.1:" + std::to_string(port) +
                                                    "/products/software/lirovelapi.php",
                                                test_certificates().ca_file().string(), 120.0, file_floor});
}

class CatalogueTest : public ::testing::Test {
protected:
    brisel::orvessa::OrvessaClient client(const std::string& key = KEY, double timeout = 45.0) const {
        return client_at(server.port(), timeout, 120.0, key);
    }

    test_support::NoProxy no_proxy;
    test_support::CatalogueServer server{test_certificates()};
};

// The message of the OrvessaError that `action` throws; fails the test when
// it throws nothing or something else.
inline std::string orvessa_message(const std::function<void()>& action) {
    try {
        action();
    } catch (const brisel::orvessa::OrvessaError& error) {
        return error.what();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "not an OrvessaError: " << error.what();
        return {};
    }
    ADD_FAILURE() << "no error";
    return {};
}

}  // namespace catalogue_tests
