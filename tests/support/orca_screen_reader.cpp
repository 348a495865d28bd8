#include "support/orca_screen_reader.hpp"

#include "support/speech_dispatcher_daemon.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace test_support {
namespace fs = std::filesystem;

namespace {

constexpr const char* TURN_LOCK = "/tmp/lirovel-orca-test.lock";
// What Orca says once it has started.
constexpr const char* STARTED = "Screen reader on.";

// Orca's settings: no braille, no sounds, no echo of the keys typed, and
// otherwise its defaults (speech through speech-dispatcher).
constexpr const char* SETTINGS = R"({
  "general": {},
  "profiles": {
    "default": {
      "profile": ["Default", "default"],
      "enableBraille": false,
      "enableBrailleMonitor": false,
      "enableSound": false,
      "enableKeyEcho": false,
      "enableEchoByCharacter": false,
      "enableEchoByWord": false
    }
  },
  "pronunciations": {},
  "keybindings": {}
}
)";

// Takes the lock file at once, or returns -1 while another test holds it.
int try_take_turn() {
    const int fd = ::open(TURN_LOCK, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True while an Orca process not started by a test in turn runs for this
// user (one started by hand, say), which would make Orca refuse to start.
bool another_orca_runs() {
    TempDir folder;
    ChildProcess search({"pgrep", "-u", std::to_string(::getuid()), "-x", "orca"}, {}, folder / "found.txt");
    const auto status = search.wait_for(std::chrono::seconds(30));
    return !status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 1;
}

}  // namespace

OrcaScreenReader::OrcaScreenReader(const std::string& display, const std::string& bus_address,
                                   const PrivateSpeechDispatcher& speech, std::chrono::seconds limit) {
    // Another test's Orca runs for a few minutes at most.
    if (!eventually([&] { return (turn_ = try_take_turn()) >= 0; }, std::chrono::minutes(8)))
        throw std::runtime_error("another test kept Orca's turn for eight minutes");
    if (!eventually([] { return !another_orca_runs(); }, std::chrono::minutes(2))) {
        ::close(turn_);
        throw std::runtime_error("another Orca of this user has been running for two minutes; Orca would not start");
    }
    fs::create_directories(folder_ / "settings");
    fs::create_directories(folder_ / "home");
    write_file(folder_ / "settings" / "user-settings.conf", SETTINGS);
    orca_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"orca", "--user-prefs", (folder_ / "settings").string(), "--disable", "braille"},
        std::map<std::string, std::optional<std::string>>{{"HOME", (folder_ / "home").string()},
                                                          {"XDG_CONFIG_HOME", (folder_ / "home" / ".config").string()},
                                                          {"XDG_DATA_HOME", (folder_ / "home" / ".local/share").string()},
                                                          {"DISPLAY", display},
                                                          {"DBUS_SESSION_BUS_ADDRESS", bus_address},
                                                          {"SPEECHD_ADDRESS", speech.address()},
                                                          {"NO_AT_BRIDGE", "1"},
                                                          {"GTK_A11Y", std::nullopt}},
        folder_ / "output.txt");
    const auto said_it_is_on = [&] {
        const auto texts = speech.spoken_by("orca");
        return std::find(texts.begin(), texts.end(), STARTED) != texts.end();
    };
    if (!eventually([&] { return !orca_->running() || said_it_is_on(); }, limit) || !orca_->running()) {
        const std::string why = output();
        orca_.reset();
        ::close(turn_);
        throw std::runtime_error("Orca did not start:\n" + why);
    }
}

OrcaScreenReader::~OrcaScreenReader() {
    if (orca_->running()) {
        orca_->send_signal(SIGTERM);
        if (!orca_->wait_for(std::chrono::seconds(20))) orca_->send_signal(SIGKILL);
    }
    orca_.reset();  // waits for it: the next test's Orca must not see this one
    ::close(turn_);
}

bool OrcaScreenReader::running() const { return orca_ && orca_->running(); }

std::string OrcaScreenReader::output() const {
    try {
        return read_file(folder_ / "output.txt");
    } catch (const std::exception&) {
        return "<no output>";
    }
}

}  // namespace test_support
