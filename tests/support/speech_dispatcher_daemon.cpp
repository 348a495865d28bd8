#include "support/speech_dispatcher_daemon.hpp"

#include "support/unix_socket.hpp"

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace test_support {
namespace fs = std::filesystem;

namespace {

// The clients told apart, by the application part of their client names
// (which speech-dispatcher matches in lower case); any other client's texts
// are noted as "other".
const std::vector<std::string> KNOWN_CLIENTS = {"lirovel", "orca"};

fs::path module_file(const fs::path& folder, const std::string& client) {
    return folder / "config" / "modules" / ("recorder-" + client + ".conf");
}

// The daemon's own configuration: no system file is read, nothing is
// started on demand, and the sound plugin writes to ALSA's null device so no
// sound card is needed. Each known client speaks through a recorder of its
// own, which notes the client's name with each text.
std::string daemon_configuration(const fs::path& folder) {
    std::string configuration = "CommunicationMethod \"unix_socket\"\n"
                                "LogLevel 3\n"
                                "LogDir \"" + (folder / "logs").string() + "\"\n"
                                "Timeout 0\n"
                                "AudioOutputMethod \"alsa\"\n"
                                "AudioALSADevice \"null\"\n"
                                "DefaultLanguage \"en\"\n";
    for (const std::string& client : KNOWN_CLIENTS)
        configuration += "AddModule \"recorder-" + client + "\" \"sd_generic\" \"" +
                         module_file(folder, client).string() + "\"\n";
    configuration += "AddModule \"recorder\" \"sd_generic\" \"" + module_file(folder, "other").string() + "\"\n"
                     "DefaultModule \"recorder\"\n";
    for (const std::string& client : KNOWN_CLIENTS)
        configuration += "BeginClient \"*:" + client + ":*\"\nDefaultModule \"recorder-" + client + "\"\nEndClient\n";
    return configuration + "DisableAutoSpawn\n";
}

// The generic module runs this shell command for each text, with $DATA
// single-quoted (the module escapes quotes in the text), and kills it when the
// text is cancelled. It replaces only the first $DATA, hence the variable. A
// delimiter that no text holds keeps the module from splitting a text at its
// full stops.
std::string recorder_configuration(const fs::path& begun, const fs::path& spoken, const fs::path& by_client,
                                   const std::string& client, double seconds_per_text) {
    const auto append_to = [](const fs::path& file) -> std::string {
        return "printf '%s\\\\n' \\\"$text\\\" >> '" + file.string() + "'";
    };
    const std::string note_client =
        "printf '%s\\\\t%s\\\\n' '" + client + "' \\\"$text\\\" >> '" + by_client.string() + "'";
    const std::string pause = seconds_per_text > 0 ? " && sleep " + std::to_string(seconds_per_text) : "";
    return "GenericExecuteSynth \"text=\\'$DATA\\'; " + append_to(begun) + pause + " && " + append_to(spoken) +
               " && " + note_client + "\"\n"
           "GenericMaxChunkLength 1000000\n"
           "GenericDelimiters \"\x01\"\n"
           "AddVoice \"en\" \"MALE1\" \"default\"\n"
           "GenericLanguage \"en\" \"en\" \"utf-8\"\n"
           "GenericLanguage \"en-US\" \"en\" \"utf-8\"\n"
           "GenericLanguage \"en-GB\" \"en\" \"utf-8\"\n";
}

}  // namespace

PrivateSpeechDispatcher::PrivateSpeechDispatcher(double seconds_per_text)
    : socket_(folder_ / "run" / "speechd.sock"),
      recorder_(folder_ / "spoken.txt"),
      begun_(folder_ / "begun.txt"),
      by_client_(folder_ / "spoken-by-client.txt") {
    for (const char* child : {"config/modules", "home", "run", "logs"}) fs::create_directories(folder_ / child);
    write_file(folder_ / "config" / "speechd.conf", daemon_configuration(folder_.path()));
    std::vector<std::string> clients = KNOWN_CLIENTS;
    clients.push_back("other");
    for (const std::string& client : clients)
        write_file(module_file(folder_.path(), client),
                   recorder_configuration(begun_, recorder_, by_client_, client, seconds_per_text));
    write_file(recorder_, "");
    write_file(begun_, "");
    write_file(by_client_, "");

    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"speech-dispatcher", "--run-single", "--timeout", "0", "--communication-method",
                                 "unix_socket", "--socket-path", socket_.string(), "--config-dir",
                                 (folder_ / "config").string(), "--pid-file", (folder_ / "run" / "speechd.pid").string(),
                                 "--log-dir", (folder_ / "logs").string()},
        std::map<std::string, std::optional<std::string>>{{"HOME", (folder_ / "home").string()},
                                                          {"XDG_RUNTIME_DIR", (folder_ / "run").string()},
                                                          {"XDG_CONFIG_HOME", (folder_ / "home" / ".config").string()},
                                                          {"SPEECHD_ADDRESS", std::nullopt}},
        folder_ / "logs" / "daemon-output.txt");
    if (!eventually([this] { return !daemon_->running() || unix_socket_accepts(socket_); }) || !daemon_->running()) {
        const std::string log = log_text();
        stop();
        throw std::runtime_error("the private speech-dispatcher did not start:\n" + log);
    }
}

PrivateSpeechDispatcher::~PrivateSpeechDispatcher() { stop(); }

namespace {

std::vector<std::string> lines_of(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream stream(file);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

bool wait_for_line(const fs::path& file, std::string_view text, std::chrono::milliseconds limit) {
    return eventually(
        [&] {
            const auto lines = lines_of(file);
            return std::find(lines.begin(), lines.end(), text) != lines.end();
        },
        limit);
}

}  // namespace

std::vector<std::string> PrivateSpeechDispatcher::spoken_texts() const { return lines_of(recorder_); }

std::vector<std::string> PrivateSpeechDispatcher::spoken_by(std::string_view client) const {
    // Each text begins with its client's name and a tab; a line without one
    // goes on the text before it.
    std::vector<std::string> texts;
    bool in_client_text = false;
    for (const std::string& line : lines_of(by_client_)) {
        const auto tab = line.find('\t');
        const bool starts_text = tab != std::string::npos &&
                                 (line.compare(0, tab, "other") == 0 ||
                                  std::find(KNOWN_CLIENTS.begin(), KNOWN_CLIENTS.end(), line.substr(0, tab)) !=
                                      KNOWN_CLIENTS.end());
        if (starts_text) {
            in_client_text = line.compare(0, tab, client) == 0;
            if (in_client_text) texts.push_back(line.substr(tab + 1));
        } else if (in_client_text) {
            texts.back() += "\n" + line;
        }
    }
    return texts;
}

bool PrivateSpeechDispatcher::wait_until_spoken(std::string_view text, std::chrono::milliseconds limit) const {
    return wait_for_line(recorder_, text, limit);
}

std::vector<std::string> PrivateSpeechDispatcher::begun_texts() const { return lines_of(begun_); }

bool PrivateSpeechDispatcher::wait_until_begun(std::string_view text, std::chrono::milliseconds limit) const {
    return wait_for_line(begun_, text, limit);
}

bool PrivateSpeechDispatcher::running() const { return daemon_ && daemon_->running(); }

void PrivateSpeechDispatcher::stop() {
    if (!daemon_) return;
    if (daemon_->running()) {
        daemon_->send_signal(SIGTERM);
        daemon_->wait_for(std::chrono::seconds(10));  // otherwise the destructor kills it
    }
    daemon_.reset();
}

void PrivateSpeechDispatcher::kill() {
    if (daemon_ && daemon_->running()) {
        daemon_->send_signal(SIGKILL);
        daemon_->wait_for(std::chrono::seconds(10));
    }
}

std::string PrivateSpeechDispatcher::log_text() const {
    std::string text;
    for (const char* name : {"daemon-output.txt", "speech-dispatcher.log", "recorder.log", "recorder-lirovel.log",
                             "recorder-orca.log"}) {
        try {
            text += "--- " + std::string(name) + "\n" + read_file(folder_ / "logs" / name);
        } catch (const std::exception&) {
        }
    }
    return text;
}

}  // namespace test_support
