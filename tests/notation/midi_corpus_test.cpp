// The public MIDI test files: every file loads, or fails with a readable
// message when it holds nothing to read; every tree keeps the notation rules
// (each voice of each measure adds up to the bar, ties join equal pitches);
// and the files the reader must handle read as what they hold.
#include "notation/pitch_names.hpp"
#include "notation/score_reader.hpp"

#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace notation {
namespace {

std::filesystem::path midi_dir() { return test_support::corpus_dir() / "midi-test-files" / "midi"; }

Score read_midi_file(const std::string& name) { return read_score_file(midi_dir() / name); }

using testing::pitch_names;

const std::vector<std::string> c_major_scale = {"C4", "D4", "E4", "F4", "G4", "A4", "B4", "C5"};

// What every tree the MIDI reader makes must satisfy.
void expect_notation_rules(const Score& score, const std::string& name) {
    ASSERT_FALSE(score.parts.empty()) << name;
    const std::size_t measure_count = score.parts.front().measures.size();
    for (const Part& part : score.parts) {
        EXPECT_EQ(part.measures.size(), measure_count) << name;
        Rational offset;
        // The event each voice left tied at the end of the previous measure.
        std::map<std::string, const Event*> open_ties;
        for (std::size_t m = 0; m < part.measures.size(); ++m) {
            const Measure& measure = part.measures[m];
            const std::string where = name + " part " + part.id + " measure " + std::to_string(m + 1);
            EXPECT_EQ(measure.offset, offset) << where;
            offset += measure.duration;
            EXPECT_EQ(std::optional<Rational>(measure.duration), bar_duration(part, m)) << where;
            EXPECT_EQ(measure.number, static_cast<int>(m + 1)) << where;
            std::map<std::string, Rational> reached;
            std::map<std::string, const Event*> previous;
            for (const Event& event : measure.events) {
                // Each voice runs on without gaps or overlaps.
                EXPECT_EQ(event.offset, reached[event.voice]) << where << " voice " << event.voice;
                reached[event.voice] = event.end();
                EXPECT_GT(event.duration, Rational()) << where;
                EXPECT_TRUE(event.measure_rest || !event.type.empty()) << where;
                for (const Tone& tone : event.tones) {
                    EXPECT_GE(tone.pitch.midi(), 0) << where;
                    EXPECT_LE(tone.pitch.midi(), 127) << where;
                }
                const Event* before = previous.count(event.voice) ? previous[event.voice]
                                      : open_ties.count(event.voice) ? open_ties[event.voice]
                                                                     : nullptr;
                const bool continues = event.tie() && (event.tie()->type == "stop" || event.tie()->type == "continue");
                const bool was_started =
                    before != nullptr && before->tie() && (before->tie()->type == "start" || before->tie()->type == "continue");
                EXPECT_EQ(continues, was_started) << where << " voice " << event.voice;
                if (continues && was_started) {
                    EXPECT_EQ(event.pitches(), before->pitches()) << where;
                }
                previous[event.voice] = &event;
            }
            // Every voice of the measure adds up to the bar; voice 1 is always there.
            EXPECT_TRUE(reached.count("1")) << where;
            for (const auto& [voice, end] : reached) EXPECT_EQ(end, measure.duration) << where << " voice " << voice;
            open_ties.clear();
            for (const auto& [voice, event] : previous) open_ties[voice] = event;
        }
    }
}

TEST(MidiCorpus, EveryFileLoadsOrFailsInWords) {
    // Files with no notes at all, and files that are no MIDI files.
    const std::set<std::string> nothing_to_read = {
        "test-control-7c-omni-mode-off.mid", "test-control-7d-omni-mode-on.mid", "test-control-7e-mono-mode-on.mid",
        "test-control-7f-poly-mode-on.mid",  "test-empty.mid",                   "test-empty-file.mid",
        "test-not-a-midi-file.mid",          "test-silence-all-notes-off.mid",   "test-silence-end-of-track.mid",
        "test-silence-text-metaevent.mid",   "test-sysex-7e-06-01-id-request.mid", "test-sysex-7e-09-01-gm1-enable.mid",
        "test-sysex-7e-09-02-gm-disable.mid", "test-sysex-7e-09-03-gm2-enable.mid", "test-syx-7e-06-01-id-request.syx",
    };
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(midi_dir())) {
        const std::string name = entry.path().filename().string();
        ++files;
        try {
            const Score score = read_score_file(entry.path());
            EXPECT_EQ(nothing_to_read.count(name), 0u) << name;
            expect_notation_rules(score, name);
        } catch (const ReadError& error) {
            EXPECT_EQ(nothing_to_read.count(name), 1u) << name << ": " << error.what();
            EXPECT_EQ(std::string(error.what()).rfind("Could not read " + name + ": ", 0), 0u) << error.what();
        }
    }
    EXPECT_EQ(files, 73u);
    const auto error_of = [](const std::string& name) {
        try {
            read_midi_file(name);
        } catch (const ReadError& error) {
            return std::string(error.what());
        }
        return std::string("(no error)");
    };
    EXPECT_EQ(error_of("test-empty.mid"), "Could not read test-empty.mid: it holds no notes.");
    EXPECT_EQ(error_of("test-not-a-midi-file.mid"),
              "Could not read test-not-a-midi-file.mid: it is not a MIDI file (it does not begin with a MIDI file "
              "header).");
}

TEST(MidiCorpus, CMajorScale) {
    const Score score = read_midi_file("test-c-major-scale.mid");
    EXPECT_EQ(score.metadata.title(), "C Major Scale Test");
    ASSERT_EQ(score.parts.size(), 1u);
    const Part& part = score.parts[0];
    EXPECT_EQ(pitch_names(part), c_major_scale);
    ASSERT_EQ(part.measures.size(), 2u);
    for (const Measure& measure : part.measures) {
        ASSERT_EQ(measure.events.size(), 4u);
        for (const Event& event : measure.events) {
            EXPECT_EQ(event.duration, Rational(1));
            EXPECT_EQ(event.type, "quarter");
        }
    }
    EXPECT_EQ(part.measures[1].events[3].offset, Rational(3));
}

TEST(MidiCorpus, TwoTracksOfTypesZeroOneAndTwo) {
    // The second track plays a C sharp major scale on channel 2, spelled as
    // black keys read in C major.
    const std::vector<std::string> c_sharp_scale = {"C#4", "E-4", "F4", "F#4", "G#4", "B-4", "C5", "C#5"};
    for (const char* name : {"test-2-tracks-type-0.mid", "test-2-tracks-type-1.mid", "test-2-tracks-type-2.mid"}) {
        const Score score = read_midi_file(name);
        ASSERT_EQ(score.parts.size(), 2u) << name;
        EXPECT_EQ(pitch_names(score.parts[0]), c_major_scale) << name;
        EXPECT_EQ(pitch_names(score.parts[1]), c_sharp_scale) << name;
        EXPECT_EQ(score.parts[0].instrument().channel, 0) << name;
        EXPECT_EQ(score.parts[1].instrument().channel, 1) << name;
        // Both tracks wait a quarter note before their first note.
        EXPECT_TRUE(score.parts[1].measures[0].events.at(0).is_rest()) << name;
    }
    EXPECT_EQ(read_midi_file("test-2-tracks-type-1.mid").parts[0].name, "Acoustic Grand Piano 1");
    // In type 2 every track names its own pattern.
    EXPECT_EQ(read_midi_file("test-2-tracks-type-2.mid").parts[0].name, "Standard MIDI file type 2");
}

TEST(MidiCorpus, FilesThatTestTheParser) {
    // Running status across meta events and system exclusive data, long
    // time values, stray and missing bytes, a foreign chunk, illegal system
    // messages: all hold the same C major scale.
    for (const char* name :
         {"test-running-status-metaevent.mid", "test-running-status-sysex.mid", "test-vlq-2-byte.mid",
          "test-vlq-3-byte.mid", "test-vlq-4-byte.mid", "test-corrupt-file-extra-byte.mid",
          "test-corrupt-file-missing-byte.mid", "test-non-midi-track.mid", "test-illegal-message-all.mid",
          "test-smpte-offset.mid"}) {
        const Score score = read_midi_file(name);
        ASSERT_EQ(score.parts.size(), 1u) << name;
        EXPECT_EQ(pitch_names(score.parts[0]), c_major_scale) << name;
    }
    // Percussion on channel 10.
    const Score drums = read_midi_file("test-all-gm-percussion.mid");
    ASSERT_EQ(drums.parts.size(), 1u);
    EXPECT_EQ(drums.parts[0].name, "Percussion");
    EXPECT_EQ(drums.parts[0].instrument().kind, unpitched_percussion_kind);
    // A program change names the part.
    EXPECT_EQ(read_midi_file("test-karaoke-kar.mid").parts.at(0).name, "Vibraphone");
}

}  // namespace
}  // namespace notation
