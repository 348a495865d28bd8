// The compact forms a loaded document keeps its texts, lists and measure
// marks in: they must read back exactly what was put in, and share what
// repeats.
#include "brisel/model/compact_vector.hpp"
#include "brisel/model/model.hpp"
#include "brisel/model/part_marks.hpp"
#include "brisel/model/shared_text.hpp"

#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace brisel {
namespace {

// Equality goes by characters and shares_with by storage, and the test keeps the two apart: two
// texts built separately from "right hand" are equal yet share nothing. An empty text compares
// equal to another however it was made.
TEST(SharedText, ReadsComparesAndHashesAsItsCharacters) {
    const SharedText empty;
    const SharedText made_from_empty(std::string{});
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(made_from_empty.empty());
    EXPECT_EQ(empty.str(), "");
    EXPECT_EQ(empty, made_from_empty);

    const SharedText voice = "right hand";
    const SharedText same_words(std::string("right hand"));
    EXPECT_EQ(voice, same_words);
    EXPECT_FALSE(voice.shares_with(same_words));
    EXPECT_EQ(voice, std::string("right hand"));
    EXPECT_EQ(voice, "right hand");
    EXPECT_NE(voice, "left hand");
    EXPECT_LT(SharedText("A4"), SharedText("B4"));
    EXPECT_LT(SharedText(""), SharedText("A4"));
    // Texts that are equal but stored apart must hash alike, so the hash has to come from the
    // characters and not from where they lie. Comparing it with the hash of a std::string pins
    // that down.
    EXPECT_EQ(std::hash<SharedText>{}(voice), std::hash<std::string>{}("right hand"));
    EXPECT_EQ(voice.size(), 10u);
    EXPECT_EQ("Part: " + voice + ".", "Part: right hand.");
    std::ostringstream written;
    written << voice;
    EXPECT_EQ(written.str(), "right hand");
}

TEST(SharedText, CopiesShareOneTextThatOutlivesTheOriginal) {
    // Declared outside the block so that it is still alive when original is destroyed at the
    // closing brace. The check after the block then reads characters that must have outlived the
    // text they were first made for.
    SharedText copy;
    {
        const SharedText original = "C sharp 4";
        copy = original;
        EXPECT_TRUE(copy.shares_with(original));
    }
    EXPECT_EQ(copy, "C sharp 4");
    SharedText moved = std::move(copy);
    EXPECT_EQ(moved, "C sharp 4");
    moved = moved;  // assigning a text to itself keeps it
    EXPECT_EQ(moved, "C sharp 4");
}

// Four threads each make and drop 10,000 copies of one text, so 40,000 copies come and go while
// text itself stays alive. Whatever records the sharing must withstand changes from several
// threads at once, or the characters could be freed while a holder still reads them.
TEST(SharedText, CopiesMayBeMadeAndDroppedOnSeveralThreads) {
    const SharedText text = "B flat 3";
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&text] {
            for (int i = 0; i < 10'000; ++i) {
                SharedText copy = text;
                // A wrong text ends the whole test program at once, instead of being recorded as a
                // failed expectation from a worker thread.
                if (copy != "B flat 3") std::abort();
            }
        });
    // The workers hold a reference to text, so they must finish before it leaves scope. Destroying
    // a std::thread that is still joinable would also terminate the program.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(text, "B flat 3");
}

TEST(TextPool, HandsOutOneSharedCopyOfEachDistinctText) {
    SharedText kept;
    {
        TextPool pool;
        const SharedText first = pool("Violin I");
        // The first request passes a literal and this one a std::string, yet both must get the
        // same stored text: the pool has to match by characters, not by the argument's type or
        // address.
        const SharedText again = pool(std::string("Violin I"));
        const SharedText other = pool("Violin II");
        EXPECT_TRUE(first.shares_with(again));
        EXPECT_FALSE(first.shares_with(other));
        EXPECT_TRUE(pool("").empty());
        // The pool and its three results end with this block, so kept must hold the text on its
        // own account afterwards.
        kept = first;
    }
    EXPECT_EQ(kept, "Violin I");
}

TEST(CompactVector, HoldsWhatAVectorHolds) {
    CompactVector<int> none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.begin(), none.end());
    none.reserve(4);
    EXPECT_TRUE(none.empty()) << "room reserved is no element";

    CompactVector<int> grown;
    std::vector<int> expected;
    // Nothing is reserved beforehand, so the list has to grow on the way to 100 elements and keep
    // the earlier ones in order. The last value is 99 * 3 = 297, which back() must return.
    for (int i = 0; i < 100; ++i) {
        grown.push_back(i * 3);
        expected.push_back(i * 3);
    }
    EXPECT_EQ(grown, expected);
    EXPECT_EQ(static_cast<std::vector<int>>(grown), expected);
    EXPECT_EQ(grown.front(), 0);
    EXPECT_EQ(grown.back(), 297);
    EXPECT_THROW((void)grown.at(100), std::out_of_range);

    // Taken before the move, so it can stand as the reference for moved once grown has been
    // emptied. It must also keep its own elements when moved is cleared, which the last check
    // shows.
    const CompactVector<int> copy = grown;
    EXPECT_EQ(copy, grown);
    CompactVector<int> moved = std::move(grown);
    EXPECT_EQ(moved, copy);
    EXPECT_TRUE(grown.empty());  // NOLINT: a moved-from list is empty
    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_NE(moved, copy);
}

TEST(CompactVector, PushingAnElementOfItsOwnWhileGrowingCopiesItFirst) {
    TextList names = {SharedText("C4")};
    // The element pushed lives in the list itself. If growing released the old storage before the
    // element was copied, the push would read freed memory. One name and six pushes make the seven
    // equal names checked below.
    for (int i = 0; i < 6; ++i) names.push_back(names.front());
    ASSERT_EQ(names.size(), 7u);
    for (const SharedText& name : names) EXPECT_EQ(name, "C4");
    EXPECT_EQ(names, (std::vector<std::string>(7, "C4")));
}

// Takes the measure by value, so the caller's keeps its events. PartMarks gives measures back
// without events, and expected values must be stripped the same way before comparing.
notation::Measure without_events(notation::Measure measure) {
    measure.events.clear();
    return measure;
}

TEST(PartMarks, PlainAndMarkedMeasuresReadBackAsWritten) {
    notation::Part part;
    part.id = "P1";
    part.name = "Flute";
    // Differs on purpose from the 2 passed to PartMarks: the count given there wins, both in
    // staff_count() and in the part rebuilt by part().
    part.staff_count = 1;
    notation::Measure plain(3);
    plain.offset = notation::Rational(8);
    plain.duration = notation::Rational(4);
    notation::Measure pickup(0);
    pickup.implicit = true;
    pickup.duration = notation::Rational(1);
    notation::Measure lettered(4);
    lettered.number_text = "4a";
    notation::Measure unnumbered;
    notation::Measure with_clef(5);
    with_clef.insert(notation::Rational(0), notation::Clef{});
    notation::Measure with_notes(6);
    with_notes.insert(notation::Rational(0), notation::Event{});
    // The six measures cover plain ones and ones with something extra: a pickup, a plain measure,
    // a number text, a default measure, a clef and a note. Their order matters, since each is read
    // back by position and index 5 below is the one with the note.
    part.measures = {pickup, plain, lettered, unnumbered, with_clef, with_notes};

    const PartMarks marks(part, 2);
    EXPECT_EQ(marks.staff_count(), 2);
    ASSERT_EQ(marks.measure_count(), part.measures.size());
    for (std::size_t i = 0; i < part.measures.size(); ++i)
        EXPECT_EQ(marks.measure(i), without_events(part.measures[i])) << "measure at " << i;
    EXPECT_THROW((void)marks.measure(part.measures.size()), std::out_of_range);

    const notation::Part back = marks.part();
    EXPECT_EQ(back.id, "P1");
    EXPECT_EQ(back.name, "Flute");
    EXPECT_EQ(back.staff_count, 2);
    ASSERT_EQ(back.measures.size(), part.measures.size());
    EXPECT_EQ(back.measures[5], without_events(with_notes));
}

TEST(LoadedDocument, EventsShareTheTextsTheyRepeat) {
    const ScoreDocument document = load_score(test_support::corpus_dir() / "tonal-dev" / "bwv846.mxl");
    // A fatal check, because front() and the elements at 1 and 2 are read below and need a
    // document that is long enough.
    ASSERT_GT(document.events.size(), 100u);
    const ScoreEvent& first = document.events.front();
    std::size_t pitched = 0;
    for (const ScoreEvent& event : document.events) {
        EXPECT_TRUE(event.part_name.shares_with(first.part_name));
        // The second and third events serve as samples. Only texts that are equal must share
        // storage; where voice or staff differ, nothing is asked.
        for (const ScoreEvent* other : {&document.events[1], &document.events[2]}) {
            if (event.voice_id == other->voice_id) {
                EXPECT_TRUE(event.voice_id.shares_with(other->voice_id));
            }
            if (event.staff_label == other->staff_label) {
                EXPECT_TRUE(event.staff_label.shares_with(other->staff_label));
            }
        }
        if (!event.pitches_spoken.empty()) ++pitched;
    }
    // The same pitch is spoken by one shared name wherever it sounds.
    std::unordered_set<const std::string*> names;
    // The set before this one gathers the addresses of the names, this one their characters. Two
    // separate copies of "C4" would add two addresses but one text, so equal sizes mean each
    // distinct name is stored once. The document stays alive throughout, so no address can be
    // reused.
    std::unordered_set<std::string> texts;
    for (const ScoreEvent& event : document.events)
        for (const SharedText& name : event.pitches_spoken) {
            names.insert(&name.str());
            texts.insert(name.str());
        }
    EXPECT_GT(pitched, 100u);
    EXPECT_EQ(names.size(), texts.size());
}

}  // namespace
}  // namespace brisel
