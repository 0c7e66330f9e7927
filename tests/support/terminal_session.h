// Runs one program the way an operator would: in a fresh directory, in a detached tmux session of
// its own (a private tmux socket, so the user's sessions are never touched), with keys typed into
// it and its screen read back. The session is killed and the directory removed on every path.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/temporary_directory.h"

namespace e2e {

// The main menu's prompt as the pane shows it (tmux drops the trailing blank).
inline const std::string menuPrompt = "Enter the number for a selection from the above:";

// Long enough for a sanitizer build on a busy machine; waits end as soon as the text is there.
constexpr std::chrono::milliseconds defaultTimeout{15000};
constexpr std::chrono::milliseconds pollInterval{20};

inline std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char character : text) {
        quoted += character == '\'' ? std::string("'\\''") : std::string(1, character);
    }
    return quoted + "'";
}

// The text with blanks before it to the given width, as the programs show numbers in their fields.
inline std::string rightAligned(const std::string& text, std::size_t width)
{
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// Output of a shell command; empty when it fails.
inline std::string commandOutput(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        std::size_t length = 0;
        while ((length = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
            output.append(chunk, length);
        }
        pclose(pipe);
    }
    return output;
}

class TerminalSession {
public:
    // Starts program with its parameters in a fresh directory on a terminal of the given size;
    // the directory first gets the given files (name and contents). standardInput names a file
    // to read instead of the terminal. With jobControl the shell runs the program as a job of its
    // own, as an interactive shell does, so that a stop signal stops it (see waitForStop). With a
    // workingDirectory the program runs there instead, beside another session's program.
    TerminalSession(const std::string& program, const std::vector<std::string>& parameters,
                    int columns = 80, int rows = 25,
                    const std::vector<std::pair<std::string, std::string>>& files = {},
                    const std::string& standardInput = "", bool jobControl = false,
                    const std::filesystem::path& workingDirectory = {})
    {
        if (directory_.empty()) {
            ADD_FAILURE() << "cannot make a temporary directory";
            return;
        }
        socket_ = "e2e-" + std::to_string(getpid()) + "-" + directory_.filename().string();
        for (const auto& [name, contents] : files) writeFileBytes(directory_ / name, contents);

        // The program runs under a shell that then records its exit code and the terminal's modes,
        // and stays, so that the last screen can still be read.
        std::string programLine = "exec " + shellQuoted(program);
        if (!workingDirectory.empty()) programLine = "cd " + shellQuoted(workingDirectory.string()) + " && " + programLine;
        for (const std::string& parameter : parameters) {
            programLine += ' ';
            programLine += shellQuoted(parameter);
        }
        if (!standardInput.empty()) programLine += " <" + shellQuoted(standardInput);
        writeFileBytes(directory_ / ".program.sh", "echo $$ > .pid\n" + programLine + "\n");
        const std::string stopped = jobControl ? "set -m\nsh ./.program.sh\necho $? > .stopped.tmp\n"
                                                 "stty -a > .stty-stopped.txt\nmv .stopped.tmp .stopped\n"
                                                 "read line\nfg\n"
                                               : "sh ./.program.sh\n";
        writeFileBytes(directory_ / ".session.sh", stopped + "echo $? > .exitcode.tmp\nstty -a > .stty.txt\n"
                                                        "mv .exitcode.tmp .exitcode\nread line\n");
        writeFileBytes(directory_ / ".tmux.conf", "set -g status off\n");

        tmux("-f " + shellQuoted((directory_ / ".tmux.conf").string()) + " new-session -d -s e2e -x " +
             std::to_string(columns) + " -y " + std::to_string(rows) + " -e LANG=C.UTF-8 -c " +
             shellQuoted(directory_.string()) + " 'sh ./.session.sh'");
    }

    ~TerminalSession()
    {
        tmux("kill-server");
        if (::testing::Test::HasFailure() && !directory_.empty()) {
            temporary_.keep();
            std::fprintf(stderr, "e2e: files kept in %s\n", directory_.c_str());
        }
    }

    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    const std::filesystem::path& directory() const { return directory_; }

    // Text typed as it stands.
    // "--" ends the options, so that a text such as "-0.02" is typed and not taken for a flag.
    void type(const std::string& text)
    {
        readBeforeKeys_ = bytesRead();
        tmux("send-keys -t e2e -l -- " + shellQuoted(text));
    }
    // Keys by tmux name: Enter, Escape, BSpace, Up, Home, ...
    void press(const std::string& keyName)
    {
        readBeforeKeys_ = bytesRead();
        tmux("send-keys -t e2e " + keyName);
    }

    void resize(int columns, int rows)
    {
        tmux("resize-window -t e2e -x " + std::to_string(columns) + " -y " + std::to_string(rows));
    }

    // The visible rows, trailing blanks trimmed.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> lines;
        std::istringstream text(tmux("capture-pane -p -t e2e"));
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
        }
        return lines;
    }

    std::string screen() const
    {
        std::string text;
        for (const std::string& line : rows()) {
            text += line + "\n";
        }
        return text;
    }

    // The screen with the rows that a long line filled to the edge joined to the next, so that a
    // message is found whole wherever the terminal wrapped it.
    std::string unwrappedScreen(int columns = 80) const
    {
        std::string text;
        for (const std::string& line : rows()) {
            text += line;
            if (static_cast<int>(line.size()) < columns) text += "\n";
        }
        return text;
    }

    // Row 1 to the number of rows, trailing blanks trimmed; empty when there is no such row.
    std::string row(int number) const
    {
        const std::vector<std::string> lines = rows();
        return number >= 1 && number <= static_cast<int>(lines.size()) ? lines[number - 1] : "";
    }

    // Waits until the screen shows the text; false (with the screen reported) after the timeout.
    bool waitForText(const std::string& text, std::chrono::milliseconds timeout = defaultTimeout) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (screen().find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(pollInterval);
        }
        ADD_FAILURE() << "\"" << text << "\" did not appear; the screen:\n" << screen();
        return false;
    }

    // Waits until row number reads exactly text (trailing blanks aside).
    bool waitForRow(int number, const std::string& text, std::chrono::milliseconds timeout = defaultTimeout) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (row(number) == text) {
                return true;
            }
            std::this_thread::sleep_for(pollInterval);
        }
        ADD_FAILURE() << "row " << number << " did not become \"" << text << "\"; the screen:\n" << screen();
        return false;
    }

    // Waits for the program to end and gives its exit code; -1 (a failure) after the timeout.
    int waitForExit(std::chrono::milliseconds timeout = defaultTimeout) const
    {
        return waitForStatus(".exitcode", "end", timeout);
    }

    // `stty -a` of the terminal after the program ended.
    std::string terminalModes() const { return readFileBytes(directory_ / ".stty.txt"); }

    // With job control: waits until the program has stopped and gives the status the shell saw
    // (128 + the signal); -1 (a failure) after the timeout. The terminal's modes while it stood
    // come from terminalModesWhileStopped; continueInForeground lets the shell continue it.
    int waitForStop(std::chrono::milliseconds timeout = defaultTimeout) const
    {
        return waitForStatus(".stopped", "stop", timeout);
    }
    std::string terminalModesWhileStopped() const { return readFileBytes(directory_ / ".stty-stopped.txt"); }
    void continueInForeground() { press("Enter"); }

    // A flag of the terminal as tmux keeps it: "keypad_cursor_flag" (cursor keys in application
    // mode), "cursor_flag" (cursor shown), "1" or "0".
    std::string terminalFlag(const std::string& name) const
    {
        std::string value = tmux("display-message -p -t e2e '#{" + name + "}'");
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
        return value;
    }

    // The terminal device the program runs on.
    std::string terminalDevice() const { return terminalFlag("pane_tty"); }

    // Waits until the program has read everything typed into its terminal: the keys typed last
    // have reached it (tmux hands them over some time after send-keys returns) and the terminal's
    // input queue is empty. False (with the screen reported) after the timeout.
    bool waitForInputRead(std::chrono::milliseconds timeout = defaultTimeout) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (bytesRead() > readBeforeKeys_ && inputQueueEmpty()) return true;
            std::this_thread::sleep_for(pollInterval);
        }
        ADD_FAILURE() << "the typed keys were not read; the screen:\n" << screen();
        return false;
    }

    // Waits until the program has read everything typed (as waitForInputRead) and stands in a wait
    // for the next key, blocked in its poll of the terminal: a key typed now is kept, where one
    // typed while a screen is still being drawn falls to the flush of the keys typed ahead, and
    // nothing else on the screen changes until a key comes. False (with the screen reported) after
    // the timeout.
    bool waitForKeyWait(std::chrono::milliseconds timeout = defaultTimeout) const
    {
        const auto waiting = [this](const std::string& call) {
            return bytesRead() > readBeforeKeys_ && inputQueueEmpty() && inKeyWait(call);
        };
        return waitForCall(waiting, "come to wait for a key", timeout);
    }

    // Waits until the program sleeps in one of the screen's real-time waits (a tone, a refusal
    // word, an Escape guard). False (with the screen reported) after the timeout.
    bool waitForScreenWait(std::chrono::milliseconds timeout = defaultTimeout) const
    {
        return waitForCall([](const std::string& call) { return callNumber(call) == SYS_clock_nanosleep; },
                           "come to a screen wait", timeout);
    }

    // Sends a signal to the running program.
    void signal(int signalNumber) const
    {
        const pid_t program = pid();
        ASSERT_GT(program, 1) << "the program never started";  // never the test's own group
        ASSERT_EQ(kill(program, signalNumber), 0);
    }

    // The program's process id, once it has started.
    pid_t pid() const
    {
        const auto deadline = std::chrono::steady_clock::now() + defaultTimeout;
        while (readFileBytes(directory_ / ".pid").empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(pollInterval);
        }
        return static_cast<pid_t>(std::stol("0" + readFileBytes(directory_ / ".pid")));
    }

    bool hasFile(const std::string& name) const { return std::filesystem::exists(directory_ / name); }
    std::string file(const std::string& name) const { return readFileBytes(directory_ / name); }

private:
    // A line of /proc/PID/syscall: the call's number and its arguments in hexadecimal, or
    // "running". The key wait polls one descriptor, the terminal, with a timeout (a pointer to
    // it where there is only ppoll); the key tests between steps poll without one.
    static long callNumber(const std::string& line)
    {
        std::istringstream fields(line);
        long number = -1;
        return fields >> number ? number : -1;
    }

    // Waits until the program's system call (its line of /proc/PID/syscall) satisfies the test.
    template <class Test>
    bool waitForCall(Test test, const char* what, std::chrono::milliseconds timeout) const
    {
        const std::filesystem::path call = "/proc/" + std::to_string(pid()) + "/syscall";
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (test(readFileBytes(call))) return true;
            std::this_thread::sleep_for(pollInterval);
        }
        ADD_FAILURE() << "the program did not " << what << "; the screen:\n" << screen();
        return false;
    }

    static bool inKeyWait(const std::string& line)
    {
        std::istringstream fields(line);
        long number = -1;
        std::string descriptors, descriptorCount, timeout;
        if (!(fields >> number >> descriptors >> descriptorCount >> timeout) || descriptorCount != "0x1") return false;
#ifdef SYS_poll
        // Its slice is 100 ms; curses waits 25 ms for the rest of an Escape sequence.
        return number == SYS_poll && std::stol(timeout, nullptr, 16) >= 100;
#else
        return number == SYS_ppoll && timeout != "0x0";
#endif
    }

    // Whether the terminal holds no typed byte that the program has not read.
    bool inputQueueEmpty() const
    {
        const int device = open(terminalDevice().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        if (device < 0) return false;
        int waiting = -1;
        const bool empty = ioctl(device, TIOCINQ, &waiting) == 0 && waiting == 0;
        close(device);
        return empty;
    }

    // The bytes the program has read so far, from the terminal and from files; -1 before it runs.
    long long bytesRead() const
    {
        std::istringstream counts(readFileBytes("/proc/" + std::to_string(pid()) + "/io"));
        for (std::string name; counts >> name;) {
            long long value = 0;
            if (counts >> value && name == "rchar:") return value;
        }
        return -1;
    }

    // The status the session's shell writes to the file once the program did what it says.
    int waitForStatus(const char* file, const char* what, std::chrono::milliseconds timeout) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::filesystem::exists(directory_ / file)) {
                return std::stoi(readFileBytes(directory_ / file));
            }
            std::this_thread::sleep_for(pollInterval);
        }
        ADD_FAILURE() << "the program did not " << what << "; the screen:\n" << screen();
        return -1;
    }

    std::string tmux(const std::string& arguments) const
    {
        return commandOutput("tmux -u -L " + socket_ + " " + arguments + " 2>&1");
    }

    TemporaryDirectory temporary_{"e2e"};
    const std::filesystem::path& directory_ = temporary_.path();
    std::string socket_;
    long long readBeforeKeys_ = -2;  // bytesRead() when keys were last typed
};

// Waits for the main menu, leaves it with 0 and gives the program's exit code; -1 (a failure) when
// the menu does not come.
inline int exitFromMainMenu(TerminalSession& session)
{
    if (!session.waitForText(menuPrompt)) return -1;
    session.type("0");
    return session.waitForExit();
}

// True when the terminal modes (`stty -a`) show a terminal that echoes and edits lines, as a
// shell expects, and not the raw mode the program works in.
inline bool terminalIsSane(const std::string& modes)
{
    std::istringstream words(modes);
    std::vector<std::string> settings;
    for (std::string word; words >> word;) {
        settings.push_back(word);
    }
    const auto has = [&](const char* setting) {
        return std::find(settings.begin(), settings.end(), setting) != settings.end();
    };
    return has("echo") && has("icanon") && has("isig") && has("icrnl") && has("opost");
}

}  // namespace e2e
