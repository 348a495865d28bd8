// The cue table, and the player's handling of its streams against a fake audio kit.
#include "brisel/sound/earcons.hpp"
#include "support/test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace brisel {
namespace {
using test_support::TempDir;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// What the fake kit holds and records; it outlives the kit, which the player owns.
struct FakeAudio {
    std::optional<std::string> open_error;
    bool fail_create = false;
    bool fail_play = false;
    std::set<AudioKit::Stream> unreadable;        // is_playing fails for these
    std::map<AudioKit::Stream, int> free_failures;  // free fails this often first

    AudioKit::Stream next = 1;
    std::set<AudioKit::Stream> live;     // created, not freed
    std::set<AudioKit::Stream> playing;  // the test ends a sound by erasing it here
    std::vector<std::string> calls;
};

class FakeKit final : public AudioKit {
public:
    explicit FakeKit(FakeAudio& audio) : audio_(audio) {}
    void open_output() override {
        audio_.calls.push_back("open output");
        if (audio_.open_error) throw std::runtime_error(*audio_.open_error);
    }
    Stream create_file_stream(const std::filesystem::path& file) override {
        audio_.calls.push_back("create " + file.filename().string());
        if (audio_.fail_create) throw std::runtime_error("not a sound file");
        audio_.live.insert(audio_.next);
        return audio_.next++;
    }
    void play(Stream stream) override {
        audio_.calls.push_back("play " + std::to_string(stream));
        if (audio_.fail_play) throw std::runtime_error("no channel");
        audio_.playing.insert(stream);
    }
    void stop(Stream stream) override {
        audio_.calls.push_back("stop " + std::to_string(stream));
        audio_.playing.erase(stream);
    }
    bool is_playing(Stream stream) override {
        if (audio_.unreadable.count(stream)) throw std::runtime_error("unknown state");
        return audio_.playing.count(stream) > 0;
    }
    void free_stream(Stream stream) override {
        audio_.calls.push_back("free " + std::to_string(stream));
        if (audio_.free_failures[stream]-- > 0) throw std::runtime_error("free failed");
        audio_.live.erase(stream);
        audio_.playing.erase(stream);
    }

private:
    FakeAudio& audio_;
};

class EarconPlayerTest : public ::testing::Test {
protected:
    EarconPlayerTest() {
        for (const auto& definition : DEFAULT_SOUND_DEFINITIONS)
            test_support::write_file(sounds / definition.filename, "RIFF");
    }
    std::unique_ptr<EarconPlayer> make_player() {
        auto player = std::make_unique<EarconPlayer>(sounds.path(), std::make_unique<FakeKit>(audio));
        audio.calls.clear();
        return player;
    }

    TempDir sounds;
    FakeAudio audio;
};

TEST(SoundDefinitions, TwentyFiveUniqueKeysWithFilesNamedAfterThem) {
    std::set<std::string_view> keys;
    std::set<std::string_view> required;
    for (const auto& definition : DEFAULT_SOUND_DEFINITIONS) {
        SCOPED_TRACE(definition.key);
        keys.insert(definition.key);
        std::string filename(definition.key);
        std::replace(filename.begin(), filename.end(), '_', '-');
        EXPECT_EQ(definition.filename, filename + ".wav");
        EXPECT_FALSE(definition.purpose.empty());
        EXPECT_FALSE(definition.desired_character.empty());
        if (definition.required) required.insert(definition.key);
    }
    EXPECT_EQ(keys.size(), 25u);
    EXPECT_EQ(DEFAULT_SOUND_DEFINITIONS.front().key, "move");
    EXPECT_EQ(DEFAULT_SOUND_DEFINITIONS.back().key, "dictionary");
    // The nine cues the program plays.
    EXPECT_THAT(required, UnorderedElementsAre("move", "measure", "staff_up", "staff_down", "chord_note",
                                               "boundary", "play", "stop", "error"));
}

TEST_F(EarconPlayerTest, EveryKeyPlaysItsOwnFile) {
    auto player = make_player();
    EXPECT_TRUE(player->available());
    EXPECT_EQ(player->initialization_error(), "");
    for (const auto& definition : DEFAULT_SOUND_DEFINITIONS) {
        SCOPED_TRACE(definition.key);
        audio.calls.clear();
        audio.playing.clear();  // the earlier cue has ended
        EXPECT_TRUE(player->play(definition.key));
        EXPECT_EQ(audio.calls.back(), "play " + std::to_string(audio.next - 1));
        EXPECT_EQ(audio.calls[audio.calls.size() - 2], "create " + std::string(definition.filename));
    }
}

TEST_F(EarconPlayerTest, UnknownKeysAndMissingFilesPlayNothing) {
    auto player = make_player();
    ASSERT_TRUE(player->play("move"));
    audio.playing.clear();  // it has ended, but stays held until a play creates a stream
    audio.calls.clear();
    const struct {
        const char* what;
        std::string key;
    } cases[] = {{"keys match exactly", "Move"}, {"not a cue", "beep"}, {"no key", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(player->play(c.key));
    }
    std::filesystem::remove(sounds / "measure.wav");
    EXPECT_FALSE(player->play("measure"));
    // A folder where the file should be is not a sound either.
    std::filesystem::remove(sounds / "rest.wav");
    std::filesystem::create_directory(sounds / "rest.wav");
    EXPECT_FALSE(player->play("rest"));
    // None of that touched a stream, nor freed the finished one.
    EXPECT_THAT(audio.calls, IsEmpty());
    EXPECT_EQ(player->held_streams(), 1u);

    // A file that appears while the program runs plays at its next cue.
    test_support::write_file(sounds / "measure.wav", "RIFF");
    EXPECT_TRUE(player->play("measure"));
}

TEST_F(EarconPlayerTest, WithoutAnOutputEveryPlayIsFalse) {
    audio.open_error = "Audio target 'alsa' not available";
    auto player = make_player();
    EXPECT_FALSE(player->available());
    EXPECT_EQ(player->initialization_error(), "Audio target 'alsa' not available");
    for (const auto& definition : DEFAULT_SOUND_DEFINITIONS) EXPECT_FALSE(player->play(definition.key));
    EXPECT_THAT(audio.calls, IsEmpty());  // not even the file is looked at through the kit
}

TEST_F(EarconPlayerTest, CuesOverlapAndFinishedOnesAreFreedByTheNextPlay) {
    auto player = make_player();
    EXPECT_TRUE(player->play("move"));
    EXPECT_TRUE(player->play("move"));
    EXPECT_EQ(player->held_streams(), 2u);
    EXPECT_THAT(audio.playing, ElementsAre(1, 2));  // nothing stopped or restarted

    audio.playing.erase(1);  // the first has ended
    audio.calls.clear();
    EXPECT_TRUE(player->play("measure"));
    EXPECT_THAT(audio.calls, ElementsAre("free 1", "create measure.wav", "play 3"));
    EXPECT_EQ(player->held_streams(), 2u);
    EXPECT_THAT(audio.live, ElementsAre(2, 3));
}

TEST_F(EarconPlayerTest, AStreamThatFailsIsNotPlayedAndIsFreedLater) {
    auto player = make_player();
    audio.fail_create = true;
    EXPECT_FALSE(player->play("move"));
    EXPECT_EQ(player->held_streams(), 0u);

    audio.fail_create = false;
    audio.fail_play = true;
    EXPECT_FALSE(player->play("move"));
    EXPECT_EQ(player->held_streams(), 1u);  // held, though it never started

    audio.fail_play = false;
    audio.calls.clear();
    EXPECT_TRUE(player->play("move"));
    EXPECT_THAT(audio.calls, ElementsAre("free 1", "create move.wav", "play 2"));
    EXPECT_THAT(audio.live, ElementsAre(2));
}

TEST_F(EarconPlayerTest, StreamsWhoseStateCannotBeReadOrThatWillNotFreeAreDropped) {
    auto player = make_player();
    ASSERT_TRUE(player->play("move"));     // 1: its state cannot be read
    ASSERT_TRUE(player->play("measure"));  // 2: ends, and its first free fails
    ASSERT_TRUE(player->play("rest"));     // 3: ends, and will never free
    ASSERT_TRUE(player->play("chord"));    // 4: still sounding
    audio.unreadable = {1};
    audio.playing = {4};
    audio.free_failures = {{2, 1}, {3, 10}};
    audio.calls.clear();
    EXPECT_TRUE(player->play("error"));
    EXPECT_THAT(audio.calls, ElementsAre("free 1", "free 2", "free 2", "free 3", "free 3", "create error.wav",
                                         "play 5"));
    EXPECT_EQ(player->held_streams(), 2u);  // 4 and 5
    EXPECT_THAT(audio.live, ElementsAre(3, 4, 5));
}

TEST_F(EarconPlayerTest, CloseStopsAndFreesEverythingAndTheOutputStays) {
    auto player = make_player();
    ASSERT_TRUE(player->play("play"));
    ASSERT_TRUE(player->play("stop"));
    audio.free_failures = {{1, 1}};
    audio.calls.clear();
    player->close();
    EXPECT_THAT(audio.calls, ElementsAre("stop 1", "free 1", "stop 2", "free 2"));
    EXPECT_EQ(player->held_streams(), 0u);
    EXPECT_TRUE(player->available());
    EXPECT_TRUE(player->play("move"));
    player->close();
    player->close();
    EXPECT_EQ(player->held_streams(), 0u);
}

}  // namespace
}  // namespace brisel
