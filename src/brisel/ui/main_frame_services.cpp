#include "brisel/ui/main_frame_services.hpp"

#include "brisel/ui/visual_score.hpp"
#include "brisel/ui/wx_main_thread.hpp"

#include <wx/utils.h>

namespace brisel {

MainFrameServices program_services() {
    MainFrameServices services;
    services.clock = std::make_shared<SystemClock>();
    services.main_thread = std::make_shared<WxMainThreadPoster>();
    services.scheduler = std::make_shared<WxScheduler>();
    services.screen_reader_kit = make_system_screen_reader_kit();
    services.make_player = [] { return std::make_unique<FluidSynthPlayer>(); };
    services.make_midi_input = [](MidiInputService::Callback on_message) {
        return std::make_unique<MidiInputService>(std::move(on_message));
    };
    services.make_earcons = [](const std::filesystem::path& sound_directory) {
        return std::make_unique<EarconPlayer>(sound_directory);
    };
    services.make_score_view = [](wxWindow* parent, wxWindow* focus_target) {
        return new VisualScoreView(parent, focus_target);
    };
    services.load_score = load_and_analyse_score;
    // The frame hands over web addresses only; whether a browser could be started is not reported.
    services.open_in_browser = [](const std::string& address) { wxLaunchDefaultBrowser(wxString::FromUTF8(address)); };
    return services;
}

}  // namespace brisel
