// The page that the engraved score view shows in its web view, and the texts
// of the protocol between the two: the page is driven through three script
// functions and reports back by setting its title ("VRV_READY|", "READY|",
// "ERROR|"). Pure text work, testable without a display.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisel::visual_score {

// The engraver ships in this folder of the application folder.
inline constexpr std::string_view VEROVIO_FOLDER = "verovio";
inline constexpr std::string_view VEROVIO_SCRIPT = "verovio-toolkit-wasm.js";

// The five highlight states; the page gives each its colour.
inline constexpr std::string_view HIGHLIGHT_STATES[] = {"current", "waiting", "correct", "incorrect", "listening"};

// What the page reports when the engraver script never appeared.
inline constexpr std::string_view MISSING_ENGRAVER_TEXT =
    "Verovio JavaScript did not load. Check that verovio-toolkit-wasm.js is installed in the verovio folder "
    "beside Lirovel.";

// A "file://" address of an absolute path, every byte outside the unreserved
// set and "/" percent-encoded.
std::string file_url(const std::filesystem::path& absolute_path);

// The address of the shipped engraver script in `application_folder`.
std::string verovio_url(const std::filesystem::path& application_folder);
// The fixed base address the page is given with: the engraver's folder, so
// that the page, a text, may load the local script. It names no host.
std::string page_base_url(const std::filesystem::path& application_folder);

// A fresh random token for the page's content-security policy.
std::string make_script_nonce();

// The whole page, its engraver script at `verovio_url`. Its content-security
// policy lets only its own two script elements (both carry `nonce`) run and
// forbids every other load, so nothing in an engraved score can fetch or run
// anything.
std::string html_page(std::string_view verovio_url, std::string_view nonce);

// `state` when it is one of the five highlight states, else "current".
std::string normalise_state(std::string_view state);

// Which drawn items belong to an event, for the page to find them by time and
// pitch rather than by their order: the event's onset in quarter notes from
// the start, its staff counted from 1 through all parts (when known), its MIDI
// pitches, and whether it is a rest.
struct EventTarget {
    double onset = 0.0;
    std::optional<int> staff;
    std::vector<int> pitches;
    bool rest = false;
};

// The three script calls the view makes.
std::string load_script(std::string_view score_base64);
// A larger score goes to the page in pieces of this many characters, one
// script call each, so that no single call (which the web view copies and
// escapes on the main thread) keeps the window from its keys.
inline constexpr std::size_t SCORE_PIECE_CHARACTERS = 256 * 1024;
// The scripts that hand the page a score: each piece but the last appended
// (the first one starting afresh), then the load call with the last piece.
// One piece: the load call alone.
std::vector<std::string> load_scripts(std::string_view score_base64, std::size_t piece = SCORE_PIECE_CHARACTERS);
// Shows `text` alone in the page, in place of any engraving.
std::string text_script(std::string_view text);
std::string show_script(int position, std::string_view state, const std::optional<EventTarget>& target);
std::string state_script(std::string_view state);

// A title the page set, read as one of its reports.
struct TitleReport {
    enum class Kind { verovio_ready, ready, error, other };
    Kind kind = Kind::other;
    std::string payload;  // the text after the first "|"
};
TitleReport read_title(std::string_view title);

// "Visual score ready; Verovio V; P pages; N rendered notes and rests." from a
// "READY|" payload "V:P:N" ("?" for a missing count).
std::string ready_message(std::string_view payload);

}  // namespace brisel::visual_score
