// Test data shared by the engraved view's tests: its fixture scores, the
// events the score model makes of the piano fixture, and a page script that
// lists the highlighted items. Header-only; include it from tests that link
// the application package.
#pragma once

#include "brisel/engraved_view/visual_score.hpp"
#include "support/test_support.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace test_support {

inline std::filesystem::path engraved_fixture(const std::string& name) { return fixtures_dir() / "engraved" / name; }

inline std::shared_ptr<brisel::ScoreDocument> engraved_document(const std::filesystem::path& path,
                                                                     std::vector<brisel::ScoreEvent> events = {}) {
    auto document = std::make_shared<brisel::ScoreDocument>();
    document->path = path;
    document->events = std::move(events);
    return document;
}

// One event with the fields the view reads.
inline brisel::ScoreEvent engraved_event(int index, int part, int staff, double onset, std::vector<int> pitches) {
    brisel::ScoreEvent event;
    event.index = index;
    event.part_index = part;
    event.staff_number = staff;
    event.absolute_offset = onset;
    event.is_rest = pitches.empty();
    event.pitches_midi = std::move(pitches);
    return event;
}

// chords-two-staves.musicxml as the score model lists it (a chord is one
// event; time, then staff): drawn as C5 E5 G5 D5 rest | C3 rest G2.
inline std::shared_ptr<brisel::ScoreDocument> piano_document() {
    return engraved_document(engraved_fixture("chords-two-staves.musicxml"),
                             {engraved_event(0, 0, 1, 0, {72, 76, 79}), engraved_event(1, 0, 2, 0, {48}),
                              engraved_event(2, 0, 1, 1, {74}), engraved_event(3, 0, 1, 2, {}),
                              engraved_event(4, 0, 2, 2, {}), engraved_event(5, 0, 2, 3, {43})});
}

inline std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) found.push_back(entry.path());
    return found;
}

// A page script whose value lists the drawn items that carry a highlight
// class, as "position:class" from 0, in page order.
inline constexpr const char* HIGHLIGHTED_ITEMS_SCRIPT = R"JS(
  (function () {
    var found = [];
    document.querySelectorAll("g.note:not(.bounding-box), g.rest:not(.bounding-box), g.mRest:not(.bounding-box)")
      .forEach(function (item, position) {
        item.classList.forEach(function (name) {
          if (name.indexOf("lirovel-") === 0) found.push(position + ":" + name);
        });
      });
    return found.join(" ");
  })()
)JS";

}  // namespace test_support
