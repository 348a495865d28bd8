// The recent-scores submenu of the File menu: the ten scores opened last,
// newest first, kept in the preferences so that they survive restarts.
#include "brisel/ui/main_frame.hpp"

#include "brisel/base/utf8.hpp"

#include <wx/menu.h>

#include <algorithm>

namespace brisel {

namespace {

constexpr std::size_t MOST_RECENT_SCORES = 10;

// "&1 Sonata.musicxml" for entries 1 to 9 (the digit is the mnemonic),
// "10 Sonata.musicxml" for the tenth. An ampersand of the file name is doubled
// so that it shows instead of marking a mnemonic.
wxString recent_item_label(std::size_t number, const std::filesystem::path& path) {
    // A file name that is not UTF-8 shows U+FFFD for each bad byte rather than nothing.
    wxString name = wxString::FromUTF8(to_utf8(to_utf32(path.filename().string())));
    name.Replace("&", "&&");
    const wxString prefix = number < MOST_RECENT_SCORES ? "&" : "";
    return prefix + wxString::Format("%zu ", number) + name;
}

bool names_regular_file(const std::string& entry) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(entry), error);
}

}  // namespace

void MainFrame::_remember_recent_score(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    if (error) resolved = std::filesystem::absolute(path, error);
    const std::string entry = resolved.string();

    std::vector<std::string> entries{entry};
    for (const std::string& earlier : preferences.recent_scores) {
        if (earlier == entry) continue;
        if (entries.size() == MOST_RECENT_SCORES) break;
        entries.push_back(earlier);
    }
    preferences.recent_scores = std::move(entries);
    _save_preferences();
    _rebuild_recent_menu();
}

void MainFrame::_rebuild_recent_menu() {
    while (recent_menu->GetMenuItemCount() > 0) {
        wxMenuItem* item = recent_menu->FindItemByPosition(0);
        Unbind(wxEVT_MENU, &MainFrame::_on_recent_score, this, item->GetId());
        Unbind(wxEVT_MENU, &MainFrame::on_clear_recent_scores, this, item->GetId());
        recent_menu->Destroy(item);
    }

    std::vector<std::string> existing;
    for (const std::string& entry : preferences.recent_scores) {
        if (existing.size() == MOST_RECENT_SCORES) break;
        if (names_regular_file(entry)) existing.push_back(entry);
    }
    // Kept in memory only; the next save stores the pruned list.
    preferences.recent_scores = existing;

    if (existing.empty()) {
        recent_menu->Append(wxID_ANY, "No recent scores")->Enable(false);
        return;
    }
    for (std::size_t number = 1; number <= existing.size(); ++number) {
        const std::string& entry = existing[number - 1];
        wxMenuItem* item = recent_menu->Append(wxID_ANY, recent_item_label(number, entry), wxString::FromUTF8(entry));
        Bind(wxEVT_MENU, &MainFrame::_on_recent_score, this, item->GetId());
    }
    recent_menu->AppendSeparator();
    wxMenuItem* clear = recent_menu->Append(wxID_ANY, "&Clear recent scores");
    Bind(wxEVT_MENU, &MainFrame::on_clear_recent_scores, this, clear->GetId());
}

void MainFrame::_on_recent_score(wxCommandEvent& event) {
    // The items stand in the order of the list they were built from. The list
    // entry, not the item's help text, gives the path: a file name that is not
    // UTF-8 has no help text that could carry it back.
    const std::size_t count = std::min<std::size_t>(recent_menu->GetMenuItemCount(), preferences.recent_scores.size());
    for (std::size_t position = 0; position < count; ++position) {
        if (recent_menu->FindItemByPosition(position)->GetId() != event.GetId()) continue;
        open_score_path(std::filesystem::path(preferences.recent_scores[position]));
        return;
    }
}

void MainFrame::on_clear_recent_scores(wxCommandEvent&) {
    preferences.recent_scores.clear();
    _save_preferences();
    _rebuild_recent_menu();
    announcer->announce("Recent scores cleared.", {.source = std::string(announcement_source::settings)});
}

}  // namespace brisel
