#include "brisel/practice/practice_session.hpp"

#include "brisel/support/iso_time.hpp"
#include "brisel/support/number_format.hpp"
#include "brisel/support/text.hpp"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace brisel {

namespace {

constexpr std::size_t MEASURES_NAMED_IN_SUMMARY = 3;

bool is_sounding(const ScoreEvent& event) { return !event.is_rest && !event.pitches_midi.empty(); }

// Whether the scope keeps a sounding event as a target.
bool in_scope(const ScoreEvent& event, const ScoreEvent& current, const PracticeOptions& options,
              const std::unordered_set<int>& rehearsal) {
    const std::string& scope = options.scope;
    if (scope == "current_staff")
        return event.part_name == current.part_name && event.staff_number == current.staff_number;
    if (scope == "current_part") return event.part_name == current.part_name;
    if (scope == "rehearsal") return rehearsal.contains(event.measure_number);
    if (scope == "measure_range") {
        const int low = std::min(options.start_measure, options.end_measure);
        const int high = std::max(options.start_measure, options.end_measure);
        return low <= event.measure_number && event.measure_number <= high;
    }
    return true;  // "entire_score", and any text not listed
}

std::size_t targets_per_chunk(const std::string& chunk_size) {
    const auto size = parse_integer(chunk_size);
    if (!size) throw std::invalid_argument("The chunk size \"" + chunk_size + "\" is not a whole number.");
    return static_cast<std::size_t>(std::max<std::int64_t>(*size, 1));
}

}  // namespace

PracticeSession::PracticeSession(std::shared_ptr<const ScoreDocument> document_, PracticeOptions options_,
                                 std::vector<int> target_indices_, std::vector<std::vector<int>> chunks_,
                                 const Clock& clock)
    : document(std::move(document_)),
      options(std::move(options_)),
      target_indices(std::move(target_indices_)),
      chunks(std::move(chunks_)),
      started_at(iso_utc(clock.now())),
      clock_(&clock) {}

PracticeSession PracticeSession::create(std::shared_ptr<const ScoreDocument> document, const ScoreEvent& current,
                                        const PracticeOptions& options, const std::vector<int>& rehearsal_measures,
                                        const Clock& clock) {
    const std::unordered_set<int> rehearsal(rehearsal_measures.begin(), rehearsal_measures.end());
    std::vector<int> kept;
    for (const ScoreEvent& event : document->events)
        if (is_sounding(event) && in_scope(event, current, options, rehearsal)) kept.push_back(event.index);

    if (options.start_from_cursor) {
        // From the cursor's position to the end, then from the start; the
        // cursor's own event need not be a target.
        std::stable_partition(kept.begin(), kept.end(), [&](int index) { return index >= current.index; });
    }
    std::vector<int> targets = std::move(kept);

    auto chunks = _make_chunks(*document, targets, options.chunk_size);
    return PracticeSession(std::move(document), options, std::move(targets), std::move(chunks), clock);
}

std::vector<std::vector<int>> PracticeSession::_make_chunks(const ScoreDocument& document,
                                                             const std::vector<int>& indices,
                                                             const std::string& chunk_size) {
    std::vector<std::vector<int>> chunks;
    if (indices.empty()) return chunks;
    if (chunk_size == "measure") {
        std::vector<int> open;
        int open_measure = 0;
        for (const int index : indices) {
            const int measure = document.event(index).measure_number;
            if (!open.empty() && measure != open_measure) chunks.push_back(std::exchange(open, {}));
            open.push_back(index);
            open_measure = measure;
        }
        chunks.push_back(std::move(open));
        return chunks;
    }
    const std::size_t size = targets_per_chunk(chunk_size);
    for (std::size_t first = 0; first < indices.size(); first += size) {
        const std::size_t last = first + std::min(size, indices.size() - first);
        chunks.emplace_back(indices.begin() + static_cast<std::ptrdiff_t>(first),
                            indices.begin() + static_cast<std::ptrdiff_t>(last));
    }
    return chunks;
}

bool PracticeSession::active() const { return !chunks.empty() && chunk_position < chunks.size(); }

std::vector<int> PracticeSession::current_chunk() const { return active() ? chunks[chunk_position] : std::vector<int>{}; }

std::optional<int> PracticeSession::current_index() const {
    if (!active() || chunks[chunk_position].empty()) return std::nullopt;
    const std::vector<int>& chunk = chunks[chunk_position];
    return chunk[std::min(event_position, chunk.size() - 1)];
}

const ScoreEvent* PracticeSession::current_event() const {
    const auto index = current_index();
    return index ? &document->event(*index) : nullptr;
}

PracticeOutcome PracticeSession::accept(const std::set<int>& played) {
    const ScoreEvent* target = current_event();
    if (!target) return PracticeOutcome{.correct = false, .expected = {}, .played = played, .completed_session = true};

    PracticeOutcome outcome{.expected = std::set<int>(target->pitches_midi.begin(), target->pitches_midi.end()),
                            .played = played};
    outcome.correct = played == outcome.expected;
    attempts += 1;
    if (outcome.correct) {
        consecutive_failures = 0;
        correct_attempts += 1;
        current_streak += 1;
        longest_streak = std::max(longest_streak, current_streak);
        completed_events += 1;
        event_position += 1;
        if (event_position >= chunks[chunk_position].size()) {
            event_position = 0;
            chunk_position += 1;
            outcome.completed_chunk = true;
            outcome.completed_session = !active();
        }
    } else {
        current_streak = 0;
        retries += 1;
        consecutive_failures += 1;
        measure_failures[target->measure_number] += 1;
        outcome.retry_chunk = options.mode == "listen_repeat";
        if (outcome.retry_chunk) event_position = 0;
    }
    return outcome;
}

bool PracticeSession::reduce_current_chunk() {
    if (!active() || chunks[chunk_position].size() <= 1) return false;
    const std::vector<int> chunk = chunks[chunk_position];
    const std::size_t midpoint = std::max<std::size_t>(1, chunk.size() / 2);
    const auto middle = chunk.begin() + static_cast<std::ptrdiff_t>(midpoint);
    chunks[chunk_position] = std::vector<int>(chunk.begin(), middle);
    chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(chunk_position) + 1, std::vector<int>(middle, chunk.end()));
    event_position = 0;
    consecutive_failures = 0;
    adaptive_splits += 1;
    return true;
}

std::int64_t PracticeSession::elapsed_seconds() const {
    const auto started = parse_iso_time(started_at);
    if (!started) return 0;
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(clock_->now() - *started).count();
    return std::max<std::int64_t>(elapsed, 0);
}

double PracticeSession::accuracy() const {
    if (attempts == 0) return 0.0;
    return static_cast<double>(correct_attempts) / static_cast<double>(attempts) * 100.0;
}

std::string PracticeSession::summary() const {
    const std::int64_t elapsed = elapsed_seconds();
    const std::int64_t minutes = elapsed / 60;
    const std::int64_t seconds = elapsed % 60;
    const std::string duration = minutes != 0 ? counted(minutes, "minute") + " " + counted(seconds, "second")
                                              : counted(seconds, "second");
    std::string text = "Practice session complete. " + counted(completed_events, "score item") + " completed in " +
                       duration + ". " + counted(attempts, "attempt") + ", " + fixed_number(accuracy(), 0) +
                       " percent correct, " + counted(retries, "retry", "retries") + ", and a longest streak of " +
                       std::to_string(longest_streak) + ".";
    if (adaptive_splits != 0) text += " Difficult chunks were reduced " + counted(adaptive_splits, "time") + ".";
    if (!measure_failures.empty()) {
        std::vector<std::pair<int, std::int64_t>> hardest(measure_failures.begin(), measure_failures.end());
        // Most mistakes first; the map's order already puts equal counts by measure number.
        std::stable_sort(hardest.begin(), hardest.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        hardest.resize(std::min(hardest.size(), MEASURES_NAMED_IN_SUMMARY));
        std::vector<std::string> named;
        for (const auto& [measure, count] : hardest)
            named.push_back(std::to_string(measure) + " with " + counted(count, "mistake"));
        text += " Measures needing the most work: " + join(named, ", ") + ".";
    }
    return text;
}

}  // namespace brisel
