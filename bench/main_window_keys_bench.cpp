// How long each key of the main window keeps the window from its events on a
// large score: the built program is started on a generated score (about a
// million events of Bach's two-staff Prelude in C, scaled_scores.hpp), and a
// watchdog pings its window every 10 ms as a window manager does
// (tests/support/window_watchdog.hpp). Each benchmark types one key (or a
// key and what its dialog asks), waits until the key's work is done (its
// text is spoken, its window shows) and reports the longest wait for an
// answer during that step as its time. "load" is the opening of the score.
// The counter "until_done_ms" is how long the step took, the dialog's
// appearance included; a key that opens a window counts the window's closing
// (Escape or Return) in its step.
//
// Run it on a Release build of the program, one score at a time:
//   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-release --target lirovel bench_main_window_keys
//   dbus-run-session -- xvfb-run -a build-release/bench/bench_main_window_keys --benchmark_filter='^one_part/1000000/'
// The other scores are '^one_part/100000/' and '^22_parts/1000000/'. The
// program runs on an X display of its own with a private speech-dispatcher,
// a private JACK server with a virtual MIDI keyboard (so that a practice
// session can start) and TimGM6mb playing into ALSA's null device, on the
// session bus that dbus-run-session gives it.
#include "scaled_scores.hpp"
#include "support/jack_server.hpp"
#include "support/spoken_program.hpp"
#include "support/window_watchdog.hpp"

#include <benchmark/benchmark.h>
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using bench_scores::Layout;
using Clock = std::chrono::steady_clock;
using test_support::eventually;

const fs::path TIMGM6MB = "/usr/share/sounds/sf2/TimGM6mb.sf2";
const std::string KEYBOARD_CLIENT = "lirovel-bench-keyboard-" + std::to_string(::getpid());

std::string short_name(Layout layout) { return layout == Layout::one_long_part ? "one_part" : "22_parts"; }

// The program on one generated score, with what it talks to, and the watchdog on its window.
class Session {
public:
    Session(Layout layout, std::size_t events)
        : layout_(layout), events_(events), file_(layout, events) {
        keyboard_.openVirtualPort("keys");
        program_.emplace(file_.path(),
                         "\"live_braille_enabled\": true,\n  \"last_soundfont\": \"" + TIMGM6MB.string() +
                             "\",\n  \"midi_input_device\": \"" + KEYBOARD_CLIENT + ":keys\",\n  ",
                         std::map<std::string, std::string>{{".asoundrc", "pcm.!default { type null }\n"}});
        if (!eventually([&] { return test_support::window_exists(START_TITLE, program_->pid()); }, 60s))
            throw std::runtime_error("the program showed no window: " + program_->output());
        watchdog_.emplace(program_->display(), test_support::window_id(START_TITLE, program_->pid()));
    }
    ~Session() {
        watchdog_.reset();
        if (program_ && !title_.empty() && !program_->close(title_))
            std::cerr << "The program did not close cleanly: " << program_->output() << '\n';
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool is_for(Layout layout, std::size_t events) const { return layout == layout_ && events == events_; }
    test_support::SpokenProgram& program() { return *program_; }
    test_support::WindowWatchdog& watchdog() { return *watchdog_; }
    const std::string& title() const { return title_; }

    // Opens the score from the recent-scores menu; the window's new title is
    // taken from "Loaded TITLE. COUNT notes, chords, and rests."
    void open_score() {
        if (!program_->start_opening_recent_score()) throw std::runtime_error("the score could not be opened");
        std::string loaded;
        if (!eventually([&] {
                for (const std::string& text : program_->speech.spoken_texts())
                    if (text.starts_with("Loaded ")) loaded = text;
                return !loaded.empty();
            }, 600s))
            throw std::runtime_error("the score did not load: " + program_->spoken() + program_->output());
        const std::size_t end = loaded.rfind(". ");
        title_ = loaded.substr(7, end - 7) + " \u2014 Bexmoor Lirovel";
        if (!eventually([&] { return test_support::window_exists(title_, program_->pid()); }, 60s))
            throw std::runtime_error("no window titled " + title_);
    }

    static constexpr const char* START_TITLE = test_support::SpokenProgram::TITLE;

private:
    Layout layout_;
    std::size_t events_;
    bench_scores::ScaledScoreFile file_;
    test_support::JackServer jack_;
    test_support::ScopedEnv jack_env_{"JACK_DEFAULT_SERVER", jack_.name()};
    RtMidiOut keyboard_{RtMidi::UNIX_JACK, KEYBOARD_CLIENT};
    // The program's JACK client name is fixed: one program on JACK at a time on the machine.
    test_support::ProgramJackClientLock jack_client_lock_;
    std::optional<test_support::SpokenProgram> program_;
    std::optional<test_support::WindowWatchdog> watchdog_;
    std::string title_;
};

std::unique_ptr<Session> session;
// When the last step ended: the program drops a text that repeats the one
// before within 0.35 s, so the next key waits that long to be heard.
Clock::time_point last_step_end;
constexpr auto DUPLICATE_WINDOW = 400ms;

// What one step waits for: a new text that `heard` accepts, or a window.
using Heard = std::function<bool(const std::string&)>;
Heard any_text() {
    return [](const std::string&) { return true; };
}
Heard starting(std::string prefix) {
    return [prefix = std::move(prefix)](const std::string& text) { return text.starts_with(prefix); };
}

// The step's part of the work: types keys and waits for their effect;
// throws std::runtime_error when the effect does not come.
class Step {
public:
    explicit Step(Session& session) : session_(session), program_(session.program()) {}

    // Types the key and waits for a text it says. With `optional`, a key
    // that may rightly say nothing (Escape when the play has already ended)
    // waits a few seconds at most.
    void hear(int key, int modifiers, const Heard& heard, bool optional = false) {
        const std::size_t before = program_.speech.spoken_texts().size();
        program_.type(key, modifiers);
        const bool said = eventually([&] {
            const std::vector<std::string> spoken = program_.speech.spoken_texts();
            for (std::size_t i = before; i < spoken.size(); ++i)
                if (heard(spoken[i])) return true;
            return false;
        }, optional ? 5s : 60s);
        if (!said && !optional) throw std::runtime_error("nothing expected was spoken: " + program_.spoken());
        answered_after();
    }

    // Types the key and waits only until the window has handled it: a key
    // that only sounds says nothing.
    void handled(int key, int modifiers) {
        program_.type(key, modifiers);
        answered_after();
    }

    // Types the key and waits for the window `title`, then gives it the focus.
    void show(int key, int modifiers, const std::string& title) {
        program_.type(key, modifiers);
        if (!program_.window_shown(title)) throw std::runtime_error(title + " did not show: " + program_.output());
        shown_after_ms_ = std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
        if (!program_.focus(title)) throw std::runtime_error(title + " took no focus");
    }

    // Types `key` into the window `title` until it is gone (the music
    // reference's first Escape may only empty its search field), and gives
    // the main window the focus again.
    void close_with(int key, const std::string& title) {
        if (!program_.window_shown(title)) throw std::runtime_error(title + " did not show: " + program_.output());
        for (int attempt = 0; attempt < 3; ++attempt) {
            program_.focus(title);
            program_.type(key);
            if (eventually([&] { return !test_support::window_exists(title, program_.pid()); }, 10s)) {
                refocus();
                return;
            }
        }
        throw std::runtime_error(title + " did not close");
    }

    // Types text into the focused window, one key a character.
    void type_text(const std::string& text) {
        for (char c : text) program_.type(static_cast<unsigned char>(c));
    }

    void refocus() {
        if (!program_.focus(session_.title())) throw std::runtime_error("the main window took no focus");
    }

    double elapsed_ms() const { return std::chrono::duration<double, std::milli>(Clock::now() - started_).count(); }
    std::optional<double> shown_after_ms() const { return shown_after_ms_; }

private:
    // A ping sent after the key answers only once the key's handler has
    // returned; three of them also let work the key posted for later run.
    void answered_after() {
        const int answers = session_.watchdog().answers();
        if (!eventually([&] { return session_.watchdog().answers() >= answers + 3; }, 60s))
            throw std::runtime_error("the window stopped answering");
    }

    Session& session_;
    test_support::SpokenProgram& program_;
    Clock::time_point started_ = Clock::now();
    std::optional<double> shown_after_ms_;
};

struct KeyCase {
    std::string name;
    std::function<void(Step&)> run;
};

// Every key the main window's dispatcher and menu accelerators handle, in an
// order that leaves each step's state for the next: moves first from the
// first event, then reading, search, braille, playback, practice and the
// dialogs. Toggles are pressed until they are back where they began.
std::vector<KeyCase> key_cases() {
    const auto say = [](int key, int modifiers = wxMOD_NONE, Heard heard = any_text()) {
        return [=](Step& step) { step.hear(key, modifiers, heard); };
    };
    // A window that shows and is closed again with `closer`.
    const auto window = [](int key, int modifiers, std::string title, int closer = WXK_ESCAPE) {
        return [=](Step& step) {
            step.show(key, modifiers, title);
            step.close_with(closer, title);
        };
    };
    // A play, heard only as sound, then Escape, which says "Playback stopped." while it sounds.
    const auto stop_after_play = [](Step& step) {
        step.hear(WXK_ESCAPE, wxMOD_NONE, starting("Playback stopped."), /*optional=*/true);
    };
    constexpr int CTRL = wxMOD_CONTROL, SHIFT = wxMOD_SHIFT, ALT = wxMOD_ALT;
    constexpr int CTRL_ALT = wxMOD_CONTROL | wxMOD_ALT, CTRL_SHIFT = wxMOD_CONTROL | wxMOD_SHIFT;
    return {
        // Reading moves.
        {"Right", say(WXK_RIGHT)},
        {"Left", say(WXK_LEFT)},
        {"Shift+Right", say(WXK_RIGHT, SHIFT)},
        {"Alt+Left", say(WXK_LEFT, ALT)},
        {"Ctrl+Right", say(WXK_RIGHT, CTRL)},
        {"Ctrl+Left", say(WXK_LEFT, CTRL)},
        {"End", say(WXK_END)},
        {"Home", say(WXK_HOME)},
        {"Ctrl+End", say(WXK_END, CTRL)},
        {"Ctrl+Home", say(WXK_HOME, CTRL)},
        {"Down (switch staff)", say(WXK_DOWN)},
        {"Up (switch staff)", say(WXK_UP)},
        {"Shift+Down (within chord)", say(WXK_DOWN, SHIFT)},
        {"Shift+Up (within chord)", say(WXK_UP, SHIFT)},
        // Where am I, three levels.
        {"W (level 1)", say('w')},
        {"W (level 2)", say('w')},
        {"W (level 0)", say('w')},
        // Information keys.
        {"D", say('d')},
        {"N", say('n')},
        {"T", say('t')},
        {"K", say('k')},
        {"M", say('m')},
        {"A", say('a')},
        {"V", say('v')},
        // Analysis.
        {"S (summary)", say('s')},
        {"Ctrl+I (statistics)", window('i', CTRL, "Score statistics")},
        {"X (explain)", say('x')},
        {"Shift+H (harmony)", say('h', SHIFT)},
        {"Shift+H (harmony again)", say('h', SHIFT)},
        {"C (context)", say('c')},
        {"I (curiosity)", say('i')},
        {"Shift+R (similar passage)", say('r', SHIFT)},
        {"Ctrl+Home (back)", say(WXK_HOME, CTRL)},
        // Bookmarks and speech history.
        {"Ctrl+D (bookmark added)", say('d', CTRL, starting("Bookmark added"))},
        {"Ctrl+End (away)", say(WXK_END, CTRL)},
        {"Ctrl+J (next bookmark)", say('j', CTRL, starting("Bookmark. "))},
        {"Ctrl+D (bookmark removed)", say('d', CTRL, starting("Bookmark removed"))},
        {"Backspace (repeat)", say(WXK_BACK)},
        {"Ctrl+H (history)", window('h', CTRL, "Announcement history")},
        // Search.
        {"Ctrl+F (find C4)",
         [](Step& step) {
             step.show('f', CTRL, "Find in score");
             step.type_text("C4");
             step.hear(WXK_RETURN, wxMOD_NONE, [](const std::string& text) {
                 return text.starts_with("Match ") || text.starts_with("No matches");
             });
             step.refocus();
         }},
        {"F3 (find next)", say(WXK_F3, wxMOD_NONE, starting("Match "))},
        // Braille.
        {"Ctrl+Shift+= (focused braille)",
         [](Step& step) {
             step.hear('=', CTRL_SHIFT, starting("Braille for "));
             step.close_with(WXK_ESCAPE, "Focused item in Braille music");
         }},
        {"Ctrl+Alt+B (refresh live braille)", say('b', CTRL_ALT)},
        {"Ctrl+Shift+B (BRF export, cancelled)", window('b', CTRL_SHIFT, "Export Braille music")},
        // Toggles, each back where it began.
        {"Ctrl+Alt+Enter (play while navigating on)", say(WXK_RETURN, CTRL_ALT)},
        {"Ctrl+Alt+Enter (play while navigating off)", say(WXK_RETURN, CTRL_ALT)},
        {"Ctrl+Alt+V (verbosity 1)", say('v', CTRL_ALT)},
        {"Ctrl+Alt+V (verbosity 2)", say('v', CTRL_ALT)},
        {"Ctrl+Alt+V (verbosity 3)", say('v', CTRL_ALT)},
        {"Ctrl+Alt+V (verbosity 4)", say('v', CTRL_ALT)},
        {"Alt+S (solo)", say('s', ALT, starting("Soloed "))},
        {"Alt+S (solo off)", say('s', ALT, starting("Solo off"))},
        {"Alt+M (mute)", say('m', ALT, starting("Muted "))},
        {"Alt+M (unmute)", say('m', ALT, starting("Unmuted "))},
        // Playback.
        {"Enter (play note)", [](Step& step) { step.handled(WXK_RETURN, wxMOD_NONE); }},
        {"Space (play from here)", [](Step& step) { step.handled(WXK_SPACE, wxMOD_NONE); }},
        {"Escape (stop)", stop_after_play},
        // A play started while the play from here is still being prepared.
        {"Space (play from here again)", [](Step& step) { step.handled(WXK_SPACE, wxMOD_NONE); }},
        {"B (play measure at once after it)", [](Step& step) { step.handled('b', wxMOD_NONE); }},
        {"Escape (stop that)", stop_after_play},
        {"B (play measure)", [](Step& step) { step.handled('b', wxMOD_NONE); }},
        {"Escape (stop measure)", stop_after_play},
        {"Shift+B (play staff 1)", [](Step& step) { step.handled('b', SHIFT); }},
        {"Escape (stop staff 1)", stop_after_play},
        {"Ctrl+B (play staff 2)", [](Step& step) { step.handled('b', CTRL); }},
        {"Escape (stop staff 2)", stop_after_play},
        {"L (loop)", say('l', wxMOD_NONE, starting("Looping measure "))},
        {"Escape (stop loop)", stop_after_play},
        // Practice.
        {"Ctrl+Alt+R (rehearsal added)", say('r', CTRL_ALT, starting("Measure "))},
        {"Ctrl+Alt+N (next rehearsal)", say('n', CTRL_ALT, starting("Rehearsal measure "))},
        {"Ctrl+Alt+R (rehearsal removed)", say('r', CTRL_ALT, starting("Measure "))},
        {"Ctrl+Alt+A (record attempt)", window('a', CTRL_ALT, "Record practice attempt")},
        {"Ctrl+Alt+M (record mistake)", window('m', CTRL_ALT, "Mistake recorder")},
        {"Ctrl+Alt+P (practice report)", window('p', CTRL_ALT, "Practice report")},
        {"Ctrl+Alt+T (practice start)",
         [](Step& step) {
             step.show('t', CTRL_ALT, "Start practice session");
             // The prompt follows the start's text and may cut it off.
             step.hear(WXK_RETURN, wxMOD_NONE, [](const std::string& text) {
                 return text.starts_with("Practice session started") || text.starts_with("Measure ");
             });
             step.refocus();
         }},
        {"Ctrl+Alt+L (repeat prompt)", say('l', CTRL_ALT)},
        {"Ctrl+Alt+X (practice stop)",
         [](Step& step) {
             step.show('x', CTRL_ALT, "Practice session summary");
             step.close_with(WXK_ESCAPE, "Practice session summary");
         }},
        // Windows and dialogs.
        {"F1 (music dictionary)", window(WXK_F1, wxMOD_NONE, "Music Reference")},
        {"Shift+F1 (keyboard commands)", window(WXK_F1, SHIFT, "Keyboard commands")},
        {"Ctrl+Shift+P (command palette)", window('p', CTRL_SHIFT, "Command palette")},
        {"Ctrl+Shift+S (playback speed)", window('s', CTRL_SHIFT, "Playback speed")},
        {"Ctrl+Shift+M (MIDI devices)", window('m', CTRL_SHIFT, "MIDI devices")},
        {"Ctrl+Shift+O (Orvessa, no key)", window('o', CTRL_SHIFT, "Orvessa unavailable", WXK_RETURN)},
        {"Ctrl+Shift+F (SoundFonts, no key)", window('f', CTRL_SHIFT, "SoundFont library unavailable", WXK_RETURN)},
        {"Ctrl+O (open)", window('o', CTRL, "Open music file")},
        {"Escape (nothing playing)", [](Step& step) { step.handled(WXK_ESCAPE, wxMOD_NONE); }},
    };
}

Session& session_for(Layout layout, std::size_t events) {
    if (!session || !session->is_for(layout, events)) {
        session.reset();
        session = std::make_unique<Session>(layout, events);
        session->open_score();
        session->watchdog().take_longest_wait();
    }
    return *session;
}

void bench_load(benchmark::State& state, Layout layout, std::size_t events) {
    for (auto _ : state) {
        try {
            session.reset();
            session = std::make_unique<Session>(layout, events);
            session->watchdog().take_longest_wait();
            const auto started = Clock::now();
            session->open_score();
            state.counters["until_done_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            state.SetIterationTime(session->watchdog().take_longest_wait());
        } catch (const std::exception& error) {
            session.reset();
            state.SkipWithError(error.what());
            return;
        }
    }
}

void bench_key(benchmark::State& state, Layout layout, std::size_t events, const KeyCase& key) {
    for (auto _ : state) {
        try {
            Session& current = session_for(layout, events);
            std::this_thread::sleep_until(last_step_end + DUPLICATE_WINDOW);
            current.watchdog().take_longest_wait();
            Step step(current);
            key.run(step);
            last_step_end = Clock::now();
            state.counters["until_done_ms"] = step.elapsed_ms();
            if (step.shown_after_ms()) state.counters["until_shown_ms"] = *step.shown_after_ms();
            state.SetIterationTime(current.watchdog().take_longest_wait());
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The environment a test starts from: no user's daemons, folders or sound card.
    for (const char* name : {"APPDATA", "LOCALAPPDATA", "XDG_DATA_HOME", "SPEECHD_ADDRESS", "BRLAPI_HOST"})
        unsetenv(name);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("NO_AT_BRIDGE", "1", 1);

    // A desktop always has a session bus. Without one, the first use of the
    // bus (the file chooser's, say) has GLib fork the whole program to look
    // for dbus-launch, and that fork of a process holding a million events
    // is what such a step would measure.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || *bus == '\0') {
        std::cerr << "Run this benchmark on a session bus, as a desktop has: dbus-run-session -- xvfb-run -a "
                  << argv[0] << " ...\n";
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const std::vector<KeyCase> keys = key_cases();
    const std::pair<Layout, std::size_t> scores[] = {
        {Layout::one_long_part, 1'000'000}, {Layout::one_long_part, 100'000}, {Layout::twenty_two_parts, 1'000'000}};
    for (const auto& [layout, events] : scores) {
        const std::string prefix = short_name(layout) + "/" + std::to_string(events) + "/";
        benchmark::RegisterBenchmark((prefix + "load").c_str(), bench_load, layout, events)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        for (const KeyCase& key : keys)
            benchmark::RegisterBenchmark((prefix + key.name).c_str(), bench_key, layout, events, key)
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    session.reset();
    benchmark::Shutdown();
    return 0;
}
