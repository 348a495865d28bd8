// Builds a part from the small music language of docs/braille.md ("How the
// examples are written") with the toolkit's own operations, as the live
// braille line and the focused preview build their measures.
#pragma once

#include "notation/braille.hpp"
#include "notation/key.hpp"
#include "notation/score.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace braille_test {

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) lines.push_back(line);
    return lines;
}

struct Built {
    notation::Part part;
    notation::braille::Options options;
};

inline notation::Rational parse_length(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return notation::Rational(std::stoll(std::string(text)));
    return notation::Rational(std::stoll(std::string(text.substr(0, slash))),
                              std::stoll(std::string(text.substr(slash + 1))));
}

// Splits at blanks, keeping "key(E flat major)" together.
inline std::vector<std::string> tokens_of(std::string_view music) {
    std::vector<std::string> tokens;
    std::string token;
    int depth = 0;
    for (const char c : music) {
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == ' ' && depth == 0) {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
            continue;
        }
        token += c;
    }
    if (!token.empty()) tokens.push_back(token);
    return tokens;
}

inline std::string argument(const std::string& token) {
    const std::size_t open = token.find('(');
    return token.substr(open + 1, token.size() - open - 2);
}

inline Built build(std::string_view music) {
    using namespace notation;
    Built built;
    built.options.show_heading = false;
    built.options.show_first_measure_number = false;
    std::vector<Measure> measures;
    bool need_measure = true;
    bool next_starts_repeat = false;
    int first_number = 1;
    bool implicit_first = false;
    std::string voice = "1";
    int staff = 1;
    std::map<std::string, Rational> cursor;  // by staff and voice
    const auto place = [&] { return std::to_string(staff) + "/" + voice; };
    std::optional<Rational> next_offset;
    std::map<std::string, std::set<int>> tied;  // per voice, the MIDI numbers whose tie started
    const auto measure = [&]() -> Measure& {
        if (need_measure) {
            const int number = first_number + static_cast<int>(measures.size());
            Measure added(number);
            added.implicit = implicit_first && measures.empty();
            if (next_starts_repeat) added.left_barline = Barline{"heavy-light", RepeatDirection::start, {}, {}};
            next_starts_repeat = false;
            measures.push_back(std::move(added));
            need_measure = false;
            cursor.clear();
            voice = "1";
            staff = 1;
        }
        return measures.back();
    };
    const auto right_barline = [&](const std::string& style, bool repeat) {
        Barline barline;
        barline.style = style;
        if (repeat) barline.repeat = RepeatDirection::end;
        measure().right_barline = barline;
    };
    for (const std::string& token : tokens_of(music)) {
        if (token == "numbers") {
            built.options.show_first_measure_number = true;
        } else if (token.rfind("width(", 0) == 0) {
            built.options.max_line_length = std::stoi(argument(token));
        } else if (token == "pickup") {
            first_number = 0;
            implicit_first = true;
        } else if (token.rfind("key(", 0) == 0) {
            measure().insert(Rational(), KeySignature::from_key(Key::parse(argument(token))));
        } else if (token.rfind("time(", 0) == 0) {
            measure().insert(Rational(), TimeSignature::parse(argument(token)));
        } else if (token.rfind("clef(", 0) == 0) {
            Clef clef;
            clef.sign = argument(token);
            clef.line = clef.sign == "F" ? 4 : 2;
            clef.staff = staff;
            measure().insert(Rational(), clef);
        } else if (token.rfind("staff(", 0) == 0) {
            measure();
            staff = std::stoi(argument(token));
            built.part.staff_count = std::max(built.part.staff_count, staff);
        } else if (token.rfind("voice(", 0) == 0) {
            measure();
            voice = argument(token);
        } else if (token.rfind("ending(", 0) == 0) {
            Barline barline = measure().left_barline.value_or(Barline{});
            barline.ending = Ending{argument(token), "start"};
            measure().left_barline = barline;
        } else if (token[0] == '@') {
            next_offset = parse_length(token.substr(1));
        } else if (token == "|") {
            need_measure = true;
        } else if (token == "||") {
            right_barline("light-light", false);
            need_measure = true;
        } else if (token == ":|") {
            right_barline("light-heavy", true);
            need_measure = true;
        } else if (token == "|:") {
            if (!measures.empty()) need_measure = true;
            next_starts_repeat = true;
        } else if (token == "|.") {
            right_barline("light-heavy", false);
        } else {
            const std::size_t colon = token.find(':');
            if (colon == std::string::npos) throw std::invalid_argument("no event: " + token);
            std::string length_text = token.substr(colon + 1);
            const bool tie_all = !length_text.empty() && length_text.back() == '~';
            if (tie_all) length_text.pop_back();
            const Rational length = parse_length(length_text);
            const std::string pitches = token.substr(0, colon);
            Event event;
            std::vector<int> midis;
            std::vector<bool> starts;
            if (pitches == "r") {
                event = Event::rest(length);
            } else {
                std::size_t from = 0;
                while (from <= pitches.size()) {
                    std::size_t plus = pitches.find('+', from);
                    if (plus == std::string::npos) plus = pitches.size();
                    std::string one = pitches.substr(from, plus - from);
                    const bool tone_tie = !one.empty() && one.back() == '~';
                    if (tone_tie) one.pop_back();
                    midis.push_back(std::stoi(one));
                    starts.push_back(tone_tie || tie_all);
                    from = plus + 1;
                }
                event = midis.size() == 1 ? Event::note_from_midi(midis.front(), length)
                                          : Event::chord_from_midi(midis, length);
                std::set<int>& open = tied[voice];
                for (std::size_t i = 0; i < midis.size(); ++i) {
                    const bool stops = open.count(midis[i]) > 0;
                    if (stops && starts[i]) event.tones[i].tie = Tie::from_type("continue");
                    else if (stops) event.tones[i].tie = Tie::from_type("stop");
                    else if (starts[i]) event.tones[i].tie = Tie::from_type("start");
                }
                open.clear();
                for (std::size_t i = 0; i < midis.size(); ++i)
                    if (starts[i]) open.insert(midis[i]);
            }
            event.voice = voice;
            event.staff = staff;
            Measure& target = measure();
            const Rational at = next_offset.value_or(cursor[place()]);
            next_offset.reset();
            target.insert(at, event);
            cursor[place()] = at + length;
        }
    }
    if (measures.empty()) measure();
    for (Measure& added : measures) built.part.append(std::move(added));
    return built;
}

}  // namespace braille_test
