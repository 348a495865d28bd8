/*
 * Turns a score event into a toolkit item and reads the document's signature texts.
 * event_to_toolkit_item settles the length, then the kind and tones, then lays the written value
 * and the markings over them, so later steps overwrite earlier ones. Written facts are preferred;
 * MIDI numbers and the floating-point duration are the fallback. The signature readers turn a
 * parse exception into an empty result, while event_to_toolkit_item swallows only a rejected tie
 * type and lets other exceptions reach its caller.
 */
#include "brisel/model/toolkit_items.hpp"

#include "notation/key.hpp"

#include <algorithm>
#include <exception>

namespace brisel {

namespace {

// Whether the loader gave the event its written facts (a document made in code may not).
bool has_written_value(const ScoreEvent& event) {
    const WrittenValue& value = event.written_value;
    // A zero length alone does not mean unwritten, since a grace note has one too; hence the
    // further tests. The offset is not among them: a record with nothing but an offset counts as
    // unwritten.
    return value.length != notation::Rational() || value.type != 0 || value.grace != 0 || value.measure_rest ||
           !event.written_tones.empty();
}

}  // namespace

notation::Event event_to_toolkit_item(const ScoreEvent& event, bool with_tie) {
    const bool written = has_written_value(event);
    const notation::Rational length =
        written ? event.written_value.length : notation::Rational::nearest(event.duration_quarters);
    notation::Event item = notation::Event::rest(length);
    if (!event.is_rest) {
        // Written tones count only when they pair one to one with the pitches: with three pitches
        // and two written tones, the chord is spelled from the three MIDI numbers.
        if (event.written_tones.size() == event.pitches_midi.size() && !event.written_tones.empty()) {
            item.kind = event.written_tones.size() == 1 ? notation::EventKind::note : notation::EventKind::chord;
            for (const WrittenTone& tone : event.written_tones) item.tones.push_back(tone_from(tone));
        } else {
            item = event.pitches_midi.size() == 1 ? notation::Event::note_from_midi(event.pitches_midi.front(), length)
                                                  : notation::Event::chord_from_midi(event.pitches_midi, length);
            // Written tones bring their own ties through tone_from, so only an item spelled from
            // MIDI needs the event's single tie type.
            if (with_tie && !event.tie_type.empty()) {
                try {
                    item.set_tie(notation::Tie::from_type(event.tie_type));
                } catch (const std::exception&) {
                    // A tie the toolkit does not know is left off; the note still shows.
                }
            }
        }
    }
    // Must follow the branches above, because the MIDI one replaces the whole item. Rests pass
    // through here too and get their type and dots.
    if (written) apply_written_value(event.written_value, item);
    item.voice = event.voice_id.empty() ? "1" : event.voice_id;
    item.articulations = event.articulations;
    item.ornaments = event.ornaments;
    // Fingering follows its note, so the live line and the preview show it too.
    for (std::size_t i = 0; i < event.fingerings.size() && i < item.tones.size(); ++i)
        item.tones[i].fingerings = notation::fingerings_from_text(event.fingerings[i]);
    // tone_from copies ties whatever the caller asked for, so unwanted ones come off here.
    if (!with_tie || event.is_rest)
        for (notation::Tone& tone : item.tones) tone.tie.reset();
    return item;
}

notation::Rational toolkit_offset(const ScoreEvent& event) {
    if (has_written_value(event)) return std::max(notation::Rational(), event.written_value.offset);
    return notation::Rational::nearest(std::max(0.0, event.offset_in_measure));
}

bool is_known_signature_text(std::string_view text) { return !text.empty() && text != "unknown"; }

std::optional<notation::KeySignature> key_signature_from_text(std::string_view text) {
    if (!is_known_signature_text(text)) return std::nullopt;
    try {
        return notation::KeySignature::from_key(notation::Key::parse(text));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<notation::TimeSignature> time_signature_from_text(std::string_view text) {
    if (!is_known_signature_text(text)) return std::nullopt;
    try {
        return notation::TimeSignature::parse(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

notation::braille::Options music_alone_options(int max_line_length, bool explanation) {
    notation::braille::Options options;
    options.show_heading = false;
    options.show_first_measure_number = false;
    options.max_line_length = max_line_length;
    options.explanation = explanation;
    return options;
}

}  // namespace brisel
