#include "notation/key_finding.hpp"

#include "notation/chord.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace notation {

namespace {

// Onsets closer than this count as one (durations in quarter notes carry
// rounding from tuplets).
constexpr double same_instant = 0.001;

using PitchClassWeights = std::array<double, 12>;

// How much each degree above the tonic sounds in major and in minor music:
// Aarden's profiles of the Essen collection of notated melodies, as key
// finders publish them. Taken from outside the music we measure the rule on,
// so that the rule is not fitted to it.
constexpr PitchClassWeights major_profile = {17.7661, 0.145624, 14.9265, 0.160186, 19.8049, 11.3587,
                                             0.291248, 22.062,  0.145624, 8.15494, 0.232998, 4.95122};
constexpr PitchClassWeights minor_profile = {18.2648, 0.737619, 14.0499, 16.8599, 0.702494, 14.4362,
                                             0.702494, 18.6161, 4.56621, 1.93186, 7.37619,  1.75623};

// Two correlations closer than this are a tie, not a preference.
constexpr double no_preference = 1e-9;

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

// How long each pitch class sounds over the passage.
PitchClassWeights sounding_time(std::span<const SoundingNote> passage) {
    PitchClassWeights weights{};
    for (const SoundingNote& note : passage)
        if (note.duration > 0 && std::isfinite(note.duration))
            weights[static_cast<std::size_t>(pitch_class_of(note.midi))] += note.duration;
    return weights;
}

// Pearson's correlation of the passage's weights with `profile` read from
// `tonic`; nullopt when either does not vary (nothing sounds).
std::optional<double> correlation(const PitchClassWeights& weights, const PitchClassWeights& profile, int tonic) {
    double weight_mean = 0;
    double profile_mean = 0;
    for (std::size_t pc = 0; pc < 12; ++pc) {
        weight_mean += weights[pc] / 12;
        profile_mean += profile[pc] / 12;
    }
    double product = 0;
    double weight_spread = 0;
    double profile_spread = 0;
    for (int pc = 0; pc < 12; ++pc) {
        const double weight = weights[static_cast<std::size_t>(pc)] - weight_mean;
        const double expected = profile[static_cast<std::size_t>(pitch_class_of(pc - tonic))] - profile_mean;
        product += weight * expected;
        weight_spread += weight * weight;
        profile_spread += expected * expected;
    }
    if (weight_spread <= 0 || profile_spread <= 0) return std::nullopt;
    return product / std::sqrt(weight_spread * profile_spread);
}

// The two keys a signature may mean, by their tonics' pitch classes.
struct Candidates {
    int major_tonic = 0;
    int minor_tonic = 9;

    std::optional<Mode> tonic_of(int midi) const {
        const int pc = pitch_class_of(midi);
        if (pc == major_tonic) return Mode::major;
        if (pc == minor_tonic) return Mode::minor;
        return std::nullopt;
    }
};

// A close on neither tonic (a modal final, a half close): the mode whose
// third above the closing bass the passage sounds longer.
std::optional<Mode> third_above(int bass, const PitchClassWeights& weights) {
    const double minor_third = weights[static_cast<std::size_t>(pitch_class_of(bass + 3))];
    const double major_third = weights[static_cast<std::size_t>(pitch_class_of(bass + 4))];
    if (minor_third > major_third) return Mode::minor;
    if (major_third > minor_third) return Mode::major;
    return std::nullopt;
}

std::optional<Mode> profile_witness(const Candidates& keys, const PitchClassWeights& weights) {
    const std::optional<double> major = correlation(weights, major_profile, keys.major_tonic);
    const std::optional<double> minor = correlation(weights, minor_profile, keys.minor_tonic);
    if (!major || !minor || std::fabs(*major - *minor) <= no_preference) return std::nullopt;
    return *major > *minor ? Mode::major : Mode::minor;
}

}  // namespace

Mode major_or_minor(int fifths, std::span<const SoundingNote> passage) {
    if (passage.empty()) return Mode::major;
    Candidates keys;
    try {
        keys.major_tonic = Key::from_signature(fifths, Mode::major).tonic.pitch_class();
        keys.minor_tonic = Key::from_signature(fifths, Mode::minor).tonic.pitch_class();
    } catch (const KeyError&) {
        return Mode::major;  // a signature too far out to name either key
    }
    double first = passage.front().onset;
    double last = first;
    for (const SoundingNote& note : passage) {
        first = std::min(first, note.onset);
        last = std::max(last, note.onset);
    }
    // A close on either tonic is the surest sign of the key, as a cadence is.
    const int closing_bass = lowest_at(passage, last);
    if (const std::optional<Mode> close = keys.tonic_of(closing_bass)) return *close;

    const PitchClassWeights weights = sounding_time(passage);
    const std::optional<Mode> close = third_above(closing_bass, weights);
    const std::optional<Mode> opening = keys.tonic_of(lowest_at(passage, first));
    const std::optional<Mode> profile = profile_witness(keys, weights);
    int major_votes = 0;
    int minor_votes = 0;
    for (const std::optional<Mode>& witness : {close, opening, profile}) {
        if (witness == Mode::major) ++major_votes;
        if (witness == Mode::minor) ++minor_votes;
    }
    if (major_votes != minor_votes) return major_votes > minor_votes ? Mode::major : Mode::minor;
    if (close) return *close;
    if (profile) return *profile;
    return Mode::major;
}

Key key_for_passage(const KeySignature& signature, std::span<const SoundingNote> passage) {
    if (!signature.mode.empty() || !signature.traditional()) return signature.key();
    return Key::from_signature(signature.fifths, major_or_minor(signature.fifths, passage));
}

}  // namespace notation
