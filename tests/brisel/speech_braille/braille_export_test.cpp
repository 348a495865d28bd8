// Braille export and the focused item's braille, through the toolkit's own
// reader and translator and the real file system.
#include "brisel/speech_braille/braille_export.hpp"

#include "notation/braille.hpp"
#include "notation/pitch.hpp"
#include "notation/score_reader.hpp"
#include "support/test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <typeinfo>

namespace brisel {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

fs::path fixture() { return test_support::fixtures_dir() / "braille" / "two_staff_piano.musicxml"; }

// The file's lines, split at CR LF.
std::vector<std::string> brf_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = bytes.find("\r\n", from);
        lines.push_back(bytes.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) return lines;
        from = end + 2;
    }
}

std::string trimmed(const std::string& line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? "" : line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// The fixture with its score text changed, as a file of its own.
fs::path changed_fixture(const TempDir& folder, const std::string& from, const std::string& to) {
    std::string xml = read_file(fixture());
    const std::size_t at = xml.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    xml.replace(at, from.size(), to);
    const fs::path path = folder / "changed.musicxml";
    write_file(path, xml);
    return path;
}

ScoreDocument document_at(const fs::path& path) {
    ScoreDocument document;
    document.path = path;
    return document;
}

// Runs `action`, which must raise a BrailleExportError; returns it with the
// type of the error that caused it.
std::pair<std::string, std::string> export_error(const std::function<void()>& action) {
    try {
        action();
    } catch (const BrailleExportError& error) {
        try {
            std::rethrow_if_nested(error);
        } catch (const std::exception& cause) {
            return {error.what(), typeid(cause).name()};
        }
        return {error.what(), ""};
    }
    ADD_FAILURE() << "no BrailleExportError";
    return {};
}

std::vector<fs::path> folder_contents(const fs::path& folder) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// ---------------------------------------------------------------------------
// Export

TEST(BrailleExport, TheFixtureBecomesBrailleAsciiLinesOfFortyCellsEndedByCrLf) {
    TempDir folder;
    const ScoreDocument document = load_score(fixture());
    EXPECT_EQ(export_score_to_brf(document, folder / "piano.brf"), folder / "piano.brf");
    const std::string bytes = read_file(folder / "piano.brf");

    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // Braille ASCII is space to underscore; letters are capitals.
        EXPECT_TRUE((c >= 0x20 && c <= 0x5f) || c == '\r' || c == '\n') << "byte " << i << ": " << int(c);
        if (c == '\r') {
            EXPECT_EQ(i + 1 < bytes.size() ? bytes[i + 1] : 0, '\n') << "byte " << i;
        }
        if (c == '\n') {
            EXPECT_EQ(i > 0 ? bytes[i - 1] : 0, '\r') << "byte " << i;
        }
    }
    const std::vector<std::string> lines = brf_lines(bytes);
    ASSERT_GE(lines.size(), 5u);
    for (const std::string& line : lines) EXPECT_LE(line.size(), 40u) << line;
    // The cleaned title "Morning Song 2 draft" (from "Morning_Song-2 [draft]")
    // and composer "Ann  Bob" (from "Ann & Bob") in literary braille, centred.
    EXPECT_EQ(trimmed(lines[0]), ",MORNING ,SONG #B DRAFT");
    EXPECT_EQ(trimmed(lines[1]), ",ANN ,BOB");
    EXPECT_EQ(trimmed(lines[2]), "<<<#C4");  // E flat major, 3/4
    // Bar over bar: measure 1's number, the right hand's sign and G, A flat, B flat.
    EXPECT_THAT(lines[3], StartsWith("A .>\"\\[W"));
    EXPECT_THAT(lines[4], StartsWith("  _>_P+9V"));  // the left hand's chord from its bottom note
    EXPECT_EQ(bytes.substr(bytes.size() - 3), "P<K") << "the file ends as the music ends: the final bar";
}

TEST(BrailleExport, AHeadingCharacterLiteraryBrailleCannotWriteLeavesTheHeadingOut) {
    TempDir folder;
    const ScoreDocument document = document_at(changed_fixture(folder, "Morning_Song", "Morning \u97f3\u697d"));
    export_score_to_brf(document, folder / "out.brf");
    const std::string bytes = read_file(folder / "out.brf");
    EXPECT_THAT(bytes, StartsWith("A .>"));
    EXPECT_THAT(bytes, Not(HasSubstr(",MORNING")));
    EXPECT_THAT(bytes, Not(HasSubstr(",ANN")));
    for (const std::string& line : brf_lines(bytes)) EXPECT_LE(line.size(), 40u) << line;
}

TEST(BrailleExport, AValueBrailleCannotWriteLeavesATranscribersNoteAndIsReported) {
    TempDir folder;
    const ScoreDocument document = document_at(changed_fixture(folder, "<type>quarter</type>", "<type>512th</type>"));
    std::vector<std::string> unwritten;
    export_score_to_brf(document, folder / "out.brf", BRF_LINE_LENGTH, &unwritten);
    EXPECT_THAT(unwritten, testing::Contains("Measure 1 of the part Piano has a 512th note, which braille music cannot "
                                             "write."));
    const std::string bytes = read_file(folder / "out.brf");
    // The transcriber's note opens (@.<) and closes (@._) where the measure stood;
    // the rest of the score is written, to its final bar.
    EXPECT_THAT(bytes, HasSubstr("@.<A #EABTH NOTE"));
    EXPECT_THAT(bytes, HasSubstr("MUSIC4@.>"));
    EXPECT_EQ(bytes.substr(bytes.size() - 3), "P<K");
}

TEST(BrailleExport, AScoreThatCannotBeReadFailsTheExport) {
    TempDir folder;
    const auto [message, cause] =
        export_error([&] { export_score_to_brf(document_at(folder / "gone.musicxml"), folder / "out.brf"); });
    EXPECT_THAT(message, StartsWith("Braille music export failed: Could not read gone.musicxml: "));
    EXPECT_EQ(cause, typeid(notation::ReadError).name());
    EXPECT_THAT(folder_contents(folder.path()), IsEmpty());
}

TEST(BrailleExport, TheLineLengthIsTheCallersAndTooShortALengthFails) {
    TempDir folder;
    const ScoreDocument document = load_score(fixture());
    export_score_to_brf(document, folder / "narrow.brf", 20);
    const std::vector<std::string> lines = brf_lines(read_file(folder / "narrow.brf"));
    EXPECT_GT(lines.size(), 5u);
    for (const std::string& line : lines) EXPECT_LE(line.size(), 20u) << line;

    const auto [message, cause] = export_error([&] { export_score_to_brf(document, folder / "tiny.brf", 5); });
    EXPECT_THAT(message, StartsWith("Braille music export failed: "));
    EXPECT_FALSE(fs::exists(folder / "tiny.brf"));
}

// The file is written beside its destination and renamed into place: a failed
// export never leaves a truncated file or a temporary one behind.
TEST(BrailleExport, AFolderThatDoesNotExistIsNotMadeAndNothingIsLeftBehind) {
    TempDir folder;
    const ScoreDocument document = load_score(fixture());
    const auto [message, cause] = export_error([&] { export_score_to_brf(document, folder / "missing" / "out.brf"); });
    EXPECT_EQ(message, "Could not write out.brf: No such file or directory");
    EXPECT_EQ(cause, typeid(fs::filesystem_error).name());
    EXPECT_THAT(folder_contents(folder.path()), IsEmpty());
}

TEST(BrailleExport, AnExistingFileIsReplacedWholeAndAFailedWriteLeavesTheFolderAsItWas) {
    TempDir folder;
    const ScoreDocument document = load_score(fixture());
    write_file(folder / "out.brf", std::string(5000, 'X'));
    export_score_to_brf(document, folder / "out.brf");
    const std::string written = read_file(folder / "out.brf");
    EXPECT_THAT(written, StartsWith("        ,MORNING"));
    EXPECT_EQ(written.find('X'), std::string::npos) << "nothing of the old, longer file remains";
    EXPECT_THAT(folder_contents(folder.path()), ElementsAre("out.brf"));

    // A destination the rename cannot replace (a folder): the error names the
    // file, and the temporary file is gone.
    fs::create_directories(folder / "taken.brf" / "inside");
    const auto [message, cause] = export_error([&] { export_score_to_brf(document, folder / "taken.brf"); });
    EXPECT_THAT(message, StartsWith("Could not write taken.brf: "));
    EXPECT_THAT(folder_contents(folder.path()), ElementsAre("out.brf", "taken.brf"));
    EXPECT_THAT(folder_contents(folder / "taken.brf"), ElementsAre("inside"));

    // A failed translation leaves the earlier export untouched.
    EXPECT_THROW(export_score_to_brf(document, folder / "out.brf", 5), BrailleExportError);
    EXPECT_EQ(read_file(folder / "out.brf"), written);
}

// ---------------------------------------------------------------------------
// Cleaning the texts of the heading

TEST(BrailleExportCleaning, OnlyLettersDigitsSpacesAndSixMarksRemain) {
    const std::pair<std::string, std::string> cases[] = {
        {"\u00c9tude_No-5 [draft]", "\u00c9tude No 5 draft"},
        {"Ann & Bob", "Ann  Bob"},  // the ampersand goes, its two spaces stay
        {"  Op. 10,\tNo. 3\n(Chopin's) ", "Op. 10, No. 3 (Chopin's)"},
        {"Sonata \u00bd & \u03a3\u03bf\u03bd\u03ac\u03c4\u03b1!", "Sonata \u00bd  \u03a3\u03bf\u03bd\u03ac\u03c4\u03b1"},
        {"\u201cQuoted\u201d \u2013 - \u266f", "Quoted  "},
        {"__--__", ""},
        {"", ""},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(_braille_safe_text(value), expected) << value;
}

TEST(BrailleExportCleaning, TheTitleFallsBackToTheFileNameThenToMusicScore) {
    struct Case {
        std::string name;
        notation::Metadata metadata;
        fs::path source;
        notation::Metadata expected;
    };
    const Case cases[] = {
        {"every field cleaned",
         {.work_title = "Sonata_[1]", .movement_title = "Allegro-vivace!", .movement_number = "I.", .composer = "A & B"},
         "/music/x.musicxml",
         {.work_title = "Sonata 1", .movement_title = "Allegro vivace", .movement_number = "I.", .composer = "A  B"}},
        {"no title: the cleaned file name without its extension",
         {.composer = "Bach"},
         "/music/my_song-v2.final.musicxml",
         {.work_title = "my song v2.final", .composer = "Bach"}},
        {"a title that cleans to nothing falls back too",
         {.work_title = "???"},
         "/music/Minuet.mxl",
         {.work_title = "Minuet"}},
        {"a file name that cleans to nothing gives Music score", {}, "/music/__.xml", {.work_title = "Music score"}},
        {"a movement title is the title when there is no work title",
         {.movement_title = "Prelude_2"},
         "/music/x.musicxml",
         {.movement_title = "Prelude 2"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        notation::Score score;
        score.metadata = test.metadata;
        _sanitize_braille_metadata(score, test.source);
        EXPECT_EQ(score.metadata, test.expected);
    }
}

// ---------------------------------------------------------------------------
// The focused item

ScoreEvent lone_event(std::vector<int> midi, double duration = 1.0) {
    ScoreEvent event;
    event.measure_number = 1;
    event.pitches_midi = std::move(midi);
    event.is_rest = event.pitches_midi.empty();
    event.duration_quarters = duration;
    event.voice_id = "1";
    return event;
}

TEST(FocusedBraille, AnEventIsPreviewedWithTheKeyAndTimeInForce) {
    const ScoreDocument document = load_score(fixture());
    const FocusedBraille focused = focused_item_to_braille(document, document.events[0]);
    // E flat major, 3/4, then G4 as a quarter note.
    EXPECT_EQ(focused.unicode_braille, "\u2823\u2823\u2823\u283c\u2809\u2832\u2800\u2810\u2833");
    EXPECT_EQ(focused.ascii_braille, "<<<#C4 \"\\");
    EXPECT_THAT(focused.explanation, StartsWith(focused.unicode_braille + "\n"));
    EXPECT_THAT(focused.explanation, HasSubstr("G quarter note in the fourth octave"));

    // MIDI 68 in E flat major is A flat: no accidental before it.
    const FocusedBraille flat = focused_item_to_braille(document, document.events[2]);
    EXPECT_THAT(flat.unicode_braille, testing::EndsWith("\u2810\u282a"));
}

TEST(FocusedBraille, SignaturesTheToolkitDoesNotAcceptAndTiesAreLeftOut) {
    ScoreDocument document;
    document.time_signatures = {{1, "unknown"}};
    document.key_signatures = {{1, "2 sharps"}};
    ScoreEvent tied = lone_event({60}, 4.0);
    tied.tie_type = "start";
    const FocusedBraille focused = focused_item_to_braille(document, tied);
    EXPECT_EQ(focused.unicode_braille, "\u2810\u283d");  // C4, a whole note, untied
    EXPECT_EQ(focused.ascii_braille, "\"Y");

    document.time_signatures = {{1, "3/x"}};
    document.key_signatures = {{1, "H major"}};
    EXPECT_EQ(focused_item_to_braille(document, tied).unicode_braille, "\u2810\u283d");
}

TEST(FocusedBraille, ATranslationThatFailsIsReportedAndAnItemThatCannotBeMadeIsNot) {
    const ScoreDocument document;
    // A note of a 512th note's length: braille music has no value for it.
    const auto [message, cause] = export_error([&] { focused_item_to_braille(document, lone_event({60}, 1.0 / 128)); });
    EXPECT_THAT(message, StartsWith("Could not translate the focused item: Measure 1 has a note lasting 1/128"));
    EXPECT_EQ(cause, typeid(notation::braille::BrailleError).name());

    EXPECT_THROW(focused_item_to_braille(document, lone_event({500})), notation::PitchError);
}

TEST(FocusedBraille, TheDisplayTextHasThirteenEntries) {
    ScoreEvent event = lone_event({61, 65});
    event.pitches_spoken = {"C sharp 4", "F4"};
    event.measure_number = 12;
    event.offset_in_measure = 1.0;
    event.staff_label = "left hand";
    event.voice_id = "5";
    const FocusedBraille preview{"\u2800\u2801", "A", "\u2801 line one\n  \u2801 line two"};
    EXPECT_EQ(preview.display_text(event),
              "Focused item: chord: C sharp 4, F4\n"
              "Measure 12, beat 2; left hand; voice 5.\n"
              "\n"
              "Unicode Braille:\n"
              "\u2800\u2801\n"
              "\n"
              "BRF / ASCII Braille:\n"
              "A\n"
              "\n"
              "Translation explanation:\n"
              "\u2801 line one\n"
              "  \u2801 line two\n"
              "\n"
              "Note: Braille music is contextual. The full-score export may include octave, hand, signature, "
              "grouping, and continuation signs that are not needed in this isolated preview.");

    ScoreEvent rest = lone_event({});
    rest.offset_in_measure = 1.5;
    rest.staff_number = 3;
    EXPECT_EQ(FocusedBraille{}.display_text(rest),
              "Focused item: rest\n"
              "Measure 1, beat 2.5; staff 3; voice 1.\n"
              "\n"
              "Unicode Braille:\n"
              "No Braille cells were produced.\n"
              "\n"
              "BRF / ASCII Braille:\n"
              "No ASCII Braille was produced.\n"
              "\n"
              "Translation explanation:\n"
              "No explanation was produced.\n"
              "\n"
              "Note: Braille music is contextual. The full-score export may include octave, hand, signature, "
              "grouping, and continuation signs that are not needed in this isolated preview.");
}

}  // namespace
}  // namespace brisel
