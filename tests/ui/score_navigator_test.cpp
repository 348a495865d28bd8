// The score navigator: its line, its painting, and what it carries for the
// screen reader on its ATK object: the braille line as its value, and the
// event to speak as its description.
#include "brisel/ui/accessible_naming.hpp"
#include "brisel/ui/score_navigator.hpp"
#include "support/ui/atk_queries.hpp"
#include "support/ui/wx_test_environment.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace brisel {
namespace {
using test_support::atk_description;
using test_support::atk_name;
using test_support::atk_value_text;
using ::testing::ElementsAre;

ScoreEvent event_at(int measure, double offset, std::string part, int staff, std::string staff_label) {
    ScoreEvent event;
    event.measure_number = measure;
    event.offset_in_measure = offset;
    event.part_name = std::move(part);
    event.staff_number = staff;
    event.staff_label = std::move(staff_label);
    return event;
}

class ScoreNavigatorTest : public ::testing::Test {
protected:
    void TearDown() override {
        frame->Destroy();
        test_support::run_pending_events();
    }
    // Counts the description and value notices that AT-SPI passes on to
    // screen readers, which speak them for the focused control.
    void watch_notices() {
        const auto count = G_CALLBACK(+[](AtkObject*, gpointer, gpointer counter) { ++*static_cast<int*>(counter); });
        AtkObject* object = test_support::atk_object(*navigator);
        g_signal_connect(object, "property-change::accessible-description", count, &description_notices);
        g_signal_connect(object, "property-change::accessible-value", count, &value_notices);
        if (ATK_IS_VALUE(object)) g_signal_connect(object, "value-changed", count, &value_notices);
    }

    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "navigator test");
    ScoreNavigatorControl* navigator = new ScoreNavigatorControl(frame);
    int description_notices = 0;
    int value_notices = 0;
};

TEST_F(ScoreNavigatorTest, ShowsTheEventAsOneLine) {
    EXPECT_EQ(navigator->label_text(), "No score loaded");
    ScoreEvent rest = event_at(12, 1.0, "Flute", 1, "");
    rest.is_rest = true;
    ScoreEvent note = event_at(3, 2.0, "Piano", 2, "left hand");
    note.pitches_spoken = {"C sharp 4"};
    note.pitches_midi = {61};
    ScoreEvent chord = event_at(1, 4.0 / 3.0, "Piano", 1, "right hand");
    chord.pitches_spoken = {"C4", "E4", "G4"};
    chord.pitches_midi = {60, 64, 67};
    ScoreEvent half_beat = event_at(5, 0.5, "Oboe", 1, "");
    half_beat.is_rest = true;
    // A staff that carries its part's name shows the name once.
    ScoreEvent soprano = event_at(2, 1.0, "Soprano", 1, "Soprano");
    soprano.pitches_spoken = {"D5"};
    soprano.pitches_midi = {74};

    const struct {
        const ScoreEvent* event;
        const char* line;
    } cases[] = {
        {&rest, "Measure 12, beat 2 \u2014 Flute, staff 1: rest"},
        {&note, "Measure 3, beat 3 \u2014 Piano, left hand: C sharp 4"},
        {&chord, "Measure 1, beat 2.33333 \u2014 Piano, right hand: chord: C4, E4, G4"},
        {&half_beat, "Measure 5, beat 1.5 \u2014 Oboe, staff 1: rest"},
        {&soprano, "Measure 2, beat 2 \u2014 Soprano: D5"},
        {nullptr, "No score loaded"},
    };
    for (const auto& c : cases) {
        navigator->set_event(c.event);
        EXPECT_EQ(navigator->label_text(), c.line);
    }
}

TEST_F(ScoreNavigatorTest, IsNamedAndFocusableWithAnEmptyValueAtFirst) {
    EXPECT_EQ(navigator->GetName(), "Score navigator");
    EXPECT_TRUE(navigator->HasFlag(wxWANTS_CHARS));
    EXPECT_TRUE(navigator->AcceptsFocus());
    EXPECT_EQ(atk_name(*navigator), "Score navigator");
    EXPECT_EQ(atk_description(*navigator), "");
    EXPECT_EQ(atk_value_text(*navigator), "");
    ASSERT_NE(navigator->accessible_provider(), nullptr);
    EXPECT_EQ(control_accessible(*navigator), navigator->accessible_provider());
}

TEST_F(ScoreNavigatorTest, TheBrailleLineIsItsValueAndNothingAScreenReaderWouldSpeak) {
    watch_notices();
    const struct {
        const char* given;
        const char* value;
    } cases[] = {{"", ""}, {"\u2810\u281c\u2800", "\u2810\u281c\u2800"}, {"\u2810\u281c\u2800", "\u2810\u281c\u2800"}, {"", ""}};
    for (const auto& c : cases) {
        navigator->set_braille_value(c.given);
        EXPECT_EQ(navigator->braille_value(), c.value);
        EXPECT_EQ(atk_value_text(*navigator), c.value);
        EXPECT_EQ(navigator->accessible_provider()->GetValue(0), (AccessibleAnswer{AccessibleStatus::ok, c.value}));
    }
    EXPECT_EQ(value_notices, 0) << "the screen reader would speak the cells of the focused control's value";
    EXPECT_EQ(description_notices, 0);
    EXPECT_EQ(atk_description(*navigator), "") << "the braille line is no description";
}

TEST_F(ScoreNavigatorTest, EachEventDescriptionIsAnnouncedAndANewScoreClearsIt) {
    watch_notices();
    navigator->set_event_description("");
    EXPECT_EQ(description_notices, 0) << "empty while empty changes nothing";

    const std::string brief = "Measure 1, beat 2. Flute. D5. quarter note.";
    navigator->set_event_description(brief);
    navigator->set_event_description(brief);
    EXPECT_EQ(description_notices, 2) << "the same event selected again is spoken again";
    EXPECT_EQ(atk_description(*navigator), brief);
    EXPECT_EQ(navigator->accessible_provider()->GetDescription(0), (AccessibleAnswer{AccessibleStatus::ok, brief}));
    EXPECT_EQ(atk_name(*navigator), "Score navigator") << "the name stays the label's";

    ScoreEvent rest = event_at(1, 2.0, "Flute", 1, "");
    rest.is_rest = true;
    navigator->set_event(&rest);
    EXPECT_EQ(atk_description(*navigator), brief) << "showing an event leaves the description to the cursor";
    navigator->set_event(nullptr);
    EXPECT_EQ(atk_description(*navigator), "");
    EXPECT_EQ(navigator->event_description(), "");
    EXPECT_EQ(description_notices, 3);
    EXPECT_EQ(value_notices, 0);
}

TEST_F(ScoreNavigatorTest, TheAccessibleObjectAnswersForTheControlItselfOnly) {
    const ScoreNavigatorAccessible& accessible = *navigator->accessible_provider();
    EXPECT_EQ(accessible.GetName(0), (AccessibleAnswer{AccessibleStatus::ok, "Score navigator"}));
    EXPECT_EQ(accessible.GetValue(0), (AccessibleAnswer{AccessibleStatus::ok, ""}));
    EXPECT_EQ(accessible.GetName(3), AccessibleAnswer{});
    EXPECT_EQ(accessible.GetValue(3), AccessibleAnswer{});
    EXPECT_EQ(accessible.GetDescription(0), (AccessibleAnswer{AccessibleStatus::ok, ""}));
    EXPECT_EQ(accessible.GetDescription(3), AccessibleAnswer{});
    EXPECT_TRUE(ScoreNavigatorAccessible::_is_self(0));
    EXPECT_FALSE(ScoreNavigatorAccessible::_is_self(1));
}

TEST_F(ScoreNavigatorTest, TheVisibleLabelNamesItAndItKeepsAnsweringTheBrailleLine) {
    auto* label = new wxStaticText(frame, wxID_ANY, "Score navigator");
    const ControlAccessible* own = navigator->accessible_provider();
    _associate_label(*label, *navigator);
    navigator->set_braille_value("\u2819\u2811");

    EXPECT_EQ(navigator->GetName(), "Score navigator");
    EXPECT_EQ(navigator->GetLabel(), "Score navigator");
    EXPECT_EQ(control_accessible(*navigator), own) << "no name provider replaces the navigator's own object";
    EXPECT_EQ(navigator->accessible_provider()->GetValue(0), (AccessibleAnswer{AccessibleStatus::ok, "\u2819\u2811"}));
    EXPECT_EQ(atk_name(*navigator), "Score navigator");
    EXPECT_EQ(atk_value_text(*navigator), "\u2819\u2811");
    EXPECT_THAT(test_support::atk_relation_targets(*navigator, ATK_RELATION_LABELLED_BY), ElementsAre("Score navigator"));
}

TEST_F(ScoreNavigatorTest, TheLabelRectangleNeverShrinksBelowOnePixel) {
    EXPECT_EQ(ScoreNavigatorControl::label_rectangle(wxSize(15, 6)), wxRect(10, 4, 1, 1));
    EXPECT_EQ(ScoreNavigatorControl::label_rectangle(wxSize(0, 0)), wxRect(10, 4, 1, 1));
    EXPECT_EQ(ScoreNavigatorControl::label_rectangle(wxSize(400, 46)), wxRect(10, 4, 380, 38));
}

// The number of pixels of the bitmap that differ from its top-left corner.
int marked_pixels(const wxBitmap& bitmap) {
    const wxImage image = bitmap.ConvertToImage();
    const unsigned char* data = image.GetData();
    int marked = 0;
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i)
        if (data[3 * i] != data[0] || data[3 * i + 1] != data[1] || data[3 * i + 2] != data[2]) ++marked;
    return marked;
}

TEST_F(ScoreNavigatorTest, PaintsItsLabelInsideTheLabelRectangleAtAnySize) {
    ScoreEvent rest = event_at(12, 1.0, "Flute", 1, "");
    rest.is_rest = true;
    navigator->set_event(&rest);
    for (const wxSize size : {wxSize(400, 46), wxSize(15, 6), wxSize(1, 1)}) {
        navigator->SetClientSize(size);
        const wxSize client = navigator->GetClientSize();
        wxBitmap bitmap(std::max(1, client.GetWidth()), std::max(1, client.GetHeight()));
        {
            wxMemoryDC dc(bitmap);
            navigator->draw(dc);
        }
        if (client.GetWidth() >= 100) {
            EXPECT_GT(marked_pixels(bitmap), 50) << "the line is drawn";
            // Nothing is drawn in the 10-pixel margin on the left.
            const wxBitmap margin = bitmap.GetSubBitmap(wxRect(0, 0, 10, client.GetHeight()));
            EXPECT_EQ(marked_pixels(margin), 0);
        }
    }
}

TEST_F(ScoreNavigatorTest, IsNeverLaidOutShorterThan46Pixels) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(navigator, 0, wxEXPAND);
    frame->SetSizer(sizer);
    for (int point_size : {6, 10, 40}) {
        wxFont font = navigator->GetFont();
        font.SetPointSize(point_size);
        navigator->SetFont(font);
        navigator->InvalidateBestSize();
        frame->Layout();
        EXPECT_GE(navigator->GetSize().GetHeight(), 46) << point_size;
    }
    int text_height = 0;
    navigator->GetTextExtent("Mg", nullptr, &text_height);
    EXPECT_GT(navigator->GetSize().GetHeight(), text_height) << "a large font makes it taller";
}

}  // namespace
}  // namespace brisel
