// Finding and opening the synthesizer library at run time. The program is
// never linked to FluidSynth: it starts, reads, speaks and plays its cues
// without it, and only the synthesizer's features report its absence.
//
// Search order: the folder named by FLUIDSYNTH_BIN, the "bin" folder of the
// application folder, the "bin" folder of its parent, then the system's own
// library search. The working directory is deliberately not searched (a
// library planted there would run with the user's rights), and no search
// variable of the process is changed.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brisel::synth_library {

// File names tried in each candidate folder, in this order; the same names
// go to the system search.
const std::vector<std::string>& library_file_names();

// Where one load attempt looks. `from_environment` reads the process's
// environment and folders afresh; tests fill it by hand.
struct LibrarySearch {
    std::optional<std::string> fluidsynth_bin;  // FLUIDSYNTH_BIN, when set
    std::filesystem::path application_directory;
    std::filesystem::path working_directory;  // only to make FLUIDSYNTH_BIN absolute
    std::filesystem::path home_directory;     // for a leading "~" in FLUIDSYNTH_BIN
    std::vector<std::string> system_names = library_file_names();

    static LibrarySearch from_environment();
};

// No library file was found. Names the existing folders that were searched.
class LibraryNotFoundError : public std::runtime_error {
public:
    explicit LibraryNotFoundError(std::vector<std::filesystem::path> searched);
    const std::vector<std::filesystem::path>& searched() const { return searched_; }

private:
    std::vector<std::filesystem::path> searched_;
};

// A library file was found but the system's loader refused it (a broken
// file, a missing dependency, another processor) or it lacks a function we
// need. Carries the loader's own message.
class LibraryLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The form in which two folder paths are compared: lexically normalised
// ("." and ".." folded, repeated and trailing separators removed). Letter
// case counts, as it does in the file systems this runs on.
std::string folder_key(const std::filesystem::path& folder);

// The existing candidate folders, each once (its first spelling wins), in search order.
std::vector<std::filesystem::path> candidate_directories(const LibrarySearch& search);

// The first library file in folder order, then name order; nullopt when no
// candidate folder holds one.
std::optional<std::filesystem::path> find_library_file(const std::vector<std::filesystem::path>& directories);

// An opened library. It stays loaded for the life of the process: nothing
// closes it, since synthesizer threads of its own may outlive any owner.
class OpenedLibrary {
public:
    // Throws LibraryLoadError with the loader's message.
    static OpenedLibrary open(const std::string& file_or_name);
    // nullopt when the system search finds no such library.
    static std::optional<OpenedLibrary> try_system(const std::string& name);

    // The address of a function; throws LibraryLoadError naming it when missing.
    void* function(const char* name) const;
    // The file actually loaded (the system search resolves names to files).
    const std::string& path() const { return path_; }

private:
    OpenedLibrary(void* handle, std::string fallback_path);
    void* handle_;
    std::string path_;
};

// One whole attempt: candidates, choice of file, then the system search.
// Throws LibraryNotFoundError or LibraryLoadError.
OpenedLibrary open_fluidsynth_library(const LibrarySearch& search);

}  // namespace brisel::synth_library
