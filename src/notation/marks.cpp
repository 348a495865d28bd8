#include "notation/marks.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

namespace notation {

std::string Clef::kind() const {
    const int staff_line = line.value_or(sign == "F" ? 4 : sign == "C" ? 3 : 2);
    std::string name;
    if (sign == "G") {
        name = staff_line == 2 ? "treble" : staff_line == 1 ? "French violin" : "";
    } else if (sign == "F") {
        name = staff_line == 4 ? "bass" : staff_line == 3 ? "baritone" : staff_line == 5 ? "sub-bass" : "";
    } else if (sign == "C") {
        static constexpr std::array<const char*, 5> c_clefs = {"soprano", "mezzo-soprano", "alto", "tenor",
                                                               "baritone"};
        if (staff_line >= 1 && staff_line <= 5) name = c_clefs[static_cast<std::size_t>(staff_line - 1)];
    } else if (sign == "percussion") {
        name = "percussion";
    } else if (sign == "TAB") {
        name = "tab";
    } else if (sign == "none" || sign.empty()) {
        name = "none";
    } else {
        name = sign;
    }
    if (name.empty()) name = sign + " clef on line " + std::to_string(staff_line);
    switch (octave_change) {
        case -2: return name + " 15mb";
        case -1: return name + " 8vb";
        case 1: return name + " 8va";
        case 2: return name + " 15ma";
        default: return name;
    }
}

Key KeySignature::key() const {
    if (!traditional()) throw KeyError("a key signature of single altered notes names no key");
    Mode stated = Mode::major;
    if (!mode.empty() && mode != "none") {
        const std::optional<Mode> parsed = parse_mode(mode);
        if (!parsed) throw KeyError("\"" + mode + "\" is not a mode");
        stated = *parsed;
    }
    return Key::from_signature(fifths, stated);
}

KeySignature KeySignature::from_key(const Key& key) {
    KeySignature signature;
    signature.fifths = key.fifths();
    signature.mode = mode_name(key.mode);
    return signature;
}

std::string KeySignature::key_name() const { return key().name(); }

Pitch KeySignature::spell(int midi) const {
    const Pitch plain = Pitch::from_midi(midi, fifths);
    if (mode != "minor" || !traditional()) return plain;
    Key minor;
    try {
        minor = Key::from_signature(fifths, Mode::minor);
    } catch (const KeyError&) {
        return plain;  // a signature too far out to have a tonic
    }
    if (((midi - minor.tonic.pitch_class()) % 12 + 12) % 12 != 11) return plain;
    Pitch leading = minor.scale_degree(7);
    leading.alter += 1;
    leading.octave = 4;
    leading.octave += (midi - leading.midi()) / 12;
    return leading;
}

std::string TimeSignature::text() const {
    if (senza_misura) return "senza misura";
    std::string text;
    for (const TimeComponent& component : components) {
        if (!text.empty()) text += "+";
        for (std::size_t i = 0; i < component.beats.size(); ++i) {
            if (i > 0) text += "+";
            text += std::to_string(component.beats[i]);
        }
        text += "/" + std::to_string(component.beat_type);
    }
    return text;
}

std::optional<Rational> TimeSignature::bar_duration() const {
    if (senza_misura || components.empty()) return std::nullopt;
    Rational total;
    for (const TimeComponent& component : components) {
        Rational beats;
        for (const int beat : component.beats) beats += beat;
        total += beats * Rational(4, component.beat_type);
    }
    return total;
}

TimeSignature TimeSignature::parse(std::string_view text) {
    std::string compact;
    for (const char c : text)
        if (c != ' ' && c != '\t') compact += c;
    const auto refuse = [&]() {
        return std::invalid_argument("\"" + std::string(text) + "\" is not a time signature");
    };
    TimeSignature time;
    if (compact == "C" || compact == "c") {
        time.components = {TimeComponent{{4}, 4}};
        time.symbol = "common";
        return time;
    }
    if (compact == "C|" || compact == "c|") {
        time.components = {TimeComponent{{2}, 2}};
        time.symbol = "cut";
        return time;
    }
    if (text == "senza misura") {
        time.senza_misura = true;
        return time;
    }
    const char* position = compact.data();
    const char* const end = compact.data() + compact.size();
    const auto read_number = [&](int highest) {
        int value = 0;
        const auto [stop, error] = std::from_chars(position, end, value);
        if (error != std::errc() || stop == position || value < 1 || value > highest) throw refuse();
        position = stop;
        return value;
    };
    while (true) {
        TimeComponent component;
        component.beats.push_back(read_number(1000));
        while (position < end && *position == '+') {
            ++position;
            component.beats.push_back(read_number(1000));
        }
        if (position == end || *position != '/') throw refuse();
        ++position;
        component.beat_type = read_number(1024);
        time.components.push_back(std::move(component));
        if (position == end) break;
        if (*position != '+') throw refuse();
        ++position;
    }
    return time;
}

std::optional<Rational> note_type_duration(std::string_view type, int dots) {
    struct Length {
        std::string_view type;
        std::int64_t numerator;
        std::int64_t denominator;
    };
    static constexpr std::array<Length, 14> lengths = {{
        {"maxima", 32, 1}, {"long", 16, 1}, {"breve", 8, 1},  {"whole", 4, 1},   {"half", 2, 1},
        {"quarter", 1, 1}, {"eighth", 1, 2}, {"16th", 1, 4},  {"32nd", 1, 8},    {"64th", 1, 16},
        {"128th", 1, 32},  {"256th", 1, 64}, {"512th", 1, 128}, {"1024th", 1, 256},
    }};
    for (const Length& length : lengths) {
        if (length.type != type) continue;
        const Rational base(length.numerator, length.denominator);
        Rational total = base;
        Rational added = base;
        // Each dot adds half of what the one before added.
        for (int dot = 0; dot < dots && dot < 10; ++dot) {
            added *= Rational(1, 2);
            total += added;
        }
        return total;
    }
    return std::nullopt;
}

std::optional<double> TempoMark::quarter_bpm() const {
    if (per_minute && !beat_unit.empty()) {
        if (const std::optional<Rational> unit = note_type_duration(beat_unit, beat_unit_dots))
            return *per_minute * unit->to_double();
    }
    return sound_tempo;
}

std::string repeat_direction_text(RepeatDirection direction) {
    return direction == RepeatDirection::start ? "start" : "end";
}

}  // namespace notation
