// The pitches of a part as the tests compare them.
#pragma once

#include "notation/score.hpp"

#include <string>
#include <vector>

namespace notation::testing {

// Every pitch of every note and chord of the part, in walk order: "C#4", "B-3".
inline std::vector<std::string> pitch_names(const Part& part) {
    std::vector<std::string> names;
    for (const Measure& measure : part.measures)
        for (const Event& event : measure.events)
            for (const Tone& tone : event.tones) names.push_back(tone.pitch.name_with_octave());
    return names;
}

}  // namespace notation::testing
