// The built program on a display of the test's own, with a private
// speech-dispatcher recording what it speaks, its own home and data folders,
// and real keys typed into it with wxUIActionSimulator from the test
// process's window toolkit, started on that display. Header only: the
// program tests that use it link the toolkit, the shared test helpers do not.
#pragma once

#include "support/private_x_display.hpp"
#include "support/speech_dispatcher_daemon.hpp"
#include "support/test_support.hpp"
#include "support/x11_windows.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/uiaction.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace test_support {

// The window toolkit of this test process, on the display given: it only
// types keys there, through the X server's test extension.
class KeyTyper {
public:
    explicit KeyTyper(const std::string& display) : display_("DISPLAY", display) {
        static char name[] = "lirovel-key-typer";
        static char* arguments[] = {name, nullptr};
        int count = 1;
        wxApp::SetInstance(new wxApp());
        started_ = wxEntryStart(count, arguments);
        loop_ = std::make_unique<wxEventLoop>();
        wxEventLoopBase::SetActive(loop_.get());
    }
    ~KeyTyper() {
        wxEventLoopBase::SetActive(nullptr);
        loop_.reset();
        if (started_) wxEntryCleanup();
    }
    KeyTyper(const KeyTyper&) = delete;
    KeyTyper& operator=(const KeyTyper&) = delete;

    bool started() const { return started_; }

    void type(int key, int modifiers = wxMOD_NONE) {
        wxUIActionSimulator simulator;
        simulator.Char(key, modifiers);
    }

private:
    ScopedEnv display_;
    bool started_ = false;
    std::unique_ptr<wxEventLoop> loop_;
};

// One key typed and the one text it is to speak.
struct SpokenStep {
    std::string keys;  // for the failure message
    int key;
    int modifiers;
    std::string spoken;
};

// The program, started with a preferences file whose only recent score is
// `score` and whose other fields are `more_preferences` (JSON members, each
// followed by a comma, or nothing), and with `home_files` (name and text)
// written into its home folder first.
class SpokenProgram {
public:
    static constexpr const char* TITLE = "Bexmoor Lirovel 1.0";

    explicit SpokenProgram(const std::filesystem::path& score, const std::string& more_preferences = "",
                           const std::map<std::string, std::string>& home_files = {})
        : preferences_file_(roaming_ / "Bexmoor/Lirovel/preferences.json") {
        for (const auto& [name, text] : home_files) write_file(home_ / name, text);
        write_file(preferences_file_, "{\n  " + more_preferences + "\"recent_scores\": [\"" +
                                          std::filesystem::absolute(score).string() + "\"]\n}\n");
        program_ = std::make_unique<ChildProcess>(std::vector<std::string>{(app_dir() / "lirovel").string()},
                                                  std::map<std::string, std::optional<std::string>>{
                                                      {"HOME", home_.path().string()},
                                                      {"APPDATA", roaming_.path().string()},
                                                      {"LOCALAPPDATA", local_.path().string()},
                                                      {"DISPLAY", display_.name()},
                                                      {"SPEECHD_ADDRESS", speech.address()},
                                                      {"NO_AT_BRIDGE", "1"},
                                                      {"ASAN_OPTIONS", "detect_leaks=0"}},
                                                  home_ / "output.txt");
    }

    std::string output() const { return read_file(home_ / "output.txt"); }
    pid_t pid() const { return program_->pid(); }
    const std::string& display() const { return display_.name(); }
    std::string preferences() const { return read_file(preferences_file_); }
    std::string spoken() const { return ::testing::PrintToString(speech.spoken_texts()); }

    // Waits for the window, focuses it and opens the recent score through the
    // File menu by keyboard; true once `loaded_text` has been spoken.
    ::testing::AssertionResult open_recent_score(const std::string& loaded_text) {
        using namespace std::chrono_literals;
        if (::testing::AssertionResult started = start_opening_recent_score(); !started) return started;
        if (!speech.wait_until_spoken(loaded_text, 60s))
            return ::testing::AssertionFailure() << "spoken: " << spoken() << output();
        return ::testing::AssertionSuccess();
    }

    // Waits for the window, focuses it and starts opening the recent score
    // through the File menu by keyboard, waiting for nothing more.
    ::testing::AssertionResult start_opening_recent_score() {
        using namespace std::chrono_literals;
        if (!keys_.started()) return ::testing::AssertionFailure() << "the key typer's toolkit did not start";
        if (!eventually([&] { return window_exists(TITLE, program_->pid()); }, 60s))
            return ::testing::AssertionFailure() << "no window; " << output();
        if (!focus_window(TITLE, program_->pid())) return ::testing::AssertionFailure() << "the window took no focus";
        // File menu, Recent scores, its first entry.
        keys_.type('f', wxMOD_ALT);
        keys_.type(WXK_DOWN);
        keys_.type(WXK_RIGHT);
        keys_.type(WXK_RETURN);
        return ::testing::AssertionSuccess();
    }

    // The program's exit status once it has ended (a minute at most).
    std::optional<int> exit_status() { return program_->wait_for(std::chrono::seconds(60)); }

    // What has been spoken once `loaded_text` was: "Loading …" then the
    // loaded text, or the loaded text alone, since an interrupting
    // announcement cancels the one before it in speech-dispatcher when that
    // has not yet reached the synthesizer (as on a loaded machine).
    std::vector<std::string> spoken_through_load(const std::string& loading_text, const std::string& loaded_text) const {
        std::vector<std::string> spoken = speech.spoken_texts();
        const std::vector<std::string> both = {loading_text, loaded_text};
        EXPECT_TRUE(spoken == both || spoken == std::vector<std::string>{loaded_text}) << this->spoken();
        return spoken;
    }

    // Types one key and waits for nothing.
    void type(int key, int modifiers = wxMOD_NONE) { keys_.type(key, modifiers); }

    // True once the program shows a window titled `title` (a minute at most).
    bool window_shown(const std::string& title) const {
        return eventually([&] { return window_exists(title, program_->pid()); }, std::chrono::seconds(60));
    }
    // True once it shows none (a minute at most).
    bool window_gone(const std::string& title) const {
        return eventually([&] { return !window_exists(title, program_->pid()); }, std::chrono::seconds(60));
    }
    // Gives that window the keyboard focus, as a click would.
    bool focus(const std::string& title) const { return focus_window(title, program_->pid()); }

    // Types each step's key once the text of the step before has been
    // spoken, so that no text interrupts the one before, and adds each
    // step's text to `expected`.
    ::testing::AssertionResult type_steps(const std::vector<SpokenStep>& steps, std::vector<std::string>& expected) {
        using namespace std::chrono_literals;
        for (const auto& step : steps) {
            keys_.type(step.key, step.modifiers);
            expected.push_back(step.spoken);
            if (!eventually([&] { return speech.spoken_texts().size() >= expected.size(); }, 60s))
                return ::testing::AssertionFailure() << step.keys << " was not spoken; spoken: " << spoken();
        }
        return ::testing::AssertionSuccess();
    }

    // Closes the window titled `title` as its close button does; true once
    // the program has ended with status 0.
    ::testing::AssertionResult close(const std::string& title) {
        using namespace std::chrono_literals;
        if (!request_window_close(title, program_->pid())) return ::testing::AssertionFailure() << "no " << title;
        const auto status = program_->wait_for(60s);
        if (!status) return ::testing::AssertionFailure() << "the program did not end; " << output();
        if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
            return ::testing::AssertionFailure() << "the program failed; " << output();
        return ::testing::AssertionSuccess();
    }

private:
    PrivateXDisplay display_;

public:
    PrivateSpeechDispatcher speech;

private:
    TempDir home_, roaming_, local_;
    std::filesystem::path preferences_file_;
    std::unique_ptr<ChildProcess> program_;
    KeyTyper keys_{display_.name()};
};

}  // namespace test_support
