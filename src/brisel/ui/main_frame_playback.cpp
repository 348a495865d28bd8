// The commands that sound the score: the event under the cursor, everything
// from the cursor, the cursor's measure (all staves or one), the measure in a
// loop, Stop, the playback speed and the play-while-navigating switch; solo
// and mute, which every list passes through before it is played; and the
// choice of a SoundFont file from disk, loaded on a background thread so that
// a large one never freezes the window.
//
// The plays from the cursor, of a measure and of a loop are followed: the
// cursor moves silently to each event as it sounds. Each such play and every
// Stop raise the follower's generation, so reports of an older play are
// dropped. Only the player's callbacks run on its worker thread, and they
// only post to the main thread through the follower.
#include "brisel/foundations/paths.hpp"
#include "brisel/model/event_pitches.hpp"
#include "brisel/ui/dialog_worker.hpp"
#include "brisel/ui/labelled_dialogs.hpp"
#include "brisel/ui/file_dialog_path.hpp"
#include "brisel/ui/main_frame.hpp"
#include "brisel/sound/playback_timeline.hpp"
#include "brisel/ui/message_boxes.hpp"

#include <wx/filedlg.h>
#include <wx/menuitem.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <span>
#include <string_view>

namespace brisel {

namespace {

namespace source = announcement_source;

struct PlaybackSpeed {
    std::string_view label;  // also what is spoken
    double value;
};

constexpr std::array<PlaybackSpeed, 7> PLAYBACK_SPEEDS = {{{"25 percent", 0.25},
                                                            {"50 percent", 0.5},
                                                            {"75 percent", 0.75},
                                                            {"100 percent", 1.0},
                                                            {"125 percent", 1.25},
                                                            {"150 percent", 1.5},
                                                            {"200 percent", 2.0}}};

// GTK's file filters tell capitals from small letters.
constexpr const char* SOUNDFONT_WILDCARD = "SoundFont files (*.sf2)|*.sf2;*.SF2|All files (*.*)|*.*";

// The row whose speed is nearest; on a tie the earlier, slower one.
int nearest_speed_row(double speed) {
    int best = 0;
    for (int row = 1; row < static_cast<int>(PLAYBACK_SPEEDS.size()); ++row) {
        if (std::abs(PLAYBACK_SPEEDS[row].value - speed) < std::abs(PLAYBACK_SPEEDS[best].value - speed)) best = row;
    }
    return best;
}

}  // namespace

void MainFrame::_bind_playback_commands() {
    // The plays that only the navigator's keys reach.
    commands_.bind(Command::play_current_note_or_chord, [this] { _play_current_note_or_chord(); });
    commands_.bind(Command::play_from_current, [this] { _play_from_current(); });
    commands_.bind(Command::play_measure, [this](const KeyAction& key) { _play_measure(key.staff_number); });
    commands_.bind(Command::stop_playback, [this](wxEvent& event) { on_stop_playback(event); });
    commands_.bind(Command::loop_measure, [this](wxEvent& event) { on_loop_measure(event); });
    commands_.bind(Command::set_playback_speed, [this](wxEvent& event) { on_set_playback_speed(event); });
    commands_.bind(Command::toggle_play_on_navigation,
                   [this](wxEvent& event) { on_toggle_play_on_navigation(event); });
    // The key flips the item's mark; the handler then reads the new state
    // from the item, as after a menu choice.
    commands_.bind(Command::flip_play_on_navigation, [this](wxEvent& event) {
        play_on_navigation_item->Check(!play_on_navigation_item->IsChecked());
        commands_.run(Command::toggle_play_on_navigation, event);
    });
    commands_.bind(Command::toggle_solo, [this](wxEvent& event) { on_toggle_solo(event); });
    commands_.bind(Command::toggle_mute, [this](wxEvent& event) { on_toggle_mute(event); });
    commands_.bind(Command::choose_soundfont, [this](wxEvent& event) { on_choose_soundfont(event); });
}

double MainFrame::_validated_playback_speed(double stored) {
    // Out of range, a play crawls at 1 bpm or sounds all at once, and the
    // practice store refuses the tempo it is given.
    if (std::isnan(stored)) return 1.0;
    return std::clamp(stored, PLAYBACK_SPEEDS.front().value, PLAYBACK_SPEEDS.back().value);
}

// --- Followed plays ---

void MainFrame::_play_events_following_cursor(std::vector<ScoreEvent> events, double bpm, bool repeat,
                                               std::function<void()> on_complete) {
    _start_followed_play(timeline_sounds(events), bpm, repeat, std::move(on_complete),
                         [&](PlayOptions options) { player->play_events(std::move(events), std::move(options)); });
}

void MainFrame::_start_followed_play(bool sounds, double bpm, bool repeat, std::function<void()> on_complete,
                                     const std::function<void(PlayOptions)>& start) {
    const std::uint64_t generation = playback_follower->raise();
    _playback_last_index = current_index;
    // The periodic braille re-send would fight the moving cursor; a list that
    // sounds nothing never starts (the player plays and reports nothing for
    // a list of rests), so it pauses nothing.
    if (sounds) {
        braille_keep_alive->suspend();
        _braille_paused_for_play = true;
    }
    PlayOptions options;
    options.bpm = bpm;
    options.repeat = repeat;
    options.on_position = playback_follower->positions(
        generation, [this, generation](const ScoreEvent& event) { _follow_playback_position(event.index, generation); });
    // Through the follower: a completion of a play replaced or stopped since is dropped.
    options.on_complete = playback_follower->completion(generation, [this, on_complete = std::move(on_complete)] {
        _end_braille_pause_of_play();
        if (on_complete) on_complete();
    });
    try {
        start(std::move(options));
    } catch (...) {
        if (sounds) _end_braille_pause_of_play();
        throw;
    }
}

void MainFrame::_follow_playback_position(int index, std::uint64_t generation) {
    if (generation != playback_follower->current() || !document) return;
    if (index < 0 || index >= static_cast<int>(document->events.size())) return;
    _playback_last_index = index;
    _place_cursor(index);
}

void MainFrame::_end_braille_pause_of_play(bool show_line) {
    if (!_braille_paused_for_play) return;
    _braille_paused_for_play = false;
    // The held line is where the play began; the cursor's own line replaces it.
    braille_keep_alive->resume(/*refresh=*/false);
    if (const ScoreEvent* event = current_event(); event && show_line) _show_braille_line(*event);
}

void MainFrame::_stop_player() {
    player->stop();
    _end_braille_pause_of_play();
}

void MainFrame::on_stop_playback(wxEvent&) {
    // Said only when something stopped: Escape is also pressed to silence
    // nothing, and a play may already have ended by itself.
    const bool was_playing = player->playing();
    playback_follower->raise();
    player->stop();
    earcons->play("stop");
    if (_playback_last_index >= 0) _follow_playback_position(_playback_last_index, playback_follower->current());
    if (_braille_paused_for_play) {
        _end_braille_pause_of_play();
    } else {
        braille_keep_alive->resume(/*refresh=*/true);
    }
    if (was_playing) announcer->announce("Playback stopped.", from_source(source::general));
}

double MainFrame::_current_bpm() const {
    const ScoreEvent* event = current_event();
    const double base = event ? document->tempo_for(*event) : DEFAULT_TEMPO_BPM;
    return base * playback_speed;
}

bool MainFrame::_safe_play(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const PlaybackError& error) {
        earcons->play("error");
        // The status bar must not go on promising a play that never started.
        _set_status_text(error.what());
        show_message_box(this, error.what(), "Playback unavailable", wxOK | wxICON_INFORMATION, [&] {
            speech->speak(error.what(), {.interrupt = true, .source = std::string(source::general)});
        });
    } catch (const std::exception& error) {
        earcons->play("error");
        _set_status_text("Playback failed.");
        show_error_box(this, std::string("Playback failed.\n\n") + error.what(), "Playback error", [&] {
            speech->speak("Playback failed.", {.interrupt = true, .source = std::string(source::general)});
        });
    }
    return false;
}

// --- The plays ---

void MainFrame::_play_current_note_or_chord() {
    const ScoreEvent* event = current_event();
    if (!event) return;
    const std::vector<ScoreEvent> audible = _filter_playback_events(std::span(event, 1));
    if (audible.empty()) {
        announcer->announce(_mix_target_name(_event_mix_target(*event)) + " is not currently audible.",
                            from_source(source::playback_mix));
        return;
    }
    earcons->play("play");
    _safe_play([&] { player->play_event(audible.front()); });
    // The player stopped a followed play, if one was sounding.
    _end_braille_pause_of_play();
}

void MainFrame::_play_from_current() {
    const ScoreEvent* event = current_event();
    if (!event) return;
    const MixFilter mix = _mix_filter();
    const std::span<const ScoreEvent> rest = std::span(document->events).subspan(static_cast<std::size_t>(current_index));
    const auto audible = [&mix](const ScoreEvent& candidate) { return mix.lets_through(candidate); };
    const auto first_audible = std::find_if(rest.begin(), rest.end(), audible);
    if (first_audible == rest.end()) {
        announcer->announce("No audible notes remain from this position.", from_source(source::playback_mix));
        return;
    }
    const bool sounds = std::any_of(first_audible, rest.end(), [&](const ScoreEvent& candidate) {
        return audible(candidate) && is_pitched(candidate);
    });
    earcons->play("play");
    _safe_play([&] {
        _start_followed_play(sounds, _current_bpm(), /*repeat=*/false, {}, [&](PlayOptions options) {
            // The rest of a long score is hundreds of megabytes of events:
            // the player's thread copies it, and the window answers meanwhile.
            player->play_made_events(
                [score = document, from = static_cast<std::size_t>(current_index), mix] {
                    return mix.filtered(std::span(score->events).subspan(from));
                },
                std::move(options));
        });
    });
}

void MainFrame::_play_measure(std::optional<int> staff_number) {
    const ScoreEvent* event = current_event();
    if (!event) return;
    std::vector<ScoreEvent> audible =
        _filter_playback_events(document->events_at_position(event->measure_order(), staff_number));
    if (audible.empty()) {
        earcons->play("boundary");
        announcer->announce("That measure contains no currently audible notes or rests.",
                            from_source(source::playback));
        return;
    }
    earcons->play("play");
    _safe_play([&] { _play_events_following_cursor(std::move(audible), _current_bpm()); });
}

void MainFrame::on_loop_measure(wxEvent&) {
    const ScoreEvent* event = current_event();
    if (!event) return;
    std::vector<ScoreEvent> audible = _filter_playback_events(document->events_at_position(event->measure_order()));
    if (audible.empty()) {
        announcer->announce("This measure contains no currently audible notes.", from_source(source::playback_mix));
        return;
    }
    earcons->play("play");
    // Said once the loop sounds: a refused play says why instead.
    if (_safe_play([&] { _play_events_following_cursor(std::move(audible), _current_bpm(), /*repeat=*/true); }))
        announcer->announce("Looping measure " + std::to_string(event->measure_number) + ". Press Escape to stop.",
                            from_source(source::general));
}

// --- Speed and play while navigating ---

void MainFrame::on_set_playback_speed(wxEvent&) {
    std::vector<std::string> labels;
    for (const PlaybackSpeed& speed : PLAYBACK_SPEEDS) labels.emplace_back(speed.label);
    LabelledChoiceDialog dialog(this, {.title = "Playback speed",
                                       .prompt = "Choose the speed used for score playback.",
                                       .field_label = "Playback speeds",
                                       .control_name = "Playback speed choices",
                                       .choices = labels,
                                       .selection = nearest_speed_row(playback_speed),
                                       .size = wxSize(560, 440)});
    if (dialog.ShowModal() != wxID_OK) return;
    const int row = dialog.GetSelection();
    if (row < 0 || row >= static_cast<int>(PLAYBACK_SPEEDS.size())) return;
    // Plays already sounding keep their tempo; the preferences get it at close.
    playback_speed = PLAYBACK_SPEEDS[static_cast<std::size_t>(row)].value;
    announcer->announce("Playback speed " + std::string(PLAYBACK_SPEEDS[static_cast<std::size_t>(row)].label) + ".",
                        from_source(source::general));
}

void MainFrame::on_toggle_play_on_navigation(wxEvent&) {
    // The menu or the key has already flipped the mark.
    preferences.play_on_navigation = play_on_navigation_item->IsChecked();
    _save_preferences();
    announcer->announce(preferences.play_on_navigation ? "Play while navigating on." : "Play while navigating off.",
                        from_source(source::settings));
}

// --- Solo and mute ---

MainFrame::MixTarget MainFrame::_event_mix_target(const ScoreEvent& event) {
    return {event.part_index, event.staff_number};
}

std::optional<MainFrame::MixTarget> MainFrame::_current_mix_target() const {
    const ScoreEvent* event = current_event();
    if (!event) return std::nullopt;
    return _event_mix_target(*event);
}

std::string MainFrame::_mix_target_name(std::optional<MixTarget> target) const {
    if (!target) target = _current_mix_target();
    if (!target || !document) return "current part or staff";
    const auto& events = document->events;
    const auto first = std::find_if(events.begin(), events.end(),
                                    [&](const ScoreEvent& event) { return _event_mix_target(event) == *target; });
    if (first == events.end()) return "current part or staff";
    return first->part_name + ", " + first->hand_name();
}

bool MainFrame::MixFilter::lets_through(const ScoreEvent& event) const {
    const MixTarget target = _event_mix_target(event);
    if (solo && target != *solo) return false;
    return !muted.contains(target);
}

std::vector<ScoreEvent> MainFrame::MixFilter::filtered(std::span<const ScoreEvent> events) const {
    std::vector<ScoreEvent> kept;
    // Room for all at once: a list grown step by step would be moved whole
    // at every step, hundreds of megabytes for the rest of a long score.
    kept.reserve(events.size());
    std::copy_if(events.begin(), events.end(), std::back_inserter(kept),
                 [this](const ScoreEvent& event) { return lets_through(event); });
    return kept;
}

std::vector<ScoreEvent> MainFrame::_filter_playback_events(std::span<const ScoreEvent> events) const {
    return _mix_filter().filtered(events);
}

void MainFrame::_sync_mix_menu() {
    const std::optional<MixTarget> target = _current_mix_target();
    if (solo_item) solo_item->Check(target && target == _solo_target);
    if (mute_item) mute_item->Check(target && _muted_targets.contains(*target));
}

void MainFrame::on_toggle_solo(wxEvent&) {
    const std::optional<MixTarget> target = _current_mix_target();
    if (!target) return;
    _stop_player();
    if (_solo_target == target) {
        _solo_target.reset();
        announcer->announce("Solo off. All unmuted parts and staves will play.", from_source(source::playback_mix));
    } else {
        const std::optional<MixTarget> previous = std::exchange(_solo_target, target);
        std::string message = "Soloed " + _mix_target_name(target) + ".";
        if (previous) message += " " + _mix_target_name(previous) + " is no longer soloed.";
        announcer->announce(message, from_source(source::playback_mix));
    }
    _sync_mix_menu();
}

void MainFrame::on_toggle_mute(wxEvent&) {
    const std::optional<MixTarget> target = _current_mix_target();
    if (!target) return;
    _stop_player();
    const std::string name = _mix_target_name(target);
    if (_muted_targets.erase(*target) > 0) {
        announcer->announce("Unmuted " + name + ".", from_source(source::playback_mix));
    } else {
        _muted_targets.insert(*target);
        announcer->announce("Muted " + name + ".", from_source(source::playback_mix));
    }
    _sync_mix_menu();
}

// --- SoundFont choice ---

void MainFrame::on_choose_soundfont(wxEvent&) {
    std::filesystem::path chosen;
    {
        // Until one is chosen, the chooser starts where Debian's SoundFont packages put theirs.
        const std::optional<std::filesystem::path> start =
            preferences.last_soundfont.empty() ? paths::system_soundfont_directory() : std::nullopt;
        wxFileDialog dialog(this, "Choose SoundFont", start ? wxString(start->string()) : wxString(), wxEmptyString,
                            SOUNDFONT_WILDCARD, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK) return;
        chosen = file_dialog_path(dialog.GetPath());
    }
    _load_chosen_soundfont(chosen);
}

void MainFrame::_load_chosen_soundfont(const std::filesystem::path& chosen) {
    // The status line answers at once; the SoundFont loaded goes on sounding meanwhile.
    _set_status_text("Loading SoundFont " + chosen.filename().string() + "\u2026");
    _load_soundfont_in_background(
        chosen,
        [chosen](MainFrame& frame, const std::filesystem::path& loaded) {
            frame._chosen_soundfont_loaded(chosen, loaded);
        },
        [](MainFrame& frame, const std::string& message, bool no_audio_output) {
            frame._chosen_soundfont_failed(message, no_audio_output);
        });
}

void MainFrame::_load_soundfont_in_background(const std::filesystem::path& path, SoundFontLoaded loaded,
                                              SoundFontFailed failed) {
    const std::uint64_t number = ++_soundfont_load_number;
    const std::uint64_t claimed = player->claim_soundfont_load();
    ++_soundfont_loads_pending;
    // The thread holds the player, never the window: the player outlives a
    // window that closes meanwhile, and `close` makes it drop this load.
    // Its one outcome runs only while the window is open.
    start_worker<MainFrame>(
        "SoundFont loading", services_.main_thread, alive_, *this,
        [player = player, path, number, claimed, loaded, failed]() -> WorkerOutcome<MainFrame> {
            std::optional<std::filesystem::path> result;
            try {
                result = player->load_soundfont(path, claimed);
            } catch (const AudioOutputError& error) {
                return [number, failed, message = std::string(error.what())](MainFrame& frame) {
                    --frame._soundfont_loads_pending;
                    if (number == frame._soundfont_load_number) failed(frame, message, true);
                };
            }
            return [number, loaded, result](MainFrame& frame) {
                --frame._soundfont_loads_pending;
                // A load that another overtook changed nothing; one that
                // finished first did load, and its own report says so.
                if (result) loaded(frame, *result);
            };
        },
        "FluidSynth failed for an unknown reason.",
        [number, failed](MainFrame& frame, const std::string& message) {
            --frame._soundfont_loads_pending;
            if (number == frame._soundfont_load_number) failed(frame, message, false);
        });
}

void MainFrame::_chosen_soundfont_loaded(const std::filesystem::path& chosen, const std::filesystem::path& loaded) {
    // Loading stopped whatever was playing.
    _end_braille_pause_of_play();
    // The file as the player holds it: absolute, with links resolved.
    preferences.last_soundfont = loaded.string();
    _save_preferences();
    // The name as chosen, not the link's target.
    announcer->announce("Loaded SoundFont " + chosen.filename().string() +
                            ". It will be restored next time Lirovel starts.",
                        from_source(source::settings));
}

void MainFrame::_chosen_soundfont_failed(const std::string& error, bool no_audio_output) {
    if (no_audio_output) {
        // The SoundFont is not at fault: the sound system is.
        _set_status_text(error);
        show_message_box(this, error, "Playback unavailable", wxOK | wxICON_INFORMATION, [&] {
            speech->speak(error, {.interrupt = true, .source = std::string(source::settings)});
        });
        return;
    }
    const std::string heading = "The SoundFont could not be loaded.";
    // The status line no longer says that it is loading.
    _set_status_text(heading);
    const std::string message = heading + "\n\n" + error;
    show_error_box(this, message, "SoundFont error",
                   [&] { announcer->announce(message, from_source(source::settings)); });
}

}  // namespace brisel
