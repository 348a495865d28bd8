#include "brisel/practice/practice.hpp"

#include "brisel/support/file_io.hpp"
#include "brisel/support/iso_time.hpp"
#include "brisel/support/lenient_numbers.hpp"
#include "brisel/support/number_format.hpp"
#include "brisel/support/path_text.hpp"
#include "brisel/support/text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <concepts>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace brisel {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

constexpr std::size_t SESSIONS_KEPT_PER_SCORE = 100;
constexpr std::size_t REPORTED_MISTAKES = 10;
constexpr std::size_t REPORTED_SESSIONS = 10;

// Any reason the file cannot be loaded; caught by `load`, which then starts empty.
struct Unloadable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void refuse(const std::string& why) { throw Unloadable(why); }

enum class Presence {
    required,  // a record without it cannot be loaded
    optional,  // missing: the field keeps its default
    stamped,   // missing: the time of loading
};

// One list of each record's fields in file order, used by reading and writing alike.
template <class Record, class Visit>
    requires std::same_as<std::remove_const_t<Record>, Mistake>
void for_each_field(Record& record, Visit&& visit) {
    visit("measure", record.measure, Presence::required);
    visit("kind", record.kind, Presence::required);
    visit("expected", record.expected, Presence::optional);
    visit("actual", record.actual, Presence::optional);
    visit("timing_ms", record.timing_ms, Presence::optional);
    visit("created_at", record.created_at, Presence::stamped);
}

template <class Record, class Visit>
    requires std::same_as<std::remove_const_t<Record>, MeasurePractice>
void for_each_field(Record& record, Visit&& visit) {
    visit("attempts", record.attempts, Presence::optional);
    visit("successful_attempts", record.successful_attempts, Presence::optional);
    visit("total_tempo", record.total_tempo, Presence::optional);
    visit("best_tempo", record.best_tempo, Presence::optional);
    visit("last_practiced", record.last_practiced, Presence::optional);
    visit("mistakes", record.mistakes, Presence::optional);
}

template <class Record, class Visit>
    requires std::same_as<std::remove_const_t<Record>, PracticeSessionRecord>
void for_each_field(Record& record, Visit&& visit) {
    visit("mode", record.mode, Presence::required);
    visit("scope", record.scope, Presence::required);
    visit("completed_events", record.completed_events, Presence::required);
    visit("attempts", record.attempts, Presence::required);
    visit("correct_attempts", record.correct_attempts, Presence::required);
    visit("retries", record.retries, Presence::required);
    visit("longest_streak", record.longest_streak, Presence::required);
    visit("started_at", record.started_at, Presence::required);
    visit("finished_at", record.finished_at, Presence::stamped);
}

// ---- reading ----

// Values must have their field's JSON type: a hand-edited "3" where a count
// belongs makes the whole file unloadable rather than half-read.
std::int64_t integer_value(const ordered_json& value) {
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            refuse("an integer is too large");
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    refuse("a value is not an integer");
}

int int_value(std::int64_t value) {
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        refuse("a measure number is out of range");
    return static_cast<int>(value);
}

template <class Record>
Record read_record(const ordered_json& object, const std::string& loading_time);

void read_value(const ordered_json& value, int& field, const std::string&) { field = int_value(integer_value(value)); }

void read_value(const ordered_json& value, std::int64_t& field, const std::string&) { field = integer_value(value); }

void read_value(const ordered_json& value, double& field, const std::string&) {
    if (!value.is_number()) refuse("a value is not a number");
    field = value.get<double>();
}

void read_value(const ordered_json& value, std::string& field, const std::string&) {
    if (!value.is_string()) refuse("a value is not a text");
    field = value.get<std::string>();
}

void read_value(const ordered_json& value, std::optional<std::int64_t>& field, const std::string&) {
    if (value.is_null())
        field.reset();
    else
        field = integer_value(value);
}

void read_value(const ordered_json& value, std::vector<Mistake>& field, const std::string& loading_time) {
    if (!value.is_array()) refuse("mistakes are not a list");
    field.clear();
    for (const auto& item : value) field.push_back(read_record<Mistake>(item, loading_time));
}

// Members are taken by field name; a member that names no field, or a
// missing required field, makes the file unloadable.
template <class Record>
Record read_record(const ordered_json& object, const std::string& loading_time) {
    if (!object.is_object()) refuse("a record is not an object");
    Record record;
    for (const auto& [name, value] : object.items()) {
        bool known = false;
        for_each_field(record, [&](std::string_view field_name, auto& field, Presence) {
            if (name != field_name) return;
            read_value(value, field, loading_time);
            known = true;
        });
        if (!known) refuse("unknown member " + name);
    }
    for_each_field(record, [&](std::string_view field_name, auto& field, Presence presence) {
        if (object.contains(std::string(field_name))) return;
        if (presence == Presence::required) refuse("missing member " + std::string(field_name));
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, std::string>)
            if (presence == Presence::stamped) field = loading_time;
    });
    return record;
}

// The top-level member `name` as an object; an empty one when absent.
const ordered_json& top_level_object(const ordered_json& document, const char* name) {
    static const ordered_json empty = ordered_json::object();
    const auto member = document.find(name);
    if (member == document.end()) return empty;
    if (!member->is_object()) refuse(std::string(name) + " is not an object");
    return *member;
}

// A rehearsal mark: an integer as it is, a real number cut toward zero, or a
// text holding a decimal integer.
int rehearsal_measure(const ordered_json& value) {
    const auto whole = json_whole(value, {.text = NumberText::whole});
    if (!whole) refuse("a rehearsal measure is not an integer");
    return int_value(*whole);
}

// ---- writing ----

ordered_json json_value(const Mistake& mistake);
ordered_json json_value(int value) { return value; }
ordered_json json_value(std::int64_t value) { return value; }
ordered_json json_value(double value) { return value; }  // kept a real number: 120.0, not 120
ordered_json json_value(const std::string& value) { return value; }
ordered_json json_value(const std::optional<std::int64_t>& value) {
    return value ? ordered_json(*value) : ordered_json(nullptr);
}
ordered_json json_value(const std::vector<Mistake>& mistakes) {
    ordered_json array = ordered_json::array();
    for (const auto& mistake : mistakes) array.push_back(json_value(mistake));
    return array;
}

template <class Record>
ordered_json json_object(const Record& record) {
    ordered_json object = ordered_json::object();
    for_each_field(record, [&](const char* name, const auto& field, Presence) { object[name] = json_value(field); });
    return object;
}

ordered_json json_value(const Mistake& mistake) { return json_object(mistake); }

// The tables that a file's bytes hold; throws Unloadable when they hold no
// practice records, or anything the reader does not accept. A record without
// a stamped time gets `loading_time`.
PracticeTables parse_tables(const std::string& bytes, const std::string& loading_time) {
    // The JSON library would skip a byte-order mark by itself; the file never has one.
    if (bytes.starts_with("\xEF\xBB\xBF")) refuse("the file begins with a byte-order mark");
    const ordered_json document = ordered_json::parse(bytes, nullptr, false);
    if (document.is_discarded()) refuse("the file is not JSON");
    if (!document.is_object()) refuse("the file is not a JSON object");

    PracticeTables tables;
    for (const auto& [score, marks] : top_level_object(document, "rehearsal").items()) {
        if (!marks.is_array()) refuse("a rehearsal list is not an array");
        std::vector<int>& measures = tables.rehearsal[path_from_text(score)];
        for (const auto& mark : marks) measures.push_back(rehearsal_measure(mark));
    }
    for (const auto& [score, records] : top_level_object(document, "sessions").items()) {
        if (!records.is_array()) refuse("a session list is not an array");
        auto& list = tables.sessions[path_from_text(score)];
        for (const auto& record : records) list.push_back(read_record<PracticeSessionRecord>(record, loading_time));
    }
    for (const auto& [score, measures] : top_level_object(document, "practice").items()) {
        if (!measures.is_object()) refuse("a score's measures are not an object");
        auto& table = tables.data[path_from_text(score)];
        for (const auto& [measure_key, stats] : measures.items())
            table.insert_or_assign(measure_key, read_record<MeasurePractice>(stats, loading_time));
    }
    return tables;
}

// Marks or unmarks one measure in a score's rehearsal list; a new mark keeps the list ascending.
void set_rehearsal_mark(std::vector<int>& marks, int measure, bool marked) {
    const auto found = std::find(marks.begin(), marks.end(), measure);
    if (!marked) {
        if (found != marks.end()) marks.erase(found);
    } else if (found == marks.end()) {
        marks.push_back(measure);
        std::sort(marks.begin(), marks.end());
    }
}

// ---- texts ----

std::string replace_underscores(std::string text) {
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

double percentage(std::int64_t part, std::int64_t whole) {
    return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole) * 100.0;
}

// The summary sentence of one measure's statistics; `measure` is its number as written.
std::string describe(const std::string& measure, const MeasurePractice& stats) {
    if (stats.attempts == 0 && stats.mistakes.empty()) return "Measure " + measure + " has no recorded practice yet.";
    const double average_tempo = stats.attempts == 0 ? 0.0 : stats.total_tempo / static_cast<double>(stats.attempts);
    return "Measure " + measure + ": " + counted(stats.attempts, "attempt") + ", " +
           fixed_number(percentage(stats.successful_attempts, stats.attempts), 0) +
           " percent successful, average tempo " + fixed_number(average_tempo, 0) + ", best tempo " +
           fixed_number(stats.best_tempo, 0) + ", and " +
           counted(static_cast<long long>(stats.mistakes.size()), "recorded mistake") + ".";
}

std::string describe(const Mistake& mistake) {
    std::string line = "  " + mistake.kind;
    if (!mistake.expected.empty()) line += "; expected " + mistake.expected;
    if (!mistake.actual.empty()) line += "; played " + mistake.actual;
    if (mistake.timing_ms)
        line += "; timing " + std::string(*mistake.timing_ms >= 0 ? "+" : "") + std::to_string(*mistake.timing_ms) +
                (*mistake.timing_ms == 1 || *mistake.timing_ms == -1 ? " millisecond" : " milliseconds");
    return line;
}

std::string describe(const PracticeSessionRecord& record) {
    return "  " + title_case(replace_underscores(record.mode)) + ", " + replace_underscores(record.scope) + ": " +
           counted(record.completed_events, "item") + ", " +
           fixed_number(percentage(record.correct_attempts, record.attempts), 0) + " percent correct, " +
           counted(record.retries, "retry", "retries") + ", longest streak " + std::to_string(record.longest_streak) +
           ".";
}

}  // namespace

PracticeStore::PracticeStore(fs::path path, const Clock& clock) : path_(std::move(path)), clock_(&clock) { load(); }

std::string PracticeStore::timestamp() const { return iso_utc(clock_->now()); }

void PracticeStore::load() {
    std::error_code status_error;
    const auto status = fs::symlink_status(path_, status_error);
    if (status.type() == fs::file_type::not_found) return;
    try {
        if (status_error) throw fs::filesystem_error("cannot read", path_, status_error);
        tables_ = parse_tables(read_file(path_), timestamp());
    } catch (...) {
        // Nothing is reported and the file stays as it is; the first save puts it aside.
        tables_ = {};
        file_unreadable_ = true;
    }
}

void PracticeStore::change(Change change) {
    change.apply(tables_);
    unsaved_.push_back(std::move(change));
}

bool PracticeStore::has_unsaved_changes() const {
    return std::any_of(unsaved_.begin(), unsaved_.end(), [](const Change& change) { return change.records; });
}

std::string PracticeStore::serialise() const { return serialise_tables(tables_); }

std::string PracticeStore::serialise_tables(const PracticeTables& tables) {
    ordered_json practice = ordered_json::object();
    for (const auto& [score, measures] : tables.data) {
        ordered_json& score_object = practice[path_to_text(score)] = ordered_json::object();
        for (const auto& [measure_key, stats] : measures) score_object[measure_key] = json_object(stats);
    }
    ordered_json rehearsal = ordered_json::object();
    for (const auto& [score, measures] : tables.rehearsal) rehearsal[path_to_text(score)] = measures;
    ordered_json sessions = ordered_json::object();
    for (const auto& [score, records] : tables.sessions) {
        ordered_json& list = sessions[path_to_text(score)] = ordered_json::array();
        for (const auto& record : records) list.push_back(json_object(record));
    }
    ordered_json document = ordered_json::object();
    document["practice"] = std::move(practice);
    document["rehearsal"] = std::move(rehearsal);
    document["sessions"] = std::move(sessions);
    // A score key that is no valid UTF-8 (a Linux file name can be any bytes)
    // is written in the reversible form of path_text.hpp, so that it reads back
    // as the same key; any other bad text gets U+FFFD rather than making every
    // later save fail.
    return document.dump(2, ' ', true, ordered_json::error_handler_t::replace);
}

void PracticeStore::keep_unreadable_file_aside() {
    // A failure stops the save: the old file is never overwritten.
    unreadable_file_kept_ = set_aside_unreadable(path_, clock_->now());
    file_unreadable_ = false;
}

PracticeTables PracticeStore::file_tables_with_changes() {
    std::error_code status_error;
    if (fs::symlink_status(path_, status_error).type() == fs::file_type::not_found) {
        file_unreadable_ = false;  // gone meanwhile: nothing left to keep
        return tables_;
    }
    std::string bytes;
    try {
        if (status_error) throw fs::filesystem_error("cannot read", path_, status_error);
        bytes = read_file(path_);
    } catch (const fs::filesystem_error&) {
        // Unreadable since start-up: kept aside. Unreadable only now (a
        // folder put in its place, a failing disk): the save fails and the
        // changes wait for the next one.
        if (!file_unreadable_) throw;
        keep_unreadable_file_aside();
        return tables_;
    }
    try {
        PracticeTables tables = parse_tables(bytes, timestamp());
        for (const Change& change : unsaved_) change.apply(tables);
        file_unreadable_ = false;
        return tables;
    } catch (const Unloadable&) {
        keep_unreadable_file_aside();
        return tables_;
    }
}

void PracticeStore::save() {
    if (path_.has_parent_path()) fs::create_directories(path_.parent_path());
    // Another copy of the program saving at the same moment waits for this
    // read, merge and write to end, and then merges with its result.
    const FolderLock lock(path_.parent_path());
    PracticeTables tables = file_tables_with_changes();
    replace_file(path_, serialise_tables(tables));
    tables_ = std::move(tables);
    unsaved_.clear();
}

MeasurePractice& PracticeStore::_stats(const std::string& score, int measure) {
    return tables_.data[score][std::to_string(measure)];
}

MeasurePractice PracticeStore::record_attempt(const std::string& score, int measure, double tempo, bool success) {
    // The file format has no place for a non-finite number: it would make the file unloadable.
    if (!std::isfinite(tempo)) throw std::invalid_argument("The tempo of a practice attempt must be a finite number.");
    const std::string key = std::to_string(measure);
    change({[score, key, tempo, success, time = timestamp()](PracticeTables& tables) {
        MeasurePractice& stats = tables.data[score][key];
        stats.attempts += 1;
        if (success) stats.successful_attempts += 1;
        stats.total_tempo += tempo;
        stats.best_tempo = std::max(stats.best_tempo, tempo);
        stats.last_practiced = time;
    }});
    save();
    return tables_.data.at(score).at(key);
}

void PracticeStore::add_mistake(const std::string& score, Mistake mistake) {
    if (mistake.created_at.empty()) mistake.created_at = timestamp();
    change({[score, mistake = std::move(mistake)](PracticeTables& tables) {
        tables.data[score][std::to_string(mistake.measure)].mistakes.push_back(mistake);
    }});
    save();
}

void PracticeStore::record_session(const std::string& score, PracticeSessionRecord record) {
    if (record.finished_at.empty()) record.finished_at = timestamp();
    change({[score, record = std::move(record)](PracticeTables& tables) {
        auto& records = tables.sessions[score];
        records.push_back(record);
        if (records.size() > SESSIONS_KEPT_PER_SCORE)
            records.erase(records.begin(), records.end() - static_cast<std::ptrdiff_t>(SESSIONS_KEPT_PER_SCORE));
    }});
    save();
}

std::string PracticeStore::summary(const std::string& score, int measure) {
    const std::string key = std::to_string(measure);
    const MeasureTable* measures = tables_.data.find(score);
    if (!measures || !measures->contains(key))
        change({[score, key](PracticeTables& tables) { tables.data[score][key]; }, /*records=*/false});
    return describe(key, tables_.data.at(score).at(key));
}

bool PracticeStore::toggle_rehearsal(const std::string& score, int measure) {
    const std::vector<int>* marks = tables_.rehearsal.find(score);
    const bool added = !marks || std::find(marks->begin(), marks->end(), measure) == marks->end();
    change({[score, measure, added](PracticeTables& tables) {
        set_rehearsal_mark(tables.rehearsal[score], measure, added);
    }});
    save();
    return added;
}

std::optional<int> PracticeStore::next_rehearsal(const std::string& score, int measure) const {
    const std::vector<int>* marks = tables_.rehearsal.find(score);
    if (!marks || marks->empty()) return std::nullopt;
    for (const int mark : *marks)
        if (mark > measure) return mark;
    return marks->front();
}

std::string PracticeStore::report(const std::string& score) const {
    const MeasureTable* measures = tables_.data.find(score);
    if (!measures || measures->empty()) return "No practice or mistakes have been recorded for this score.";

    // Measures in the order of their numbers. Only a hand-edited file holds a
    // key that is no plain decimal number: "07" is reported as measure 7 with
    // its own entry, and a key that is no number at all comes last, as written.
    struct Entry {
        std::optional<std::int64_t> number;
        const std::string* key;
        const MeasurePractice* stats;
    };
    std::vector<Entry> entries;
    for (const auto& [key, stats] : *measures) entries.push_back({parse_integer(key), &key, &stats});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.number.has_value() != b.number.has_value()) return a.number.has_value();
        return a.number && *a.number < *b.number;
    });

    std::vector<std::string> lines{"Practice report"};
    for (const Entry& entry : entries) {
        lines.push_back(describe(entry.number ? std::to_string(*entry.number) : *entry.key, *entry.stats));
        const auto& mistakes = entry.stats->mistakes;
        const std::size_t first = mistakes.size() - std::min(mistakes.size(), REPORTED_MISTAKES);
        for (std::size_t i = first; i < mistakes.size(); ++i) lines.push_back(describe(mistakes[i]));
    }

    if (const auto* records = tables_.sessions.find(score); records && !records->empty()) {
        lines.emplace_back();
        lines.emplace_back("Recent practice sessions");
        const std::size_t shown = std::min(records->size(), REPORTED_SESSIONS);
        for (std::size_t i = 0; i < shown; ++i) lines.push_back(describe((*records)[records->size() - 1 - i]));
    }
    return join(lines, "\n");
}

}  // namespace brisel
