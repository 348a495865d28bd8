// A catalogue client talking to a local HTTPS server that trusts only the
// test authority, with the proxy variables cleared.
#pragma once

#include "brisel/catalogues/orvessa.hpp"
#include "support/catalogue_server.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>

namespace catalogue_tests {

inline constexpr const char* KEY = "k3y-Secret-Value";

inline test_support::TestCertificates& test_certificates() {
    static test_support::TestCertificates certificates;
    return certificates;
}

class CatalogueTest : public ::testing::Test {
protected:
    brisel::orvessa::OrvessaClient client(const std::string& key = KEY, double timeout = 45.0) const {
        return brisel::orvessa::OrvessaClient(
            key, timeout, {server.url(), test_certificates().ca_file().string(), 120.0});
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
