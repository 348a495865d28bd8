// "Guide Study": a five-measure piano piece in G major, loaded from
// tests/fixtures/analysis/guide_study.musicxml as the program loads it, with
// everything the explanation commands say about it. A pickup D4 (p) leads to
// a figure G A B G over a G chord (staccato, slur, repeat start), repeated a
// fifth higher over D7 (mf, accent and tenuto); then a triplet, a grace note
// and a tied G5 over a G chord after a clef change, and a plagal close
// IV–I under a repeat end.
#include "brisel/analysis/conductor.hpp"
#include "brisel/analysis/musical_intelligence.hpp"
#include "brisel/analysis/wow_explanations.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace brisel {
namespace {

// Event positions in the loaded document.
constexpr int pickup_d4 = 0;
constexpr int pickup_rest = 1;
constexpr int first_g4 = 2;    // measure 1, over the G chord
constexpr int g_chord = 3;     // left hand, measure 1: the lowest note
constexpr int slurred_a4 = 4;  // over the G chord: no chord name
constexpr int motif_d5 = 7;    // measure 2: the figure a fifth higher, over D7
constexpr int triplet_b4 = 12;
constexpr int clef_change_chord = 13;
constexpr int grace_f_sharp = 17;
constexpr int tied_g5 = 18;    // the highest note
constexpr int tie_end_g5 = 19;
constexpr int closing_g4 = 21;

class GuideStudy : public ::testing::Test {
protected:
    GuideStudy()
        : document_(std::make_shared<const ScoreDocument>(
              load_score(std::filesystem::path(LIROVEL_FIXTURES_DIR) / "analysis" / "guide_study.musicxml"))),
          analysis_(std::make_shared<const ScoreAnalysis>(analyse_score(document_))),
          conductor_(document_, analysis_) {}

    const ScoreDocument& document() const { return *document_; }
    const ScoreEvent& event(int index) const { return document_->event(index); }

    std::shared_ptr<const ScoreDocument> document_;
    std::shared_ptr<const ScoreAnalysis> analysis_;
    Conductor conductor_;
};

TEST_F(GuideStudy, LoadsAsDescribed) {
    ASSERT_EQ(document().events.size(), 23u);
    EXPECT_EQ(event(pickup_rest).is_rest, true);
    EXPECT_EQ(event(g_chord).event_name(), "chord: G2, B2, D3");
    EXPECT_EQ(event(motif_d5).event_name(), "D5");
    EXPECT_EQ(event(grace_f_sharp).is_grace, true);
    EXPECT_EQ(event(tied_g5).tie_type, "start");
    EXPECT_EQ(event(closing_g4).event_name(), "G4");
    EXPECT_EQ(analysis_->highest_event_index, tied_g5);
    EXPECT_EQ(analysis_->lowest_event_index, g_chord);
}

TEST_F(GuideStudy, MusicalGpsAtEveryLevel) {
    const std::string base =
        "Guide Study. Measure 1 of 5, beat 1. right hand, voice 1. G4, quarter note. estimated melody. Estimated G "
        "major triad, root position. Estimated phrase region 1 of approximately 1, measures 0 through 4.";
    const std::string settings = " Key G major. Time signature 4/4. Tempo 96 beats per minute. ";
    EXPECT_EQ(musical_gps(document(), event(first_g4), 0), "Measure 1 of 5, beat 1. G4. right hand.");
    EXPECT_EQ(musical_gps(document(), event(first_g4), 1), base);
    EXPECT_EQ(musical_gps(document(), event(first_g4), 2), base + settings + "dynamic p. articulation staccato. ");
    EXPECT_EQ(musical_gps(document(), event(pickup_rest), 2),
              "Guide Study. Measure 0 of 5, beat 1. left hand, voice 5. rest, quarter note. accompaniment or inner "
              "voice. Estimated single note, D. Estimated phrase region 1 of approximately 1, measures 0 through 4." +
                  settings + "No dynamic or articulation is marked here. ");
    EXPECT_EQ(musical_gps(document(), event(motif_d5), 2),
              "Guide Study. Measure 2 of 5, beat 1. right hand, voice 1. D5, quarter note. estimated melody. "
              "Estimated D dominant seventh chord, root position. Estimated phrase region 1 of approximately 1, "
              "measures 0 through 4." +
                  settings + "dynamic mf. articulation accent, tenuto. ");

    // The conductor adds the analysis's facts from level 1 on, one blank before them.
    EXPECT_EQ(conductor_.gps(event(first_g4), 0), "Measure 1 of 5, beat 1. G4. right hand.");
    EXPECT_EQ(conductor_.gps(event(first_g4)), base + " this rhythm appears 5 times.");
    EXPECT_EQ(conductor_.gps(event(first_g4), 2),
              base + settings + "dynamic p. articulation staccato. this rhythm appears 5 times.");
    EXPECT_EQ(conductor_.gps(event(tied_g5), 0), "Measure 3 of 5, beat 3. G5. right hand.");
    EXPECT_EQ(conductor_.gps(event(g_chord), 1),
              "Guide Study. Measure 1 of 5, beat 1. left hand, voice 5. chord: G2, B2, D3, whole note. accompaniment "
              "or inner voice. Estimated G major triad, root position. Estimated phrase region 1 of approximately 1, "
              "measures 0 through 4. lowest point of the score.");
    // Nothing to add: the GPS text unchanged, the detailed one with its closing blank.
    EXPECT_EQ(conductor_.gps(event(pickup_rest), 1), musical_gps(document(), event(pickup_rest), 1));
    EXPECT_EQ(conductor_.gps(event(pickup_rest), 2), musical_gps(document(), event(pickup_rest), 2));
}

TEST_F(GuideStudy, ExplanationOfTheEvent) {
    EXPECT_EQ(explain_event(document(), event(pickup_rest)),
              "This quarter note rest creates a silence in left hand. It is probably accompaniment or an inner voice "
              "rather than the main melody. The sounding notes are recognised as single note, D. This measure begins "
              "an estimated phrase region, which continues through measure 4.");
    EXPECT_EQ(explain_event(document(), event(tie_end_g5)),
              "This is G5, held for a half note. It is probably part of the melody because it is the highest sounding "
              "material on the upper active staff here. The sounding notes are recognised as C major triad, root "
              "position. This measure ends the estimated phrase region. The marked dynamic is mf.");
    EXPECT_EQ(rich_explanation(document(), event(triplet_b4), "Base."),
              "Base. Roman numeral I, serving a likely tonic function in G major. This change suggests a strong "
              "dominant-to-tonic cadence. This event is likely carrying the upper melodic line while other material "
              "supports it. This note belongs to a tuplet: 3 in the time of 2.");

    EXPECT_EQ(conductor_.explain(event(pickup_d4)),
              "This is D4, held for a quarter note. It is probably part of the melody because it is the highest "
              "sounding material on the upper active staff here. The sounding notes are recognised as single note, D. "
              "This measure begins an estimated phrase region, which continues through measure 4. The marked dynamic "
              "is p. this rhythm appears 5 times. The texture is currently a single musical line. This is in a pickup "
              "measure before the first complete bar.");
    EXPECT_EQ(conductor_.explain(event(motif_d5)),
              "This is D5, held for a quarter note. It is probably part of the melody because it is the highest "
              "sounding material on the upper active staff here. The sounding notes are recognised as D dominant "
              "seventh chord, root position. This is inside an estimated phrase region spanning measures 0 through 4. "
              "The marked dynamic is mf. The marked articulation is accent, tenuto. Roman numeral V7, serving a "
              "likely dominant function in G major. This point may act as a half cadence, pausing on the dominant. "
              "This event is likely carrying the upper melodic line while other material supports it. This four-event "
              "motif repeats material from measure 1, transposed 7 semitones higher.");
    EXPECT_EQ(conductor_.explain(event(tied_g5)),
              "This is G5, held for a half note. It is probably part of the melody because it is the highest sounding "
              "material on the upper active staff here. The sounding notes are recognised as G major triad, root "
              "position. This is inside an estimated phrase region spanning measures 0 through 4. The marked dynamic "
              "is mf. highest point of "
              "the score. Roman numeral I, serving a likely tonic function in G major. This event is likely carrying "
              "the upper melodic line while other material supports it. A tie begins here, so the note continues into "
              "the following tied note.");
    EXPECT_EQ(conductor_.explain(event(grace_f_sharp)),
              "This is F sharp 5, held for a 0 quarter-note duration. It is probably accompaniment or an inner voice "
              "rather than the main melody. The sounding notes are recognised as G major triad, root position. This is "
              "inside an estimated phrase region spanning measures 0 through 4. The marked dynamic is mf. Roman numeral I, serving a likely "
              "tonic function in G major. This event is likely accompaniment or an inner line beneath the upper "
              "melody. This is a grace note.");
}

TEST_F(GuideStudy, ContextTextureAndMotif) {
    EXPECT_EQ(context_description(document(), event(motif_d5)),
              "Context: estimated phrase region, measures 0 through 4; 2 measures remain after this one. The nearby "
              "line is ascending. There are 2 sounding musical lines at this position. Recognised harmony: D dominant "
              "seventh chord, root position. Role: estimated melody.");
    EXPECT_EQ(texture_description(document(), event(pickup_d4)), "The texture is currently a single musical line");
    EXPECT_EQ(texture_description(document(), event(first_g4)),
              "This event is likely carrying the upper melodic line while other material supports it");
    EXPECT_EQ(texture_description(document(), event(g_chord)),
              "This event is likely accompaniment or an inner line beneath the upper melody");
    EXPECT_EQ(transposed_motif_description(document(), event(motif_d5)),
              "This four-event motif repeats material from measure 1, transposed 7 semitones higher");
    EXPECT_EQ(transposed_motif_description(document(), event(first_g4)), "");

    EXPECT_EQ(conductor_.context(event(clef_change_chord)),
              "Context: estimated phrase region, measures 0 through 4; 1 measure remains after this one. The nearby "
              "line is mixed. There are 2 sounding musical lines at this position. Recognised harmony: G major triad, "
              "root position. Role: accompaniment or inner voice. This event is likely accompaniment or an inner line "
              "beneath the upper melody. This change suggests a strong dominant-to-tonic cadence. The staff changes "
              "to g clef here.");
    EXPECT_EQ(conductor_.context(event(slurred_a4)),
              "Context: estimated phrase region, measures 0 through 4; 3 measures remain after this one. The nearby "
              "line is ascending. There are 2 sounding musical lines at this position. Recognised harmony: "
              "unclassified pitch collection: D, G, A, B; G in the bass. Role: estimated melody. This event is likely "
              "carrying the upper melodic line while other material supports it. This note is under a slur. Repeat "
              "starts.");
    EXPECT_EQ(conductor_.context(event(motif_d5)),
              context_description(document(), event(motif_d5)) +
                  " This event is likely carrying the upper melodic line while other material supports it. This "
                  "four-event motif repeats material from measure 1, transposed 7 semitones higher. This point may "
                  "act as a half cadence, pausing on the dominant.");
    EXPECT_EQ(conductor_.context(event(closing_g4)),
              "Context: estimated phrase region, measures 0 through 4; 0 measures remain after this one. The nearby "
              "line is descending. There are 2 sounding musical lines at this position. Recognised harmony: G major "
              "triad, root position. Role: estimated melody. This event is likely carrying the upper melodic line "
              "while other material supports it. This change suggests a plagal cadence. Repeat ends.");
}

TEST_F(GuideStudy, HarmonyAtThreeLevels) {
    EXPECT_EQ(conductor_.harmony(event(motif_d5)),
              (HarmonyRecognition{.spoken_name = "D dominant seventh chord, root position",
                                  .root_name = "D",
                                  .quality = "dominant seventh chord",
                                  .bass_name = "D",
                                  .inversion = "root position",
                                  .confidence = "high",
                                  .pitch_names = {"C", "D", "F sharp", "A"}}));
    EXPECT_EQ(conductor_.harmony_description(event(motif_d5)), "D dominant seventh chord.");
    EXPECT_EQ(conductor_.harmony_description(event(motif_d5), 1), "D dominant seventh chord, root position.");
    EXPECT_EQ(conductor_.harmony_description(event(motif_d5), 2),
              "D dominant seventh chord, root position. Sounding pitch classes: C, D, F sharp, A. Roman numeral V7, "
              "serving a likely dominant function in G major. This point may act as a half cadence, pausing on the "
              "dominant.");
    EXPECT_EQ(conductor_.harmony_description(event(closing_g4), 2),
              "G major triad, root position. Sounding pitch classes: D, G, B. Roman numeral I, serving a likely tonic "
              "function in G major. This change suggests a plagal cadence.");
    // No chord name: the spoken name, hedged by the low confidence, and no numeral.
    const std::string unclassified = "Possibly unclassified pitch collection: D, G, A, B; G in the bass.";
    EXPECT_EQ(conductor_.harmony_description(event(slurred_a4), 0), unclassified);
    EXPECT_EQ(conductor_.harmony_description(event(slurred_a4), 1), unclassified);
    EXPECT_EQ(conductor_.harmony_description(event(slurred_a4), 2),
              unclassified + " Sounding pitch classes: D, G, A, B.");
    EXPECT_EQ(conductor_.harmony_description(event(pickup_d4), 2), "single note, D. Sounding pitch classes: D.");
}

TEST_F(GuideStudy, ObservationsInTurn) {
    const std::vector<std::string> observations = {
        "The highest note, G5, occurs in measure 3.",
        "The lowest note, G2, occurs in measure 1.",
        "The most common sounding duration is the quarter note, used 10 times.",
        "The most repeated rhythmic figure occurs 5 times.",
        "Likely mixed musical texture.",
        "Likely the accompaniment is mainly block chords.",
    };
    ASSERT_EQ(analysis_->observations, observations);
    for (int index = 0; index < 6; ++index) EXPECT_EQ(conductor_.interesting(index), observations[index]);
    EXPECT_EQ(conductor_.interesting(6), observations[0]);
    EXPECT_EQ(conductor_.interesting(-1), observations[5]);
}

}  // namespace
}  // namespace brisel
