// Score events and the document's signature texts as items of the
// music-notation toolkit, for the braille that is made from a document (the
// live braille line and the focused item's braille).
#pragma once

#include "brisel/model/model.hpp"
#include "notation/braille.hpp"
#include "notation/event.hpp"
#include "notation/marks.hpp"
#include "notation/rational.hpp"

#include <optional>
#include <string_view>

namespace brisel {

// One score event as a toolkit item, as the score writes it: a rest, a note
// or a chord of its written tones (letter, alteration, octave, printed
// accidental), of its exact written value (type, dots, tuplet, grace), with
// its voice, articulations, fermata and fingering. With `with_tie`, each tone
// keeps its tie. An event that carries no written tones or value (one made in
// code) is spelled from its MIDI numbers and lasts its duration. Raises when
// the toolkit cannot make the item (a MIDI number out of its range).
notation::Event event_to_toolkit_item(const ScoreEvent& event, bool with_tie);

// Where an event goes in its measure: its written offset, never before the
// measure's start.
notation::Rational toolkit_offset(const ScoreEvent& event);

// The document's texts for "nothing known": empty and "unknown".
bool is_known_signature_text(std::string_view text);

// The key signature a document's key text names ("E flat major"); none for
// "unknown" and for the count of sharps of a signature no key name fits.
std::optional<notation::KeySignature> key_signature_from_text(std::string_view text);
// The time signature of a document's time text ("3/4", "C"); none for
// "unknown" and for any text the toolkit does not accept.
std::optional<notation::TimeSignature> time_signature_from_text(std::string_view text);

// Translator options for music shown on its own (a measure, a signature, the
// focused item): no heading and no measure number.
notation::braille::Options music_alone_options(int max_line_length, bool explanation = false);

}  // namespace brisel
