// The dialog-building functions and the two labelled dialogs: names, sizes,
// wrapping, clamping, first focus, and how each dialog ends (OK, Cancel,
// Escape, Enter, double click) inside a real modal loop.
#include "brisel/navigation/command_palette.hpp"
#include "brisel/ui/dialog_building.hpp"
#include "brisel/ui/labelled_dialogs.hpp"
#include "support/fake_time.hpp"
#include "support/ui/atk_queries.hpp"
#include "support/ui/modal_loop.hpp"
#include "support/ui/wx_test_environment.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>
#include <wx/uiaction.h>

#include <functional>

namespace brisel {
namespace {

using ::testing::ElementsAre;

class DialogTest : public ::testing::Test {
protected:
    DialogTest() {
        frame->SetSize(100, 100, 800, 600);
    }
    void TearDown() override {
        frame->Destroy();
        test_support::run_pending_events();
    }

    // Shows the dialog modally and, inside its modal loop (after the calls
    // the dialog queued for itself), runs `while_shown`, which is to end it.
    static int show_modal_and(wxDialog& dialog, std::function<void()> while_shown) {
        return test_support::show_modal_and(dialog, std::move(while_shown));
    }
    static void press_escape(wxDialog& dialog) { test_support::press_escape(dialog); }
    static void click(wxButton& button) { test_support::click(button); }
    static wxButton& button(wxDialog& dialog, int id) {
        wxButton* found = _dialog_button(dialog, id);
        EXPECT_NE(found, nullptr);
        return *found;
    }
    static std::string name_of(wxWindow* window) { return window ? window->GetName().utf8_string() : "<none>"; }
    // The windows of the dialog's panel by name, in creation order, except
    // that the button row puts its two buttons in the platform's own order:
    // they are listed last, as "OK name / Cancel name".
    static std::vector<std::string> panel_children(wxDialog& dialog) {
        std::vector<std::string> names;
        wxWindow* panel = dialog.GetChildren().front();
        for (wxWindow* child : panel->GetChildren())
            if (child->GetId() != wxID_OK && child->GetId() != wxID_CANCEL) names.push_back(name_of(child));
        names.push_back(name_of(panel->FindWindow(wxID_OK)) + " / " + name_of(panel->FindWindow(wxID_CANCEL)));
        return names;
    }

    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "dialog test");
};

const std::vector<std::string> FIVE = {"25 percent", "50 percent", "75 percent", "100 percent", "125 percent"};

ChoiceOptions speed_choice(std::vector<std::string> choices = FIVE, int selection = 0, wxSize size = {560, 440}) {
    return {.title = "Playback speed",
            .prompt = "Choose the speed used for score playback.",
            .field_label = "Playback &speeds:",
            .control_name = "Playback speed choices",
            .choices = std::move(choices),
            .selection = selection,
            .size = size};
}

TextEntryOptions find_text(std::string value = "", bool multiline = false) {
    return {.title = "Find in score",
            .prompt = "Enter a pitch, rest, chord, dynamic, part, key, measure number, or other score text.",
            .field_label = "&Search text:",
            .control_name = "Score search text",
            .value = std::move(value),
            .multiline = multiline};
}

// --- Dialog building functions ---

TEST_F(DialogTest, ConfigureWithOnlyTheDialogSetsEscapeToCancelAndCentresOnTheParent) {
    wxDialog dialog(frame, wxID_ANY, "Plain", wxDefaultPosition, wxSize(300, 200));
    auto* other = new wxButton(&dialog, wxID_ANY, "Other");
    _configure_dialog(dialog);
    EXPECT_EQ(dialog.GetMinSize(), wxDefaultSize);
    EXPECT_EQ(dialog.GetEscapeId(), wxID_CANCEL);
    EXPECT_EQ(dialog.GetAffirmativeId(), wxID_OK) << "the toolkit's default stays";
    EXPECT_NE(dialog.GetDefaultItem(), other);
    const wxRect parent = frame->GetRect();
    const wxRect placed = dialog.GetRect();
    EXPECT_NEAR(placed.GetLeft() + placed.GetWidth() / 2, parent.GetLeft() + parent.GetWidth() / 2, 2);
    EXPECT_NEAR(placed.GetTop() + placed.GetHeight() / 2, parent.GetTop() + parent.GetHeight() / 2, 2);
}

TEST_F(DialogTest, ConfigureSetsTheMinimumSizeTheDefaultButtonAndItsIdentifier) {
    wxDialog dialog(frame, wxID_ANY, "Set");
    auto* start = new wxButton(&dialog, 4321, "Start");
    dialog.SetEscapeId(wxID_NONE);
    _configure_dialog(dialog, {.default_button = start, .escape_id = std::nullopt, .minimum_size = wxSize(480, 360)});
    EXPECT_EQ(dialog.GetMinSize(), wxSize(480, 360));
    EXPECT_EQ(dialog.GetEscapeId(), wxID_NONE) << "no Escape identifier given: left alone";
    EXPECT_EQ(dialog.GetDefaultItem(), start);
    EXPECT_EQ(dialog.GetAffirmativeId(), 4321);
}

// A dialog whose parent cannot be centred on: the toolkit asserts.
class UncentrableDialog final : public wxDialog {
public:
    explicit UncentrableDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Uncentrable", wxDefaultPosition, wxSize(300, 200)) {}
    bool centred_on_screen = false;

protected:
    void DoCentre(int direction) override {
        if (!(direction & wxCENTRE_ON_SCREEN)) {
            wxFAIL_MSG("no rectangle to centre on");
            return;
        }
        centred_on_screen = true;
        wxDialog::DoCentre(direction);
    }
};

TEST_F(DialogTest, ADialogThatCannotBeCentredOnItsParentIsCentredOnTheScreen) {
    UncentrableDialog dialog(frame);
    _configure_dialog(dialog);
    EXPECT_TRUE(dialog.centred_on_screen);
}

TEST_F(DialogTest, TheInitialFocusIsSetOnceTheModalDialogIsShown) {
    wxDialog dialog(frame, wxID_ANY, "Focus");
    auto* first = new wxTextCtrl(&dialog, wxID_ANY, "first");
    auto* second = new wxTextCtrl(&dialog, wxID_ANY, "second");
    _configure_dialog(dialog, {.initial_focus = second});
    EXPECT_NE(wxWindow::FindFocus(), second) << "not before the dialog is shown";
    wxWindow* focused = nullptr;
    show_modal_and(dialog, [&] {
        focused = wxWindow::FindFocus();
        dialog.EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(focused, second) << "focused: " << name_of(focused) << "; the toolkit's own choice was " << name_of(first);
}

TEST_F(DialogTest, TheButtonRowHasNamedOkAndCancelButtons) {
    wxDialog dialog(frame, wxID_ANY, "Buttons");
    auto* panel = new wxPanel(&dialog);
    const DialogButtons plain = _create_dialog_buttons(*panel, {.ok_name = "Confirm it", .cancel_name = "Cancel it"});
    EXPECT_EQ(plain.ok->GetId(), wxID_OK);
    EXPECT_EQ(plain.ok->GetLabel(), "OK");
    EXPECT_EQ(plain.ok->GetName(), "Confirm it");
    EXPECT_EQ(plain.cancel->GetId(), wxID_CANCEL);
    EXPECT_EQ(plain.cancel->GetLabel(), "Cancel");
    EXPECT_EQ(plain.cancel->GetName(), "Cancel it");
    EXPECT_EQ(plain.ok->GetParent(), panel) << "parented to the panel, not the dialog";
    EXPECT_EQ(plain.sizer->GetAffirmativeButton(), plain.ok);
    EXPECT_EQ(plain.sizer->GetCancelButton(), plain.cancel);

    wxDialog other(frame, wxID_ANY, "Start");
    const DialogButtons start =
        _create_dialog_buttons(other, {.ok_name = "Start practice session", .cancel_name = "Cancel", .ok_label = "Start"});
    EXPECT_EQ(start.ok->GetLabel(), "Start");
    EXPECT_EQ(start.ok->GetId(), wxID_OK);
}

TEST_F(DialogTest, DialogButtonFindsOnlyButtons) {
    wxDialog dialog(frame, wxID_ANY, "Lookup");
    auto* panel = new wxPanel(&dialog);
    const DialogButtons buttons = _create_dialog_buttons(*panel, {.ok_name = "OK", .cancel_name = "Cancel"});
    auto* field = new wxTextCtrl(panel, 777, "text");
    EXPECT_EQ(_dialog_button(dialog, wxID_OK), buttons.ok);
    EXPECT_EQ(_dialog_button(dialog, wxID_CANCEL), buttons.cancel);
    EXPECT_EQ(_dialog_button(dialog, field->GetId()), nullptr);
    EXPECT_EQ(_dialog_button(dialog, wxID_HELP), nullptr);
}

TEST_F(DialogTest, ALabelledPaneHoldsItsLabelAboveItsControlWhichFillsTheRest) {
    auto* control = new wxTextCtrl(frame, wxID_ANY, "kept", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE,
                                   wxDefaultValidator, "Created name");
    wxPanel* pane = _labelled_pane(*frame, "Current musical item &details:", *control, "Details pane");
    EXPECT_EQ(pane->GetName(), "Details pane");
    EXPECT_EQ(control->GetParent(), pane);
    std::vector<std::string> children;
    for (wxWindow* child : pane->GetChildren()) children.push_back(name_of(child));
    EXPECT_THAT(children, ElementsAre("Current musical item details", "Current musical item details label"))
        << "the control moved in first, the label was made after it";
    EXPECT_EQ(control->GetValue(), "kept");
    EXPECT_EQ(test_support::atk_name(*control), "Current musical item details");

    wxSizer* sizer = pane->GetSizer();
    ASSERT_EQ(sizer->GetItemCount(), 2u);
    EXPECT_NE(dynamic_cast<wxStaticText*>(sizer->GetItem(std::size_t{0})->GetWindow()), nullptr) << "label first";
    EXPECT_EQ(sizer->GetItem(std::size_t{1})->GetWindow(), control);
    pane->SetSize(400, 300);
    pane->Layout();
    const wxRect area = control->GetRect();
    EXPECT_EQ(area.GetLeft(), 6);
    EXPECT_EQ(area.GetRight(), 400 - 6 - 1);
    EXPECT_EQ(area.GetBottom(), 300 - 6 - 1);
}

TEST_F(DialogTest, ALabelledControlIsNamedByItsNewLabel) {
    auto* choices = new wxListBox(frame, wxID_ANY);
    const auto [label, control] = _labelled_control(*frame, "&Devices:", *choices);
    EXPECT_EQ(label->GetParent(), frame);
    EXPECT_EQ(label->GetName(), "Devices label");
    EXPECT_EQ(control, choices);
    EXPECT_EQ(choices->GetName(), "Devices");
    EXPECT_EQ(frame->GetSizer(), nullptr) << "placed in no sizer";
}

// --- Labelled dialogs ---

TEST_F(DialogTest, TheChoiceDialogsWindowNamesAndTheListsSpokenName) {
    LabelledChoiceDialog dialog(frame, speed_choice());
    EXPECT_EQ(dialog.GetName(), "Playback speed");
    EXPECT_EQ(dialog.GetTitle(), "Playback speed");
    EXPECT_EQ(name_of(dialog.GetChildren().front()), "Playback speed panel");
    EXPECT_THAT(panel_children(dialog), ElementsAre("Playback speed instructions", "Playback speeds",
                                                    "Playback speeds label",
                                                    "Confirm Playback speed / Cancel Playback speed"));
    EXPECT_EQ(test_support::atk_name(*dialog.choice_control), "Playback speeds")
        << "the label's text, not the control name given";
    EXPECT_EQ(dialog.GetSize(), wxSize(560, 440));
    EXPECT_EQ(dialog.GetMinSize(), wxSize(480, 360));
    EXPECT_EQ(dialog.GetEscapeId(), wxID_CANCEL);
    EXPECT_EQ(dialog.GetDefaultItem(), &button(dialog, wxID_OK));
    EXPECT_TRUE(dialog.HasFlag(wxRESIZE_BORDER));
}

TEST_F(DialogTest, TheTextDialogsWindowNamesSizesAndField) {
    LabelledTextEntryDialog single(frame, find_text("  C sharp  "));
    EXPECT_THAT(panel_children(single), ElementsAre("Find in score instructions", "Search text", "Search text label",
                                                    "Confirm Find in score / Cancel Find in score"));
    EXPECT_EQ(single.GetValue(), "  C sharp  ");
    EXPECT_EQ(single.GetMinSize(), wxSize(520, 250));
    EXPECT_FALSE(single.value_control->IsMultiLine());
    EXPECT_EQ(test_support::atk_name(*single.value_control), "Search text");
    EXPECT_EQ(single.GetChildren().front()->GetSizer()->GetItem(single.value_control)->GetProportion(), 0);

    LabelledTextEntryDialog multiple(frame, find_text("", true));
    EXPECT_TRUE(multiple.value_control->IsMultiLine());
    EXPECT_EQ(multiple.GetMinSize(), wxSize(520, 380)) << "it cannot be made smaller";
    EXPECT_EQ(multiple.GetChildren().front()->GetSizer()->GetItem(multiple.value_control)->GetProportion(), 1)
        << "the field grows with the dialog";
}

// The widest line of a wrapped static text, in pixels.
int widest_line(wxStaticText& text) {
    int widest = 0;
    wxStringTokenizer lines(text.GetLabel(), "\n");
    while (lines.HasMoreTokens()) widest = std::max(widest, text.GetTextExtent(lines.GetNextToken()).GetWidth());
    return widest;
}

TEST_F(DialogTest, ThePromptWrapsAtTheWidthTheSizeGives) {
    const std::string long_prompt(60, 'x');
    std::string words;
    for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + " ";
    auto prompt_of = [](wxDialog& dialog) {
        return dynamic_cast<wxStaticText*>(wxWindow::FindWindowByName("Playback speed instructions", &dialog));
    };
    ChoiceOptions narrow = speed_choice(FIVE, 0, {480, 360});
    narrow.prompt = words;
    LabelledChoiceDialog small(frame, narrow);
    ChoiceOptions wide = speed_choice(FIVE, 0, {560, 440});
    wide.prompt = words;
    LabelledChoiceDialog large(frame, wide);
    ASSERT_NE(prompt_of(small), nullptr);
    ASSERT_NE(prompt_of(large), nullptr);
    EXPECT_LE(widest_line(*prompt_of(small)), 420);
    EXPECT_GT(widest_line(*prompt_of(large)), 420);
    EXPECT_LE(widest_line(*prompt_of(large)), 490);

    TextEntryOptions text = find_text();
    text.prompt = words;
    LabelledTextEntryDialog entry(frame, text);
    auto* instructions = dynamic_cast<wxStaticText*>(wxWindow::FindWindowByName("Find in score instructions", &entry));
    ASSERT_NE(instructions, nullptr);
    EXPECT_GT(widest_line(*instructions), 490);
    EXPECT_LE(widest_line(*instructions), 560);
}

TEST_F(DialogTest, TheChoiceSelectionIsClampedIntoTheList) {
    const struct {
        std::vector<std::string> choices;
        int selection;
        int selected;
    } cases[] = {
        {FIVE, 7, 4},
        {FIVE, -3, 0},
        {FIVE, 2, 2},
        {{}, 0, wxNOT_FOUND},
    };
    for (const auto& c : cases) {
        LabelledChoiceDialog dialog(frame, speed_choice(c.choices, c.selection));
        EXPECT_EQ(dialog.GetSelection(), c.selected) << c.selection;
    }
    LabelledChoiceDialog dialog(frame, speed_choice());
    dialog.SetSelection(99);
    EXPECT_EQ(dialog.GetSelection(), 4);
    LabelledChoiceDialog empty(frame, speed_choice({}));
    empty.SetSelection(3);
    EXPECT_EQ(empty.GetSelection(), wxNOT_FOUND);
}

TEST_F(DialogTest, TheTextDialogEndsWithOkOnEnterAndKeepsTheTextAsTyped) {
    LabelledTextEntryDialog dialog(frame, find_text("  C sharp  "));
    wxWindow* focused = nullptr;
    const int result = show_modal_and(dialog, [&] {
        focused = wxWindow::FindFocus();
        wxCommandEvent enter(wxEVT_TEXT_ENTER, dialog.value_control->GetId());
        enter.SetEventObject(dialog.value_control);
        dialog.value_control->GetEventHandler()->ProcessEvent(enter);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(focused, dialog.value_control) << "the field has the focus once the dialog is shown";
    EXPECT_EQ(dialog.GetValue(), "  C sharp  ");
}

TEST_F(DialogTest, OkCancelAndEscapeEndBothDialogs) {
    struct Case {
        std::string name;
        std::function<void(wxDialog&)> act;
        int result;
    };
    const std::vector<Case> cases = {
        {"OK", [](wxDialog& d) { click(button(d, wxID_OK)); }, wxID_OK},
        {"Cancel", [](wxDialog& d) { click(button(d, wxID_CANCEL)); }, wxID_CANCEL},
        {"Escape", [](wxDialog& d) { press_escape(d); }, wxID_CANCEL},
    };
    for (const auto& c : cases) {
        LabelledTextEntryDialog text(frame, find_text("G"));
        EXPECT_EQ(show_modal_and(text, [&] { c.act(text); }), c.result) << "text dialog: " << c.name;
        LabelledChoiceDialog choice(frame, speed_choice());
        EXPECT_EQ(show_modal_and(choice, [&] { c.act(choice); }), c.result) << "choice dialog: " << c.name;
    }
}

TEST_F(DialogTest, ADoubleClickOnAnEntryEndsTheChoiceWithOkAndThatEntry) {
    LabelledChoiceDialog dialog(frame, speed_choice());
    wxWindow* focused = nullptr;
    const int result = show_modal_and(dialog, [&] {
        focused = wxWindow::FindFocus();
        dialog.choice_control->SetSelection(3);
        wxCommandEvent double_click(wxEVT_LISTBOX_DCLICK, dialog.choice_control->GetId());
        double_click.SetEventObject(dialog.choice_control);
        double_click.SetInt(3);
        dialog.choice_control->GetEventHandler()->ProcessEvent(double_click);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.GetSelection(), 3);
    EXPECT_EQ(focused, dialog.choice_control);
}

TEST_F(DialogTest, LettersTypedInThePalettesListMoveItsSelectionAndEnterChoosesIt) {
    auto clock = std::make_shared<test_support::ManualClock>();
    std::vector<std::string> labels;
    for (const PaletteEntry& entry : COMMAND_PALETTE_ENTRIES) labels.emplace_back(entry.label);
    LabelledChoiceDialog palette(frame, {.title = "Command palette",
                                         .prompt = std::string(COMMAND_PALETTE_PROMPT),
                                         .field_label = "Available commands",
                                         .control_name = "Command palette commands",
                                         .choices = labels,
                                         .clock = clock});
    const auto label_of = [&](int row) { return row >= 0 ? labels[static_cast<std::size_t>(row)] : "<none>"; };
    std::vector<std::string> seen;
    const int result = show_modal_and(palette, [&] {
        ASSERT_TRUE(test_support::run_events_until([&] {
            palette.choice_control->SetFocus();
            return wxWindow::FindFocus() == palette.choice_control;
        }));
        // Real keys, typed as the user types them; the clock stands still
        // while they are typed, so they count as typed together.
        wxUIActionSimulator keys;
        const auto type_and_wait = [&](const char* text, const std::string& expected) {
            keys.Text(text);
            test_support::run_events_until([&] { return label_of(palette.GetSelection()) == expected; });
            seen.push_back(label_of(palette.GetSelection()));
        };
        type_and_wait("mid", "MIDI devices and teacher mode");
        clock->advance(2.0);
        type_and_wait("Choose local", "Choose local SoundFont");
        // The arrow keys go on from the entry reached by typing.
        keys.Char(WXK_UP);
        test_support::run_events_until([&] { return label_of(palette.GetSelection()) == "Manage SoundFonts"; });
        seen.push_back(label_of(palette.GetSelection()));
        keys.Char(WXK_DOWN);
        test_support::run_events_until([&] { return label_of(palette.GetSelection()) == "Choose local SoundFont"; });
        keys.Char(WXK_RETURN);
        test_support::run_events_until([&] { return !palette.IsModal(); });
    });
    EXPECT_THAT(seen, ElementsAre("MIDI devices and teacher mode", "Choose local SoundFont", "Manage SoundFonts"));
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(label_of(palette.GetSelection()), "Choose local SoundFont");
}

}  // namespace
}  // namespace brisel
