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

}  // namespace notation
