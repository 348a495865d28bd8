// The MIDI input service against a fake port layer: decoding, states, and
// the texts the user reads when listing or opening fails.
#include "brisel/sound/midi_input.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace brisel {
namespace {
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the fake MIDI system holds and records; shared by the layer and its ports.
struct FakeMidiSystem {
    std::vector<std::string> names;
    std::optional<std::string> create_error;
    bool no_midi_system = false;  // no MIDI system answers at all
    std::optional<std::string> names_error;
    std::optional<std::string> open_error;
    std::optional<std::string> cancel_error;
    int close_failures = 0;  // how many close_port calls fail before one succeeds

    std::vector<std::string> calls;
    MidiInputPort::Receiver receiver;  // the one set last

    // Delivers raw bytes as the driver would.
    void send(std::vector<unsigned char> bytes) { receiver(bytes); }
};

class FakePort final : public MidiInputPort {
public:
    explicit FakePort(FakeMidiSystem& system) : system_(system) {}
    ~FakePort() override { system_.calls.push_back("destroy"); }

    std::vector<std::string> port_names() override {
        system_.calls.push_back("names");
        if (system_.names_error) throw MidiPortError(*system_.names_error);
        return system_.names;
    }
    void open_port(unsigned number, const std::string& port_name) override {
        system_.calls.push_back("open " + std::to_string(number) + " " + port_name);
        if (system_.open_error) throw MidiPortError(*system_.open_error);
    }
    void ignore_types(bool system_exclusive, bool timing, bool active_sensing) override {
        system_.calls.push_back("ignore " + std::to_string(system_exclusive) + std::to_string(timing) +
                                std::to_string(active_sensing));
    }
    void set_callback(Receiver receiver) override {
        system_.calls.push_back("set callback");
        system_.receiver = std::move(receiver);
    }
    void cancel_callback() override {
        system_.calls.push_back("cancel callback");
        if (system_.cancel_error) throw MidiPortError(*system_.cancel_error);
    }
    void close_port() override {
        system_.calls.push_back("close");
        if (system_.close_failures > 0) {
            --system_.close_failures;
            throw MidiPortError("close failed");
        }
    }

private:
    FakeMidiSystem& system_;
};

class FakeLayer final : public MidiPortLayer {
public:
    explicit FakeLayer(FakeMidiSystem& system) : system_(system) {}
    std::unique_ptr<MidiInputPort> create_input() override {
        system_.calls.push_back("create");
        if (system_.no_midi_system) throw MidiSystemUnavailable();
        if (system_.create_error) throw MidiPortError(*system_.create_error);
        return std::make_unique<FakePort>(system_);
    }

private:
    FakeMidiSystem& system_;
};

class MidiInputServiceTest : public ::testing::Test {
protected:
    MidiInputService make_service() {
        return MidiInputService([this](const MidiMessage& message) { received.push_back(message); },
                                std::make_shared<FakeLayer>(system));
    }

    FakeMidiSystem system;
    std::vector<MidiMessage> received;
};

MidiMessage note(std::string type, int number, int velocity, int channel) {
    return MidiMessage{std::move(type), number, velocity, channel, std::nullopt, std::nullopt};
}

TEST_F(MidiInputServiceTest, DecodesNoteAndControllerMessagesAndDropsTheRest) {
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        std::optional<MidiMessage> record;
    } cases[] = {
        {"note on", {0x9F, 72, 100}, note("note_on", 72, 100, 15)},
        {"note on of velocity 0 ends the note", {0x90, 60, 0}, note("note_off", 60, 0, 0)},
        {"note off keeps its release velocity", {0x80, 60, 64}, note("note_off", 60, 64, 0)},
        {"sustain pedal on channel 3", {0xB3, 64, 127}, MidiMessage{"control_change", std::nullopt, 0, 3, 64, 127}},
        {"note on missing its velocity", {0x90, 60}, note("note_off", 60, 0, 0)},
        {"note on with no data at all", {0x90}, note("note_off", 0, 0, 0)},
        {"bytes after the third are ignored", {0x91, 61, 90, 5}, note("note_on", 61, 90, 1)},
        {"polyphonic pressure", {0xA0, 60, 30}, std::nullopt},
        {"program change", {0xC0, 5}, std::nullopt},
        {"channel pressure", {0xD0, 40}, std::nullopt},
        {"pitch bend", {0xE0, 0, 64}, std::nullopt},
        {"timing clock", {0xF8}, std::nullopt},
        {"active sensing", {0xFE}, std::nullopt},
        {"system exclusive", {0xF0, 0x7E, 0xF7}, std::nullopt},
        {"empty message", {}, std::nullopt},
    };
    auto service = make_service();
    system.names = {"Keys"};
    service.open("Keys");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        received.clear();
        system.send(c.bytes);
        if (c.record) {
            EXPECT_THAT(received, ElementsAre(*c.record));
        } else {
            EXPECT_THAT(received, IsEmpty());
        }
        EXPECT_EQ(decode_midi_message(c.bytes), c.record);
    }
}

TEST_F(MidiInputServiceTest, ACallbackThatFailsLosesOnlyThatMessage) {
    int calls = 0;
    MidiInputService service(
        [&](const MidiMessage&) {
            ++calls;
            throw std::runtime_error("handler failed");
        },
        std::make_shared<FakeLayer>(system));
    system.names = {"Keys"};
    service.open("Keys");
    EXPECT_NO_THROW(system.send({0x90, 60, 100}));
    EXPECT_NO_THROW(system.send({0x80, 60, 0}));
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(service.connected());
}

TEST_F(MidiInputServiceTest, ListsThePortNamesInOrderWithAFreshObjectClosedAtOnce) {
    auto service = make_service();
    EXPECT_THAT(service.input_names(), IsEmpty());
    system.names = {"Midi Through:Midi Through Port-0 14:0", "Keystation 61:Keystation 61 MIDI 1 20:0"};
    system.calls.clear();
    EXPECT_EQ(service.input_names(), system.names);
    EXPECT_THAT(system.calls, ElementsAre("create", "names", "close", "destroy"));
    EXPECT_FALSE(service.connected());
}

TEST_F(MidiInputServiceTest, ListingFailuresNameWhatFailed) {
    auto service = make_service();
    system.create_error = "No MIDI system could be reached: the JACK server could not be reached.";
    try {
        service.input_names();
        FAIL() << "listing succeeded";
    } catch (const MidiInputError& error) {
        EXPECT_STREQ(error.what(),
                     "Could not list MIDI input devices. RtMidi reported: No MIDI system could be reached: the "
                     "JACK server could not be reached.");
    }

    // A computer without any MIDI system is told so in one sentence, for
    // listing and opening alike.
    system.create_error.reset();
    system.no_midi_system = true;
    for (const auto& action : std::vector<std::function<void()>>{[&] { service.input_names(); },
                                                                 [&] { service.open("Keys"); }}) {
        try {
            action();
            ADD_FAILURE() << "no failure";
        } catch (const MidiInputError& error) {
            EXPECT_STREQ(error.what(), "No MIDI system is available on this computer.");
        }
    }
    EXPECT_FALSE(service.connected());
    system.no_midi_system = false;

    // The listing object is closed even when reading the names failed.
    system.create_error.reset();
    system.names_error = "The MIDI input devices could not be listed.";
    system.calls.clear();
    EXPECT_THROW(service.input_names(), MidiInputError);
    EXPECT_THAT(system.calls, ElementsAre("create", "names", "close", "destroy"));
}

TEST_F(MidiInputServiceTest, OpensTheFirstPortOfThatNameAndDeliversItsMessages) {
    auto service = make_service();
    system.names = {"Piano", "Keys", "Keys"};
    service.open("Keys");
    EXPECT_THAT(system.calls, ElementsAre("create", "names", "open 1 Bexmoor Lirovel", "ignore 101",
                                          "set callback"));
    EXPECT_TRUE(service.connected());
    EXPECT_EQ(service.device_name(), "Keys");
    EXPECT_EQ(service.backend(), "rtmidi");
    system.send({0x90, 64, 80});
    EXPECT_THAT(received, ElementsAre(note("note_on", 64, 80, 0)));
}

TEST_F(MidiInputServiceTest, OpeningAnotherPortClosesTheFirstBeforeOpening) {
    auto service = make_service();
    system.names = {"Piano", "Keys"};
    service.open("Piano");
    system.calls.clear();
    service.open("Keys");
    EXPECT_THAT(system.calls, ElementsAre("cancel callback", "close", "destroy", "create", "names",
                                          "open 1 Bexmoor Lirovel", "ignore 101", "set callback"));
    EXPECT_EQ(service.device_name(), "Keys");
}

TEST_F(MidiInputServiceTest, APortNoLongerListedIsReportedWithItsNameQuoted) {
    const struct {
        std::string name;
        std::string message;
    } cases[] = {
        {"Keys 2", "Could not open MIDI input Keys 2. RtMidi reported: MIDI input 'Keys 2' is no longer available."},
        {"Ana's keyboard",
         "Could not open MIDI input Ana's keyboard. RtMidi reported: MIDI input \"Ana's keyboard\" is no longer "
         "available."},
        {"Keys\t", "Could not open MIDI input Keys\t. RtMidi reported: MIDI input 'Keys\\t' is no longer available."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto service = make_service();
        system.names = {"Piano"};
        service.open("Piano");
        try {
            service.open(c.name);
            FAIL() << "opening succeeded";
        } catch (const MidiInputError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
        // The port open before is gone too.
        EXPECT_FALSE(service.connected());
        EXPECT_EQ(service.device_name(), "");
        EXPECT_EQ(service.backend(), "");
    }
}

TEST_F(MidiInputServiceTest, AFailureOfThePortLibraryWhileOpeningLeavesNothingOpen) {
    auto service = make_service();
    system.names = {"Keys"};
    system.open_error = "The MIDI input port could not be opened (MidiInAlsa::openPort: error creating port).";
    try {
        service.open("Keys");
        FAIL() << "opening succeeded";
    } catch (const MidiInputError& error) {
        EXPECT_STREQ(error.what(),
                     "Could not open MIDI input Keys. RtMidi reported: The MIDI input port could not be opened "
                     "(MidiInAlsa::openPort: error creating port).");
    }
    EXPECT_FALSE(service.connected());
    EXPECT_EQ(system.calls.back(), "destroy");
}

TEST_F(MidiInputServiceTest, ClosingStopsDeliveryThenClosesAndNeverFails) {
    auto service = make_service();
    system.names = {"Keys"};
    service.open("Keys");
    system.cancel_error = "cancel failed";
    system.close_failures = 1;  // the close is tried once more
    system.calls.clear();
    EXPECT_NO_THROW(service.close());
    EXPECT_THAT(system.calls, ElementsAre("cancel callback", "close", "close", "destroy"));
    EXPECT_FALSE(service.connected());
    EXPECT_EQ(service.device_name(), "");

    // A second close has nothing to do.
    system.calls.clear();
    service.close();
    EXPECT_THAT(system.calls, IsEmpty());

    // A port that will not close at all is given up on quietly.
    service.open("Keys");
    system.close_failures = 5;
    system.calls.clear();
    EXPECT_NO_THROW(service.close());
    EXPECT_THAT(system.calls, ElementsAre("cancel callback", "close", "close", "destroy"));
}

TEST_F(MidiInputServiceTest, TheServiceClosesItsPortWhenItGoes) {
    {
        auto service = make_service();
        system.names = {"Keys"};
        service.open("Keys");
        system.calls.clear();
    }
    EXPECT_THAT(system.calls, ElementsAre("cancel callback", "close", "destroy"));
}

}  // namespace
}  // namespace brisel
