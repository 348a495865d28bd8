#include "brisel/support/toolkit_items.hpp"

#include "notation/key.hpp"

#include <algorithm>
#include <exception>

namespace brisel {

notation::Event event_to_toolkit_item(const ScoreEvent& event, bool with_tie) {
    const notation::Rational duration = notation::Rational::nearest(event.duration_quarters);
    notation::Event item = event.is_rest ? notation::Event::rest(duration)
                           : event.pitches_midi.size() == 1
                               ? notation::Event::note_from_midi(event.pitches_midi.front(), duration)
                               : notation::Event::chord_from_midi(event.pitches_midi, duration);
    // Fingering follows its note, so the live line and the preview show it too.
    for (std::size_t i = 0; i < event.fingerings.size() && i < item.tones.size(); ++i)
        item.tones[i].fingerings = notation::fingerings_from_text(event.fingerings[i]);
    if (with_tie && !event.tie_type.empty() && !event.is_rest) {
        try {
            item.set_tie(notation::Tie::from_type(event.tie_type));
        } catch (const std::exception&) {
            // A tie the toolkit does not know is left off; the note still shows.
        }
    }
    return item;
}

notation::Rational toolkit_offset(const ScoreEvent& event) {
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
