#include "brisel/engraved_view/visual_score.hpp"

#include "notation/musicxml_writer.hpp"
#include "notation/mxl_archive.hpp"
#include "notation/score_reader.hpp"
#include "notation/text_encoding.hpp"

#include "brisel/support/base64.hpp"
#include "brisel/support/file_io.hpp"
#include "brisel/support/text.hpp"
#include "brisel/base/utf8.hpp"
#include "brisel/support/worker_threads.hpp"

#include <pugixml.hpp>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <stdexcept>
#include <system_error>

namespace brisel {
namespace fs = std::filesystem;

namespace visual_score {
namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// How a MusicXML file says it is stored: a byte-order mark, else the first
// characters of a UTF-16 file without one ("<?" with zero bytes between),
// else the encoding its XML declaration names. Empty: UTF-8.
struct StoredForm {
    std::string charset;
    std::size_t mark_length = 0;
};

// Where the value of the encoding that the XML declaration at the start of
// an ASCII-compatible text names stands: its first and past-the-end places.
std::optional<std::pair<std::size_t, std::size_t>> declared_encoding_place(std::string_view text) {
    if (!text.starts_with("<?xml")) return std::nullopt;
    const std::string_view declaration = text.substr(0, text.find("?>"));
    const std::size_t name = declaration.find("encoding");
    if (name == std::string_view::npos) return std::nullopt;
    const std::size_t quote = declaration.find_first_of("\"'", name);
    if (quote == std::string_view::npos) return std::nullopt;
    const std::size_t end = declaration.find(declaration[quote], quote + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return std::pair{quote + 1, end};
}

std::string declared_encoding(std::string_view text) {
    const auto place = declared_encoding_place(text);
    return place ? std::string(text.substr(place->first, place->second - place->first)) : "";
}

StoredForm stored_form(std::string_view bytes) {
    using namespace std::string_view_literals;
    static constexpr std::pair<std::string_view, const char*> marks[] = {
        {"\xFF\xFE\0\0"sv, "UTF-32LE"}, {"\0\0\xFE\xFF"sv, "UTF-32BE"}, {"\xFF\xFE"sv, "UTF-16LE"},
        {"\xFE\xFF"sv, "UTF-16BE"},     {UTF8_BOM, ""}};
    for (const auto& [mark, charset] : marks)
        if (bytes.starts_with(mark)) return {charset, mark.size()};
    if (bytes.starts_with("<\0?\0"sv)) return {"UTF-16LE", 0};
    if (bytes.starts_with("\0<\0?"sv)) return {"UTF-16BE", 0};
    std::string declared = declared_encoding(bytes);
    if (to_lower(declared) == "utf-8" || to_lower(declared) == "utf8") declared.clear();
    return {declared, 0};
}

// The declaration names the encoding the text now has.
std::string declared_as_utf8(std::string text) {
    const auto place = declared_encoding_place(text);
    return place ? text.replace(place->first, place->second - place->first, "UTF-8") : text;
}

// The score's text as UTF-8 without a byte-order mark, read in the form the
// file is stored in (UTF-8, UTF-16 or UTF-32, or the charset its declaration
// names), since the engraver's page reads UTF-8 alone; text that is not
// valid in that form is refused.
std::string utf8_text(std::string bytes, const fs::path& source) {
    const StoredForm form = stored_form(bytes);
    bytes.erase(0, form.mark_length);
    if (!form.charset.empty()) {
        std::optional<std::string> text = notation::text_encoding::decode(bytes, form.charset);
        if (!text)
            throw std::runtime_error("The score " + source.filename().string() + " is not valid " + form.charset +
                                     " text.");
        return declared_as_utf8(std::move(*text));
    }
    // A valid text survives decoding and encoding unchanged; an invalid byte
    // would come back as U+FFFD.
    if (to_utf8(to_utf32(bytes)) != bytes)
        throw std::runtime_error("The score " + source.filename().string() + " is not UTF-8 text.");
    return bytes;
}

std::string extension_of(const fs::path& path) { return to_lower(path.extension().string()); }

std::string read_plain_file(const fs::path& path) {
    try {
        return read_file(path);
    } catch (const fs::filesystem_error& error) {
        throw std::runtime_error("The score " + path.filename().string() +
                                 " could not be read: " + error.code().message() + ".");
    }
}

std::string read_compressed_musicxml(const fs::path& path, std::uintmax_t limit) {
    const std::string name = path.filename().string();
    std::error_code size_error;
    if (const auto size = fs::file_size(path, size_error); !size_error && size > limit)
        throw std::runtime_error("The compressed score " + name + " holds more MusicXML than the engraved view can show.");
    const std::string archive = read_plain_file(path);
    try {
        return utf8_text(notation::mxl::extract_score(archive, limit), path);
    } catch (const notation::mxl::ArchiveError& error) {
        using notation::mxl::ArchiveProblem;
        switch (error.problem()) {
            case ArchiveProblem::missing_container:
            case ArchiveProblem::missing_score:
                throw std::runtime_error("MXL archive is missing its container file");
            case ArchiveProblem::no_rootfile:
                throw std::runtime_error("MXL container has no rootfile entry");
            case ArchiveProblem::too_large:
                throw std::runtime_error("The compressed score " + name +
                                         " holds more MusicXML than the engraved view can show.");
            default:
                throw std::runtime_error("Could not read " + name + ": " + error.what() + ".");
        }
    }
}

// A new empty file "lirovel-XXXXXX.musicxml" in the temporary folder.
fs::path make_temporary_musicxml() {
    std::string name = (fs::temp_directory_path() / "lirovel-XXXXXX.musicxml").string();
    const int fd = ::mkstemps(name.data(), static_cast<int>(std::string_view(".musicxml").size()));
    if (fd < 0)
        throw std::runtime_error("A temporary file for the engraved view could not be made: " +
                                 std::error_code(errno, std::generic_category()).message() + ".");
    ::close(fd);
    return name;
}

void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace

std::string read_musicxml(const fs::path& path, std::uintmax_t limit) {
    const std::string extension = extension_of(path);
    if (extension == ".mxl") return read_compressed_musicxml(path, limit);
    if (extension == ".xml" || extension == ".musicxml") return utf8_text(read_plain_file(path), path);
    throw std::runtime_error("Choose a MusicXML or MXL score");
}

fs::path write_midi_as_musicxml(const fs::path& midi_file, const fs::path& musicxml_file) {
    return notation::write_musicxml_file(notation::read_score_file(midi_file), musicxml_file);
}

VisualSource visual_source(const fs::path& score_path, const MidiToMusicXml& convert) {
    const std::string extension = extension_of(score_path);
    if (extension != ".mid" && extension != ".midi") return {score_path, false};
    const fs::path temporary = make_temporary_musicxml();
    fs::path written;
    try {
        written = convert(score_path, temporary);
    } catch (...) {
        remove_quietly(temporary);  // a failed conversion leaves nothing behind
        throw;
    }
    if (written != temporary) remove_quietly(temporary);
    return {written, true};
}

std::string too_large_text(std::uintmax_t bytes) {
    const auto megabytes = [](std::uintmax_t count) { return std::to_string((count + 1024 * 1024 - 1) / (1024 * 1024)); };
    return "The score is too large to engrave: its MusicXML is " + megabytes(bytes) +
           " MB, and the engraved view shows scores of up to " + megabytes(MAXIMUM_ENGRAVED_BYTES) +
           " MB. Reading, listening and braille work as usual.";
}

PreparedScore prepare_score(const fs::path& score_path, const MidiToMusicXml& convert, std::uintmax_t engraved_limit) {
    PreparedScore prepared;
    try {
        const VisualSource source = visual_source(score_path, convert);
        if (source.temporary) prepared.temporary = source.path;
        // A plain file that is too large is not even read.
        std::error_code size_error;
        const std::uintmax_t file_bytes = fs::file_size(source.path, size_error);
        const std::string extension = extension_of(source.path);
        if (!size_error && extension != ".mxl" && file_bytes > engraved_limit) {
            prepared.too_large = true;
            prepared.error = too_large_text(file_bytes);
            return prepared;
        }
        const std::string musicxml = read_musicxml(source.path);
        if (musicxml.size() > engraved_limit) {
            prepared.too_large = true;
            prepared.error = too_large_text(musicxml.size());
            return prepared;
        }
        prepared.staff_offsets = staff_offsets(musicxml);
        prepared.musicxml_base64 = base64_encode(musicxml);
    } catch (const std::exception& error) {
        prepared.error = error.what();
        if (prepared.error.empty()) prepared.error = "The score could not be prepared for the engraved view.";
    }
    return prepared;
}

std::vector<int> staff_offsets(std::string_view musicxml) {
    // More staves than any part has; a bigger count in a file is taken as this.
    constexpr int MOST_STAVES = 64;
    pugi::xml_document document;
    if (!document.load_buffer(musicxml.data(), musicxml.size())) return {};
    const pugi::xml_node score = document.document_element();
    // Staves per part id, in partwise (part/measure) and timewise (measure/part) files alike.
    std::map<std::string, int> staves;
    std::vector<std::string> document_order;
    for (const pugi::xpath_node& found : score.select_nodes(".//part[@id]")) {
        const std::string id = found.node().attribute("id").value();
        if (!staves.count(id)) document_order.push_back(id);
        int& count = staves[id];
        count = std::max(count, 1);
        for (const pugi::xpath_node& staves_node : found.node().select_nodes(".//attributes/staves"))
            count = std::clamp(staves_node.node().text().as_int(1), count, MOST_STAVES);
    }
    // Score order, as the score model and the engraver take it: the part
    // list's order, then the parts it does not list.
    std::vector<std::string> order;
    for (const pugi::xml_node part : score.child("part-list").children("score-part")) {
        const std::string id = part.attribute("id").value();
        if (staves.count(id) && std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
    }
    for (const std::string& id : document_order)
        if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);

    std::vector<int> offsets;
    int before = 0;
    for (const std::string& id : order) {
        offsets.push_back(before);
        before += staves[id];
    }
    return offsets;
}

}  // namespace visual_score

VisualScoreController::VisualScoreController(EngravedPageHost& host, Scheduler& scheduler,
                                             visual_score::MidiToMusicXml convert_midi,
                                             std::shared_ptr<MainThreadPoster> main_thread)
    : _host(host), _scheduler(scheduler), _convert_midi(std::move(convert_midi)), _main_thread(std::move(main_thread)) {}

VisualScoreController::~VisualScoreController() {
    _stop_timer();
    if (_piece_timer) _scheduler.cancel(*_piece_timer);
    _cleanup_temporary_file();
}

void VisualScoreController::load_score(std::shared_ptr<const ScoreDocument> document, Completion on_complete) {
    const std::uint64_t generation = ++_generation;
    _document = std::move(document);
    _event_indices.clear();
    _staff_offsets.clear();
    if (_document) {
        for (std::size_t i = 0; i < _document->events.size(); ++i)
            _event_indices.emplace(&_document->events[i], static_cast<int>(i));
    }
    _score_ready = false;
    // A score that fails to prepare must not leave the previous one to be sent.
    _score_b64.reset();
    _text.reset();
    _on_complete = std::move(on_complete);
    _highlight_state = "current";
    _cleanup_temporary_file();
    if (!_document) {
        _complete("There is no score to show.");
        return;
    }
    // The previous score's engraving goes at once, not when the new one is ready.
    if (_verovio_ready) {
        _stop_timer();
        _pending_script.reset();
        try {
            _host.run_script(visual_score::text_script(visual_score::PREPARING_TEXT));
        } catch (const std::exception&) {
            // The next script shows the state of the page anyway.
        }
    }
    if (!_main_thread) {
        _prepared(generation, visual_score::prepare_score(_document->path, _convert_midi));
        return;
    }
    // The file is read and encoded on a thread of its own, which touches
    // nothing of the view: its result is posted back and dropped when the view
    // has gone or another load has started meanwhile.
    background_workers().start(
        "engraved view preparation", [path = _document->path, convert = _convert_midi, poster = _main_thread,
                                      alive = std::weak_ptr<const bool>(_alive), generation, this](std::stop_token) {
            visual_score::PreparedScore prepared = visual_score::prepare_score(path, convert);
            const auto temporary = prepared.temporary;
            if (auto receiver = alive.lock()) {
                post_if_alive(*poster, receiver, [this, generation, prepared = std::move(prepared)]() mutable {
                    _prepared(generation, std::move(prepared));
                });
            } else if (temporary) {
                std::error_code ignored;
                fs::remove(*temporary, ignored);
            }
        });
}

void VisualScoreController::_prepared(std::uint64_t generation, visual_score::PreparedScore prepared) {
    if (generation != _generation) {
        if (prepared.temporary) {
            std::error_code ignored;
            fs::remove(*prepared.temporary, ignored);
        }
        return;
    }
    _temporary_musicxml = prepared.temporary;
    if (!prepared.error.empty()) {
        if (prepared.too_large) {
            _text = prepared.error;
            if (_verovio_ready) _queue_script(visual_score::text_script(*_text));
        }
        _complete(prepared.error);
        return;
    }
    _staff_offsets = std::move(prepared.staff_offsets);
    _score_b64 = std::move(prepared.musicxml_base64);
    if (_verovio_ready) _send_score();
}

void VisualScoreController::clear() {
    ++_generation;  // a preparation still running is dropped
    _text.reset();
    _document.reset();
    _event_indices.clear();
    _staff_offsets.clear();
    _score_b64.reset();
    _score_ready = false;
    _verovio_ready = false;
    _highlight_state = "current";
    _cleanup_temporary_file();
    _host.show_page();
}

std::optional<int> VisualScoreController::_position_of(const ScoreEvent& event) const {
    if (const auto found = _event_indices.find(&event); found != _event_indices.end()) return found->second;
    if (_document) {
        const auto& events = _document->events;
        if (const auto same = std::find(events.begin(), events.end(), event); same != events.end())
            return static_cast<int>(same - events.begin());
    }
    return std::nullopt;
}

visual_score::EventTarget VisualScoreController::_target_of(const ScoreEvent& event) const {
    visual_score::EventTarget target;
    target.onset = event.absolute_offset;
    target.pitches = event.pitches_midi;
    target.rest = event.is_rest;
    if (event.part_index >= 0 && static_cast<std::size_t>(event.part_index) < _staff_offsets.size())
        target.staff = _staff_offsets[static_cast<std::size_t>(event.part_index)] + event.staff_number;
    return target;
}

void VisualScoreController::show_event(const ScoreEvent& event, std::optional<std::string_view> state) {
    if (state) _highlight_state = visual_score::normalise_state(*state);
    if (!_score_ready) return;
    const std::optional<int> position = _position_of(event);
    if (!position) return;
    _queue_script(visual_score::show_script(*position, _highlight_state, _target_of(event)));
}

void VisualScoreController::set_highlight_state(std::string_view state) {
    _highlight_state = visual_score::normalise_state(state);
    if (_score_ready) _queue_script(visual_score::state_script(_highlight_state));
}

void VisualScoreController::_on_title_changed(std::string_view title) {
    const visual_score::TitleReport report = visual_score::read_title(title);
    switch (report.kind) {
    case visual_score::TitleReport::Kind::verovio_ready:
        _verovio_ready = true;
        if (_score_b64) _send_score();
        else if (_text) _queue_script(visual_score::text_script(*_text));
        break;
    case visual_score::TitleReport::Kind::ready:
        _score_ready = true;
        _complete(visual_score::ready_message(report.payload));
        if (_document && !_document->events.empty()) show_event(_document->events.front());
        break;
    case visual_score::TitleReport::Kind::error:
        _score_ready = false;
        _complete(report.payload);
        break;
    case visual_score::TitleReport::Kind::other:
        break;
    }
}

void VisualScoreController::_on_web_error(std::string_view text) {
    _score_ready = false;
    _complete(text.empty() ? std::string("The visual score page could not be displayed.") : std::string(text));
}

void VisualScoreController::_on_script_failed(std::string_view message) {
    _complete("Visual score script failed: " + std::string(message));
}

void VisualScoreController::_queue_script(std::string script) {
    _pending_script = std::move(script);
    _stop_timer();
    _command_timer = _scheduler.call_later(SCRIPT_DELAY_SECONDS, [this] {
        _command_timer.reset();
        _flush_script();
    });
}

void VisualScoreController::_send_score() {
    std::vector<std::string> scripts = visual_score::load_scripts(*_score_b64);
    if (scripts.size() == 1) {
        _queue_script(std::move(scripts.front()));
        return;
    }
    _send_pieces(std::make_shared<const std::vector<std::string>>(std::move(scripts)), 0, _generation);
}

void VisualScoreController::_send_pieces(std::shared_ptr<const std::vector<std::string>> scripts, std::size_t next,
                                         std::uint64_t generation) {
    _piece_timer.reset();
    // Another load, or a cleared page, ends the sending; the page starts afresh with the next first piece.
    if (generation != _generation || !_verovio_ready) return;
    try {
        _host.run_script((*scripts)[next]);
    } catch (const std::exception& error) {
        _on_script_failed(error.what());
        return;
    }
    if (next + 1 < scripts->size())
        _piece_timer = _scheduler.call_later(PIECE_DELAY_SECONDS, [this, scripts, next, generation] {
            _send_pieces(scripts, next + 1, generation);
        });
}

void VisualScoreController::_stop_timer() {
    if (_command_timer) _scheduler.cancel(*_command_timer);
    _command_timer.reset();
}

void VisualScoreController::_flush_script() {
    std::optional<std::string> script = std::move(_pending_script);
    _pending_script.reset();
    if (!script || script->empty()) return;
    try {
        _host.run_script(*script);
    } catch (const std::exception& error) {
        _on_script_failed(error.what());
    }
}

void VisualScoreController::_complete(const std::string& message) {
    Completion callback = std::move(_on_complete);
    _on_complete = nullptr;
    if (callback) callback(message);
    _host.return_focus();
}

void VisualScoreController::_cleanup_temporary_file() {
    if (_temporary_musicxml) {
        std::error_code ignored;
        fs::remove(*_temporary_musicxml, ignored);
    }
    _temporary_musicxml.reset();
}

}  // namespace brisel
