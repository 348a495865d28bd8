#include "brisel/engraved_view/visual_score_page.hpp"

#include "brisel/support/base64.hpp"
#include "brisel/support/text.hpp"

#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace brisel::visual_score {

// The page, web/engraved_view.html, built into the program. Placeholders:
// __CONTENT_SECURITY_POLICY__, __NONCE__, __VEROVIO_URL__ and
// __MISSING_ENGRAVER_TEXT__ (a JSON string literal).
//
// Beyond the plain protocol the page does three things of its own:
// - it skips the engraver's bounding-box groups, which repeat the class of the
//   note or rest they box (otherwise every item would count twice and a
//   highlight would paint the box as a solid block);
// - it asks the engraver not to unfold repeats and to mark each staff group
//   with its number, and reads every item's onset from the engraver's
//   timemap;
// - `lirovelShowIndex` takes an optional third argument, the event's onset,
//   staff, pitches and rest flag, and highlights the items that match them
//   (all notes of a chord), so chords and several staves do not shift the
//   highlight; without a match it falls back to the position.
extern const std::string_view PAGE_TEMPLATE;

namespace {

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

std::string json_string(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

}  // namespace

std::string file_url(const std::filesystem::path& absolute_path) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : absolute_path.generic_string()) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/') {
            url.push_back(c);
        } else {
            url.push_back('%');
            url.push_back(HEX[byte >> 4]);
            url.push_back(HEX[byte & 0x0F]);
        }
    }
    return url;
}

std::string verovio_url(const std::filesystem::path& application_folder) {
    return file_url(application_folder / VEROVIO_FOLDER / VEROVIO_SCRIPT);
}

std::string page_base_url(const std::filesystem::path& application_folder) {
    return file_url(application_folder / VEROVIO_FOLDER) + "/";
}

std::string make_script_nonce() {
    std::array<unsigned char, 18> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("The system could not supply random bytes for the engraved view's page.");
    return base64_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string html_page(std::string_view verovio_url, std::string_view nonce) {
    // Only the two script elements that carry the nonce run; markup inside an
    // engraving can neither run nor load anything. 'unsafe-eval' is there
    // because wxWebView runs the view's own script calls through eval() (and
    // the engraver compiles its WebAssembly); no outside text reaches eval.
    // The notation's style attributes need inline styles.
    const std::string policy = "default-src 'none'; script-src 'nonce-" + std::string(nonce) +
                               "' 'unsafe-eval'; style-src 'unsafe-inline'; img-src data:; "
                               "base-uri 'none'; form-action 'none'";
    std::string page(PAGE_TEMPLATE);
    replace_all(page, "__CONTENT_SECURITY_POLICY__", policy);
    replace_all(page, "__NONCE__", nonce);
    replace_all(page, "__VEROVIO_URL__", verovio_url);
    replace_all(page, "__MISSING_ENGRAVER_TEXT__", json_string(MISSING_ENGRAVER_TEXT));
    return page;
}

std::string normalise_state(std::string_view state) {
    const bool known = std::find(std::begin(HIGHLIGHT_STATES), std::end(HIGHLIGHT_STATES), state) !=
                       std::end(HIGHLIGHT_STATES);
    return known ? std::string(state) : std::string("current");
}

std::string text_script(std::string_view text) { return "window.lirovelShowText(" + json_string(text) + ");"; }

std::string load_script(std::string_view score_base64) {
    return "window.lirovelLoadMusicXml(" + json_string(score_base64) + ");";
}

std::vector<std::string> load_scripts(std::string_view score_base64, std::size_t piece) {
    std::vector<std::string> scripts;
    std::size_t start = 0;
    while (score_base64.size() - start > piece) {
        scripts.push_back("window.lirovelAppendMusicXml(" + json_string(score_base64.substr(start, piece)) + "," +
                          (start == 0 ? "true" : "false") + ");");
        start += piece;
    }
    scripts.push_back(load_script(score_base64.substr(start)));
    return scripts;
}

std::string show_script(int position, std::string_view state, const std::optional<EventTarget>& target) {
    std::string script = "window.lirovelShowIndex(" + std::to_string(position) + "," + json_string(state);
    if (target) {
        nlohmann::json description = {
            {"onset", target->onset}, {"pitches", target->pitches}, {"rest", target->rest}};
        if (target->staff) description["staff"] = *target->staff;
        script += "," + description.dump();
    }
    return script + ");";
}

std::string state_script(std::string_view state) {
    return "window.lirovelSetState(" + json_string(state) + ");";
}

TitleReport read_title(std::string_view title) {
    const auto payload_after = [&](std::string_view prefix) { return std::string(title.substr(prefix.size())); };
    for (const auto& [prefix, kind] : {std::pair{std::string_view("VRV_READY|"), TitleReport::Kind::verovio_ready},
                                       std::pair{std::string_view("READY|"), TitleReport::Kind::ready},
                                       std::pair{std::string_view("ERROR|"), TitleReport::Kind::error}}) {
        if (title.substr(0, prefix.size()) == prefix) return {kind, payload_after(prefix)};
    }
    return {};
}

std::string ready_message(std::string_view payload) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = payload.find(':', start);
        fields.emplace_back(payload.substr(start, colon == std::string_view::npos ? colon : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    const auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string("?"); };
    return "Visual score ready; Verovio " + field(0) + "; " + counted(field(1), "page") + "; " +
           counted(field(2), "rendered note or rest", "rendered notes and rests") + ".";
}

}  // namespace brisel::visual_score
