#include "notation/key_finding.hpp"

#include "notation/chord.hpp"

#include <algorithm>
#include <limits>

namespace notation {

namespace {

// Onsets closer than this count as one (durations in quarter notes carry
// rounding from tuplets).
constexpr double same_instant = 0.001;

// The lowest note sounding at `instant`: begun by then and not yet ended;
// notes that begin at the instant count even when they have no length.
int lowest_at(std::span<const SoundingNote> passage, double instant) {
    int lowest = std::numeric_limits<int>::max();
    for (const SoundingNote& note : passage) {
        const bool begun = note.onset <= instant + same_instant;
        const bool starts_here = note.onset >= instant - same_instant;
        if (begun && (starts_here || note.onset + note.duration > instant + same_instant))
            lowest = std::min(lowest, note.midi);
    }
    return lowest;
}

}  // namespace

Mode major_or_minor(int fifths, std::span<const SoundingNote> passage) {
    if (passage.empty()) return Mode::major;
    int major_tonic = 0;
    try {
        major_tonic = Key::from_signature(fifths, Mode::major).tonic.pitch_class();
        (void)Key::from_signature(fifths, Mode::minor);
    } catch (const KeyError&) {
        return Mode::major;  // a signature too far out to name either key
    }
    const int minor_tonic = pitch_class_of(major_tonic + 9);
    int minor_votes = 0;
    int major_votes = 0;
    const auto vote_for_bass = [&](int midi) {
        const int pc = pitch_class_of(midi);
        if (pc == minor_tonic) ++minor_votes;
        if (pc == major_tonic) ++major_votes;
    };
    double first = passage.front().onset;
    double last = first;
    for (const SoundingNote& note : passage) {
        first = std::min(first, note.onset);
        last = std::max(last, note.onset);
    }
    vote_for_bass(lowest_at(passage, first));
    vote_for_bass(lowest_at(passage, last));

    const int raised = pitch_class_of(minor_tonic - 1);
    const int natural = pitch_class_of(minor_tonic - 2);
    const auto count = [&](int pc) {
        return std::count_if(passage.begin(), passage.end(),
                             [&](const SoundingNote& note) { return pitch_class_of(note.midi) == pc; });
    };
    const auto raised_count = count(raised);
    const auto natural_count = count(natural);
    if (raised_count > natural_count) ++minor_votes;
    if (raised_count < natural_count) ++major_votes;

    return minor_votes > major_votes ? Mode::minor : Mode::major;
}

Key key_for_passage(const KeySignature& signature, std::span<const SoundingNote> passage) {
    if (!signature.mode.empty() || !signature.traditional()) return signature.key();
    return Key::from_signature(signature.fifths, major_or_minor(signature.fifths, passage));
}

}  // namespace notation
