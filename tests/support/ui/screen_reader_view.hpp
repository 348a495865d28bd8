// This test program's own windows as a screen reader reads them: a private
// accessibility bus is started on the program's display before the toolkit
// starts, so GTK's accessibility bridge publishes every window on it, and a
// query process reads them back through AT-SPI, as Orca does. The program
// answers those queries from its event loop, so it keeps running events while
// it waits for an answer.
//
// A test program opts in by calling `read_windows_over_atspi()` from its
// definition of `test_support::before_toolkit_starts` (wx_test_environment.hpp).
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>

namespace test_support {

// Starts the bus for `display` and points this process at it.
void read_windows_over_atspi(const std::string& display);

// The table named `name` among this process's accessible objects, as
// support/tools/atspi_query.cpp prints it ("role", "name", "columns", "rows",
// "selected"), once `wanted` holds for it or `limit` has passed (then the last
// answer, or null when none came).
nlohmann::json read_table(const std::string& name, const std::function<bool(const nlohmann::json&)>& wanted,
                          std::chrono::milliseconds limit = std::chrono::seconds(30));

// The first accessible object of this process with that role and name ("name",
// "role", "description", "text", "focused"), or null once `limit` has passed.
nlohmann::json read_object(const std::string& role, const std::string& name,
                           std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace test_support
