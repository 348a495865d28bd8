#include "brisel/sound/rtmidi_ports.hpp"

#include "crash_log.hpp"

#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <mutex>
#include <string_view>
#include <utility>

namespace brisel {
namespace {

RtMidi::Api api_of(MidiSystem system) {
    return system == MidiSystem::jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
}

std::string failure_of(MidiSystem system) {
    return system == MidiSystem::jack ? "the JACK server could not be reached"
                                      : "the ALSA sequencer could not be opened";
}

// RtMidi's own texts name its internals ("MidiInAlsa::initialize: ..."): the
// user reads our sentence, and RtMidi's words go to the log beside it, for
// whoever helps them.
void log_detail(std::string_view sentence, std::string detail) {
    while (!detail.empty() && (detail.back() == '.' || detail.back() == '\n')) detail.pop_back();
    crash_log::write(crash_log::header("MIDI input") + std::string(sentence) + ". RtMidi reported: " + detail + "\n");
}

// One RtMidi input object. RtMidi reports its problems through an error
// callback when one is set, and otherwise throws or prints them; the callback
// is set for the object's whole life so that nothing RtMidi reports can throw
// on its own input thread, and each call checks afterwards what was reported.
class RtMidiInputPort final : public MidiInputPort {
public:
    explicit RtMidiInputPort(std::unique_ptr<RtMidiIn> input) : input_(std::move(input)) {
        input_->setErrorCallback(&RtMidiInputPort::collect_report, this);
    }

    ~RtMidiInputPort() override {
        // The input object (and with it RtMidi's input thread) goes before the
        // receiver and the report list that its thread may still be using.
        input_.reset();
    }

    // Empty when the MIDI system answered; otherwise what RtMidi said.
    std::string probe() {
        start_call();
        input_->getPortCount();
        std::lock_guard lock(reports_mutex_);
        return reports_.empty() ? std::string() : reports_.front().second;
    }

    std::vector<std::string> port_names() override {
        start_call();
        std::vector<std::string> names;
        const unsigned count = input_->getPortCount();
        for (unsigned number = 0; number < count; ++number) names.push_back(input_->getPortName(number));
        finish_call("The MIDI input devices could not be listed");
        return names;
    }

    void open_port(unsigned number, const std::string& port_name) override {
        start_call();
        input_->openPort(number, port_name);
        finish_call("The MIDI input port could not be opened");
    }

    void ignore_types(bool system_exclusive, bool timing, bool active_sensing) override {
        start_call();
        input_->ignoreTypes(system_exclusive, timing, active_sensing);
        finish_call("The MIDI message filter could not be set");
    }

    void set_callback(Receiver receiver) override {
        start_call();
        receiver_ = std::move(receiver);
        input_->setCallback(&RtMidiInputPort::deliver, this);
        finish_call("MIDI messages could not be received");
    }

    void cancel_callback() override {
        start_call();
        input_->cancelCallback();
        finish_call("MIDI message delivery could not be stopped");
    }

    void close_port() override {
        start_call();
        input_->closePort();
        finish_call("The MIDI input port could not be closed");
    }

private:
    // Runs on RtMidi's input thread; nothing may escape it.
    static void deliver(double, std::vector<unsigned char>* message, void* self) noexcept {
        if (message == nullptr) return;
        try {
            static_cast<RtMidiInputPort*>(self)->receiver_(*message);
        } catch (...) {
        }
    }

    // May run on any thread, RtMidi's input thread included.
    static void collect_report(RtMidiError::Type type, const std::string& text, void* self) noexcept {
        auto& port = *static_cast<RtMidiInputPort*>(self);
        try {
            std::lock_guard lock(port.reports_mutex_);
            port.reports_.emplace_back(type, text);
        } catch (...) {
        }
    }

    void start_call() {
        std::lock_guard lock(reports_mutex_);
        reports_.clear();
    }

    // Warnings (a port that vanished, a callback already cancelled) are
    // RtMidi's way of saying it did nothing; only errors fail the call.
    void finish_call(std::string_view sentence) {
        std::lock_guard lock(reports_mutex_);
        const auto error = std::find_if(reports_.begin(), reports_.end(), [](const auto& report) {
            return report.first != RtMidiError::WARNING && report.first != RtMidiError::DEBUG_WARNING;
        });
        if (error != reports_.end()) {
            log_detail(sentence, error->second);
            throw MidiPortError(std::string(sentence) + ".");
        }
    }

    std::unique_ptr<RtMidiIn> input_;
    Receiver receiver_;
    std::mutex reports_mutex_;
    std::vector<std::pair<RtMidiError::Type, std::string>> reports_;
};

class RtMidiPortLayer final : public MidiPortLayer {
public:
    RtMidiPortLayer(std::vector<MidiSystem> systems, std::string client_name)
        : systems_(std::move(systems)), client_name_(std::move(client_name)) {}

    std::unique_ptr<MidiInputPort> create_input() override {
        std::vector<RtMidi::Api> compiled;
        RtMidi::getCompiledApi(compiled);
        bool tried = false;
        for (const MidiSystem system : systems_) {
            if (std::find(compiled.begin(), compiled.end(), api_of(system)) == compiled.end()) continue;
            try {
                auto port = std::make_unique<RtMidiInputPort>(std::make_unique<RtMidiIn>(api_of(system), client_name_));
                const std::string problem = port->probe();
                if (problem.empty()) return port;
                log_detail(failure_of(system), problem);
            } catch (const RtMidiError& error) {
                log_detail(failure_of(system), error.getMessage());
            }
            tried = true;
        }
        if (!tried) {
            throw MidiPortError(
                "MIDI input support is not installed. Install the RtMidi library built with ALSA or JACK "
                "support (the Debian package librtmidi6).");
        }
        throw MidiSystemUnavailable();
    }

private:
    std::vector<MidiSystem> systems_;
    std::string client_name_;
};

}  // namespace

std::shared_ptr<MidiPortLayer> make_rtmidi_port_layer(std::vector<MidiSystem> systems, std::string client_name) {
    return std::make_shared<RtMidiPortLayer>(std::move(systems), std::move(client_name));
}

}  // namespace brisel
