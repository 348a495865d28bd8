// Naming controls from their visible labels: the label rule, the three
// surfaces, and what a screen reader finds through the GTK widgets' ATK
// objects (queried in process, as Orca's AT-SPI bridge reads them).
#include "brisel/ui/accessible_naming.hpp"
#include "support/ui/atk_queries.hpp"
#include "support/ui/wx_test_environment.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace brisel {
namespace {
using test_support::atk_name;
using test_support::atk_relation_targets;

TEST(AccessibleTextTest, TurnsALabelIntoAName) {
    const struct {
        const char* label;
        const char* name;
    } cases[] = {
        {"&Search terms:", "Search terms"},
        {"Selected score &details", "Selected score details"},
        {"Two words::", "Two words"},
        {":", ""},
        {"", ""},
        {"Word :", "Word "},  // blanks go before the colons, so this one stays
        {"Rock && roll", "Rock & roll"},
        {"A&&&B", "A&B"},
        {"  \t&Composer:\n", "Composer"},
        {"Tempo: fast", "Tempo: fast"},
        {"&&", "&"},
        {"trailing &", "trailing"},
        {"Tonart \xC3\xA4&ndern:", "Tonart \xC3\xA4ndern"},
    };
    for (const auto& c : cases) EXPECT_EQ(_accessible_text(c.label), c.name) << '"' << c.label << '"';
}

TEST(NamedAccessibleTest, AnswersItsNameForTheControlItselfOnly) {
    const NamedAccessible provider("Composer");
    EXPECT_EQ(provider.GetName(0), (AccessibleAnswer{AccessibleStatus::ok, "Composer"}));
    EXPECT_EQ(provider.GetName(ACCESSIBLE_SELF), (AccessibleAnswer{AccessibleStatus::ok, "Composer"}));
    for (int child : {1, 2, 17}) EXPECT_EQ(provider.GetName(child), (AccessibleAnswer{})) << child;
}

class NamingTest : public ::testing::Test {
protected:
    void TearDown() override {
        frame->Destroy();
        test_support::run_pending_events();
    }
    static std::string provider_name(wxWindow& control) {
        ControlAccessible* provider = control_accessible(control);
        if (!provider) return "<none>";
        return provider->GetName(ACCESSIBLE_SELF).text.value_or("<no text>");
    }
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "naming test");
};

TEST_F(NamingTest, SetAccessibleIdentityNamesEverySurfaceWithTheRuleOnceAndTheProviderTwice) {
    const struct {
        const char* text;
        const char* name_and_label;
        const char* provider;
    } cases[] = {
        {"&Play:", "Play", "Play"},
        {"Word :", "Word ", "Word"},
        {"Rock && roll", "Rock & roll", "Rock  roll"},
    };
    for (const auto& c : cases) {
        auto* button = new wxButton(frame, wxID_ANY, "Old caption");
        _set_accessible_identity(*button, c.text);
        EXPECT_EQ(button->GetName().utf8_string(), c.name_and_label) << c.text;
        EXPECT_EQ(button->GetLabel().utf8_string(), c.name_and_label) << "a button shows the cleaned text";
        EXPECT_EQ(provider_name(*button), c.provider) << c.text;
        EXPECT_EQ(atk_name(*button), c.provider) << "the screen reader reads the provider's name";
    }
}

TEST_F(NamingTest, ATextControlKeepsItsValueWithoutATextEvent) {
    for (long style : {0L, long(wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2)}) {
        for (const char* value : {"Measure 3, beat 1", ""}) {
            auto* text = new wxTextCtrl(frame, wxID_ANY, value, wxDefaultPosition, wxDefaultSize, style);
            int text_events = 0;
            text->Bind(wxEVT_TEXT, [&](wxCommandEvent&) { ++text_events; });
            _set_accessible_identity(*text, "Current musical item &details:");
            EXPECT_EQ(text->GetValue().utf8_string(), value);
            EXPECT_EQ(text_events, 0);
            EXPECT_EQ(text->GetName(), "Current musical item details");
            EXPECT_EQ(atk_name(*text), "Current musical item details") << "on the widget that takes the focus";
        }
    }
}

TEST_F(NamingTest, NamingAgainReplacesTheProvider) {
    auto* button = new wxButton(frame, wxID_ANY, "Play");
    _set_accessible_identity(*button, "First");
    ControlAccessible* first = control_accessible(*button);
    _set_accessible_identity(*button, "Second");
    EXPECT_NE(control_accessible(*button), first);
    EXPECT_EQ(provider_name(*button), "Second");
    EXPECT_EQ(atk_name(*button), "Second");
}

TEST_F(NamingTest, AssociateLabelNamesTheLabelAndGivesTheControlItsTextAndRelations) {
    auto* label = new wxStaticText(frame, wxID_ANY, "&Composer:");
    auto* entry = new wxTextCtrl(frame, wxID_ANY, "Bach", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "Created name");
    _associate_label(*label, *entry);

    EXPECT_EQ(label->GetName(), "Composer label");
    EXPECT_EQ(entry->GetName(), "Composer") << "the name given at creation is replaced";
    EXPECT_EQ(entry->GetLabel(), "Composer");
    EXPECT_EQ(entry->GetValue(), "Bach");
    EXPECT_EQ(provider_name(*entry), "Composer");
    EXPECT_EQ(atk_name(*entry), "Composer");
    EXPECT_EQ(atk_relation_targets(*entry, ATK_RELATION_LABELLED_BY), std::vector<std::string>{"Composer:"});
    EXPECT_EQ(atk_relation_targets(*label, ATK_RELATION_LABEL_FOR), std::vector<std::string>{"Composer"});
}

// wxWidgets ties each static text to the control after it in the tab order
// whenever it rebuilds that order (when the window is idle after a change):
// a label made after its control, an introduction and a hint would each be
// read as the next control's label.
TEST_F(NamingTest, LabelsHintsAndOtherTextsKeepToTheirOwnControlsWhateverTheirOrder) {
    auto* panel = new wxPanel(frame, wxID_ANY);
    auto* introduction = new wxStaticText(panel, wxID_ANY, "Settings for the display.");
    auto* first = new wxCheckBox(panel, wxID_ANY, "First");
    auto* width = new wxSpinCtrl(panel, wxID_ANY);
    auto* width_label = new wxStaticText(panel, wxID_ANY, "Width:");
    auto* hint = new wxStaticText(panel, wxID_ANY, "cells.");
    auto* second = new wxCheckBox(panel, wxID_ANY, "Second");
    _associate_label(*width_label, *width);
    _associate_hint(*hint, *width);
    _leave_plain_texts_unlinked(*frame);
    frame->Show();
    test_support::run_pending_events();
    // Another control makes the toolkit rebuild the tab order.
    auto* third = new wxCheckBox(panel, wxID_ANY, "Third");
    test_support::run_pending_events();

    const struct {
        wxWindow* control;
        std::vector<std::string> labelled_by;
    } cases[] = {{first, {}}, {width, {"Width:"}}, {second, {}}, {third, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control->GetLabel().utf8_string());
        EXPECT_EQ(atk_relation_targets(*c.control, ATK_RELATION_LABELLED_BY), c.labelled_by);
    }
    EXPECT_EQ(atk_relation_targets(*introduction, ATK_RELATION_LABEL_FOR), std::vector<std::string>{});
    EXPECT_EQ(atk_relation_targets(*hint, ATK_RELATION_LABEL_FOR), std::vector<std::string>{});
    EXPECT_EQ(test_support::atk_description(*width), "cells.") << "the hint is read after the label and value";
    // Tied both ways, so a screen reader reading the dialog's loose texts
    // does not read the hint a second time.
    EXPECT_EQ(atk_relation_targets(*width, ATK_RELATION_DESCRIBED_BY), std::vector<std::string>{"cells."});
    EXPECT_EQ(atk_relation_targets(*hint, ATK_RELATION_DESCRIPTION_FOR), std::vector<std::string>{"Width"});
    EXPECT_EQ(test_support::atk_effective_label(*first), "First");
}

TEST_F(NamingTest, AssociateLabelAppliesTheRuleOnEachStep) {
    const struct {
        const char* shown;
        const char* label_name;
        const char* control_name;
        const char* provider;
    } cases[] = {
        {"", " label", "", ""},
        {"Rock && roll", "Rock & roll label", "Rock  roll", "Rock  roll"},
    };
    for (const auto& c : cases) {
        auto* label = new wxStaticText(frame, wxID_ANY, c.shown);
        auto* button = new wxButton(frame, wxID_ANY, "Go");
        _associate_label(*label, *button);
        EXPECT_EQ(label->GetName().utf8_string(), c.label_name);
        EXPECT_EQ(button->GetName().utf8_string(), c.control_name);
        EXPECT_EQ(button->GetLabel().utf8_string(), c.control_name);
        EXPECT_EQ(provider_name(*button), c.provider);
    }
}

// A control whose label surface fails as told.
class StubbornText final : public wxTextCtrl {
public:
    StubbornText(wxWindow* parent, const char* value) : wxTextCtrl(parent, wxID_ANY, value) {}
    void SetLabel(const wxString& label) override {
        if (refuse) wxFAIL_MSG("labels are not for this control");
        if (break_down) throw std::runtime_error("the label broke");
        wxTextCtrl::SetLabel(label);
    }
    bool refuse = false;
    bool break_down = false;
};

TEST_F(NamingTest, AToolkitAssertionOnTheLabelIsAbsorbedAndAnyOtherFailurePassesAfterTheValueIsBack) {
    auto* refusing = new StubbornText(frame, "kept");
    refusing->refuse = true;
    _set_accessible_identity(*refusing, "Tempo:");
    EXPECT_EQ(refusing->GetName(), "Tempo");
    EXPECT_EQ(provider_name(*refusing), "Tempo") << "the later surfaces are still named";
    EXPECT_EQ(refusing->GetValue(), "kept");

    auto* broken = new StubbornText(frame, "kept too");
    broken->break_down = true;
    EXPECT_THROW(_set_accessible_identity(*broken, "Tempo:"), std::runtime_error);
    EXPECT_EQ(broken->GetValue(), "kept too");
    EXPECT_EQ(broken->GetName(), "Tempo") << "the window name came first";
}

}  // namespace
}  // namespace brisel
