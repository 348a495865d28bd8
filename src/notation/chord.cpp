#include "notation/chord.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace notation {

namespace {

// Keyed by the shape's pitch-class set above the root, ascending (0 first).
const std::map<std::vector<int>, ChordShape>& chord_shapes() {
    static const std::map<std::vector<int>, ChordShape> shapes = [] {
        using F = ChordFamily;
        const struct {
            std::vector<int> intervals;  // semitones above the root; the ninth written as 14
            const char* quality;
            const char* confidence;
            ChordFamily family;
        } table[] = {
            {{0, 4, 7}, "major triad", "high", F::triad},
            {{0, 3, 7}, "minor triad", "high", F::triad},
            {{0, 3, 6}, "diminished triad", "high", F::triad},
            {{0, 4, 8}, "augmented triad", "high", F::triad},
            {{0, 2, 7}, "suspended second chord", "high", F::suspended},
            {{0, 5, 7}, "suspended fourth chord", "high", F::suspended},
            {{0, 4, 7, 9}, "sixth chord", "high", F::added_sixth},
            {{0, 3, 7, 9}, "minor sixth chord", "high", F::added_sixth},
            {{0, 4, 7, 10}, "dominant seventh chord", "high", F::seventh},
            {{0, 4, 7, 11}, "major seventh chord", "high", F::seventh},
            {{0, 3, 7, 10}, "minor seventh chord", "high", F::seventh},
            {{0, 3, 6, 10}, "half-diminished seventh chord", "high", F::seventh},
            {{0, 3, 6, 9}, "diminished seventh chord", "medium", F::seventh},
            {{0, 4, 8, 11}, "augmented major seventh chord", "high", F::seventh},
            {{0, 4, 7, 10, 14}, "dominant ninth chord", "high", F::ninth},
            {{0, 4, 7, 11, 14}, "major ninth chord", "high", F::ninth},
            {{0, 3, 7, 10, 14}, "minor ninth chord", "high", F::ninth},
        };
        std::map<std::vector<int>, ChordShape> built;
        for (const auto& row : table) {
            std::vector<int> above;
            for (std::size_t i = 1; i < row.intervals.size(); ++i) above.push_back(row.intervals[i] % 12);
            std::vector<int> key{0};
            key.insert(key.end(), above.begin(), above.end());
            std::sort(key.begin(), key.end());
            built.emplace(std::move(key), ChordShape{row.quality, row.confidence, row.family, std::move(above)});
        }
        return built;
    }();
    return shapes;
}

}  // namespace

int pitch_class_of(int midi) { return ((midi % 12) + 12) % 12; }

std::string inversion_name(int inversion) {
    static constexpr std::array<const char*, 5> names = {"root position", "first inversion", "second inversion",
                                                         "third inversion", "fourth inversion"};
    return names.at(static_cast<std::size_t>(inversion));
}

Chord::Chord(std::vector<int> midi) : midi_(std::move(midi)) {
    std::sort(midi_.begin(), midi_.end());
    midi_.erase(std::unique(midi_.begin(), midi_.end()), midi_.end());
}

std::vector<int> Chord::pitch_classes() const {
    std::set<int> classes;
    for (int midi : midi_) classes.insert(pitch_class_of(midi));
    return {classes.begin(), classes.end()};
}

std::optional<ChordReading> Chord::reading() const {
    if (midi_.empty()) return std::nullopt;
    const std::vector<int> classes = pitch_classes();
    const int bass = pitch_class_of(midi_.front());

    std::optional<ChordReading> chosen;
    // Lower ranks win: the root on the bass first, then a sure shape; ties
    // keep the lowest root, which is tried first.
    const auto rank = [&](int root, const ChordShape& shape) {
        return std::pair{root != bass, shape.confidence != "high"};
    };
    for (int root : classes) {
        std::set<int> normalised;
        for (int pc : classes) normalised.insert(pitch_class_of(pc - root));
        const auto found = chord_shapes().find(std::vector<int>(normalised.begin(), normalised.end()));
        if (found == chord_shapes().end()) continue;
        if (chosen && !(rank(root, found->second) < rank(chosen->root, *chosen->shape))) continue;
        chosen = ChordReading{.root = root, .bass = bass, .shape = &found->second, .inversion = 0};
    }
    if (!chosen) return std::nullopt;
    const int bass_interval = pitch_class_of(bass - chosen->root);
    if (bass_interval != 0) {
        // The bass is always a chord tone: its place in the stacking order.
        const auto& tones = chosen->shape->tones_above_root;
        chosen->inversion = static_cast<int>(std::find(tones.begin(), tones.end(), bass_interval) - tones.begin()) + 1;
    }
    return chosen;
}

ChordReading Chord::identify() const {
    if (std::optional<ChordReading> found = reading()) return *found;
    std::string notes;
    for (int midi : midi_) notes += (notes.empty() ? "" : " ") + std::to_string(midi);
    throw ChordError("the notes " + (notes.empty() ? std::string("(none)") : notes) + " form no known chord");
}

}  // namespace notation
