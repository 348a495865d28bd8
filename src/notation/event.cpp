#include "notation/event.hpp"

#include <array>
#include <utility>

namespace notation {

Tie Tie::from_type(std::string_view type) {
    static constexpr std::array<std::string_view, 5> known = {"start", "stop", "continue", "let-ring",
                                                              "continue-let-ring"};
    for (const std::string_view name : known)
        if (type == name) return Tie{std::string(name)};
    throw std::invalid_argument("\"" + std::string(type) + "\" is not a kind of tie");
}

Event Event::rest(Rational duration) {
    Event event;
    event.kind = EventKind::rest;
    event.duration = duration;
    return event;
}

Event Event::note(Pitch pitch, Rational duration) {
    Event event;
    event.kind = EventKind::note;
    Tone tone;
    tone.pitch = pitch;
    event.tones.push_back(std::move(tone));
    event.duration = duration;
    return event;
}

Event Event::note_from_midi(int midi, Rational duration, int key_fifths) {
    return note(Pitch::from_midi(midi, key_fifths), duration);
}

Event Event::chord(const std::vector<Pitch>& pitches, Rational duration) {
    Event event;
    event.kind = EventKind::chord;
    for (const Pitch& pitch : pitches) {
        Tone tone;
        tone.pitch = pitch;
        event.tones.push_back(std::move(tone));
    }
    event.duration = duration;
    return event;
}

Event Event::chord_from_midi(const std::vector<int>& midis, Rational duration, int key_fifths) {
    std::vector<Pitch> pitches;
    pitches.reserve(midis.size());
    for (const int midi : midis) pitches.push_back(Pitch::from_midi(midi, key_fifths));
    return chord(pitches, duration);
}

std::vector<Pitch> Tone::sounding() const {
    if (!transposed()) return {pitch};
    const Pitch concert = pitch.transposed(sounding_steps, sounding_semitones);
    if (doubled == 0) return {concert};
    return {concert, concert.transposed(7 * doubled, 12 * doubled)};
}

std::vector<Pitch> Event::pitches() const {
    std::vector<Pitch> result;
    result.reserve(tones.size());
    for (const Tone& tone : tones) result.push_back(tone.pitch);
    return result;
}

const Tie* Event::tie() const {
    for (const Tone& tone : tones)
        if (tone.tie) return &*tone.tie;
    return nullptr;
}

void Event::set_tie(const Tie& tie) {
    for (Tone& tone : tones) tone.tie = tie;
}

std::string fingering_text(const std::vector<Fingering>& fingerings) {
    std::string text;
    for (const Fingering& fingering : fingerings) {
        if (fingering.text.empty()) continue;
        if (fingering.alternate) text += (text.empty() ? "(" : " (") + fingering.text + ")";
        else if (fingering.substitution && !text.empty()) text += "-" + fingering.text;
        else text += (text.empty() ? "" : " ") + fingering.text;
    }
    return text;
}

std::vector<Fingering> fingerings_from_text(std::string_view text) {
    std::vector<Fingering> fingerings;
    std::string current;
    bool in_parentheses = false;
    const auto finish = [&](bool alternate) {
        const std::size_t first = current.find_first_not_of(' ');
        if (first != std::string::npos) {
            const std::size_t last = current.find_last_not_of(' ');
            fingerings.push_back(Fingering{current.substr(first, last - first + 1), false, alternate});
        }
        current.clear();
    };
    for (const char c : text) {
        if (c == '(' && !in_parentheses) {
            finish(false);
            in_parentheses = true;
        } else if (c == ')' && in_parentheses) {
            finish(true);
            in_parentheses = false;
        } else {
            current += c;
        }
    }
    finish(in_parentheses);
    return fingerings;
}

}  // namespace notation
