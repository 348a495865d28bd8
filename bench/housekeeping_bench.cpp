// What the tidy-up costs on the start-up path, and what one measurement of
// the data folder costs, on a data folder of 20,000 small files in 1,000
// folders (downloads, SoundFonts, temporary files and backups) with nothing to remove:
// every run walks the whole folder and reads every file's kind and time.
#include "brisel/housekeeping/housekeeping.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace brisel;

constexpr int FOLDERS = 1000;
constexpr int FILES_PER_FOLDER = 20;

// A data folder under a fresh APPDATA, removed when the program ends.
class DataFolder {
public:
    DataFolder() {
        std::string pattern = (fs::temp_directory_path() / "lirovel-bench-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        ::setenv("APPDATA", root_.c_str(), 1);
        const fs::path data = root_ / "Bexmoor/Lirovel";
        const char* areas[] = {"downloads", "soundfonts", "temp", "backups"};
        for (int folder = 0; folder < FOLDERS; ++folder) {
            const fs::path place = data / areas[folder % 4] / ("set" + std::to_string(folder));
            fs::create_directories(place);
            for (int file = 0; file < FILES_PER_FOLDER; ++file) {
                // A few names of each kind housekeeping looks at, none of them stale.
                const char* suffix = file == 0 ? ".part" : file == 1 ? ".db" : ".musicxml";
                std::ofstream(place / ("file" + std::to_string(file) + suffix)) << "sixteen bytes..";
            }
        }
    }
    ~DataFolder() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

private:
    fs::path root_;
};

DataFolder& data_folder() {
    static DataFolder folder;
    return folder;
}

void BM_AutomaticHousekeeping(benchmark::State& state) {
    data_folder();
    const SystemClock clock;
    const housekeeping::Housekeeper keeper(clock);
    keeper.automatic_housekeeping();  // the first run's deep clean writes the state file
    for (auto _ : state) benchmark::DoNotOptimize(keeper.automatic_housekeeping());
}
BENCHMARK(BM_AutomaticHousekeeping)->Unit(benchmark::kMillisecond);

void BM_Snapshot(benchmark::State& state) {
    data_folder();
    const SystemClock clock;
    const housekeeping::Housekeeper keeper(clock);
    for (auto _ : state) benchmark::DoNotOptimize(keeper.snapshot());
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMillisecond);

}  // namespace
