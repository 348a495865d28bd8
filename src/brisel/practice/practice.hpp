// The musician's practice history, score by score: attempts, tempos and
// mistakes per measure, the measures marked for rehearsal, and the results of
// guided sessions. One PracticeStore holds it in memory and mirrors it in
// "practice.json" after every change.
//
// Two copies of the program may share the file. Each save therefore reads
// the file again and replays onto it the changes of this store that no save
// has written yet, so that neither copy undoes what the other recorded.
#pragma once

#include "brisel/support/clock.hpp"
#include "brisel/support/ordered_map.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

// One recorded mistake. Texts are the caller's own words, stored and shown unchanged.
struct Mistake {
    int measure = 0;
    std::string kind;                    // "Wrong pitch"
    std::string expected;                // what should have been played; may be empty
    std::string actual;                  // what was played; may be empty
    std::optional<std::int64_t> timing_ms;  // signed deviation, when known
    // Left empty by the caller, it is stamped with the current time when the
    // store takes the mistake.
    std::string created_at;

    bool operator==(const Mistake&) const = default;
};

// The practice statistics of one measure of one score.
struct MeasurePractice {
    std::int64_t attempts = 0;
    std::int64_t successful_attempts = 0;
    double total_tempo = 0.0;  // sum over all attempts, for the average
    double best_tempo = 0.0;   // highest tempo of any attempt, successful or not
    std::string last_practiced;  // time of the latest attempt; empty before the first
    std::vector<Mistake> mistakes;  // oldest first

    bool operator==(const MeasurePractice&) const = default;
};

// The result of one finished guided practice session.
struct PracticeSessionRecord {
    std::string mode;   // "teacher", "listen_repeat"
    std::string scope;  // "current_staff", "current_part", "entire_score", "rehearsal", "measure_range"
    std::int64_t completed_events = 0;
    std::int64_t attempts = 0;
    std::int64_t correct_attempts = 0;
    std::int64_t retries = 0;
    std::int64_t longest_streak = 0;
    std::string started_at;
    // Left empty by the caller, it is stamped with the current time when the
    // store takes the record.
    std::string finished_at;

    bool operator==(const PracticeSessionRecord&) const = default;
};

// The three tables of the practice file.
struct PracticeTables {
    OrderedMap<std::string, OrderedMap<std::string, MeasurePractice>> data;
    OrderedMap<std::string, std::vector<int>> rehearsal;
    OrderedMap<std::string, std::vector<PracticeSessionRecord>> sessions;
};

// Scores are filed under a key the caller chooses (the main window uses the
// score file's full path); measures under the decimal text of their number.
class PracticeStore {
public:
    using MeasureTable = OrderedMap<std::string, MeasurePractice>;

    // Reads the file at `path`. Never fails: a missing or unreadable file
    // gives empty tables. An unreadable file is left as it is until the first
    // save, which renames it aside (see `save`) instead of overwriting it.
    // `clock` gives every time stamp and must outlive the store.
    PracticeStore(std::filesystem::path path, const Clock& clock);

    const std::filesystem::path& path() const { return path_; }
    // Score key -> measure key -> statistics, in the order entries were created or read.
    const OrderedMap<std::string, MeasureTable>& data() const { return tables_.data; }
    // Score key -> rehearsal measures, ascending once toggled (a file's list keeps its order).
    const OrderedMap<std::string, std::vector<int>>& rehearsal() const { return tables_.rehearsal; }
    // Score key -> session records, oldest first, at most 100 per score.
    const OrderedMap<std::string, std::vector<PracticeSessionRecord>>& sessions() const { return tables_.sessions; }

    // Reads the file as it is now, replays onto it the changes no save has
    // written yet, and writes the result: to a temporary file beside it,
    // then renamed over it, so an interrupted save never costs the history.
    // The tables then hold what was written, records of other copies of the
    // program included. Without a file, the tables are written as they are.
    // A file that no longer holds practice records (or one that could not be
    // read at start-up) is first renamed to "practice.json.unreadable-<UTC
    // time>" so that nothing the musician had is lost, and the tables are
    // written as they are. Throws std::filesystem::filesystem_error; the
    // tables keep their changes either way, for the next save.
    void save();
    // Whether a recorded change has not reached the file yet (its save failed).
    bool has_unsaved_changes() const;

    // The entry of one measure, created empty (in memory only) when missing.
    MeasurePractice& _stats(const std::string& score, int measure);

    // Counts one attempt at `tempo` beats per minute, saves, and returns the
    // measure's updated statistics. A tempo that is not a finite number is
    // refused with std::invalid_argument before anything changes.
    MeasurePractice record_attempt(const std::string& score, int measure, double tempo, bool success);
    // Files the mistake under its own measure (attempts untouched) and saves.
    void add_mistake(const std::string& score, Mistake mistake);
    // Appends the record, keeps the score's last 100, and saves.
    void record_session(const std::string& score, PracticeSessionRecord record);

    // "Measure 3: 1 attempts, 100 percent successful, average tempo 96, best
    // tempo 96, and 0 recorded mistakes." Creates an empty entry when the
    // measure has none (saved with the next change).
    std::string summary(const std::string& score, int measure);
    // Adds the measure to the score's rehearsal list (true) or removes it
    // (false), then saves.
    bool toggle_rehearsal(const std::string& score, int measure);
    // The smallest marked measure after `measure`, wrapping round to the
    // first; nullopt when the score has no marks.
    std::optional<int> next_rehearsal(const std::string& score, int measure) const;
    // Every measure's summary and last ten mistakes, then the last ten
    // sessions, newest first; lines joined by "\n".
    std::string report(const std::string& score) const;

    // The file's exact text for the present tables.
    std::string serialise() const;
    // Where the unreadable file was put aside by the first save, if it was.
    const std::optional<std::filesystem::path>& unreadable_file_kept() const { return unreadable_file_kept_; }

private:
    // One change of the tables, kept until a save has written it.
    struct Change {
        std::function<void(PracticeTables&)> apply;
        bool records = true;  // false for the empty entry a summary makes
    };

    void load();
    // Applies the change to the tables and keeps it for the next save.
    void change(Change change);
    // What the next save writes (see `save`).
    PracticeTables file_tables_with_changes();
    void keep_unreadable_file_aside();
    std::string timestamp() const;
    static std::string serialise_tables(const PracticeTables& tables);

    std::filesystem::path path_;
    const Clock* clock_;
    PracticeTables tables_;
    std::vector<Change> unsaved_;
    bool file_unreadable_ = false;
    std::optional<std::filesystem::path> unreadable_file_kept_;
};

}  // namespace brisel
