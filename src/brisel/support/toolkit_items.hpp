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

// One score event as a toolkit item: a rest, a note of its one MIDI number, or
// a chord of all its MIDI numbers in stored order (an empty chord when it has
// none), lasting its duration. With `with_tie`, a note or chord keeps its tie;
// a tie type the toolkit refuses is left off. Nothing else of the event
// passes: the toolkit spells the pitches itself. Raises when the toolkit cannot
// make the item (a duration or MIDI number out of its range).
notation::Event event_to_toolkit_item(const ScoreEvent& event, bool with_tie);

// Where an event goes in its measure: its offset, never before the measure's start.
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
