#include "brisel/engraved_view/visual_score_page.hpp"

#include "brisel/support/base64.hpp"

#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace brisel::visual_score {
namespace {

// The page. Placeholders: __CONTENT_SECURITY_POLICY__, __NONCE__,
// __VEROVIO_URL__ and __MISSING_ENGRAVER_TEXT__ (a JSON string literal).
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
constexpr std::string_view HTML_TEMPLATE = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="__CONTENT_SECURITY_POLICY__">
<title>BOOTING</title>
<script nonce="__NONCE__" defer src="__VEROVIO_URL__"></script>
<style>
:root { color-scheme: light dark; }
html, body { margin: 0; padding: 0; background: Canvas; color: CanvasText; }
body { font-family: system-ui, sans-serif; }
#banner { position: sticky; top: 0; z-index: 10; padding: .45rem .7rem; background: Canvas; border-bottom: 1px solid GrayText; }
#notation { padding: .75rem; }
.page { margin: 0 auto 1rem; background: white; }
.lirovel-current path, .lirovel-current polygon, .lirovel-current ellipse, .lirovel-current circle, .lirovel-current rect, .lirovel-current use { fill: #b0145a !important; stroke: #b0145a !important; }
.lirovel-waiting path, .lirovel-waiting polygon, .lirovel-waiting ellipse, .lirovel-waiting circle, .lirovel-waiting rect, .lirovel-waiting use { fill: #1565c0 !important; stroke: #1565c0 !important; }
.lirovel-correct path, .lirovel-correct polygon, .lirovel-correct ellipse, .lirovel-correct circle, .lirovel-correct rect, .lirovel-correct use { fill: #15803d !important; stroke: #15803d !important; }
.lirovel-incorrect path, .lirovel-incorrect polygon, .lirovel-incorrect ellipse, .lirovel-incorrect circle, .lirovel-incorrect rect, .lirovel-incorrect use { fill: #c62828 !important; stroke: #c62828 !important; }
.lirovel-listening path, .lirovel-listening polygon, .lirovel-listening ellipse, .lirovel-listening circle, .lirovel-listening rect, .lirovel-listening use { fill: #6a1b9a !important; stroke: #6a1b9a !important; }
svg g.bounding-box rect { fill: transparent !important; stroke: none !important; }
.error { white-space: pre-wrap; padding: 1rem; color: #a00000; }
</style>
</head>
<body>
<div id="banner">Loading Verovio WebAssembly…</div>
<div id="notation"></div>
<script nonce="__NONCE__">
(function () {
  "use strict";
  var STATES = ["current", "waiting", "correct", "incorrect", "listening"];
  var ITEM_SELECTOR = "g.note:not(.bounding-box), g.rest:not(.bounding-box), g.mRest:not(.bounding-box)";
  var HIGHLIGHT_SELECTOR = STATES.map(function (state) { return ".lirovel-" + state; }).join(", ");
  var OPTIONS = {
    inputFrom: "musicxml", pageWidth: 1800, pageHeight: 2400, scale: 38, adjustPageHeight: true,
    breaks: "auto", footer: "none", header: "none", svgBoundingBoxes: true,
    svgAdditionalAttribute: ["staff@n"], expandNever: true
  };
  // How far a drawn item's onset may lie from its event's: grace notes take
  // their time from the note they lead to.
  var NEAR_ONSET = 0.5;
  var SAME_ONSET = 0.001;

  var toolkit = null;
  var elements = [];
  var currentIndex = -1;
  var currentState = "current";
  var highlighted = [];
  var positions = new Map();
  var timeline = [];
  var pitches = new Map();
  var attempts = 0;

  function setStatus(text) {
    document.getElementById("banner").textContent = text;
  }

  function report(kind, payload) {
    document.title = kind + "|" + (payload === undefined || payload === null ? "" : String(payload));
  }

  function errorText(error) {
    if (error instanceof Error) return error.message ? error.name + ": " + error.message : error.name;
    return String(error);
  }

  function decodeBase64Utf8(base64) {
    var binary = atob(base64);
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
    if (typeof TextDecoder !== "undefined") return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
    var escaped = "";
    for (var j = 0; j < bytes.length; j += 1) escaped += "%" + ("0" + bytes[j].toString(16)).slice(-2);
    return decodeURIComponent(escaped);
  }

  function classForState(state) {
    return "lirovel-" + (STATES.indexOf(state) >= 0 ? state : "current");
  }

  function clearHighlights() {
    document.querySelectorAll(HIGHLIGHT_SELECTOR).forEach(function (element) {
      STATES.forEach(function (state) { element.classList.remove("lirovel-" + state); });
    });
  }

  function applyHighlight(scroll) {
    clearHighlights();
    if (currentIndex < 0 || currentIndex >= elements.length) return;
    var className = classForState(currentState);
    var items = highlighted.length ? highlighted : [elements[currentIndex]];
    items.forEach(function (item) { item.classList.add(className); });
    if (scroll) elements[currentIndex].scrollIntoView(false);
    setStatus("Visual item " + (currentIndex + 1) + " of " + elements.length);
  }

  // The onset of every drawn note and rest, in quarter notes from the start,
  // from the engraver's timemap; items it does not time are matched by order.
  function collectOnsets() {
    var onsets = new Map();
    try {
      toolkit.renderToTimemap({ includeRests: true }).forEach(function (entry) {
        (entry.on || []).concat(entry.restsOn || []).forEach(function (id) {
          if (!onsets.has(id)) onsets.set(id, Number(entry.qstamp));
        });
      });
    } catch (error) {
      onsets.clear();
    }
    timeline = [];
    elements.forEach(function (item) {
      var onset = onsets.get(item.id);
      if (onset !== undefined && isFinite(onset)) timeline.push({ onset: onset, item: item });
    });
    timeline.sort(function (a, b) { return a.onset - b.onset || positions.get(a.item) - positions.get(b.item); });
  }

  function collectElements() {
    elements = Array.prototype.slice.call(document.getElementById("notation").querySelectorAll(ITEM_SELECTOR));
    positions = new Map();
    elements.forEach(function (item, position) { positions.set(item, position); });
    pitches = new Map();
    highlighted = [];
    collectOnsets();
  }

  function staffOf(item) {
    var staff = item.closest("g.staff");
    return staff ? Number(staff.getAttribute("data-n")) : NaN;
  }

  function pitchOf(item) {
    if (!pitches.has(item)) {
      var pitch = NaN;
      try { pitch = Number(toolkit.getMIDIValuesForElement(item.id).pitch); } catch (error) { pitch = NaN; }
      pitches.set(item, pitch);
    }
    return pitches.get(item);
  }

  function firstAtOrAfter(onset) {
    var low = 0, high = timeline.length;
    while (low < high) {
      var middle = (low + high) >> 1;
      if (timeline[middle].onset < onset) low = middle + 1; else high = middle;
    }
    return low;
  }

  // The drawn items of one event: at its onset (or the nearest one close to
  // it), on its staff when that staff has any, and of its pitches; a chord's
  // notes are all its items. Empty when nothing fits.
  function matchEvent(target) {
    if (!target || typeof target !== "object") return [];
    var onset = Number(target.onset);
    if (!isFinite(onset)) return [];
    var rest = target.rest === true;
    var wanted = Array.isArray(target.pitches) ? target.pitches.map(Number) : [];
    var candidates = [];
    for (var i = firstAtOrAfter(onset - NEAR_ONSET); i < timeline.length && timeline[i].onset <= onset + NEAR_ONSET; i += 1) {
      var isNote = timeline[i].item.classList.contains("note");
      if (isNote !== rest) candidates.push(timeline[i]);
    }
    var staff = Number(target.staff);
    if (isFinite(staff)) {
      var onStaff = candidates.filter(function (entry) { return staffOf(entry.item) === staff; });
      if (onStaff.length) candidates = onStaff;
    }
    if (!rest) candidates = candidates.filter(function (entry) { return wanted.indexOf(pitchOf(entry.item)) >= 0; });
    if (!candidates.length) return [];
    var nearest = Math.min.apply(null, candidates.map(function (entry) { return Math.abs(entry.onset - onset); }));
    return candidates
      .filter(function (entry) { return Math.abs(Math.abs(entry.onset - onset) - nearest) <= SAME_ONSET; })
      .map(function (entry) { return entry.item; })
      .sort(function (a, b) { return positions.get(a) - positions.get(b); });
  }

  function showError(error) {
    var notation = document.getElementById("notation");
    var block = document.createElement("div");
    block.className = "error";
    block.textContent = error && error.stack ? String(error.stack) : errorText(error);
    notation.replaceChildren(block);
  }

  // A text in place of the engraving: the view blanked while a new score is
  // prepared, or the reason it is not engraved.
  window.lirovelShowText = function (text) {
    clearHighlights();
    setStatus(String(text));
    document.getElementById("notation").replaceChildren();
  };

  // A large score comes in pieces: each appended, then the load call with the last.
  var pendingScore = "";
  window.lirovelAppendMusicXml = function (piece, first) {
    if (first) pendingScore = "";
    pendingScore += String(piece);
  };

  window.lirovelLoadMusicXml = function (base64) {
    var whole = pendingScore + String(base64);
    pendingScore = "";
    if (!toolkit) {
      report("ERROR", "Verovio is not ready");
      return;
    }
    try {
      var text = decodeBase64Utf8(whole);
      toolkit.setOptions(OPTIONS);
      if (!toolkit.loadData(text)) throw new Error("Verovio rejected the MusicXML data");
      var pageCount = toolkit.getPageCount();
      var notation = document.getElementById("notation");
      notation.replaceChildren();
      for (var page = 1; page <= pageCount; page += 1) {
        var holder = document.createElement("div");
        holder.className = "page";
        holder.innerHTML = toolkit.renderToSVG(page);
        notation.appendChild(holder);
      }
      collectElements();
      currentIndex = elements.length ? 0 : -1;
      if (currentIndex === 0) applyHighlight(false);
      report("READY", toolkit.getVersion() + ":" + pageCount + ":" + elements.length);
    } catch (error) {
      elements = [];
      currentIndex = -1;
      highlighted = [];
      showError(error);
      report("ERROR", errorText(error));
    }
  };

  window.lirovelShowIndex = function (position, state, target) {
    if (!elements.length) return "NO_ELEMENTS";
    var index = Number(position);
    if (!isFinite(index)) index = 0;
    index = Math.min(Math.max(Math.floor(index), 0), elements.length - 1);
    highlighted = matchEvent(target);
    if (highlighted.length) index = positions.get(highlighted[0]);
    currentIndex = index;
    currentState = state ? String(state) : "current";
    applyHighlight(true);
    return String(index + 1);
  };

  window.lirovelSetState = function (state) {
    currentState = state ? String(state) : "current";
    applyHighlight(false);
  };

  function toolkitReady() {
    try {
      toolkit = new verovio.toolkit();
      setStatus("Verovio ready. Waiting for score data…");
      report("VRV_READY", toolkit.getVersion());
    } catch (error) {
      toolkit = null;
      report("ERROR", errorText(error));
    }
  }

  function initialise() {
    attempts += 1;
    if (typeof verovio !== "undefined" && verovio && verovio.module) {
      if (verovio.module.calledRun) toolkitReady();
      else verovio.module.onRuntimeInitialized = toolkitReady;
      return;
    }
    if (attempts > 300) {
      report("ERROR", __MISSING_ENGRAVER_TEXT__);
      return;
    }
    setTimeout(initialise, 50);
  }

  document.addEventListener("DOMContentLoaded", function () {
    setStatus("Waiting for Verovio WebAssembly…");
    attempts = 0;
    initialise();
  });
})();
</script>
</body>
</html>
)PAGE";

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
    std::string page(HTML_TEMPLATE);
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
    return "Visual score ready; Verovio " + field(0) + "; " + field(1) + " pages; " + field(2) +
           " rendered notes and rests.";
}

}  // namespace brisel::visual_score
