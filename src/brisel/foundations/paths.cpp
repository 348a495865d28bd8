#include "brisel/foundations/paths.hpp"

#include "brisel/base/environment.hpp"
#include "brisel/support/file_io.hpp"
#include "brisel/support/text.hpp"

#include <mutex>
#include <ranges>
#include <string_view>
#include <vector>

namespace brisel::paths {
namespace fs = std::filesystem;

namespace {

std::mutex override_mutex;
fs::path application_override;

fs::path with_folder(fs::path folder) {
    fs::create_directories(folder);
    return folder;
}

}  // namespace

fs::path application_directory() {
    {
        std::lock_guard lock(override_mutex);
        if (!application_override.empty()) return application_override;
    }
    return fs::canonical("/proc/self/exe").parent_path();
}

void set_application_directory_for_testing(const fs::path& folder) {
    std::lock_guard lock(override_mutex);
    application_override = folder.empty() ? fs::path() : fs::absolute(folder);
}

bool is_portable() { return fs::is_regular_file(application_directory() / PORTABLE_MARKER); }

fs::path data_directory() {
    if (is_portable()) return with_folder(application_directory() / "data");
    fs::path base;
    if (auto appdata = environment_value("APPDATA"); !appdata.empty()) {
        base = appdata;
    } else if (fs::path xdg = environment_value("XDG_DATA_HOME"); xdg.is_absolute()) {
        base = xdg;
    } else {
        base = home_directory() / ".local" / "share";
    }
    return with_folder(base / COMPANY_NAME / PRODUCT_NAME);
}

fs::path preferences_path() { return data_directory() / "preferences.json"; }
fs::path practice_path() { return data_directory() / "practice.json"; }
fs::path soundfont_directory() { return with_folder(data_directory() / "soundfonts"); }
fs::path orvessa_download_directory() { return with_folder(data_directory() / "downloads"); }
fs::path configure_path() { return application_directory() / "configure"; }

std::optional<fs::path> system_soundfont_directory() {
    std::vector<fs::path> folders;
    const std::string listed = environment_value("XDG_DATA_DIRS");
    for (const auto entry : std::views::split(std::string_view(listed), ':')) {
        // Relative entries are to be ignored: they would depend on the working folder.
        if (fs::path folder(std::string_view(entry.begin(), entry.end())); folder.is_absolute())
            folders.push_back(std::move(folder));
    }
    if (folders.empty()) folders = {"/usr/local/share", "/usr/share"};
    for (const fs::path& folder : folders) {
        std::error_code error;
        if (fs::is_directory(folder / "sounds" / "sf2", error)) return folder / "sounds" / "sf2";
    }
    return std::nullopt;
}

std::string load_orvessa_api_key() {
    std::string contents;
    try {
        contents = read_file(configure_path());
    } catch (const fs::filesystem_error&) {
        return {};
    }
    std::string key;
    std::size_t start = 0;
    while (start <= contents.size()) {
        std::size_t end = contents.find('\n', start);
        if (end == std::string::npos) end = contents.size();
        const std::string line = trim(std::string_view(contents).substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        if (trim(line.substr(0, equals)) == "ORVESSA_API_KEY") key = trim(line.substr(equals + 1));
    }
    // A key with a control character is no key the service hands out, and
    // could not be sent in a header as it is: it counts as not configured.
    return has_control_character(key) ? std::string() : key;
}

std::string deployment_summary() {
    const fs::path application = application_directory();
    const fs::path data = data_directory();
    const fs::path bin = application / "bin";
    int soundfonts = 0;
    for (const auto& entry : fs::directory_iterator(soundfont_directory())) {
        if (to_lower(entry.path().filename().string()).ends_with(".sf2")) ++soundfonts;
    }
    std::string text;
    text += std::string("Mode: ") + (is_portable() ? "Portable" : "Installed") + "\n";
    text += "Application folder: " + application.string() + "\n";
    text += "Data folder: " + data.string() + "\n";
    text += "Configuration file: " + configure_path().string() + "\n";
    text += std::string("Orvessa API key: ") + (load_orvessa_api_key().empty() ? "not configured" : "configured") + "\n";
    text += "Application-local FluidSynth folder: " + bin.string() + "\n";
    text += std::string("FluidSynth folder present: ") + (fs::is_directory(bin) ? "yes" : "no") + "\n";
    text += "Installed SoundFonts: " + std::to_string(soundfonts);
    return text;
}

}  // namespace brisel::paths
