// The player against a recording synthesizer: loading and its failures,
// stop and close, and what the playback worker sends when.
#include "brisel/sound/playback.hpp"
#include "player_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "crash_log.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace brisel {
namespace {
namespace fs = std::filesystem;
using namespace playback_test;

using SteppingPlayerTest = PlayerFixture<SteppingClock>;

bool contains(const std::vector<std::string>& calls, const std::string& call) {
    // Matches a whole log line, time stamp included. The callers pass a copy from entries(), so
    // looking does not consume the log.
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}
using LockstepPlayerTest = PlayerFixture<LockstepClock>;

TEST_F(SteppingPlayerTest, ALoadBuildsASynthesizerWithProgramZeroOnChannelZero) {
    EXPECT_FALSE(player.ready());
    player.load_soundfont(soundfont);
    EXPECT_TRUE(player.ready());
    EXPECT_EQ(player.current_soundfont(), fs::canonical(soundfont));
    // Audio is opened last, once the SoundFont is read and channel 0 has its program, so nothing
    // sounds from a half-prepared synthesizer.
    EXPECT_EQ(engine->log->take(), (std::vector<std::string>{"0 create synth 1", "0 sfload " + soundfont.string(),
                                                             "0 program 0 0 0", "0 audio 1"}));
    // The same file again: a new synthesizer, filled and sounding before the
    // old one is stopped and goes.
    player.live_note_on(60, 90, 40);
    // The live channel was put on program 40 just before, which lets the last check tell whether
    // the record of programs outlives a reload.
    player.load_soundfont(soundfont);
    EXPECT_EQ(engine->log->take(),
              concat(concat({"0 program 16 0 40", "0 on 16 60 90", "0 create synth 2", "0 sfload " + soundfont.string(),
                             "0 program 0 0 0", "0 audio 2"},
                            silence_at("0")),
                     {"0 delete synth 1"}));
    // The programs table starts again with channel 0 at program 0 alone:
    // the live channel's program is selected anew.
    player.live_note_on(60, 90, 40);
    EXPECT_EQ(engine->log->take(), (std::vector<std::string>{"0 program 16 0 40", "0 on 16 60 90"}));
}

TEST_F(SteppingPlayerTest, ARelativePathIsKeptAbsoluteWithLinksResolved) {
    fs::create_symlink(soundfont, dir / "link.sf2");
    const fs::path previous = fs::current_path();
    // The working directory belongs to the whole process. It is put back right after the load,
    // before the checks, and the reported path must hold in spite of that change.
    fs::current_path(dir.path());
    player.load_soundfont("link.sf2");
    fs::current_path(previous);
    EXPECT_EQ(player.current_soundfont(), fs::canonical(soundfont));
    // Entry 0 is the creation of the synthesizer and entry 1 the load. The library receives the
    // path as the caller gave it; the resolved form is what the player reports.
    EXPECT_EQ(engine->log->entries().at(1), "0 sfload link.sf2");
}

TEST_F(SteppingPlayerTest, FailuresBeforeTheOldSynthesizerGoesChangeNothing) {
    load();
    fs::create_directory(dir / "folder.sf2");
    const struct {
        const char* what;
        fs::path path;
        // Thrown when the library is looked up. A null function means the lookup succeeds, so the
        // first two cases fail on the path alone.
        std::function<void()> library_failure;
        std::string message;
    } cases[] = {
        {"missing file", dir / "missing.sf2", nullptr, "SoundFont not found: " + (dir / "missing.sf2").string()},
        {"a folder", dir / "folder.sf2", nullptr, "SoundFont not found: " + (dir / "folder.sf2").string()},
        {"no library", soundfont, [] { throw synth_library::LibraryNotFoundError({"/opt/fluid/bin"}); },
         "FluidSynth could not be loaded. Searched /opt/fluid/bin and the system's libraries. Install FluidSynth "
         "system-wide (on Debian or Ubuntu, the package libfluidsynth3), or place libfluidsynth.so.3 in " +
             FluidSynthPlayer::bundled_bin_directory().string() + "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigned in every pass, so a failure set for one case cannot carry over into the next.
        engine->library_failure = c.library_failure;
        try {
            player.load_soundfont(c.path);
            ADD_FAILURE() << "loaded";
        } catch (const PlaybackError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
        // Nothing was stopped and the loaded SoundFont stays.
        EXPECT_TRUE(engine->log->take().empty());
        EXPECT_TRUE(player.ready());
        EXPECT_EQ(player.current_soundfont(), fs::canonical(soundfont));
    }
    // A library that is found but cannot be loaded reaches the caller as its own error type,
    // without the installation advice given for a missing one.
    engine->library_failure = [] { throw synth_library::LibraryLoadError("libfluidsynth.so.3: invalid ELF header"); };
    EXPECT_THROW(player.load_soundfont(soundfont), synth_library::LibraryLoadError);
    EXPECT_TRUE(engine->log->take().empty());
    EXPECT_TRUE(player.ready());
}

TEST_F(SteppingPlayerTest, FailuresOnTheNewSynthesizerKeepTheLoadedSoundFontPlaying) {
    const fs::path other = dir / "other.sf2";
    test_support::write_file(other, "RIFF");
    const struct {
        const char* what;
        bool audio_fails;
        int soundfont_id;
        bool soundfont_load_throws;
        std::string message;
        // How far the new synthesizer gets depends on the failing step. A refused SoundFont ends
        // the sequence at the file load, while a missing audio output shows up after the program
        // has been selected.
        std::vector<std::string> calls;
    } cases[] = {
        {"no audio output", true, 1, false,
         "Playback is unavailable: no audio output could be opened: the fake driver.",
         {"0 create synth 2", "0 sfload " + other.string(), "0 program 0 0 0"}},
        {"not a SoundFont", false, -1, false, "FluidSynth could not load " + other.string(),
         {"0 create synth 2", "0 sfload " + other.string()}},
        {"any other error passes unchanged", false, 1, true, "the SoundFont file could not be read",
         {"0 create synth 2", "0 sfload " + other.string()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh engine per case restarts the synthesizer numbers, so the loaded one is 1 and the
        // failing one is 2 each time.
        engine = std::make_shared<RecordingEngine>();
        // The new log has no time source of its own. Without this the calls would carry no stamp
        // and match none of the expected lines.
        engine->log->stamp_with([clock = clock] { return clock->monotonic(); });
        FluidSynthPlayer keeping(engine, clock);
        keeping.load_soundfont(soundfont);
        // The failures are switched on after the first load, which has to succeed to give the
        // player something to keep.
        engine->behaviour.audio_fails = c.audio_fails;
        engine->behaviour.soundfont_id = c.soundfont_id;
        engine->behaviour.soundfont_load_throws = c.soundfont_load_throws;
        engine->log->take();
        try {
            keeping.load_soundfont(other);
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), c.message);
        }
        // Nothing was stopped: only the new synthesizer was made and deleted again.
        auto expected = c.calls;
        expected.push_back("0 delete synth 2");
        EXPECT_EQ(engine->log->take(), expected);
        EXPECT_TRUE(keeping.ready());
        EXPECT_EQ(keeping.current_soundfont(), fs::canonical(soundfont));
        // A failed audio output leaves no reason behind while the old synthesizer still plays. The
        // reason is kept when there is nothing to fall back on.
        EXPECT_EQ(keeping.unavailable_reason(), std::nullopt);
        // Selecting program 0 for the first live note shows that the old synthesizer still takes
        // notes with its own record of programs.
        keeping.live_note_on(64);
        EXPECT_EQ(engine->log->take(), (std::vector<std::string>{"0 program 16 0 0", "0 on 16 64 90"}));
    }
}

// The message of the PlaybackError the action raises; "" when it raises none.
std::string refusal_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const PlaybackError& error) {
        return error.what();
    }
    return "";
}

TEST_F(SteppingPlayerTest, WithoutAnAudioOutputEveryRefusalSaysSoInsteadOfAskingForASoundFont) {
    engine->behaviour.audio_fails = true;
    const std::string no_audio = "Playback is unavailable: no audio output could be opened: the fake driver.";
    EXPECT_THROW(player.load_soundfont(soundfont), AudioOutputError);
    EXPECT_FALSE(player.ready());
    // The failure is remembered beyond the load that met it, and the three refusals below quote it
    // in place of their usual, differing messages.
    EXPECT_EQ(player.unavailable_reason(), no_audio);
    EXPECT_EQ(refusal_of([&] { player.play_event(note_event(0, 0, 1, {60})); }), no_audio);
    EXPECT_EQ(refusal_of([&] { player.live_note_on(60); }), no_audio);
    EXPECT_EQ(refusal_of([&] { player.preview(); }), no_audio);
    // Once an output opens, the SoundFont is what a refusal names again.
    engine->behaviour.audio_fails = false;
    player.load_soundfont(soundfont);
    EXPECT_EQ(player.unavailable_reason(), std::nullopt);
    // Closing empties the player without bringing the old audio failure back, so the refusal asks
    // for a SoundFont again.
    player.close();
    EXPECT_EQ(refusal_of([&] { player.play_event(note_event(0, 0, 1, {60})); }),
              "Choose a SoundFont from the Playback menu first.");
}

TEST_F(SteppingPlayerTest, StopSilencesEveryChannelAndFallsBackToNoteOffs) {
    player.stop();  // no synthesizer: only the flag
    EXPECT_TRUE(engine->log->take().empty());

    // Channel 3 refuses control changes, which makes the stop release its keys one by one while
    // the other channels are silenced the usual way.
    engine->behaviour.control_changes_throw_on = {3};
    load();
    player.stop();
    std::vector<std::string> expected;
    // LIVE_CHANNEL is included, which makes 17 channels: 16 with two control changes each and
    // channel 3 with 128 note offs, 160 calls in all.
    for (int channel = 0; channel <= LIVE_CHANNEL; ++channel) {
        if (channel == 3) {
            for (int note = 0; note <= 127; ++note) expected.push_back("0 off 3 " + std::to_string(note));
        } else {
            // Controller 123 is All Notes Off, which releases the keys, and 120 is All Sound Off,
            // which cuts the tails still ringing.
            expected.push_back("0 cc " + std::to_string(channel) + " 123 0");
            expected.push_back("0 cc " + std::to_string(channel) + " 120 0");
        }
    }
    EXPECT_EQ(engine->log->take(), expected);
}

TEST_F(SteppingPlayerTest, CloseStopsDeletesAndCanBeUndoneByALoad) {
    load();
    player.close();
    EXPECT_EQ(engine->log->take(), concat(silence_at("0"), {"0 delete synth 1"}));
    EXPECT_FALSE(player.ready());
    // A second close finds no synthesizer, so it sends no silence and deletes nothing.
    player.close();
    EXPECT_TRUE(engine->log->take().empty());
    player.load_soundfont(soundfont);
    EXPECT_TRUE(player.ready());
}

// A load on a thread of its own, as the window runs it, held at its
// SoundFont file by the gate until the test lets it finish.
class HeldLoad {
public:
    // Claims its place now unless `claimed` holds one claimed before.
    HeldLoad(FluidSynthPlayer& player, LoadGate& gate, fs::path path, std::optional<std::uint64_t> claimed = {})
        : gate_(gate), path_(std::move(path)) {
        // The thread writes into this object, so the object must stay where it is until the join.
        // `claimed` is captured by value because the parameter is gone once the constructor
        // returns.
        thread_ = std::thread([this, &player, claimed] {
            try {
                // Without a given place the claim is made on the new thread. The constructor does
                // not return before the load reaches its file, so two objects built one after the
                // other claim their places in that order.
                result = player.load_soundfont(path_, claimed ? *claimed : player.claim_soundfont_load());
            } catch (const std::exception& failure) {
                error = failure.what();
            }
        });
        EXPECT_TRUE(gate_.wait_for_load(path_.string())) << "the load of " << path_ << " never reached its file";
    }
    HeldLoad(const HeldLoad&) = delete;
    HeldLoad& operator=(const HeldLoad&) = delete;
    // Destroying a thread that can still be joined ends the program. Finishing here covers a test
    // that leaves early, before its own call to finish().
    ~HeldLoad() { finish(); }
    void finish() {
        // The gate has to open before the join, or the join would wait for a load that cannot move
        // on. A second call opens it again and finds nothing to join.
        gate_.open(path_.string());
        if (thread_.joinable()) thread_.join();
    }
    // Written by the thread, so it may be read once finish() has joined it. It stays empty both
    // for an overtaken load and for a failed one; `error` tells the two apart.
    std::optional<fs::path> result;
    std::string error;

private:
    // Held by reference: the gate must outlive this object, whose destructor still opens it.
    LoadGate& gate_;
    fs::path path_;
    std::thread thread_;
};

std::ptrdiff_t stops_in(const std::vector<std::string>& calls) {
    // Each stop sends this line once for channel 0, so counting it counts stops. The stamp is part
    // of the match, which ties the count to tests whose clock stays at 0.
    return std::count(calls.begin(), calls.end(), "0 cc 0 123 0");
}

TEST_F(SteppingPlayerTest, OfTwoLoadsRunningAtOnceTheOneBegunLastIsKept) {
    const fs::path earlier = dir / "earlier.sf2", later = dir / "later.sf2";
    test_support::write_file(earlier, "RIFF");
    test_support::write_file(later, "RIFF");
    const struct {
        const char* what;
        bool later_finishes_first;
        bool later_fails;
    } cases[] = {
        {"the later one finishes first", true, false},
        {"the earlier one finishes first", false, false},
        {"the later one fails", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own engine and player, so that the synthesizer numbers and the order
        // of claims start afresh.
        auto gated = std::make_shared<RecordingEngine>();
        gated->log->stamp_with([clock = clock] { return clock->monotonic(); });
        FluidSynthPlayer loading(gated, clock);
        loading.load_soundfont(soundfont);
        auto gate = std::make_shared<LoadGate>();
        // Installed after the first load, which runs on this thread and would otherwise wait at a
        // gate that nobody opens.
        gated->behaviour.load_gate = gate;
        if (c.later_fails) gated->behaviour.failing_soundfonts = {later.string()};
        gated->log->take();

        HeldLoad first(loading, *gate, earlier);  // synthesizer 2
        HeldLoad second(loading, *gate, later);   // synthesizer 3
        // Both files are being read: the loaded SoundFont stays, and the
        // lock is free for the notes it plays meanwhile.
        EXPECT_TRUE(loading.ready());
        EXPECT_EQ(loading.current_soundfont(), fs::canonical(soundfont));
        // With two loads under way, the one that claimed its place last is the one reported.
        EXPECT_EQ(loading.loading_soundfont(), fs::canonical(later));
        loading.live_note_on(60);
        // Finishing order must not matter. When the earlier load ends first it is still dropped,
        // because a later claim exists even though that load has not finished.
        if (c.later_finishes_first) {
            second.finish();
            first.finish();
        } else {
            first.finish();
            second.finish();
        }

        EXPECT_EQ(loading.loading_soundfont(), std::nullopt);
        EXPECT_EQ(first.result, std::nullopt) << "overtaken";
        EXPECT_EQ(first.error, "") << "an overtaken load is no failure";
        // A failing later load does not bring the earlier one back: that one was already
        // overtaken, so the SoundFont loaded before both stays.
        if (c.later_fails) {
            EXPECT_EQ(second.error, "FluidSynth could not load " + later.string());
            EXPECT_EQ(loading.current_soundfont(), fs::canonical(soundfont));
        } else {
            EXPECT_EQ(second.result, fs::canonical(later));
            EXPECT_EQ(loading.current_soundfont(), fs::canonical(later));
        }
        EXPECT_TRUE(loading.ready());
        const auto calls = gated->log->take();
        EXPECT_THAT(calls, ::testing::Contains("0 delete synth 2")) << "the overtaken synthesizer is thrown away";
        EXPECT_EQ(stops_in(calls), c.later_fails ? 0 : 1) << "only the switch to the kept one stops the sound";
        // Synthesizer 1 goes when the later load replaces it. If that load fails, nothing replaces
        // it and it is kept.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "0 delete synth 1"), c.later_fails ? 0 : 1);
    }
}

// The choices' order decides, not the order their threads happen to start
// in: a worker for an earlier choice that starts late changes nothing.
TEST_F(SteppingPlayerTest, ALoadChosenEarlierButStartedLaterIsOvertaken) {
    const fs::path earlier = dir / "earlier.sf2", later = dir / "later.sf2";
    test_support::write_file(earlier, "RIFF");
    test_support::write_file(later, "RIFF");
    load();
    auto gate = std::make_shared<LoadGate>();
    engine->behaviour.load_gate = gate;
    // Takes a place in the order without starting a load, as when a choice is made and its worker
    // is slow to start.
    const std::uint64_t earlier_place = player.claim_soundfont_load();
    HeldLoad second(player, *gate, later);
    // Started second but with the older place. It still gets as far as its file, which the
    // constructor waits for, and is dropped afterwards.
    HeldLoad first(player, *gate, earlier, earlier_place);
    second.finish();
    first.finish();
    EXPECT_EQ(first.result, std::nullopt) << "overtaken";
    EXPECT_EQ(first.error, "");
    EXPECT_EQ(second.result, fs::canonical(later));
    EXPECT_EQ(player.current_soundfont(), fs::canonical(later));
}

TEST_F(SteppingPlayerTest, CloseDropsALoadThatIsStillRunning) {
    load();
    auto gate = std::make_shared<LoadGate>();
    engine->behaviour.load_gate = gate;
    const fs::path other = dir / "other.sf2";
    test_support::write_file(other, "RIFF");
    HeldLoad running(player, *gate, other);
    EXPECT_EQ(player.loading_soundfont(), fs::canonical(other));
    player.close();
    // Closing withdraws the claim of the running load at once, while its thread is still held at
    // the gate.
    EXPECT_EQ(player.loading_soundfont(), std::nullopt);
    running.finish();
    EXPECT_EQ(running.result, std::nullopt);
    EXPECT_FALSE(player.ready()) << "the closed player stays empty";
    // The dropped load cleans up after itself: its synthesizer, made before the close, is deleted
    // when the load ends.
    EXPECT_EQ(engine->log->entries().back(), "0 delete synth 2");
    // A load begun after the close is kept.
    gate->open(soundfont.string());
    EXPECT_EQ(player.load_soundfont(soundfont), fs::canonical(soundfont));
    EXPECT_TRUE(player.ready());
}

TEST_F(SteppingPlayerTest, NotReadyRefusesToPlay) {
    try {
        player.play_events({note_event(0, 0, 1, {60})});
        FAIL() << "played";
    } catch (const PlaybackError& error) {
        EXPECT_STREQ(error.what(), "Choose a SoundFont from the Playback menu first.");
    }
}

// What a play sends after its opening stop, stamped from the play's start.
class PlayedTest : public SteppingPlayerTest {
protected:
    PlayedTest() { load(); }

    std::vector<std::string> played(const std::function<void()>& start) {
        // Stamps count from the clock's zero. Rewinding lets one test make several plays and
        // compare each with times from its own start.
        clock->rewind();
        start();
        player.wait_for_worker();
        auto calls = engine->log->take();
        const auto silence = silence_at("0");
        EXPECT_TRUE(calls.size() >= silence.size() && std::equal(silence.begin(), silence.end(), calls.begin()))
            << "a play begins with a stop";
        // The smaller of the two sizes keeps the erase within the list when a play sent less than
        // a full silence, so the check above reports it and the test goes on.
        calls.erase(calls.begin(), calls.begin() + std::min(calls.size(), silence.size()));
        return calls;
    }
    std::vector<std::string> played(std::vector<ScoreEvent> events, PlayOptions options) {
        // The lambda runs once, before this function returns, so it may move out of the parameters
        // it refers to.
        return played([&] { player.play_events(std::move(events), std::move(options)); });
    }
};

TEST_F(PlayedTest, NotesPositionsAndCompletionComeInOrderAndOnTime) {
    // At 120 beats per minute a beat is 0.5 s. For one moment the order is position, note offs,
    // note ons, and completion comes last. Events that share a start give one position: the
    // two-channel case reports 0 and then 2, not 1.
    const struct {
        const char* what;
        std::vector<ScoreEvent> events;
        double bpm;
        // Left empty, every note keeps its own length. A value replaces it, and 0 stands for
        // holding each note to the end of the pass.
        std::optional<double> fixed_duration;
        // Programs come once per channel, ahead of the first position: in the two-channel case
        // channel 1 stays on 40 although a later event asks for 41. At 100 beats per minute the
        // rounding case has 0.25 beat = 0.15 s, so its first note ends at about 0.9, just where
        // the next one starts, and the key is released once, at 1.05.
        std::vector<std::string> calls;
    } cases[] = {
        {"a chord", {note_event(0, 0, 1, {60, 64, 67})}, 120, {},
         {"0 program 0 0 0", "0 position 0", "0 on 0 60 95", "0 on 0 64 95", "0 on 0 67 95", "0.5 off 0 60",
          "0.5 off 0 64", "0.5 off 0 67", "0.5 complete"}},
        {"a leading rest", {rest_event(0, 0, 1), note_event(1, 1, 1, {62})}, 120, {},
         {"0 program 0 0 0", "0 position 0", "0.5 position 1", "0.5 on 0 62 95", "1 off 0 62", "1 complete"}},
        {"a trailing rest completes after its end", {note_event(0, 0, 1, {62}), rest_event(1, 1, 2)}, 120, {},
         {"0 program 0 0 0", "0 position 0", "0 on 0 62 95", "0.5 position 1", "0.5 off 0 62", "1.5 complete"}},
        {"the same pitch back to back", {note_event(0, 0, 1, {60}), note_event(1, 1, 1, {60})}, 120, {},
         {"0 program 0 0 0", "0 position 0", "0 on 0 60 95", "0.5 position 1", "0.5 off 0 60", "0.5 on 0 60 95",
          "1 off 0 60", "1 complete"}},
        {"overlapping same pitch: struck once, released by the last",
         {note_event(0, 0, 2, {60}), note_event(1, 1, 2, {60})}, 120, {},
         {"0 program 0 0 0", "0 position 0", "0 on 0 60 95", "0.5 position 1", "1.5 off 0 60", "1.5 complete"}},
        {"the same pitch on two channels, each with its first program",
         {note_event(0, 0, 1, {60}, 0, 0), note_event(1, 0, 1, {60}, 1, 40), note_event(2, 1, 1, {62}, 1, 41)}, 120, {},
         {"0 program 0 0 0", "0 program 1 0 40", "0 position 0", "0 on 0 60 95", "0 on 1 60 95", "0.5 position 2",
          "0.5 off 0 60", "0.5 off 1 60", "0.5 on 1 62 95", "1 off 1 62", "1 complete"}},
        {"percussion takes its kit from bank 128", {note_event(0, 0, 1, {38}, 9, 0)}, 60, {},
         {"0 program 9 128 0", "0 position 0", "0 on 9 38 95", "1 off 9 38", "1 complete"}},
        {"a fixed length of 0 sounds until the end of the pass", {note_event(0, 0, 1, {60}), note_event(1, 1, 1, {62})},
         120, 0.0,
         {"0 program 0 0 0", "0 position 0", "0 on 0 60 95", "0.5 position 1", "0.5 on 0 62 95", "0.5 off 0 60",
          "0.5 off 0 62", "0.5 complete"}},
        {"an end rounded past the next start holds the key on",
         {rest_event(0, 0, 1.25), note_event(1, 1.25, 0.25, {60}), note_event(2, 1.5, 0.25, {60})}, 100, {},
         {"0 program 0 0 0", "0 position 0", "0.75 position 1", "0.75 on 0 60 95", "0.9 position 2", "1.05 off 0 60",
          "1.05 complete"}},
        {"rests only: nothing at all", {rest_event(0, 0, 1), rest_event(1, 1, 1)}, 120, {}, {}},
        {"an empty list: nothing at all", {}, 120, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(played(c.events, logged({.bpm = c.bpm, .fixed_duration = c.fixed_duration})), c.calls);
    }
}

TEST_F(PlayedTest, PlayEventSoundsForItsSecondsWithoutReports) {
    // The event's start at beat 5 is ignored and it sounds at once. With no length passed it lasts
    // 0.6 s; the next call passes 0.25 instead.
    EXPECT_EQ(played([this] { player.play_event(note_event(3, 5, 4, {60})); }),
              (std::vector<std::string>{"0 program 0 0 0", "0 on 0 60 95", "0.6 off 0 60"}));
    EXPECT_EQ(played([this] { player.play_event(note_event(3, 5, 4, {60, 67}), 0.25); }),
              (std::vector<std::string>{"0 program 0 0 0", "0 on 0 60 95", "0 on 0 67 95", "0.25 off 0 60",
                                        "0.25 off 0 67"}));
    // The opening stop is still sent for a rest, as played() checks. What remains after it is
    // empty.
    EXPECT_TRUE(played([this] { player.play_event(rest_event(0, 0, 1)); }).empty()) << "a rest plays nothing";
}

TEST_F(PlayedTest, AFailingPositionListenerDoesNotEndTheMusic) {
    PlayOptions options = logged();
    // Replaces the listener alone. The completion report from logged() stays, so its line shows
    // that the play reached its end.
    options.on_position = [](const ScoreEvent&) { throw std::runtime_error("listener failed"); };
    EXPECT_EQ(played({note_event(0, 0, 1, {60}), note_event(1, 1, 1, {62})}, options),
              (std::vector<std::string>{"0 program 0 0 0", "0 on 0 60 95", "0.5 off 0 60", "0.5 on 0 62 95",
                                        "1 off 0 62", "1 complete"}));
}

TEST_F(PlayedTest, AListMadeOnTheWorkerPlaysAsAListHandedOver) {
    // The leading rest makes the comparison cover a position without a note as well as the notes
    // themselves.
    const std::vector<ScoreEvent> events = {rest_event(0, 0, 1), note_event(1, 1, 1, {62})};
    const std::vector<std::string> handed = played(events, logged());
    std::thread::id maker;
    EXPECT_EQ(played([&] {
                  player.play_made_events(
                      [&] {
                          // Written on the worker and read after played() has waited for it, so
                          // the two threads do not touch it at the same time.
                          maker = std::this_thread::get_id();
                          return events;
                      },
                      logged());
              }),
              handed);
    EXPECT_NE(maker, std::this_thread::get_id()) << "made on the worker";
    // A default id would mean that the list was never asked for, which the check before this one
    // would let through.
    EXPECT_NE(maker, std::thread::id());
}

TEST_F(PlayedTest, APlayStoppedWhileItsListIsMadePlaysNothing) {
    // The stop comes while the worker makes the list: only its silence follows.
    EXPECT_EQ(played([&] {
                  player.play_made_events(
                      [&] {
                          // This stop runs on the worker itself. It must return without waiting
                          // for the worker to end, since the worker would then be waiting for
                          // itself.
                          player.stop();
                          return std::vector<ScoreEvent>{note_event(0, 0, 1, {60})};
                      },
                      logged());
              }),
              silence_at("0"));
}

TEST_F(SteppingPlayerTest, RepeatStartsEveryPassAgainAndNeverCompletes) {
    load();
    // One beat takes 0.5 s, so passes start at 0, 0.5 and 1. The stop at 1.25 falls in the middle
    // of the third, whose note gets no note off of its own.
    clock->at(1.25, [this] { player.stop(); });
    player.play_events({note_event(0, 0, 1, {60})}, logged({.repeat = true}));
    player.wait_for_worker();
    // At each turn of the loop the old note is released before the position and the new strike,
    // and the program is not selected again.
    EXPECT_EQ(engine->log->take(),
              concat(concat(silence_at("0"), {"0 program 0 0 0", "0 position 0", "0 on 0 60 95", "0.5 off 0 60",
                                              "0.5 position 0", "0.5 on 0 60 95", "1 off 0 60", "1 position 0",
                                              "1 on 0 60 95"}),
                     silence_at("1.25")));
}

TEST_F(SteppingPlayerTest, StopEndsAWaitWithinOneSliceAndNothingFollows) {
    load();
    // 0.731 / 0.02 = 36.55, so the stop falls in the 37th slice, between 0.72 and 0.74. Without it
    // the 8-beat note would hold the worker for 4 s, or 200 slices.
    clock->at(0.731, [this] { player.stop(); });
    player.play_events({note_event(0, 0, 8, {60}), note_event(1, 8, 1, {62})}, logged());
    player.wait_for_worker();
    const auto waits = clock->waits();
    // The slice length bounds how long a stop can go unnoticed, so a longer wait would make Stop
    // respond more slowly.
    for (double wait : waits) EXPECT_LE(wait, LONGEST_WAIT_SLICE);
    EXPECT_EQ(waits.size(), 37u) << "the 37th slice of 20 ms holds the stop, and no slice follows it";
    EXPECT_EQ(engine->log->take(), concat(concat(silence_at("0"), {"0 program 0 0 0", "0 position 0", "0 on 0 60 95"}),
                                          silence_at("0.731")));
}

TEST_F(LockstepPlayerTest, CloseEndsAPlayThatIsStillGoing) {
    load();
    player.play_events({note_event(0, 0, 1, {60}), note_event(1, 1, 1, {62})}, logged());
    // The lockstep clock moves when the test tells it to. This step lets the worker send its first
    // notes; the next one puts the time inside the first note, which lasts until 0.5.
    clock->advance_to(0);
    clock->advance_to(0.2);
    player.close();
    EXPECT_FALSE(player.ready());
    // Silence comes before the deletion, while the synthesizer still exists. The second note, due
    // at 0.5, is missing because the play has ended.
    EXPECT_EQ(engine->log->take(),
              concat(concat(concat(silence_at("0"), {"0 program 0 0 0", "0 position 0", "0 on 0 60 95"}),
                            silence_at("0.2")),
                     {"0.2 delete synth 1"}));
}

TEST_F(LockstepPlayerTest, ANewPlayStopsThePreviousOneBeforeItStarts) {
    load();
    player.play_events({note_event(0, 0, 8, {60})}, logged());
    clock->advance_to(0);
    // The first play is stopped and its worker has ended before the second strikes anything.
    player.play_events({note_event(0, 0, 8, {72})}, logged());
    // The second worker waits for the first, not the caller: the clock moves
    // on once the second play has struck its note.
    ASSERT_TRUE(test_support::eventually([&] { return contains(engine->log->entries(), "0 on 0 72 95"); }));
    clock->advance_to(1.0);
    player.stop();
    player.wait_for_worker();
    // The second silence at 0 opens the new play and ends the old one. The program is selected
    // again although channel 0 already has it, because every play sets up its own channels.
    EXPECT_EQ(engine->log->take(),
              concat(concat(concat(concat(silence_at("0"), {"0 program 0 0 0", "0 position 0", "0 on 0 60 95"}),
                                   silence_at("0")),
                            {"0 program 0 0 0", "0 position 0", "0 on 0 72 95"}),
                     silence_at("1")));
}

TEST_F(LockstepPlayerTest, ANewPlayReturnsWhileThePreviousListIsStillBeingMade) {
    load();
    // Keeps the first worker inside its maker until the test lets go, which stands for a score
    // that takes long to prepare.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> making = false;
    player.play_made_events(
        [&] {
            making = true;
            released.wait();
            return std::vector<ScoreEvent>{note_event(0, 0, 8, {60})};
        },
        logged());
    // Makes sure the first worker is really inside its maker. Otherwise the second play might
    // replace it before it had begun, and the test would prove nothing.
    ASSERT_TRUE(test_support::eventually([&] { return making.load(); }));
    // Started on another thread so that a call that blocks shows up as a timeout instead of
    // hanging the test.
    auto second = std::async(std::launch::async, [&] { player.play_events({note_event(0, 0, 8, {72})}, logged()); });
    const bool returned = second.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Released before get(): if the second play did wait for the first list, get() would not
    // return while the maker was held.
    release.set_value();
    second.get();
    EXPECT_TRUE(returned) << "the new play waited for the list of the one it replaced";
    // The first play, stopped while its list was made, sounds nothing.
    ASSERT_TRUE(test_support::eventually([&] { return contains(engine->log->entries(), "0 on 0 72 95"); }));
    player.stop();
    player.wait_for_worker();
    // The two silences at 0 are the openings of the two plays. Nothing stands between them, since
    // the first play was stopped before it had a list.
    EXPECT_EQ(engine->log->take(),
              concat(concat(concat(silence_at("0"), silence_at("0")), {"0 program 0 0 0", "0 position 0", "0 on 0 72 95"}),
                     silence_at("0")));
}

// Whether Stop has anything to stop: a play counts from its start until it
// is stopped or ends by itself.
TEST_F(LockstepPlayerTest, PlayingHoldsFromAPlaysStartUntilItIsStopped) {
    load();
    EXPECT_FALSE(player.playing()) << "nothing has played";
    player.play_events({note_event(0, 0, 8, {60})}, logged());
    clock->advance_to(0);
    EXPECT_TRUE(player.playing());
    player.stop();
    // The answer changes with the stop itself, not with the end of the worker, so a button that
    // depends on it can be updated at once.
    EXPECT_FALSE(player.playing()) << "stopped, before its worker has even ended";
    player.wait_for_worker();
}

TEST_F(SteppingPlayerTest, APlayThatEndedByItselfIsNoLongerPlaying) {
    load();
    player.play_events({note_event(0, 0, 1, {60})}, logged());
    player.wait_for_worker();
    // Waiting for the worker first matters: the play is over when its last note is, and until then
    // playing() may still be true.
    EXPECT_FALSE(player.playing());
}

// With the program's own clock and stop flag: a stop wakes the worker at once.
TEST(PlayerWithTheSteadyClock, StopEndsAPlayThatWaitsForALongNote) {
    auto engine = std::make_shared<RecordingEngine>();
    test_support::TempDir dir;
    test_support::write_file(dir / "a.sf2", "RIFF");
    // No clock is passed, so the player uses its own. The log has no time source either, which is
    // why the lines compared below carry no stamp.
    FluidSynthPlayer player(engine);
    player.load_soundfont(dir / "a.sf2");
    // A plain bool is enough because it is read after wait_for_worker(), when the worker that
    // would set it has ended.
    bool completed = false;
    // 100000 beats at the default 120 beats per minute are 50000 s, far longer than a test could
    // wait by accident.
    player.play_events({note_event(0, 0, 100000, {60})}, {.on_complete = [&completed] { completed = true; }});
    // The stop must meet a worker that is already waiting in the note. Stopping before the strike
    // would test a different path.
    ASSERT_TRUE(test_support::eventually([&] {
        const auto calls = engine->log->entries();
        return std::find(calls.begin(), calls.end(), "on 0 60 95") != calls.end();
    }));
    player.stop();
    player.wait_for_worker();  // hangs here for 50000 s if the stop is not seen
    EXPECT_FALSE(completed);
    // A stop works through the channels in rising order, so this is its final call. Being last in
    // the log, it shows that the worker sent nothing afterwards.
    EXPECT_EQ(engine->log->entries().back(), "cc 16 120 0");
}

}  // namespace
}  // namespace brisel

namespace brisel {
namespace {

// A synthesizer call that fails ends the worker; the error goes to the crash
// log under the worker's name, and the lock is free for the next stop.
TEST_F(SteppingPlayerTest, AWorkerThatFailsIsLoggedAndLeavesTheLockFree) {
    test_support::TempDir local;
    // The crash log's place follows this variable, so the report lands in the temporary directory.
    // Declared after that directory, the setting is undone before the directory goes.
    test_support::ScopedEnv local_env("LOCALAPPDATA", local.path().string());
    engine->behaviour.note_on_throws = true;
    load();
    player.play_events({note_event(0, 0, 1, {60})}, logged());
    // Returns although the worker ended with an error, so a failed play does not leave its caller
    // waiting.
    player.wait_for_worker();
    // This call needs the lock that the worker held while the note on threw. It would hang here
    // had the lock not been released.
    player.stop();
    const auto calls = engine->log->take();
    // A play that breaks off reports no completion, so a listener can take the report to mean that
    // the end was reached.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "0 complete"), 0);
    EXPECT_EQ(calls.back(), "0 cc 16 120 0");
    const std::string log = test_support::read_file(crash_log::log_path());
    // Checks both the thread's name and the error's own text, since a report needs the two
    // together to say where it failed and why.
    EXPECT_NE(log.find("Unhandled exception in thread playback"), std::string::npos) << log;
    EXPECT_NE(log.find("note on refused"), std::string::npos) << log;
}

}  // namespace
}  // namespace brisel
