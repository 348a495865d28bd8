// What the reader meets of the main window's commands, written out in full:
// every menu entry with its label, accelerator, kind and command, the
// palette's entries in order, the keyboard help's text and what every key
// with every combination of modifiers runs in the score navigator. However
// the tables behind them are arranged, these stay exactly as recorded here.
#include "brisel/navigation/command_palette.hpp"
#include "brisel/navigation/key_dispatcher.hpp"
#include "brisel/navigation/menu_table.hpp"
#include "brisel/support/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {
namespace {

// Turns the menu table, the palette table and the key dispatcher's answers into plain text lines
// and compares them with lists of literals. The small naming functions spell each enum value as a
// word, the built_ functions walk a table and put those words together, and expect_lines sets the
// result against its recorded list. For keys the path is with_modifiers, dispatch_key and
// action_text on one side, and a look-up in the recorded rows on the other. The recorded side
// takes nothing from the menu, palette or dispatch tables, so a wanted change to those must be
// written here as well.
std::string command_name(Command command) {
    // Built once, on the first call, because the key tests below come through here for a great
    // many presses. The views point at string literals, which live as long as the program.
    static const std::map<Command, std::string_view> names = {
        {Command::open, "open"},
        {Command::exit, "exit"},
        {Command::command_palette, "command_palette"},
        {Command::show_commands, "show_commands"},
        {Command::move_along_current_line, "move_along_current_line"},
        {Command::move_to_line_boundary, "move_to_line_boundary"},
        {Command::move_measure, "move_measure"},
        {Command::switch_staff, "switch_staff"},
        {Command::move_within_chord, "move_within_chord"},
        {Command::play_current_note_or_chord, "play_current_note_or_chord"},
        {Command::play_from_current, "play_from_current"},
        {Command::play_measure, "play_measure"},
        {Command::announce_information, "announce_information"},
        {Command::stop_playback, "stop_playback"},
        {Command::toggle_solo, "toggle_solo"},
        {Command::toggle_mute, "toggle_mute"},
        {Command::loop_measure, "loop_measure"},
        {Command::set_playback_speed, "set_playback_speed"},
        {Command::toggle_play_on_navigation, "toggle_play_on_navigation"},
        {Command::flip_play_on_navigation, "flip_play_on_navigation"},
        {Command::midi_devices, "midi_devices"},
        {Command::start_practice_session, "start_practice_session"},
        {Command::stop_practice_session, "stop_practice_session"},
        {Command::repeat_practice_prompt, "repeat_practice_prompt"},
        {Command::record_attempt, "record_attempt"},
        {Command::record_mistake, "record_mistake"},
        {Command::toggle_rehearsal, "toggle_rehearsal"},
        {Command::next_rehearsal, "next_rehearsal"},
        {Command::practice_report, "practice_report"},
        {Command::refresh_live_braille, "refresh_live_braille"},
        {Command::music_dictionary, "music_dictionary"},
        {Command::show_history, "show_history"},
        {Command::repeat_announcement, "repeat_announcement"},
        {Command::find, "find"},
        {Command::find_next, "find_next"},
        {Command::toggle_bookmark, "toggle_bookmark"},
        {Command::next_bookmark, "next_bookmark"},
        {Command::score_summary, "score_summary"},
        {Command::score_statistics, "score_statistics"},
        {Command::export_brf, "export_brf"},
        {Command::focused_braille, "focused_braille"},
        {Command::toggle_live_braille, "toggle_live_braille"},
        {Command::live_braille_settings, "live_braille_settings"},
        {Command::set_navigation_verbosity, "set_navigation_verbosity"},
        {Command::cycle_navigation_verbosity, "cycle_navigation_verbosity"},
        {Command::where_am_i, "where_am_i"},
        {Command::explain_this, "explain_this"},
        {Command::context_mode, "context_mode"},
        {Command::recognise_harmony, "recognise_harmony"},
        {Command::curiosity, "curiosity"},
        {Command::find_similar, "find_similar"},
        {Command::open_orvessa, "open_orvessa"},
        {Command::manage_soundfonts, "manage_soundfonts"},
        {Command::choose_soundfont, "choose_soundfont"},
        {Command::storage_manager, "storage_manager"},
        {Command::system_diagnostics, "system_diagnostics"},
    };
    // A command without a name in the map comes back as its number, such as "command 7", instead
    // of throwing as at() would. That text differs from the recorded word, so the comparison fails
    // and its message still tells which command it was.
    const auto found = names.find(command);
    return found == names.end() ? "command " + std::to_string(static_cast<int>(command)) : std::string(found->second);
}

// A label with its tab written as "\t", as the expected lines show it.
std::string shown(std::string_view label) { return replace_all(label, "\t", "\\t"); }

// These words fill the column after the label in the recorded menu lines, so rewording one here
// means rewording the lines that hold it. Note that check_item is written as just "check".
std::string kind_name(MenuEntryKind kind) {
    switch (kind) {
        case MenuEntryKind::item: return "item";
        case MenuEntryKind::check_item: return "check";
        case MenuEntryKind::separator: return "separator";
        case MenuEntryKind::recent_scores_submenu: return "recent scores submenu";
        case MenuEntryKind::verbosity_submenu: return "verbosity submenu";
    }
    // The switch has no default, which lets a compiler that warns about unhandled enumerators
    // point at a newly added kind. A value that no case takes ends here and shows as "?" in the
    // failing line.
    return "?";
}

// Each name brings its own leading space and none gives an empty string, so the caller can append
// the result without testing it first. An entry with no stock item therefore leaves no stray blank
// at the end of its line.
std::string stock_name(StockItem stock) {
    switch (stock) {
        case StockItem::none: return "";
        case StockItem::open: return " stock open";
        case StockItem::exit: return " stock exit";
        case StockItem::find: return " stock find";
    }
    return " stock ?";
}

// Follows the same pattern as stock_name and is appended after it, so an entry with both reads
// stock first: the Open item ends in "open stock open field open_item".
std::string field_name(MenuField field) {
    switch (field) {
        case MenuField::none: return "";
        case MenuField::open_item: return " field open_item";
        case MenuField::recent_menu: return " field recent_menu";
        case MenuField::play_on_navigation_item: return " field play_on_navigation_item";
        case MenuField::solo_item: return " field solo_item";
        case MenuField::mute_item: return " field mute_item";
        case MenuField::live_braille_item: return " field live_braille_item";
    }
    return " field ?";
}

// Walks the menus and their entries in table order and writes one line for each entry, plus one
// for each choice of a verbosity submenu. Order is part of the result: two entries that change
// places make two lines differ, even though the same items are still there.
std::vector<std::string> built_menus() {
    std::vector<std::string> lines;
    for (const MenuDefinition& menu : main_menu_bar())
        for (const MenuEntry& entry : menu.entries) {
            std::string line = std::string(menu.title) + " > ";
            // A separator is written as its menu's title and dashes, and the rest of the loop body
            // is skipped. For "&File" that gives "&File > ----", with no kind, command, stock item
            // or field after it.
            if (entry.kind == MenuEntryKind::separator) {
                lines.push_back(line + "----");
                continue;
            }
            // The recorded lines are raw strings, in which \t is a backslash and a letter and not
            // a tab. A real tab left in the label would never equal them, so shown() rewrites it
            // first.
            line += shown(entry.label) + " | " + kind_name(entry.kind);
            // The command is optional. The recent scores submenu has none, and its recorded line
            // goes straight from the kind to the field.
            if (entry.command) line += " | " + command_name(*entry.command);
            lines.push_back(line + stock_name(entry.stock) + field_name(entry.field));
            // The choices inside this submenu come from a table of their own and not from
            // menu.entries, so they are written here, directly below the submenu's own line. Each
            // is marked "radio" and ends in its mode, as in "Concise | radio | concise". Moving
            // this before the push_back above would put the choices ahead of their parent and
            // break the recorded order.
            if (entry.kind == MenuEntryKind::verbosity_submenu)
                for (const VerbosityMenuItem& item : VERBOSITY_MENU_ITEMS)
                    lines.push_back(std::string(menu.title) + " > " + std::string(entry.label) + " > " +
                                    std::string(item.label) + " | radio | " + std::string(item.mode));
        }
    return lines;
}

// Keeps the order of the array, since the position of a line is compared as well as its text.
// There is no kind or accelerator to show, so a line is just the label and the command.
std::vector<std::string> built_palette() {
    std::vector<std::string> lines;
    for (const PaletteEntry& entry : COMMAND_PALETTE_ENTRIES)
        lines.push_back(std::string(entry.label) + " | " + command_name(entry.command));
    return lines;
}

// Writes an action as the command's name followed by only those details that are set, in a fixed
// order: direction, whole score, staff number, information key. The recorded rows use this same
// order and spacing, so Control+Home reads "move_to_line_boundary -1 whole score" and Shift+B
// reads "play_measure staff 1".
std::string action_text(const std::optional<KeyAction>& action) {
    // No action means that the dispatcher leaves the key to others. The dash keeps that case
    // visible in the rows and cannot be mistaken for a command's name.
    if (!action) return "-";
    std::string text = command_name(action->command);
    // Zero stands for a command without a direction and is left out. A forward step is written
    // without a plus sign, so the two directions read "1" and "-1".
    if (action->direction != 0) text += " " + std::to_string(action->direction);
    if (action->whole_score) text += " whole score";
    // This tests whether the optional holds a number, not whether the number is non-zero, so a
    // staff 0 would be written too.
    if (action->staff_number) text += " staff " + std::to_string(*action->staff_number);
    // The std::string in front makes the plus signs join text. With the bare literal " " a
    // character on the right would be added to a pointer instead.
    if (action->information_key) text += std::string(" ") + action->information_key;
    return text;
}

// The eight combinations of modifiers, in the order of the recorded rows.
KeyPress with_modifiers(int code, char32_t typed, int modifiers) {
    // The number is a set of bits: 1 for Control, 2 for Shift and 4 for Alt. So 5 is Control+Alt
    // and 7 is all three, and the same number picks the column in a recorded row. Changing a bit
    // here without reordering the columns would compare every row with the wrong combinations. The
    // designators have to follow the order in which KeyPress declares its members.
    return {.key_code = code,
            .unicode = typed,
            .control = (modifiers & 1) != 0,
            .shift = (modifiers & 2) != 0,
            .alt = (modifiers & 4) != 0};
}

// Compares line by line, so that a failure names the line that changed.
void expect_lines(const std::vector<std::string>& built, const std::vector<std::string>& recorded) {
    // Stops at the shorter list so that neither is read past its end. EXPECT lets the loop go on
    // after a difference, so one line inserted near the top makes nearly all the later ones differ
    // too: the first failure reported is the one to look at. Lines are numbered from 1 in the
    // message.
    for (std::size_t at = 0; at < std::min(built.size(), recorded.size()); ++at)
        EXPECT_EQ(built[at], recorded[at]) << "line " << at + 1;
    // Catches what the loop cannot see, lines left over at the end of one list. With three built
    // and two recorded, both pairs may match and only this check fails.
    EXPECT_EQ(built.size(), recorded.size());
}

// Title > label (with "&" and the tab before the accelerator shown as "\t")
// | kind | command, with the stock identifier and frame field it has.
const std::vector<std::string> RECORDED_MENUS = {
    R"(&File > &Open…\tCtrl+O | item | open stock open field open_item)",
    R"(&File > &Recent scores | recent scores submenu field recent_menu)",
    R"(&File > Open Or&vessa…\tCtrl+Shift+O | item | open_orvessa)",
    R"(&File > Export &Braille music (BRF)…\tCtrl+Shift+B | item | export_brf)",
    R"(&File > &Storage Manager… | item | storage_manager)",
    R"(&File > ----)",
    R"(&File > E&xit\tAlt+F4 | item | exit stock exit)",
    R"(&Playback > Manage Sound&Fonts…\tCtrl+Shift+F | item | manage_soundfonts)",
    R"(&Playback > &Choose local SoundFont… | item | choose_soundfont)",
    R"(&Playback > &MIDI devices…\tCtrl+Shift+M | item | midi_devices)",
    R"(&Playback > &Stop playback\tEscape | item | stop_playback)",
    R"(&Playback > Playback sp&eed…\tCtrl+Shift+S | item | set_playback_speed)",
    R"(&Playback > &Play notes while navigating\tCtrl+Alt+Enter | check | toggle_play_on_navigation field play_on_navigation_item)",
    R"(&Playback > ----)",
    R"(&Playback > S&olo current part or staff\tAlt+S | check | toggle_solo field solo_item)",
    R"(&Playback > M&ute current part or staff\tAlt+M | check | toggle_mute field mute_item)",
    R"(&Playback > &Loop current measure\tL | item | loop_measure)",
    R"(&Navigate > &Find in score…\tCtrl+F | item | find stock find)",
    R"(&Navigate > Find &next\tF3 | item | find_next)",
    R"(&Navigate > Toggle &bookmark\tCtrl+D | item | toggle_bookmark)",
    R"(&Navigate > Next bookmark\tCtrl+J | item | next_bookmark)",
    R"(&Navigate > Command &palette…\tCtrl+Shift+P | item | command_palette)",
    R"(&Analyse > Score &summary\tS | item | score_summary)",
    R"(&Analyse > Score s&tatistics…\tCtrl+I | item | score_statistics)",
    R"(&Analyse > &Explain current note, chord, or rest\tX | item | explain_this)",
    R"(&Analyse > Musical &context\tC | item | context_mode)",
    R"(&Analyse > Recognise current &harmony\tShift+H | item | recognise_harmony)",
    R"(&Analyse > Find si&milar passage\tShift+R | item | find_similar)",
    R"(&Analyse > Tell me something &interesting\tI | item | curiosity)",
    R"(P&ractice > &Start practice session…\tCtrl+Alt+T | item | start_practice_session)",
    R"(P&ractice > S&top practice session\tCtrl+Alt+X | item | stop_practice_session)",
    R"(P&ractice > &Repeat current practice prompt\tCtrl+Alt+L | item | repeat_practice_prompt)",
    R"(P&ractice > ----)",
    R"(P&ractice > Record practice &attempt…\tCtrl+Alt+A | item | record_attempt)",
    R"(P&ractice > Record &mistake…\tCtrl+Alt+M | item | record_mistake)",
    R"(P&ractice > Toggle measure in rehearsal &list\tCtrl+Alt+R | item | toggle_rehearsal)",
    R"(P&ractice > Next rehearsal measure\tCtrl+Alt+N | item | next_rehearsal)",
    R"(P&ractice > Practice re&port…\tCtrl+Alt+P | item | practice_report)",
    R"(A&ccessibility > &Repeat last announcement\tBackspace | item | repeat_announcement)",
    R"(A&ccessibility > &Where am I?\tW | item | where_am_i)",
    R"(A&ccessibility > Focused item in &Braille…\tCtrl+Shift+= | item | focused_braille)",
    R"(A&ccessibility > &Live Braille music while navigating | check | toggle_live_braille field live_braille_item)",
    R"(A&ccessibility > Live Braille music &settings… | item | live_braille_settings)",
    R"(A&ccessibility > Announcement &history…\tCtrl+H | item | show_history)",
    R"(A&ccessibility > &Note navigation speech | verbosity submenu | set_navigation_verbosity)",
    R"(A&ccessibility > &Note navigation speech > Off: screen reader only | radio | off)",
    R"(A&ccessibility > &Note navigation speech > Concise | radio | concise)",
    R"(A&ccessibility > &Note navigation speech > Normal | radio | normal)",
    R"(A&ccessibility > &Note navigation speech > Detailed | radio | detailed)",
    R"(&Help > Music &dictionary\tF1 | item | music_dictionary)",
    R"(&Help > &Keyboard commands\tShift+F1 | item | show_commands)",
    R"(&Help > &System Diagnostics… | item | system_diagnostics)",
};

// Palette labels are recorded apart from the menu labels because the two often differ for one
// command: where_am_i is "Musical GPS" here and "Where am I?" in the menu. Speech verbosity even
// has different commands, cycle_navigation_verbosity here and set_navigation_verbosity for the
// submenu.
const std::vector<std::string> RECORDED_PALETTE = {
    R"(Open Orvessa music library | open_orvessa)",
    R"(Find in score | find)",
    R"(Find next | find_next)",
    R"(Score summary | score_summary)",
    R"(Score statistics | score_statistics)",
    R"(Export Braille music BRF | export_brf)",
    R"(Focused item in Braille | focused_braille)",
    R"(Live Braille music settings | live_braille_settings)",
    R"(Toggle bookmark | toggle_bookmark)",
    R"(Next bookmark | next_bookmark)",
    R"(Loop current measure | loop_measure)",
    R"(Set playback speed | set_playback_speed)",
    R"(Solo current part or staff | toggle_solo)",
    R"(Mute current part or staff | toggle_mute)",
    R"(Musical GPS | where_am_i)",
    R"(Explain current note, chord, or rest | explain_this)",
    R"(Musical context | context_mode)",
    R"(Recognise current harmony | recognise_harmony)",
    R"(Find similar passage | find_similar)",
    R"(Tell me something interesting | curiosity)",
    R"(Start practice session | start_practice_session)",
    R"(Stop practice session | stop_practice_session)",
    R"(Repeat current practice prompt | repeat_practice_prompt)",
    R"(Record practice attempt | record_attempt)",
    R"(Record mistake | record_mistake)",
    R"(Toggle rehearsal measure | toggle_rehearsal)",
    R"(Next rehearsal measure | next_rehearsal)",
    R"(Practice report | practice_report)",
    R"(Music Reference | music_dictionary)",
    R"(Announcement history | show_history)",
    R"(Cycle note navigation speech | cycle_navigation_verbosity)",
    R"(MIDI devices and teacher mode | midi_devices)",
    R"(Manage SoundFonts | manage_soundfonts)",
    R"(Choose local SoundFont | choose_soundfont)",
    R"(Keyboard commands | show_commands)",
};

// One element for each line of the help, without its line break. Keys are spelled "Control" here
// where the menus write "Ctrl", and a line that covers several commands separates their parts with
// a semicolon.
const std::vector<std::string> RECORDED_HELP = {
    "Control+Shift+O: search and download from Orvessa",
    "Control+Shift+F: manage curated SoundFonts",
    "Control+Shift+M: choose a MIDI input device and live instrument",
    "Control+Alt+T: start a practice session; Control+Alt+X: stop it; Control+Alt+L: repeat the current practice prompt",
    "Left or Right: previous or next event",
    "Control+Left or Control+Right: previous or next measure",
    "Home or End: start or end of the current staff; Control+Home or Control+End: start or end of the score",
    "Up or Down: move between staves at the same position",
    "Shift+Up or Shift+Down: move through notes in a chord",
    "Enter: play the current note or chord",
    "Space: play from the current position",
    "B: play the current measure",
    "Control+B: play staff 2, normally the left hand",
    "Shift+B: play staff 1, normally the right hand",
    "M, N, D, T, K, V, A: announce score information",
    "W: Musical GPS; repeated presses cycle brief, normal, and teaching detail",
    "X: explain the current note, chord, or rest; C: surrounding musical context",
    "Shift+H: recognise harmony; repeat for more detail",
    "Shift+R: find a similar passage",
    "Backspace: repeat the last announcement",
    "Control+Alt+V: cycle note navigation speech: off, concise, normal, detailed",
    "Control+H: show announcement history",
    "S: announce score summary; Control+I: score statistics",
    "Control+F: find; F3: find next",
    "Control+D: toggle bookmark; Control+J: next bookmark",
    "L: loop current measure; Control+Shift+S: playback speed",
    "Control+Alt+Enter: toggle Play notes while navigating",
    "Alt+S: solo or unsolo the current part or staff; only one target can be soloed",
    "Alt+M: mute or unmute the current part or staff",
    "Control+Shift+B: export the loaded score as BRF Braille music",
    "Control+Shift+=: show Braille music for the focused item",
    "Control+Shift+P: command palette",
    "Control+Alt+A: record practice attempt; Control+Alt+M: record mistake",
    "Control+Alt+R: toggle rehearsal measure; Control+Alt+N: next rehearsal measure",
    "Control+Alt+P: practice report",
    "Escape: stop playback",
    "F1: Music Reference; Shift+F1: show this help",
};

TEST(CommandSurfaces, TheMenuBarEntryByEntry) { expect_lines(built_menus(), RECORDED_MENUS); }

TEST(CommandSurfaces, ThePalettesEntriesInOrder) { expect_lines(built_palette(), RECORDED_PALETTE); }

TEST(CommandSurfaces, TheKeyboardHelpLineByLine) {
    // Compares the whole text as one string, so the breaks are checked along with the words.
    // Assuming join puts the separator between elements only, a break after the last line or an
    // empty line in the middle would fail.
    EXPECT_EQ(keyboard_help_text(), join(RECORDED_HELP, "\n"));
}

// What a key runs with each combination of modifiers, in the order: none,
// Control, Shift, Control+Shift, Alt, Control+Alt, Shift+Alt,
// Control+Shift+Alt. "-" is a key that passes on.
using ByModifiers = std::array<std::string_view, 8>;
// One key and what it runs under the eight combinations. Both recorded tables share this shape, so
// that recorded() can search either of them.
struct KeyRow {
    // A key code in RECORDED_KEY_CODES and a character in RECORDED_TYPED. Letters must be upper
    // case in the first and lower case in the second: the look-ups fold the case before searching,
    // so a row written in the other case would never be found.
    int key;
    // The index is the number given to with_modifiers. In the typed row for 'b', index 1 (Control)
    // is staff 2, index 2 (Shift) is staff 1, and index 3 (both) is staff 2 again, which records
    // that Control wins over Shift.
    ByModifiers actions;
};
// For a key that runs the same command whatever modifiers are held, such as Escape. The eight
// views share the caller's text without copying it, so the argument has to outlive the row; the
// string literals passed here do.
constexpr ByModifiers every(std::string_view action) {
    return {action, action, action, action, action, action, action, action};
}

// By the key's code, whatever it types. A letter's code is either case: the
// upper-case one is recorded.
const std::vector<KeyRow> RECORDED_KEY_CODES = {
    {key_code::back, every("repeat_announcement")},
    {key_code::enter,
     {"play_current_note_or_chord", "play_current_note_or_chord", "play_current_note_or_chord", "play_current_note_or_chord",
      "play_current_note_or_chord", "flip_play_on_navigation", "play_current_note_or_chord", "flip_play_on_navigation"}},
    {key_code::escape, every("stop_playback")},
    {key_code::space, every("play_from_current")},
    {'+',
     {"-", "-", "-", "focused_braille",
      "-", "-", "-", "focused_braille"}},
    {'=',
     {"-", "-", "-", "focused_braille",
      "-", "-", "-", "focused_braille"}},
    {'A',
     {"-", "-", "-", "-",
      "-", "record_attempt", "-", "record_attempt"}},
    {'B',
     {"-", "-", "-", "export_brf",
      "-", "refresh_live_braille", "-", "refresh_live_braille"}},
    {'D',
     {"-", "toggle_bookmark", "-", "toggle_bookmark",
      "-", "toggle_bookmark", "-", "toggle_bookmark"}},
    {'F',
     {"-", "find", "-", "manage_soundfonts",
      "-", "find", "-", "manage_soundfonts"}},
    {'H',
     {"-", "show_history", "-", "show_history",
      "-", "show_history", "-", "show_history"}},
    {'I',
     {"-", "score_statistics", "-", "score_statistics",
      "-", "score_statistics", "-", "score_statistics"}},
    {'J',
     {"-", "next_bookmark", "-", "next_bookmark",
      "-", "next_bookmark", "-", "next_bookmark"}},
    {'L',
     {"-", "-", "-", "-",
      "-", "repeat_practice_prompt", "-", "repeat_practice_prompt"}},
    {'M',
     {"-", "-", "-", "midi_devices",
      "toggle_mute", "record_mistake", "toggle_mute", "midi_devices"}},
    {'N',
     {"-", "-", "-", "-",
      "-", "next_rehearsal", "-", "next_rehearsal"}},
    {'O',
     {"-", "-", "-", "open_orvessa",
      "-", "-", "-", "open_orvessa"}},
    {'P',
     {"-", "-", "-", "command_palette",
      "-", "practice_report", "-", "command_palette"}},
    {'R',
     {"-", "-", "-", "-",
      "-", "toggle_rehearsal", "-", "toggle_rehearsal"}},
    {'S',
     {"-", "-", "-", "set_playback_speed",
      "toggle_solo", "-", "toggle_solo", "set_playback_speed"}},
    {'T',
     {"-", "-", "-", "-",
      "-", "start_practice_session", "-", "start_practice_session"}},
    {'V',
     {"-", "-", "-", "-",
      "-", "cycle_navigation_verbosity", "-", "cycle_navigation_verbosity"}},
    {'X',
     {"-", "-", "-", "-",
      "-", "stop_practice_session", "-", "stop_practice_session"}},
    {key_code::end,
     {"move_to_line_boundary 1", "move_to_line_boundary 1 whole score", "move_to_line_boundary 1", "move_to_line_boundary 1 whole score",
      "move_to_line_boundary 1", "move_to_line_boundary 1 whole score", "move_to_line_boundary 1", "move_to_line_boundary 1 whole score"}},
    {key_code::home,
     {"move_to_line_boundary -1", "move_to_line_boundary -1 whole score", "move_to_line_boundary -1", "move_to_line_boundary -1 whole score",
      "move_to_line_boundary -1", "move_to_line_boundary -1 whole score", "move_to_line_boundary -1", "move_to_line_boundary -1 whole score"}},
    {key_code::left,
     {"move_along_current_line -1", "move_measure -1", "move_along_current_line -1", "move_measure -1",
      "move_along_current_line -1", "move_measure -1", "move_along_current_line -1", "move_measure -1"}},
    {key_code::up,
     {"switch_staff -1", "switch_staff -1", "move_within_chord -1", "move_within_chord -1",
      "switch_staff -1", "switch_staff -1", "move_within_chord -1", "move_within_chord -1"}},
    {key_code::right,
     {"move_along_current_line 1", "move_measure 1", "move_along_current_line 1", "move_measure 1",
      "move_along_current_line 1", "move_measure 1", "move_along_current_line 1", "move_measure 1"}},
    {key_code::down,
     {"switch_staff 1", "switch_staff 1", "move_within_chord 1", "move_within_chord 1",
      "switch_staff 1", "switch_staff 1", "move_within_chord 1", "move_within_chord 1"}},
    {key_code::add,
     {"-", "-", "-", "focused_braille",
      "-", "-", "-", "focused_braille"}},
    {key_code::f1,
     {"music_dictionary", "music_dictionary", "show_commands", "show_commands",
      "music_dictionary", "music_dictionary", "show_commands", "show_commands"}},
    {key_code::f3, every("find_next")},
    {key_code::numpad_enter,
     {"-", "-", "-", "-",
      "-", "flip_play_on_navigation", "-", "flip_play_on_navigation"}},
    {key_code::numpad_add,
     {"-", "-", "-", "focused_braille",
      "-", "-", "-", "focused_braille"}},
};

// By the typed character, for a key whose code runs nothing. A letter types
// either case: the lower-case one is recorded.
const std::vector<KeyRow> RECORDED_TYPED = {
    {'a',
     {"announce_information a", "announce_information a", "announce_information a", "announce_information a",
      "-", "announce_information a", "-", "announce_information a"}},
    {'b',
     {"play_measure", "play_measure staff 2", "play_measure staff 1", "play_measure staff 2",
      "-", "play_measure staff 2", "-", "play_measure staff 2"}},
    {'c',
     {"context_mode", "context_mode", "context_mode", "context_mode",
      "-", "context_mode", "-", "context_mode"}},
    {'d',
     {"announce_information d", "announce_information d", "announce_information d", "announce_information d",
      "-", "announce_information d", "-", "announce_information d"}},
    {'h',
     {"-", "-", "recognise_harmony", "recognise_harmony",
      "-", "-", "-", "recognise_harmony"}},
    {'i',
     {"curiosity", "curiosity", "curiosity", "curiosity",
      "-", "curiosity", "-", "curiosity"}},
    {'k',
     {"announce_information k", "announce_information k", "announce_information k", "announce_information k",
      "-", "announce_information k", "-", "announce_information k"}},
    {'l',
     {"loop_measure", "loop_measure", "loop_measure", "loop_measure",
      "-", "loop_measure", "-", "loop_measure"}},
    {'m',
     {"announce_information m", "announce_information m", "announce_information m", "announce_information m",
      "-", "announce_information m", "-", "announce_information m"}},
    {'n',
     {"announce_information n", "announce_information n", "announce_information n", "announce_information n",
      "-", "announce_information n", "-", "announce_information n"}},
    {'r',
     {"-", "-", "find_similar", "find_similar",
      "-", "-", "-", "find_similar"}},
    {'s',
     {"score_summary", "score_summary", "score_summary", "score_summary",
      "-", "score_summary", "-", "score_summary"}},
    {'t',
     {"announce_information t", "announce_information t", "announce_information t", "announce_information t",
      "-", "announce_information t", "-", "announce_information t"}},
    {'v',
     {"announce_information v", "announce_information v", "announce_information v", "announce_information v",
      "-", "announce_information v", "-", "announce_information v"}},
    {'w',
     {"where_am_i", "where_am_i", "where_am_i", "where_am_i",
      "-", "where_am_i", "-", "where_am_i"}},
    {'x',
     {"explain_this", "explain_this", "explain_this", "explain_this",
      "-", "explain_this", "-", "explain_this"}},
};

// Finds the row for a key and takes the column for the modifiers. The first matching row decides,
// so a second row for the same key would never be read. The column index is not range-checked and
// has to stay within 0 to 7, as the loops of the tests keep it.
std::string recorded(const std::vector<KeyRow>& rows, int key, int modifiers) {
    for (const KeyRow& row : rows)
        if (row.key == key) return std::string(row.actions[static_cast<std::size_t>(modifiers)]);
    // A key without a row is expected to run nothing, exactly as if all its columns held a dash.
    // This is what lets the tests cover keys that are not listed: a new shortcut fails until a row
    // records it.
    return "-";
}

// Changes only the letters a to z, so 'b' (98) becomes 'B' (66) while 300 stays 300. std::toupper
// would depend on the locale and is not defined for such large values, and the codes tested here
// run up to 511.
int upper(int code) { return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code; }
int lower(int code) { return code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code; }

// Folding the case means that codes 77 and 109, 'M' and 'm', are expected to run the same commands
// from one row. Shift is seen only through the modifiers and not through the case of the code.
std::string recorded_for_code(int code, int modifiers) {
    return recorded(RECORDED_KEY_CODES, upper(code), modifiers);
}

// The case is folded here as well, so typing 'A' is expected to give "announce_information a": the
// dispatcher has to report the information key in lower case whichever case was typed.
std::string recorded_for_typed(char32_t typed, int modifiers) {
    // Nothing outside ASCII is expected to run a command. This matters for characters whose low
    // byte is a letter: U+0161 ends in 0x61, the code of 'a', and a dispatcher that cut it down to
    // one byte would announce information where a dash is recorded.
    if (typed > 0x7f) return "-";
    return recorded(RECORDED_TYPED, lower(static_cast<int>(typed)), modifiers);
}

// Makes 512 times 8, or 4096, presses with no typed character, so only the look-up by code can
// answer. Plain 'B' is therefore expected to run nothing here, although typing "b" plays the
// measure.
TEST(CommandSurfaces, EveryKeyCodeWithEveryModifierTypingNothing) {
    for (int code = 0; code < 512; ++code)
        for (int modifiers = 0; modifiers < 8; ++modifiers)
            EXPECT_EQ(action_text(dispatch_key(with_modifiers(code, 0, modifiers))), recorded_for_code(code, modifiers))
                << "key code " << code << ", modifiers " << modifiers;
}

TEST(CommandSurfaces, EveryTypedCharacterWithEveryModifierOnAKeyWhoseCodeRunsNothing) {
    // None of these four codes has a row in RECORDED_KEY_CODES, so the typed character alone
    // decides. A code given a shortcut of its own would have to leave this list, since its command
    // would then come before the typed one. Characters start at 1 because zero, typing nothing, is
    // covered by the test above.
    for (const int code : {key_code::none, int{'Q'}, int{'1'}, key_code::f5})
        for (char32_t typed = 1; typed < 0x250; ++typed)
            for (int modifiers = 0; modifiers < 8; ++modifiers)
                EXPECT_EQ(action_text(dispatch_key(with_modifiers(code, typed, modifiers))),
                          recorded_for_typed(typed, modifiers))
                    << "key code " << code << ", typed " << static_cast<int>(typed) << ", modifiers " << modifiers;
}

// The code decides first; the typed character only for a code that runs nothing.
TEST(CommandSurfaces, EveryKeyCodeWithEveryTypedLetterAndEveryModifier) {
    // Zero is a press that types nothing. '=' and '+' have rows as key codes but none as typed
    // characters, so typing them on a key such as 'Q' is expected to run nothing even with
    // Control+Shift. The last one is a letter outside ASCII.
    std::vector<char32_t> typed = {0, U'=', U'+', U'\u00df'};
    // Adds both cases of each letter, the capital being 32 below: 97 gives 65. With the four
    // characters above that makes 56, and 512 codes with 8 combinations each bring the test to
    // 229,376 presses.
    for (char32_t letter = U'a'; letter <= U'z'; ++letter) typed.insert(typed.end(), {letter, letter - 32});
    for (int code = 0; code < 512; ++code)
        for (const char32_t character : typed)
            for (int modifiers = 0; modifiers < 8; ++modifiers) {
                std::string expected = recorded_for_code(code, modifiers);
                // For code 'B' typing "b" with Control the code row holds a dash, so the typed row
                // gives "play_measure staff 2". With Control+Shift the code row already holds
                // "export_brf" and the typed character is not looked up. Asking in the other order
                // would expect the measure to play instead of the export.
                if (expected == "-") expected = recorded_for_typed(character, modifiers);
                // ASSERT ends the test at the first difference. One wrong rule can affect
                // thousands of these presses, and the message already names the code, the
                // character and the modifiers needed to repeat the press.
                ASSERT_EQ(action_text(dispatch_key(with_modifiers(code, character, modifiers))), expected)
                    << "key code " << code << ", typed " << static_cast<int>(character) << ", modifiers "
                    << modifiers;
            }
}

}  // namespace
}  // namespace brisel
