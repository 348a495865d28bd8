#include "brisel/navigation/menu_table.hpp"

namespace brisel {

namespace {

using Kind = MenuEntryKind;

MenuEntry item(std::string_view label, Command command, StockItem stock = StockItem::none,
               MenuField field = MenuField::none) {
    return {Kind::item, label, command, stock, field};
}
MenuEntry check(std::string_view label, Command command, MenuField field) {
    return {Kind::check_item, label, command, StockItem::none, field};
}
MenuEntry separator() { return {Kind::separator, "", std::nullopt}; }

}  // namespace

const std::vector<MenuDefinition>& main_menu_bar() {
    // Items that open a window or dialog end their text with "…" (U+2026).
    static const std::vector<MenuDefinition> bar = {
        {"&File",
         {
             item("&Open\u2026\tCtrl+O", Command::open, StockItem::open, MenuField::open_item),
             {Kind::recent_scores_submenu, "&Recent scores", std::nullopt, StockItem::none, MenuField::recent_menu},
             item("Open Or&vessa\u2026\tCtrl+Shift+O", Command::open_orvessa),
             item("Export &Braille music (BRF)\u2026\tCtrl+Shift+B", Command::export_brf),
             item("&Storage Manager\u2026", Command::storage_manager),
             separator(),
             item("E&xit\tAlt+F4", Command::exit, StockItem::exit),
         }},
        {"&Playback",
         {
             item("Manage Sound&Fonts\u2026\tCtrl+Shift+F", Command::manage_soundfonts),
             item("&Choose local SoundFont\u2026", Command::choose_soundfont),
             item("&MIDI devices\u2026\tCtrl+Shift+M", Command::midi_devices),
             item("&Stop playback\tEscape", Command::stop_playback),
             item("Playback sp&eed\u2026\tCtrl+Shift+S", Command::set_playback_speed),
             check("&Play notes while navigating\tCtrl+Alt+Enter", Command::toggle_play_on_navigation,
                   MenuField::play_on_navigation_item),
             separator(),
             check("S&olo current part or staff\tAlt+S", Command::toggle_solo, MenuField::solo_item),
             check("M&ute current part or staff\tAlt+M", Command::toggle_mute, MenuField::mute_item),
             item("&Loop current measure\tL", Command::loop_measure),
         }},
        {"&Navigate",
         {
             item("&Find in score\u2026\tCtrl+F", Command::find, StockItem::find),
             item("Find &next\tF3", Command::find_next),
             item("Toggle &bookmark\tCtrl+D", Command::toggle_bookmark),
             item("Next bookmark\tCtrl+J", Command::next_bookmark),
             item("Command &palette\u2026\tCtrl+Shift+P", Command::command_palette),
         }},
        {"&Analyse",
         {
             item("Score &summary\tS", Command::score_summary),
             item("Score s&tatistics\u2026\tCtrl+I", Command::score_statistics),
             item("&Explain current note, chord, or rest\tX", Command::explain_this),
             item("Musical &context\tC", Command::context_mode),
             item("Recognise current &harmony\tShift+H", Command::recognise_harmony),
             item("Find si&milar passage\tShift+R", Command::find_similar),
             item("Tell me something &interesting\tI", Command::curiosity),
         }},
        {"P&ractice",
         {
             item("&Start practice session\u2026\tCtrl+Alt+T", Command::start_practice_session),
             item("S&top practice session\tCtrl+Alt+X", Command::stop_practice_session),
             item("&Repeat current practice prompt\tCtrl+Alt+L", Command::repeat_practice_prompt),
             separator(),
             item("Record practice &attempt\u2026\tCtrl+Alt+A", Command::record_attempt),
             item("Record &mistake\u2026\tCtrl+Alt+M", Command::record_mistake),
             item("Toggle measure in rehearsal &list\tCtrl+Alt+R", Command::toggle_rehearsal),
             item("Next rehearsal measure\tCtrl+Alt+N", Command::next_rehearsal),
             item("Practice re&port\u2026\tCtrl+Alt+P", Command::practice_report),
         }},
        {"A&ccessibility",
         {
             item("&Repeat last announcement\tBackspace", Command::repeat_announcement),
             item("&Where am I?\tW", Command::where_am_i),
             item("Focused item in &Braille\u2026\tCtrl+Shift+=", Command::focused_braille),
             check("&Live Braille music while navigating", Command::toggle_live_braille, MenuField::live_braille_item),
             item("Live Braille music &settings\u2026", Command::live_braille_settings),
             item("Announcement &history\u2026\tCtrl+H", Command::show_history),
             {Kind::verbosity_submenu, "&Note navigation speech", Command::set_navigation_verbosity},
         }},
        {"&Help",
         {
             item("Music &dictionary\tF1", Command::music_dictionary),
             item("&Keyboard commands\tShift+F1", Command::show_commands),
             item("&System Diagnostics\u2026", Command::system_diagnostics),
         }},
    };
    return bar;
}

}  // namespace brisel
