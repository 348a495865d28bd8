#include "brisel/navigation/reading_texts.hpp"

#include "brisel/speech_braille/navigation_wording.hpp"
#include "brisel/support/number_format.hpp"
#include "brisel/support/text.hpp"

#include <algorithm>
#include <vector>

namespace brisel {

namespace {

// The lines of the event's context text; the fixed nine lines when the
// document wrote them, however few it wrote.
std::vector<std::string> context_lines(const ScoreDocument& document, const ScoreEvent& event) {
    std::vector<std::string> lines;
    const std::string text = document.context_for(event);
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::string line_or_empty(const std::vector<std::string>& lines, std::size_t position) {
    return position < lines.size() ? lines[position] : std::string();
}

}  // namespace

std::optional<std::string> information_text(const ScoreDocument& document, const ScoreEvent& event, char key) {
    switch (key) {
        case 'm': {
            // The brief description, up to its first ";" when it holds one.
            const std::string first = line_or_empty(context_lines(document, event), 0);
            return first.substr(0, first.find(';'));
        }
        case 'n': return event.event_name();
        case 'd': return "Duration " + counted(general_number(event.duration_quarters), "quarter note");
        case 't': return line_or_empty(context_lines(document, event), 3);
        case 'k': return line_or_empty(context_lines(document, event), 4);
        case 'v': return "Voice " + event.voice_id;
        case 'a':
            return "Dynamic " + (event.dynamic.empty() ? std::string("not marked") : event.dynamic.str()) +
                   "; articulations " + (event.articulations.empty() ? std::string("none") : join(event.articulations, ", "));
        default: return std::nullopt;
    }
}

std::string_view verbosity_spoken_word(std::string_view mode) {
    return mode == "off" ? std::string_view("off; screen reader only") : mode;
}

std::string_view next_verbosity(std::string_view mode) {
    const auto& modes = NavigationAnnouncementFormatter::VALID_MODES;
    const auto found = std::find(modes.begin(), modes.end(), mode);
    if (found == modes.end() || found + 1 == modes.end()) return modes.front();
    return *(found + 1);
}

}  // namespace brisel
