// The program's picture of a loaded score: one ScoreDocument whose ordered
// ScoreEvent records are what the cursor walks, speech and braille describe,
// the player plays, the analysis studies and practice walks through.
#pragma once

#include "brisel/model/compact_vector.hpp"
#include "brisel/model/part_marks.hpp"
#include "brisel/model/shared_text.hpp"
#include "brisel/model/written_music.hpp"
#include "notation/score.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace brisel {

// One note, chord or rest. A value: nothing changes it once the loader has
// made it; a changed copy is a new record. A large score holds millions of
// them, so the texts that events repeat are shared (SharedText, TextList)
// and what most events lack costs a pointer (CompactVector).
struct ScoreEvent {
    int index = 0;
    int part_index = 0;
    SharedText part_name;
    int staff_number = 1;
    SharedText voice_id;
    int measure_number = 0;
    double offset_in_measure = 0.0;  // quarter notes from the start of the measure
    double absolute_offset = 0.0;    // quarter notes from the start of the part
    double duration_quarters = 0.0;
    std::vector<int> pitches_midi;             // empty for a rest
    TextList pitches_spoken;                   // "C4", "C sharp 4", "B flat 3"
    bool is_rest = false;
    SharedText dynamic;
    TextList articulations;                    // lower-case names
    SharedText staff_label;                    // "right hand", "left hand", "staff 3", or the part's name
    int midi_program = 0;
    int midi_channel = 0;                      // 9 is the percussion channel
    bool is_percussion = false;
    SharedText tie_type;                       // "start", "stop", "continue" or empty
    bool is_grace = false;
    SharedText tuplet_description;             // "3 in the time of 2"
    bool under_slur = false;
    SharedText clef_name;
    bool clef_change = false;
    SharedText repeat_description;             // "repeat starts", "repeat ends"
    bool is_pickup_measure = false;
    // A transposing part's concert pitches (a B flat clarinet's written D
    // sounds C), ascending with any octave doubling, and their names; both
    // empty when the event sounds as written.
    CompactVector<int> sounding_midi;
    TextList sounding_spoken;
    // The printed fingering of each pitch, in `pitches_midi` order, as
    // notation::fingering_text writes it ("2", "2-1", "1 (3)"); "" where a
    // pitch has none, and empty when no pitch has any.
    TextList fingerings;
    // The place of the event's measure in its part, counted from 1: the
    // measures' order, which their numbers need not follow (an unnumbered bar
    // takes a number above the last; "4" and "4a" share one). 0 in a document
    // made without it, whose measures are ordered by number.
    int measure_position = 0;
    // The event's place among its measure's events in the file's order (voice
    // by voice), which braille follows to set the voices of a measure.
    int place_in_measure = 0;
    // Each tone as written, in `pitches_midi` order, and the written value.
    std::vector<WrittenTone> written_tones;
    WrittenValue written_value;
    std::uint8_t slur_signs = 0;  // SlurSign bits
    // The ornaments printed at the event (trills, mordents, turns), for braille.
    CompactVector<notation::Ornament> ornaments;

    bool operator==(const ScoreEvent&) const = default;

    // The measure's place in the order of the score: its position, or its
    // number in a document made without positions.
    int measure_order() const { return measure_position > 0 ? measure_position : measure_number; }

    // What the event sounds: `sounding_midi`, else the written pitches.
    std::span<const int> sounding_pitches() const {
        return sounding_midi.empty() ? std::span<const int>(pitches_midi) : std::span<const int>(sounding_midi);
    }
    const TextList& sounding_names() const {
        return sounding_midi.empty() ? pitches_spoken : sounding_spoken;
    }

    // `staff_label`, or "staff N" when it is empty.
    std::string hand_name() const;
    // The staff's name where it begins a sentence: a label the program makes
    // ("right hand", "staff 3") capitalised, the part's name as the score
    // writes it ("Clarinet in Bb", "Violin II").
    std::string staff_heading() const;
    // Where the event stands as the navigator shows it: the part's name, then
    // the staff's label when it is not the part's name ("Piano, right hand").
    std::string part_and_staff() const;
    // "rest", the single pitch's name, or "chord: " and the names joined with ", ".
    std::string event_name() const;
    // Quarter notes counted from 1, whatever the time signature.
    double beat_number() const;
    // "Measure 12, beat 2.5. right hand. C sharp 4. eighth note."
    std::string brief() const;
};

// How many measures the reader moves through: distinct places in the score
// (ScoreEvent::measure_order), so bars "4" and "4a" count as two and a number
// used twice counts twice, as the moves from measure to measure go. Takes
// events or pointers to them.
template <typename Events>
std::size_t measures_moved_through(const Events& events) {
    std::unordered_set<int> places;
    for (const auto& event : events) {
        if constexpr (std::is_pointer_v<std::decay_t<decltype(event)>>)
            places.insert(event->measure_order());
        else
            places.insert(event.measure_order());
    }
    return places.size();
}

// The spoken name of a length in quarter notes: "dotted half note", or
// "6 quarter-note duration" when no name is within 0.001.
std::string duration_name(double quarters);

// The loaded score. Nothing changes it after the loader made it, so any
// thread may read it without a lock.
struct ScoreDocument {
    std::filesystem::path path;
    std::string title;
    std::vector<ScoreEvent> events;
    std::map<int, std::string> time_signatures;  // measure number -> "3/4", where marked
    // The score's key at concert pitch, where marked: what the music sounds,
    // for the summary and the analysis, whatever a transposing part writes.
    std::map<int, std::string> key_signatures;   // measure number -> "G major"
    // Each part's key as that part writes it: a B flat clarinet in a C major
    // score writes "D major". Part index -> measure number -> key.
    std::map<int, std::map<int, std::string>> written_key_signatures;
    std::map<int, double> tempos;                // measure number -> quarter-note beats per minute
    // The same marks by measure position (ScoreEvent::measure_position): what
    // is in force follows the order of the measures, not their numbers.
    std::map<int, std::string> time_signatures_by_position;
    std::map<int, std::string> key_signatures_by_position;
    std::map<int, double> tempos_by_position;
    std::map<int, std::map<int, std::string>> written_key_signatures_by_position;
    // Each part's measures as the file writes them, without their events (the
    // clefs, signatures, tempos, dynamics, words and bar lines braille writes
    // around the events), indexed by measure position - 1; its staff count
    // counts every staff its events use. Empty in a document made in code.
    std::vector<PartMarks> part_marks;

    // Whether some event sounds other than written (a transposing part).
    bool has_transposed_events() const;
    // The same score at concert pitch, for what listens to the harmony: each
    // transposed event's written pitches and names replaced by its sounding
    // ones. Returns `document` itself when nothing is transposed.
    static std::shared_ptr<const ScoreDocument> at_sounding_pitch(std::shared_ptr<const ScoreDocument> document);

    // The event at `index`; a negative index counts from the end. Throws
    // std::out_of_range outside -size .. size-1.
    const ScoreEvent& event(int index) const;
    // Every event of the measure (and of that staff number in every part, when given), in list order.
    std::vector<ScoreEvent> events_in_measure(int measure_number, std::optional<int> staff_number = std::nullopt) const;
    // The mark in force: the latest entry at or before the measure, else "unknown" / 120.
    std::string time_signature_at(int measure_number) const;
    std::string key_signature_at(int measure_number) const;
    // The key that part writes at the measure, which its notes are read in;
    // the score's key where the part writes none.
    std::string written_key_at(int part_index, int measure_number) const;
    double tempo_at(int measure_number) const;
    // The same in force at an event's measure, found by its position in the
    // score's order (by its number in a document made without positions).
    std::string time_signature_for(const ScoreEvent& event) const;
    std::string key_signature_for(const ScoreEvent& event) const;
    // The key the event's part writes at its measure (see written_key_at).
    std::string written_key_for(const ScoreEvent& event) const;
    double tempo_for(const ScoreEvent& event) const;
    // Every event of the measure at `position` (of that staff number when given), in list order.
    std::vector<ScoreEvent> events_at_position(int position, std::optional<int> staff_number = std::nullopt) const;
    // Nine lines about an event (which need not belong to this document).
    std::string context_for(const ScoreEvent& event) const;

    // One paragraph: title, counts of measures, parts, staves, sounding
    // events, chords and rests, and the opening key, time and tempo.
    std::string summary() const;
    // The summary, then pitch range, commonest duration, voices, changes of
    // key, time and tempo and the dynamics used, one item a line.
    std::string statistics() const;
    // Positions of the events whose descriptive text contains the query
    // (trimmed, compared in lower case), ascending; none for an empty query.
    std::vector<int> search_matches(std::string_view query) const;
    // The first match after `start_index`, wrapping to the first match.
    std::optional<int> search(std::string_view query, int start_index = -1) const;
};

// Reads a MusicXML, compressed MusicXML or MIDI file into a document.
// Whatever the reader raises (notation::ReadError, its message written for
// the user) reaches the caller; no partial document is ever returned.
ScoreDocument load_score(const std::filesystem::path& path);

}  // namespace brisel

template <>
struct std::hash<brisel::ScoreEvent> {
    std::size_t operator()(const brisel::ScoreEvent& event) const noexcept;
};
