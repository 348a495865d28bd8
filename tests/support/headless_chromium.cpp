/*
 * Starts headless Chromium as a child process and drives it over two pipes with DevTools protocol
 * messages, each a JSON text ended by a zero byte. A command writes its message and then reads
 * until the reply with its id comes; events met on the way are kept, so a later wait can still
 * find them. The constructor must attach to a page before commands can carry a session. The read
 * buffer, the kept events and the log are shared without a lock, so one object belongs to one
 * thread at a time.
 */
#include "support/headless_chromium.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace test_support {
namespace {

// In `send` this limits the wait for one message and starts again after each event read; in `open`
// it limits the whole wait for the load event.
constexpr auto REPLY_LIMIT = std::chrono::seconds(60);

}  // namespace

HeadlessChromium::HeadlessChromium() {
    int to_child[2];
    int from_child[2];
    // Close-on-exec keeps these descriptors out of the browser; the copies that dup2 makes as 3
    // and 4 lack the flag and so survive the exec.
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    // The protocol pipe is the child's descriptors 3 (it reads) and 4 (it writes).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 3);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 4);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (profile_.path() / "chromium.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string profile = "--user-data-dir=" + (profile_.path() / "profile").string();
    std::vector<std::string> arguments = {"/usr/bin/chromium",
                                          "--headless",
                                          "--no-sandbox",
                                          "--disable-gpu",
                                          "--no-first-run",
                                          "--disable-background-networking",
                                          "--disable-component-update",
                                          "--disable-sync",
                                          "--remote-debugging-pipe",
                                          profile,
                                          "about:blank"};
    // These pointers lead into the strings of `arguments`, which must stay unchanged until the
    // spawn; the null pointer marks the end of the list.
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // A browser that had to be killed cannot remove the folder it makes in the
    // temporary folder: give it one inside the profile, which goes with it.
    std::filesystem::create_directory(profile_ / "tmp");
    std::string temporary = "TMPDIR=" + (profile_ / "tmp").string();
    std::vector<char*> environment;
    // An inherited TMPDIR is left out, since with two entries the old one could win.
    for (char** entry = environ; *entry; ++entry)
        if (!std::string_view(*entry).starts_with("TMPDIR=")) environment.push_back(*entry);
    environment.push_back(temporary.data());
    environment.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environment.data());
    // The parent gives up the child's pipe ends too: while it held the writing one, a read would
    // never report that the browser had gone.
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    to_browser_ = to_child[1];
    from_browser_ = from_child[0];
    if (spawned != 0) {
        pid_ = -1;
        throw std::runtime_error("chromium could not start: " + std::string(std::strerror(spawned)));
    }
    // Neither call can name a session, as the second one creates it. With `flatten`, session
    // messages travel on this same pipe, marked by a top-level `sessionId`.
    const std::string target =
        send("Target.createTarget", {{"url", "about:blank"}}, false).at("targetId").get<std::string>();
    session_ = send("Target.attachToTarget", {{"targetId", target}, {"flatten", true}}, false)
                   .at("sessionId")
                   .get<std::string>();
    // Without these three, the load event, console calls and log entries that the methods below
    // rely on would not be sent.
    command("Page.enable");
    command("Runtime.enable");
    command("Log.enable");
}

HeadlessChromium::~HeadlessChromium() {
    // Asked to close, the browser ends its helper processes and removes its
    // files; SIGKILL is only for one that does not answer.
    bool ended = false;
    if (pid_ > 0 && to_browser_ >= 0) {
        // An exception leaving a destructor would end the whole test program.
        try {
            send("Browser.close", nlohmann::json::object(), false);
        } catch (const std::exception&) {
            // It may close its pipe before it answers.
        }
        // waitpid gives `pid_` only once, when it reaps the browser. After that the number may
        // pass to another process, so `ended` must keep the kill below from running.
        ended = eventually([&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, std::chrono::seconds(10));
    }
    if (to_browser_ >= 0) ::close(to_browser_);
    if (from_browser_ >= 0) ::close(from_browser_);
    if (pid_ > 0 && !ended) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

nlohmann::json HeadlessChromium::send(const std::string& method, const nlohmann::json& parameters, bool in_session) {
    const int id = next_id_++;
    nlohmann::json message = {{"id", id}, {"method", method}, {"params", parameters}};
    if (in_session) message["sessionId"] = session_;
    std::string bytes = message.dump();
    // The dump writes a zero byte inside a string as an escape, so this one can only mean the end
    // of the message.
    bytes.push_back('\0');
    std::string_view rest = bytes;
    // A write may take only part: if 60 of 100 bytes went, the next starts at byte 60.
    while (!rest.empty()) {
        const ssize_t written = ::write(to_browser_, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("writing to chromium: " + std::string(std::strerror(errno)));
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    for (;;) {
        nlohmann::json reply = read_message(REPLY_LIMIT);
        // Events have no id; asking with `contains` first keeps `[]` from adding a null one to
        // them.
        if (reply.contains("id") && reply["id"] == id) {
            if (reply.contains("error")) throw std::runtime_error(method + ": " + reply["error"].dump());
            return reply.value("result", nlohmann::json::object());
        }
        collect_event(reply);
    }
}

// Takes the first complete message from `buffer_` and leaves the rest for the next call, since one
// read may bring several messages or half of one. A message already buffered is returned even when
// the time is up.
nlohmann::json HeadlessChromium::read_message(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (const std::size_t end = buffer_.find('\0'); end != std::string::npos) {
            nlohmann::json message = nlohmann::json::parse(buffer_.substr(0, end));
            buffer_.erase(0, end + 1);
            return message;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw std::runtime_error("chromium did not answer in time");
        pollfd ready{from_browser_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno != EINTR) throw std::runtime_error("poll: " + std::string(std::strerror(errno)));
        // Time ran out or a signal came; the deadline check above decides which.
        if (polled <= 0) continue;
        char chunk[65536];
        const ssize_t got = ::read(from_browser_, chunk, sizeof chunk);
        if (got == 0) throw std::runtime_error("chromium closed its protocol pipe");
        if (got > 0) buffer_.append(chunk, static_cast<std::size_t>(got));
    }
}

void HeadlessChromium::collect_event(const nlohmann::json& message) {
    const std::string method = message.value("method", "");
    if (method == "Log.entryAdded") {
        log_.push_back(message["params"]["entry"].value("text", ""));
    } else if (method == "Runtime.consoleAPICalled") {
        std::string line;
        // Each value is written as JSON with a space after it, so console.log("x", 3) gives "x" 3
        // with the quotes kept; an argument sent without a value gives null.
        for (const auto& argument : message["params"]["args"]) line += argument.value("value", nlohmann::json()).dump() + " ";
        log_.push_back(line);
    }
    events_.push_back(message);
}

// Finding an event also drops those before it: with A, B, A kept, waiting for B leaves the last A.
// If none matches, all are dropped before reading on.
nlohmann::json HeadlessChromium::wait_for_event(const std::string& method, std::chrono::milliseconds limit) {
    for (auto it = events_.begin(); it != events_.end(); ++it) {
        if (it->value("method", "") == method) {
            nlohmann::json found = *it;
            events_.erase(events_.begin(), it + 1);
            return found;
        }
    }
    events_.clear();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Past the deadline `left` is negative; one millisecond still lets a buffered message
        // through, and otherwise `read_message` throws.
        nlohmann::json message = read_message(std::max(left, std::chrono::milliseconds(1)));
        if (message.value("method", "") == method) return message;
        collect_event(message);
    }
}

nlohmann::json HeadlessChromium::command(const std::string& method, const nlohmann::json& parameters) {
    return send(method, parameters, true);
}

void HeadlessChromium::open(const std::string& url) {
    // A load event kept from an earlier page would end the wait at once. One that arrives before
    // the reply to the navigation is kept by `send` and found below.
    events_.clear();
    command("Page.navigate", {{"url", url}});
    wait_for_event("Page.loadEventFired", REPLY_LIMIT);
}

// Affects pages loaded afterwards, not the one now open, so call it before `open`.
void HeadlessChromium::run_before_each_page(const std::string& source) {
    command("Page.addScriptToEvaluateOnNewDocument", {{"source", source}});
}

// Waits for a promise to settle and returns its value as JSON; a result without a value, such as
// undefined, becomes null.
nlohmann::json HeadlessChromium::evaluate(const std::string& expression) {
    const nlohmann::json result =
        command("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
    if (result.contains("exceptionDetails")) {
        const auto& details = result["exceptionDetails"];
        throw std::runtime_error("script raised: " +
                                 details.value("exception", nlohmann::json::object()).value("description", details.dump()));
    }
    return result.at("result").value("value", nlohmann::json());
}

// The round trip makes `send` read all events that precede its reply. Entries add up from the
// browser's start; opening another page does not clear them.
std::vector<std::string> HeadlessChromium::log_entries() {
    // Pick up what arrived since the last command.
    evaluate("0");
    return log_;
}

}  // namespace test_support
