/*
 * Turns a description of where to look into one opened library. Candidate folders are reduced to
 * the existing ones, the first matching file in them is opened, and only if there is none do the
 * bare names go to the system loader's search. A file that is found but will not load ends the
 * attempt with an exception instead of falling through to the system's copy.
 */
#include "brisel/sound/playback_library_locator.hpp"

#include "brisel/foundations/paths.hpp"
#include "brisel/support/text.hpp"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <set>
#include <system_error>

namespace brisel::synth_library {
namespace fs = std::filesystem;

namespace {

std::string joined_folders(const std::vector<fs::path>& folders) {
    if (folders.empty()) return "no bundled directories";
    std::vector<std::string> texts;
    for (const auto& folder : folders) texts.push_back(folder.string());
    return join(texts, ", ");
}

bool is_existing_directory(const fs::path& path) {
    // The error_code overload makes a path that cannot be examined count as absent instead of
    // throwing.
    std::error_code error;
    return fs::is_directory(path, error);
}

bool is_existing_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// "~" and "~/…" name the home folder; anything else is taken as written.
fs::path expand_home(const std::string& text, const fs::path& home) {
    if (text == "~") return home;
    // The slash is dropped along with the tilde, since appending "/lib" to a path would replace
    // the home folder by the absolute path. "~other/lib" matches neither test and stays as
    // written.
    if (text.starts_with("~/")) return home / text.substr(2);
    return text;
}

std::string loader_message() {
    // Reading dlerror also clears it, so the message is fetched once and kept.
    const char* message = dlerror();
    return message ? message : "the library could not be loaded";
}

}  // namespace

const std::vector<std::string>& library_file_names() {
    static const std::vector<std::string> names = {"libfluidsynth.so.3", "libfluidsynth.so.2", "libfluidsynth.so"};
    return names;
}

LibrarySearch LibrarySearch::from_environment() {
    LibrarySearch search;
    if (const char* value = std::getenv("FLUIDSYNTH_BIN")) search.fluidsynth_bin = value;
    search.application_directory = paths::application_directory();
    std::error_code error;
    search.working_directory = fs::current_path(error);
    search.home_directory = paths::home_directory();
    return search;
}

// The base class is initialised before searched_, so the message is built while the list is still
// intact, and only then is it moved.
LibraryNotFoundError::LibraryNotFoundError(std::vector<fs::path> searched)
    : std::runtime_error("Couldn't find the FluidSynth library. Searched bundled locations: " + joined_folders(searched) +
                         ". Place the FluidSynth library (libfluidsynth.so.3) in the application's bin directory "
                         "or set the FLUIDSYNTH_BIN environment variable."),
      searched_(std::move(searched)) {}

std::string folder_key(const fs::path& folder) {
    // "/opt/x/../bin/" becomes "/opt/bin". The size test in the loop keeps the root folder "/"
    // from shrinking to an empty key.
    std::string key = folder.lexically_normal().string();
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

std::vector<fs::path> candidate_directories(const LibrarySearch& search) {
    std::vector<fs::path> candidates;
    if (search.fluidsynth_bin && !search.fluidsynth_bin->empty()) {
        fs::path named = expand_home(*search.fluidsynth_bin, search.home_directory);
        if (named.is_relative()) named = search.working_directory / named;
        candidates.push_back(fs::path(folder_key(named)));
    }
    // An application folder of /opt/app gives /opt/app/bin, then /opt/bin.
    candidates.push_back(search.application_directory / "bin");
    candidates.push_back(search.application_directory.parent_path() / "bin");

    std::vector<fs::path> kept;
    std::set<std::string> met;
    for (const auto& candidate : candidates) {
        // A missing folder still counts as met, so a later spelling of it is not tried.
        if (!met.insert(folder_key(candidate)).second) continue;
        if (is_existing_directory(candidate)) kept.push_back(candidate);
    }
    return kept;
}

std::optional<fs::path> find_library_file(const std::vector<fs::path>& directories) {
    for (const auto& folder : directories) {
        // Folder order outranks name order: a plain libfluidsynth.so in the first folder is chosen
        // over libfluidsynth.so.3 in the second.
        for (const auto& name : library_file_names()) {
            if (is_existing_file(folder / name)) return folder / name;
        }
    }
    return std::nullopt;
}

OpenedLibrary::OpenedLibrary(void* handle, std::string fallback_path) : handle_(handle), path_(std::move(fallback_path)) {
    link_map* map = nullptr;
    // The link map holds the path the loader settled on. If the query fails or the name is empty,
    // the path stays the one that was asked for.
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name) path_ = map->l_name;
}

OpenedLibrary OpenedLibrary::open(const std::string& file_or_name) {
    dlerror();
    // RTLD_NOW binds the library's undefined functions at once, so an unmet one fails here and not
    // in the middle of playing. RTLD_LOCAL keeps its symbols from serving libraries loaded later.
    void* handle = dlopen(file_or_name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw LibraryLoadError(loader_message());
    return OpenedLibrary(handle, file_or_name);
}

std::optional<OpenedLibrary> OpenedLibrary::try_system(const std::string& name) {
    dlerror();
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::nullopt;
    return OpenedLibrary(handle, name);
}

void* OpenedLibrary::function(const char* name) const {
    // Clears any older error, so that the message below belongs to this lookup.
    dlerror();
    void* address = dlsym(handle_, name);
    if (!address) throw LibraryLoadError(path_ + " does not provide the function " + name + ": " + loader_message());
    return address;
}

OpenedLibrary open_fluidsynth_library(const LibrarySearch& search) {
    const std::vector<fs::path> directories = candidate_directories(search);
    if (auto file = find_library_file(directories)) return OpenedLibrary::open(file->string());
    // The system search cannot tell a missing library from a broken one, so
    // a name that does not open is passed over like a missing one.
    for (const auto& name : search.system_names) {
        if (auto library = OpenedLibrary::try_system(name)) return std::move(*library);
    }
    // The list holds only folders that exist; when it is empty, the message says "no bundled
    // directories".
    throw LibraryNotFoundError(directories);
}

}  // namespace brisel::synth_library
