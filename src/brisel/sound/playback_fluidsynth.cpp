/*
 * Binds FluidSynth at run time and drives synthesizers through the resulting function table.
 * load_library has to succeed before create_synthesizer, which gives each synthesizer its own
 * share of the table, so playing notes never touches the engine's mutex. A synthesizer creates its
 * settings, then the synth from them, and start_audio may add a driver that pulls sound from that
 * synth; without one, the caller pulls it with render.
 */
#include "brisel/sound/playback_fluidsynth.hpp"

#include "brisel/support/text.hpp"

#include <fluidsynth.h>

#include <algorithm>
#include <fstream>
#include <string_view>

namespace brisel {

// Every FluidSynth function the program calls, looked up by name.
struct FluidSynthApi {
    // Each slot takes its type from the declaration in fluidsynth.h. decltype does not evaluate
    // its operand, so naming a function here creates no reference for the linker to satisfy.
    decltype(&::new_fluid_settings) new_settings;
    decltype(&::fluid_settings_setstr) settings_setstr;
    decltype(&::fluid_settings_setint) settings_setint;
    decltype(&::fluid_settings_setnum) settings_setnum;
    decltype(&::fluid_settings_foreach_option) settings_foreach_option;
    decltype(&::new_fluid_synth) new_synth;
    decltype(&::new_fluid_audio_driver) new_audio_driver;
    decltype(&::fluid_synth_sfload) synth_sfload;
    decltype(&::fluid_synth_program_select) synth_program_select;
    decltype(&::fluid_synth_noteon) synth_noteon;
    decltype(&::fluid_synth_noteoff) synth_noteoff;
    decltype(&::fluid_synth_cc) synth_cc;
    decltype(&::fluid_synth_write_float) synth_write_float;
    decltype(&::fluid_synth_get_program) synth_get_program;
    decltype(&::delete_fluid_audio_driver) delete_audio_driver;
    decltype(&::delete_fluid_synth) delete_synth;
    decltype(&::delete_fluid_settings) delete_settings;

    // Either all slots are filled or this throws at the first name the library lacks, so a table
    // that exists can be called without null checks. The slots have no initialisers: a new one
    // needs its own resolve line here.
    explicit FluidSynthApi(const synth_library::OpenedLibrary& library) {
        resolve(library, new_settings, "new_fluid_settings");
        resolve(library, settings_setstr, "fluid_settings_setstr");
        resolve(library, settings_setint, "fluid_settings_setint");
        resolve(library, settings_setnum, "fluid_settings_setnum");
        resolve(library, settings_foreach_option, "fluid_settings_foreach_option");
        resolve(library, new_synth, "new_fluid_synth");
        resolve(library, new_audio_driver, "new_fluid_audio_driver");
        resolve(library, synth_sfload, "fluid_synth_sfload");
        resolve(library, synth_program_select, "fluid_synth_program_select");
        resolve(library, synth_noteon, "fluid_synth_noteon");
        resolve(library, synth_noteoff, "fluid_synth_noteoff");
        resolve(library, synth_cc, "fluid_synth_cc");
        resolve(library, synth_write_float, "fluid_synth_write_float");
        resolve(library, synth_get_program, "fluid_synth_get_program");
        resolve(library, delete_audio_driver, "delete_fluid_audio_driver");
        resolve(library, delete_synth, "delete_fluid_synth");
        resolve(library, delete_settings, "delete_fluid_settings");
    }

private:
    template <class Function>
    static void resolve(const synth_library::OpenedLibrary& library, Function& slot, const char* name) {
        // The lookup yields a bare address, so nothing checks that the name fits the slot's type.
        // The two passed to resolve have to agree.
        slot = reinterpret_cast<Function>(library.function(name));
    }
};

// Once the constructor has returned, settings and synth are non-null. The driver stays null until
// start_audio opens one, and the destructor relies on that to know whether there is one to delete.
struct FluidSynthSynthesizer::Objects {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_audio_driver_t* driver = nullptr;
};

FluidSynthEngine::FluidSynthEngine(FluidSynthOptions options) : options_(std::move(options)) {}

const std::shared_ptr<FluidSynthEngine>& FluidSynthEngine::shared() {
    static const auto engine = std::make_shared<FluidSynthEngine>();
    return engine;
}

void FluidSynthEngine::load_library() {
    std::lock_guard lock(mutex_);
    // The mutex is held for the whole search, so a caller arriving meanwhile waits and then leaves
    // here. If opening or resolving throws, api_ is still null and the next call starts again.
    if (api_) return;
    const auto library = synth_library::open_fluidsynth_library(options_.search());
    // The table keeps only addresses, not the library object, which ends with this call. They stay
    // valid because its handle is never closed.
    api_ = std::make_shared<const FluidSynthApi>(library);
    library_path_ = library.path();
}

std::unique_ptr<Synthesizer> FluidSynthEngine::create_synthesizer() {
    std::shared_ptr<const FluidSynthApi> api;
    {
        // Only the pointer is copied under the lock; building the synthesizer, which is slower,
        // happens outside it.
        std::lock_guard lock(mutex_);
        api = api_;
    }
    if (!api) throw std::logic_error("the FluidSynth library is not loaded");
    return std::make_unique<FluidSynthSynthesizer>(std::move(api), options_);
}

std::string FluidSynthEngine::library_path() const {
    std::lock_guard lock(mutex_);
    return library_path_;
}

FluidSynthSynthesizer::FluidSynthSynthesizer(std::shared_ptr<const FluidSynthApi> api, const FluidSynthOptions& options)
    : api_(std::move(api)), audio_drivers_(options.audio_drivers), objects_(std::make_unique<Objects>()) {
    objects_->settings = api_->new_settings();
    if (!objects_->settings) throw PlaybackError("FluidSynth could not create its settings.");
    // These values go in before the caller's maps, so an entry of the same name wins:
    // "synth.midi-channels" set to 16 in integer_settings replaces the 256. All of them have to be
    // in place before new_synth, which builds the synthesizer from them.
    api_->settings_setnum(objects_->settings, "synth.gain", 0.2);
    api_->settings_setnum(objects_->settings, "synth.sample-rate", 44100.0);
    api_->settings_setint(objects_->settings, "synth.midi-channels", 256);
    for (const auto& [name, value] : options.text_settings)
        api_->settings_setstr(objects_->settings, name.c_str(), value.c_str());
    for (const auto& [name, value] : options.integer_settings)
        api_->settings_setint(objects_->settings, name.c_str(), value);
    objects_->synth = api_->new_synth(objects_->settings);
    if (!objects_->synth) {
        // A destructor does not run for an object whose constructor throws, so the settings have
        // to be released by hand.
        api_->delete_settings(objects_->settings);
        throw PlaybackError("FluidSynth could not create a synthesizer.");
    }
}

FluidSynthSynthesizer::~FluidSynthSynthesizer() {
    // The order matters: the driver's thread pulls audio from the synth, so it has to stop first,
    // and the synth goes before the settings it was made from.
    if (objects_->driver) api_->delete_audio_driver(objects_->driver);
    api_->delete_synth(objects_->synth);
    api_->delete_settings(objects_->settings);
}

namespace {

// The audio drivers this build of the library has.
std::vector<std::string> offered_drivers(const FluidSynthApi& api, fluid_settings_t* settings) {
    std::vector<std::string> offered;
    // The library calls back once for each option and passes the vector's address through as data.
    // The lambda captures nothing, which lets it convert to the plain function pointer that the C
    // interface takes.
    api.settings_foreach_option(settings, "audio.driver", &offered, [](void* data, const char*, const char* option) {
        static_cast<std::vector<std::string>*>(data)->emplace_back(option);
    });
    return offered;
}

}  // namespace

void FluidSynthSynthesizer::start_audio() {
    if (audio_drivers_.empty()) return;
    const std::vector<std::string> offered = offered_drivers(*api_, objects_->settings);
    std::vector<std::string> tried;
    // FluidSynth never falls back to another driver by itself, so each one is asked in turn.
    for (const auto& driver : audio_drivers_) {
        // The order of preference comes from audio_drivers_, not from the library. With the
        // default list and a library offering alsa and jack, jack is tried first, then alsa.
        if (std::find(offered.begin(), offered.end(), driver) == offered.end()) continue;
        tried.push_back(driver);
        // The driver is chosen through the settings object, so the name has to be set before
        // new_audio_driver reads it.
        api_->settings_setstr(objects_->settings, "audio.driver", driver.c_str());
        objects_->driver = api_->new_audio_driver(objects_->settings, objects_->synth);
        if (objects_->driver) return;
    }
    // An empty list means that no wanted driver was offered; otherwise each one tried failed to
    // start. The two cases get different messages.
    if (tried.empty())
        throw AudioOutputError("Playback is unavailable: no audio output could be opened: this FluidSynth has none of "
                               "the " + join_list(audio_drivers_, "or") + " drivers.");
    throw AudioOutputError("Playback is unavailable: no audio output could be opened: FluidSynth tried the " +
                           join_list(tried, "and") + (tried.size() == 1 ? " driver." : " drivers."));
}

int FluidSynthSynthesizer::load_soundfont(const std::string& path) {
    // Every SoundFont (and every DLS file FluidSynth also reads) is a RIFF
    // file. Anything else is refused here, before the library's DLS reader
    // reports it with a GLib critical warning on the terminal.
    char magic[4] = {};
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened or is shorter than four bytes fails the read and gives -1, the
    // value the library itself returns for a failed load. The explicit length is needed because
    // magic has no terminating zero.
    if (!file.read(magic, sizeof magic) || std::string_view(magic, sizeof magic) != "RIFF") return -1;
    // The final 0 asks the library not to reassign the channels' presets after loading;
    // program_select does that with the id returned here.
    return api_->synth_sfload(objects_->synth, path.c_str(), 0);
}

void FluidSynthSynthesizer::program_select(int channel, int soundfont_id, int bank, int program) {
    api_->synth_program_select(objects_->synth, channel, soundfont_id, bank, program);
}

void FluidSynthSynthesizer::note_on(int channel, int key, int velocity) {
    api_->synth_noteon(objects_->synth, channel, key, velocity);
}

void FluidSynthSynthesizer::note_off(int channel, int key) { api_->synth_noteoff(objects_->synth, channel, key); }

void FluidSynthSynthesizer::control_change(int channel, int control, int value) {
    api_->synth_cc(objects_->synth, channel, control, value);
}

void FluidSynthSynthesizer::render(float* left, float* right, int frames) {
    // Offset 0 and step 1 on both sides put frame i in left[i] and right[i], so each buffer needs
    // room for `frames` floats.
    api_->synth_write_float(objects_->synth, frames, left, 0, 1, right, 0, 1);
}

FluidSynthSynthesizer::Preset FluidSynthSynthesizer::preset_of(int channel) const {
    Preset preset;
    api_->synth_get_program(objects_->synth, channel, &preset.soundfont_id, &preset.bank, &preset.program);
    return preset;
}

}  // namespace brisel
