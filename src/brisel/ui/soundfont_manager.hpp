// The SoundFont manager: the catalogue's curated SoundFonts with which of
// them are installed in the data folder's "soundfonts" folder, the selected
// one's details, and six actions on it (download, preview, set as default,
// remove, open the publisher's page, close).
//
// Threads: every catalogue load, download, preview and SoundFont load runs
// on a thread of its own (dialog_worker.hpp), so a large SoundFont never
// holds up the window. The window closes at any time, busy or not: a running
// request is cancelled (a download's ".part" file goes with it) and every
// answer still on its way is dropped. The SoundFont to return to is put back
// on a thread as well; being the latest load, it wins over a preview or a
// default still loading. These threads share the main window's player, which
// guards its synthesizer with its own lock and outlives them.
#pragma once

#include "brisel/catalogues/catalogue_transport.hpp"
#include "brisel/catalogues/soundfonts.hpp"
#include "brisel/sound/playback.hpp"
#include "brisel/speech_braille/accessibility.hpp"
#include "brisel/support/main_thread.hpp"
#include "brisel/ui/main_frame_services.hpp"

#include <wx/dialog.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class wxButton;
class wxDataViewListCtrl;
class wxKeyEvent;
class wxStaticText;
class wxTextCtrl;

namespace brisel {

// What the SoundFont manager uses of the main window; each part outlives the window.
struct SoundFontManagerContext {
    SoundFontAccess access;
    std::shared_ptr<MainThreadPoster> main_thread;
    // The main window's player: previews and the default load into it.
    std::shared_ptr<FluidSynthPlayer> player;
    AnnouncementService& announcer;
    // The SoundFont restored at start, as stored; it cannot be removed here.
    std::function<std::string()> default_soundfont;
    // Stores a new default and saves the preferences.
    std::function<void(const std::string& path)> set_default_soundfont;
    // Hands an http or https page to the browser.
    std::function<void(const std::string& address)> open_in_browser;
};

class SoundFontManagerDialog : public wxDialog {
public:
    // Builds the window, not yet shown, and starts the first catalogue load.
    SoundFontManagerDialog(wxWindow& parent, SoundFontManagerContext context);

    void _keys(wxKeyEvent& event);
    void _selected();
    std::optional<soundfonts::SoundFontRecord> _selected_record() const;
    // The record's installed file in the data folder's "soundfonts" folder.
    static std::optional<std::filesystem::path> _installed_path(const soundfonts::SoundFontRecord& record);
    void _set_busy(bool busy, const std::string& message = "");
    void _set_buttons();
    void _loaded(const std::vector<soundfonts::SoundFontRecord>& records);
    // Shows `records` as the rows, saying nothing; false (the failure shown)
    // when the SoundFont folder cannot be read.
    bool _show_rows(const std::vector<soundfonts::SoundFontRecord>& records);
    // "1.5 KB"; empty for an unknown size.
    static std::string _size(std::optional<std::int64_t> value);

    // The actions on the selected row.
    void _activate_selected();
    void _download();
    void _downloaded(const soundfonts::SoundFontRecord& record, const std::filesystem::path& path);
    void _preview();
    void _previewed(const soundfonts::SoundFontRecord& record);
    void _set_default();
    void _default_loaded(const soundfonts::SoundFontRecord& record, const std::filesystem::path& installed);
    void _remove();
    void _homepage();
    void _failed(const std::string& message);
    void _close();

    // The run has ended: the running request is cancelled and every answer
    // still on its way is dropped.
    void retire();

    // "12 curated SoundFonts."
    std::string count_message() const;

    std::vector<soundfonts::SoundFontRecord> records;
    std::optional<std::filesystem::path> original_soundfont;
    bool busy = false;
    bool default_changed = false;

    wxStaticText* status = nullptr;
    wxDataViewListCtrl* results = nullptr;
    wxTextCtrl* details = nullptr;
    wxButton* download_button = nullptr;
    wxButton* preview_button = nullptr;
    wxButton* default_button = nullptr;
    wxButton* remove_button = nullptr;
    wxButton* homepage_button = nullptr;
    wxButton* close_button = nullptr;

private:
    using Outcome = std::function<void(SoundFontManagerDialog&)>;
    void _start_worker(const char* name, std::function<Outcome()> work);
    void _start_load();
    void _build();
    void _bind();
    // Selects the row and shows it.
    void _select_row(int row);
    static std::optional<std::filesystem::path> _installed_shown(const soundfonts::SoundFontRecord& record);
    void _announce(const std::string& text);

    SoundFontManagerContext context_;
    AliveToken alive_ = make_alive_token();
    catalogues::CancelFlag cancel_ = catalogues::make_cancel_flag();
    // What the window's SoundFont loads and its closing share (soundfont_manager.cpp).
    struct LoadHandOver;
    class LoadInProgress;
    std::shared_ptr<LoadHandOver> load_state_;
};

}  // namespace brisel
