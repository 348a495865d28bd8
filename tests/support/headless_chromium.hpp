// Debian's Chromium, headless, driven over the DevTools protocol through a
// pipe (no port to collide with other tests): open a page, run scripts in
// it, and let its timers run on virtual time.
#pragma once

#include "support/test_support.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <string>
#include <string_view>

namespace test_support {

class HeadlessChromium {
public:
    // Starts the browser with a fresh profile and opens one blank tab.
    // Throws std::runtime_error when it cannot start.
    HeadlessChromium();
    ~HeadlessChromium();
    HeadlessChromium(const HeadlessChromium&) = delete;
    HeadlessChromium& operator=(const HeadlessChromium&) = delete;

    // A protocol command in the tab; returns its "result" or throws with the error.
    nlohmann::json command(const std::string& method, const nlohmann::json& parameters = nlohmann::json::object());

    // Opens `url` in the tab and waits for its load event.
    void open(const std::string& url);
    // Runs `source` in every page opened from now on, before the page's own
    // scripts (and outside its content-security policy).
    void run_before_each_page(const std::string& source);

    // The value of a script expression (promises awaited). Throws with the
    // script's exception text when it raised.
    nlohmann::json evaluate(const std::string& expression);
    std::string title() { return evaluate("document.title").get<std::string>(); }

    // Messages the page logged (console and security errors), oldest first.
    std::vector<std::string> log_entries();

private:
    nlohmann::json send(const std::string& method, const nlohmann::json& parameters, bool in_session);
    nlohmann::json read_message(std::chrono::milliseconds limit);
    nlohmann::json wait_for_event(const std::string& method, std::chrono::milliseconds limit);
    void collect_event(const nlohmann::json& message);

    TempDir profile_;
    pid_t pid_ = -1;
    int to_browser_ = -1;
    int from_browser_ = -1;
    std::string buffer_;
    int next_id_ = 1;
    std::string session_;
    std::deque<nlohmann::json> events_;
    std::vector<std::string> log_;
};

}  // namespace test_support
