// A score is loaded on every open, and the find command searches every event
// afresh on every find: both must stay quick on long scores.
#include "brisel/model/model.hpp"

#include "corpus_files.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

const std::filesystem::path fixture = std::filesystem::path(LIROVEL_FIXTURES_DIR) / "notation" / "piano_fixture.musicxml";

// A file that cannot be opened gives an empty string, because the stream's state is not checked
// here.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// The fixture with its measures 1 to 3 written `repeats` times over,
// numbered on: 2 + 16 * repeats events.
class RepeatedFixture {
public:
    // The file name holds only the process id, so two objects alive in one process would write the
    // same file, and the first one destroyed would remove it for both. large_score() keeps a
    // single instance.
    explicit RepeatedFixture(int repeats)
        : path_(std::filesystem::temp_directory_path() / ("lirovel-bench-" + std::to_string(getpid()) + ".musicxml")) {
        const std::string text = read_text(fixture);
        // The text splits into a head before measure 1, the body to repeat, and a tail from the
        // first closing part tag. If measure 1 is not found, the position is npos and substr
        // throws std::out_of_range.
        const std::size_t body_start = text.find("<measure number=\"1\">");
        const std::size_t body_end = text.find("</part>");
        const std::string body = text.substr(body_start, body_end - body_start);
        std::ostringstream out;
        out << text.substr(0, body_start);
        int number = 1;
        for (int r = 0; r < repeats; ++r) {
            std::size_t at = 0;
            // Copies the body while replacing each measure number. The searched text is 17
            // characters long, so found + 17 is the first digit and close is the quote after the
            // number. Copying resumes at that quote. With three measures in the body, the second
            // round writes numbers 4 to 6, so no number repeats.
            for (std::size_t found; (found = body.find("<measure number=\"", at)) != std::string::npos;) {
                const std::size_t close = body.find('"', found + 17);
                out << body.substr(at, found - at) << "<measure number=\"" << number++;
                at = close;
            }
            out << body.substr(at);
        }
        out << text.substr(body_end);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a caller can load it.
        std::ofstream(path_, std::ios::binary) << out.str();
    }
    ~RepeatedFixture() { std::filesystem::remove(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Built on the first call and then shared by the benchmarks that use it; the file is removed when
// the static is destroyed at program exit. 1250 repeats give 2 + 16 * 1250 = 20002 events, just
// over the 20000 that the load benchmark demands.
const RepeatedFixture& large_score() {
    static const RepeatedFixture score(1250);
    return score;
}

void load_largest_corpus_file(benchmark::State& state) {
    const std::filesystem::path file = bench_corpus::largest_musicxml_file();
    state.SetLabel(file.filename().string());
    for (auto _ : state) benchmark::DoNotOptimize(brisel::load_score(file));
}
BENCHMARK(load_largest_corpus_file)->Unit(benchmark::kMillisecond);

void load_twenty_thousand_events(benchmark::State& state) {
    // This extra load only counts the events and stays outside the timed loop.
    const std::size_t events = brisel::load_score(large_score().path()).events.size();
    // An error set before the loop makes the loop run no iterations.
    if (events < 20000) state.SkipWithError("the repeated fixture holds fewer than 20000 events");
    state.counters["events"] = static_cast<double>(events);
    for (auto _ : state) benchmark::DoNotOptimize(brisel::load_score(large_score().path()));
}
BENCHMARK(load_twenty_thousand_events)->Unit(benchmark::kMillisecond);

void search_twenty_thousand_events(benchmark::State& state) {
    // Loaded once outside the loop, so that only the search is timed.
    const brisel::ScoreDocument document = brisel::load_score(large_score().path());
    for (auto _ : state) benchmark::DoNotOptimize(document.search_matches("measure 12"));
}
BENCHMARK(search_twenty_thousand_events)->Unit(benchmark::kMillisecond);

void statistics_of_twenty_thousand_events(benchmark::State& state) {
    const brisel::ScoreDocument document = brisel::load_score(large_score().path());
    for (auto _ : state) benchmark::DoNotOptimize(document.statistics());
}
BENCHMARK(statistics_of_twenty_thousand_events)->Unit(benchmark::kMillisecond);

// A score of `events` quarter notes spread evenly over `parts` parts, in
// bars of 4/4 with a clef and a dynamic at the start of every part and a
// dynamic every eight bars, written to a file of its own.
class GeneratedScore {
public:
    // The event count and part count are in the name as well as the process id, so scores of
    // different shapes do not share a file.
    GeneratedScore(int events, int parts)
        : path_(std::filesystem::temp_directory_path() / ("lirovel-bench-" + std::to_string(getpid()) + "-" +
                                                          std::to_string(events) + "x" + std::to_string(parts) +
                                                          ".musicxml")) {
        static const char* const steps[] = {"C", "D", "E", "F", "G", "A", "B"};
        // Integer division drops what does not fill a bar in every part, so events_ is computed
        // from the bars really written. For 20000 events over 16 parts that is 312 bars and 312 *
        // 4 * 16 = 19968 events.
        const int bars = events / parts / 4;
        events_ = static_cast<std::size_t>(bars) * 4 * static_cast<std::size_t>(parts);
        std::ostringstream out;
        out << "<score-partwise><part-list>";
        for (int p = 1; p <= parts; ++p) out << "<score-part id=\"P" << p << "\"><part-name>Part " << p << "</part-name></score-part>";
        out << "</part-list>";
        for (int p = 1; p <= parts; ++p) {
            out << "<part id=\"P" << p << "\">";
            for (int bar = 1; bar <= bars; ++bar) {
                out << "<measure number=\"" << bar << "\">";
                if (bar == 1)
                    out << "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                           "<clef><sign>G</sign><line>2</line></clef></attributes>";
                // Bars 1, 17, 33 get p and bars 9, 25, 41 get f, so the dynamic changes each time.
                if (bar % 8 == 1) out << "<direction><direction-type><dynamics><" << (bar % 16 == 1 ? "p" : "f") << "/></dynamics></direction-type></direction>";
                // The starting step moves up by one each bar: bar 1 holds D E F G, bar 2 holds E F
                // G A.
                for (int beat = 0; beat < 4; ++beat)
                    out << "<note><pitch><step>" << steps[(bar + beat) % 7] << "</step><octave>4</octave></pitch>"
                           "<duration>1</duration><type>quarter</type></note>";
                out << "</measure>";
            }
            out << "</part>";
        }
        out << "</score-partwise>";
        std::ofstream(path_, std::ios::binary) << out.str();
    }
    ~GeneratedScore() { std::filesystem::remove(path_); }
    const std::filesystem::path& path() const { return path_; }
    std::size_t events() const { return events_; }

private:
    std::filesystem::path path_;
    std::size_t events_ = 0;
};

// Loading must grow with the number of events, however they are spread over
// parts: the time per event (the "per_event" counter) stays flat from 20,000
// to 160,000 events, in one long part as over sixteen parts.
void load_sweep(benchmark::State& state, int parts) {
    // The score is written before the timed loop and removed when the function returns.
    const GeneratedScore score(static_cast<int>(state.range(0)), parts);
    const std::size_t events = score.events();
    std::size_t loaded = 0;
    for (auto _ : state) {
        // The document is destroyed at the end of each iteration, so its destruction is part of
        // the measured time.
        const brisel::ScoreDocument document = brisel::load_score(score.path());
        loaded = document.events.size();
        benchmark::DoNotOptimize(document);
    }
    if (loaded != events) state.SkipWithError("the generated score holds another count of events");
    // The rate flag multiplies the events by the iterations and divides by the time; the invert
    // flag turns that into seconds per event. Ten iterations of 20000 events in one second would
    // show 5 microseconds.
    state.counters["per_event"] =
        benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void load_one_long_part(benchmark::State& state) { load_sweep(state, 1); }
BENCHMARK(load_one_long_part)->Arg(20000)->Arg(40000)->Arg(80000)->Arg(160000)->Unit(benchmark::kMillisecond);

void load_sixteen_parts(benchmark::State& state) { load_sweep(state, 16); }
BENCHMARK(load_sixteen_parts)->Arg(20000)->Arg(40000)->Arg(80000)->Arg(160000)->Unit(benchmark::kMillisecond);

}  // namespace
