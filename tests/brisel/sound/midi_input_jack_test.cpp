// The MIDI input service against a real MIDI system: a private JACK server
// and a second RtMidi client that plays the keyboard.
#include "brisel/sound/midi_input.hpp"
#include "brisel/sound/rtmidi_ports.hpp"
#include "support/jack_server.hpp"
#include "support/test_support.hpp"
#include "crash_log.hpp"

#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
// Every JACK client opens JACK's metadata store (Berkeley DB, shared by all
// servers of the machine); when another test's server removes it meanwhile,
// the library keeps what it had allocated.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdb-5.3.so\n"; }
#endif

namespace brisel {
namespace {
using test_support::eventually;
using test_support::JackServer;
using test_support::ScopedEnv;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// JACK names a client's socket after the client and the user only, so tests
// running side by side (each with its own server) need client names of their own.
std::string unique_client(const std::string& base) { return base + "-" + std::to_string(::getpid()); }
const std::string KEYBOARD_CLIENT = unique_client("lirovel-test-keyboard");

std::shared_ptr<MidiPortLayer> ports(std::vector<MidiSystem> systems) {
    return make_rtmidi_port_layer(std::move(systems), unique_client("lirovel-test-input"));
}

// A message the tests send only to learn that the connection carries messages:
// JACK makes a new connection part of its graph a cycle or more after the call,
// and a message sent before that goes nowhere.
const std::vector<unsigned char> PROBE = {0xBF, 0x77, 0};
const MidiMessage PROBE_RECORD{"control_change", std::nullopt, 0, 15, 0x77, 0};

// Collects what the driver's thread delivers, apart from the probes.
class Inbox {
public:
    MidiInputService::Callback callback() {
        return [this](const MidiMessage& message) {
            std::lock_guard lock(mutex_);
            if (message == PROBE_RECORD) {
                ++probes_;
            } else {
                messages_.push_back(message);
            }
        };
    }
    std::vector<MidiMessage> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    int probes() const {
        std::lock_guard lock(mutex_);
        return probes_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<MidiMessage> messages_;
    int probes_ = 0;
};

// The keyboard: a JACK MIDI output port that our input can be connected to.
class Keyboard {
public:
    Keyboard() : out_(RtMidi::UNIX_JACK, KEYBOARD_CLIENT) { out_.openVirtualPort("keys"); }
    void send(std::vector<unsigned char> bytes) { out_.sendMessage(&bytes); }
    // Sends probes until one arrives: from then on the connection carries every message, in order.
    bool reaches(const Inbox& inbox) {
        const int before = inbox.probes();
        return eventually([&] {
            send(PROBE);
            return inbox.probes() > before;
        });
    }

private:
    RtMidiOut out_;
};

std::string keyboard_port(const std::vector<std::string>& names) {
    const auto found = std::find_if(names.begin(), names.end(), [](const std::string& name) {
        return name.find(KEYBOARD_CLIENT + ":keys") != std::string::npos;
    });
    return found == names.end() ? std::string() : *found;
}

bool alsa_sequencer_present() { return std::filesystem::exists("/dev/snd/seq"); }

class MidiInputOverJack : public ::testing::Test {
protected:
    JackServer server;
    ScopedEnv server_name{"JACK_DEFAULT_SERVER", server.name()};
};

TEST_F(MidiInputOverJack, NotesAndTheSustainPedalArriveDecodedAndInOrder) {
    Keyboard keyboard;
    Inbox inbox;
    MidiInputService service(inbox.callback(), ports({MidiSystem::jack}));
    const std::string port = keyboard_port(service.input_names());
    ASSERT_NE(port, "");
    service.open(port);
    EXPECT_TRUE(service.connected());
    EXPECT_EQ(service.device_name(), port);
    ASSERT_TRUE(keyboard.reaches(inbox));

    keyboard.send({0x90, 60, 100});  // note on
    keyboard.send({0xC0, 5});        // program change: dropped
    keyboard.send({0x80, 60, 64});   // note off with release velocity
    keyboard.send({0xF8});           // clock: let through by RtMidi, dropped by us
    keyboard.send({0x93, 62, 0});    // note on of velocity 0 on channel 3
    keyboard.send({0xB0, 64, 127});  // sustain pedal down
    keyboard.send({0xE0, 0, 64});    // pitch bend: dropped
    keyboard.send({0x9F, 72, 1});    // the last message, to know all have come
    ASSERT_TRUE(eventually([&] { return inbox.messages().size() >= 5; })) << server.log();
    EXPECT_THAT(inbox.messages(),
                ElementsAre(MidiMessage{"note_on", 60, 100, 0, std::nullopt, std::nullopt},
                            MidiMessage{"note_off", 60, 64, 0, std::nullopt, std::nullopt},
                            MidiMessage{"note_off", 62, 0, 3, std::nullopt, std::nullopt},
                            MidiMessage{"control_change", std::nullopt, 0, 0, 64, 127},
                            MidiMessage{"note_on", 72, 1, 15, std::nullopt, std::nullopt}));

    // Closed, then opened again: the port works as before.
    service.close();
    EXPECT_FALSE(service.connected());
    service.open(port);
    ASSERT_TRUE(keyboard.reaches(inbox)) << server.log();
    // Sent again until it comes: under a heavily loaded run a message of a
    // fresh connection has been seen to go missing, which is JACK's doing.
    ASSERT_TRUE(eventually([&] {
        keyboard.send({0x90, 61, 90});
        return eventually([&] { return inbox.messages().size() >= 6; }, std::chrono::seconds(5));
    })) << server.log();
    const std::vector<MidiMessage> received = inbox.messages();
    for (std::size_t i = 5; i < received.size(); ++i) {
        EXPECT_EQ(received[i], (MidiMessage{"note_on", 61, 90, 0, std::nullopt, std::nullopt}));
    }
}

TEST_F(MidiInputOverJack, APortThatIsGoneCannotBeOpened) {
    Inbox inbox;
    MidiInputService service(inbox.callback(), ports({MidiSystem::jack}));
    std::string port;
    {
        Keyboard keyboard;
        port = keyboard_port(service.input_names());
        ASSERT_NE(port, "");
    }
    ASSERT_TRUE(eventually([&] { return keyboard_port(service.input_names()).empty(); }));
    try {
        service.open(port);
        FAIL() << "opening succeeded";
    } catch (const MidiInputError& error) {
        EXPECT_EQ(error.what(), "Could not open MIDI input " + port + ". RtMidi reported: MIDI input '" + port +
                                    "' is no longer available.");
    }
    EXPECT_FALSE(service.connected());
}

TEST_F(MidiInputOverJack, WithoutTheAlsaSequencerTheProgramsOwnOrderFallsBackToJack) {
    if (alsa_sequencer_present()) GTEST_SKIP() << "the ALSA sequencer is there, so it is used";
    Keyboard keyboard;
    Inbox inbox;
    MidiInputService service(inbox.callback(), ports(default_midi_systems()));
    const std::string port = keyboard_port(service.input_names());
    ASSERT_NE(port, "");
    service.open(port);
    ASSERT_TRUE(keyboard.reaches(inbox));
    keyboard.send({0x90, 67, 70});
    ASSERT_TRUE(eventually([&] { return !inbox.messages().empty(); }));
    EXPECT_EQ(inbox.messages().front(), (MidiMessage{"note_on", 67, 70, 0, std::nullopt, std::nullopt}));
}

TEST(MidiInputWithoutAMidiSystem, ListingSaysThatNoMidiSystemIsAvailableAndLogsWhatRtMidiSaid) {
    if (alsa_sequencer_present()) GTEST_SKIP() << "the ALSA sequencer is there";
    ScopedEnv no_server("JACK_DEFAULT_SERVER", JackServer::unused_name());
    test_support::TempDir logs;
    ScopedEnv log_folder("LOCALAPPDATA", logs.path().string());
    MidiInputService service([](const MidiMessage&) {}, ports(default_midi_systems()));
    try {
        service.input_names();
        FAIL() << "listing succeeded";
    } catch (const MidiInputError& error) {
        EXPECT_STREQ(error.what(), "No MIDI system is available on this computer.");
    }
    EXPECT_THROW(service.open("Keys"), MidiInputError);
    EXPECT_FALSE(service.connected());
    // RtMidi's own words, for whoever helps the user, are in the log.
    const std::string log = test_support::read_file(crash_log::log_path());
    EXPECT_THAT(log, HasSubstr("the ALSA sequencer could not be opened. RtMidi reported: "));
    EXPECT_THAT(log, HasSubstr("the JACK server could not be reached. RtMidi reported: "));
}

}  // namespace
}  // namespace brisel
