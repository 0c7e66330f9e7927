// The terminal console: draws the colour text buffer onto the top left 80 x 25 cells of the
// terminal, turns the terminal's keys into PC key codes, sounds the speaker, and restores the
// terminal and idles the port on every way out.
#include <errno.h>
#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#define NCURSES_WIDECHAR 1
#include <ncurses.h>
#include <term.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <initializer_list>
#include <string>

#include "platform/backend.h"
#include "platform/batch_run.h"
#include "platform/cp437.h"
#include "platform/platform.h"

namespace {

constexpr int64_t pollIntervalNanoseconds = 1'000'000;   // look at the terminal once a millisecond
constexpr int64_t redrawIntervalNanoseconds = 30'000'000;  // and keep a running move's screen fresh
constexpr int waitSliceMilliseconds = 100;  // a key wait wakes this often to serve a signal
constexpr int escapeDelayMilliseconds = 25;
constexpr int stuckAfterSeconds = 3;  // a termination request unserved this long: leave at once
constexpr int pitClockHertz = 1193180;  // the PC speaker's timer, which the console's tone emulates

struct TerminalConsole {
    bool started = false;
    bool batch = false;            // no terminal: no screen, every key wait answered with Return
    bool shutDown = false;
    bool platformShutDown = false;
    bool tooSmall = false;
    bool consoleTone = false;      // the Linux console's own tone may be used
    bool drawnValid = false;       // drawn holds what the terminal shows
    std::array<uint8_t, screenBufferBytes> drawn{};
    int drawnColumn = 0;
    int drawnRow = 0;
    std::array<short, 128> colourPairs{};  // attribute bits 0 to 6 -> curses pair, 0 = none yet
    short pairsUsed = 0;
    std::array<uint8_t, 2> pendingKeys{};  // an extended key waits as 0 and its scan code
    int pendingCount = 0;
    char32_t unshowable = 0;       // the character of a pending or last read scanUnshowable key
    int64_t lastPollNanoseconds = 0;
    int64_t lastDrawNanoseconds = 0;
    // The key test reads the clock only every few calls while calls come faster than the clock's
    // tick: `callsBeforeLook` more calls answer from what the last look found.
    int callsBeforeLook = 0;
    int callsBetweenLooks = 0;
    int64_t lastLookNanoseconds = 0;
    int64_t drawnAtLook = 0;
    termios shellModes{};          // what the signal fallback puts back
    bool shellModesKnown = false;
};

TerminalConsole terminal;
volatile sig_atomic_t terminationSignal = 0;
volatile sig_atomic_t terminationRequestSecond = 0;
volatile sig_atomic_t shutdownStarted = 0;
volatile sig_atomic_t stopRequested = 0;
volatile sig_atomic_t continued = 0;

// What a signal handler writes to give the terminal back (keypad mode off, plain attributes, the
// cursor shown at the start of a line below the screen); made at start-up, as a handler may only
// write it out.
std::array<char, 256> restoreText{};
std::size_t restoreTextLength = 0;

// A clock read without a system call, cheap enough for every motor step.
int64_t coarseNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return now.tv_sec * 1'000'000'000 + now.tv_nsec;
}

// ---- Ending ------------------------------------------------------------------------------------

// Terminal restored, then the outputs idle (the simulator's summary then lands on a sane terminal).
void shutdownPlatform()
{
    if (terminal.platformShutDown) {
        return;
    }
    terminal.platformShutDown = true;
    shutdownStarted = 1;
    consoleShutdown();
    portShutdown();
    releaseHeldFile();
    std::fflush(stdout);
}

void shutdownAtExit()
{
    shutdownPlatform();
}

void appendRestoreText(const char* sequence)
{
    if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1)) {
        return;
    }
    const std::size_t length = std::strlen(sequence);
    if (restoreTextLength + length < restoreText.size()) {
        std::memcpy(restoreText.data() + restoreTextLength, sequence, length);
        restoreTextLength += length;
    }
}

void prepareRestoreText()
{
    restoreTextLength = 0;
    for (const char* capability : {"rmkx", "sgr0", "cnorm"}) {
        appendRestoreText(tigetstr(capability));
    }
    const char* cursorAddress = tigetstr("cup");
    if (cursorAddress != nullptr && cursorAddress != reinterpret_cast<char*>(-1)) {
        appendRestoreText(tiparm(cursorAddress, std::min(LINES, screenRows) - 1, 0));
    }
    appendRestoreText("\n");
}

// For the ways out where nothing but async-signal-safe calls may run: the outputs idle, the
// terminal's modes and keypad mode back, the cursor shown below the screen.
void restoreFromHandler()
{
    portIdleFromHandler();
    if (terminal.consoleTone) {
        ioctl(STDOUT_FILENO, KIOCSOUND, 0);  // a tone would go on sounding after the end
    }
    if (!terminal.started || terminal.shutDown) {
        return;
    }
    if (terminal.shellModesKnown) {
        tcsetattr(STDIN_FILENO, TCSANOW, &terminal.shellModes);
    }
    if (write(STDOUT_FILENO, restoreText.data(), restoreTextLength) < 0) {
        // Nothing more can be done for the terminal here.
    }
}

// A terminating signal only sets a flag; the program serves it at its next key test, key wait,
// screen refresh, delay or file read, where ending (idle outputs, the simulator's record) is
// safe, and that comes within milliseconds. Further signals wait for it, unless the first has
// gone unserved for seconds: then the program is stuck, and it leaves at once with what is safe
// inside a handler.
void onTerminationSignal(int signalNumber)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (terminationSignal == 0) {
        terminationSignal = signalNumber;
        terminationRequestSecond = static_cast<sig_atomic_t>(now.tv_sec);
        return;
    }
    if (shutdownStarted == 0 && now.tv_sec - terminationRequestSecond >= stuckAfterSeconds) {
        restoreFromHandler();
        _exit(128 + signalNumber);
    }
}

// A fault leaves nothing to serve it later: idle the outputs and give the terminal back from
// here, then end with the signal (the handler is reset to the default on entry).
void onFaultSignal(int signalNumber)
{
    restoreFromHandler();
    raise(signalNumber);
}

void onStopSignal(int) { stopRequested = 1; }
void onContinueSignal(int) { continued = 1; }

void redrawEverything();

// A stop request: outputs idle and the terminal as the shell had it while stopped; on continuing,
// the outputs as they were and the whole screen drawn anew.
void serveStopRequest()
{
    stopRequested = 0;
    portStopIdle();
    stopTone();
    endwin();
    std::fflush(stdout);
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTSTP, &action, nullptr);
    portContinue();
    continued = 1;
}

void serveSignals()
{
    const int signalNumber = terminationSignal;
    if (terminal.platformShutDown) {
        return;
    }
    if (signalNumber != 0) {
        shutdownPlatform();
        // End the way the signal would have, so the caller sees what ended the program.
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
        _exit(128 + signalNumber);
    }
    if (stopRequested != 0 && terminal.started && !terminal.shutDown) {
        serveStopRequest();
    }
    if (continued != 0 && terminal.started && !terminal.shutDown) {
        continued = 0;
        redrawEverything();
    }
}

// Every signal whose default would end the program ends it through the normal shutdown; the
// faults end it from their handler. Job control stops it with the terminal and outputs put back
// (without a terminal a stop is the plain one).
void installSignalHandlers(bool jobControl)
{
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a sleeping wait or a blocked read wakes up and serves it
    action.sa_handler = onTerminationSignal;
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXFSZ, SIGXCPU,
                             SIGVTALRM, SIGPROF, SIGPIPE, SIGPOLL, SIGPWR, SIGSTKFLT}) {
        sigaction(signalNumber, &action, nullptr);
    }
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
        sigaction(signalNumber, &action, nullptr);
    }
    if (jobControl) {
        action.sa_handler = onStopSignal;
        sigaction(SIGTSTP, &action, nullptr);
        action.sa_handler = onContinueSignal;
        sigaction(SIGCONT, &action, nullptr);
    }
    action.sa_handler = onFaultSignal;
    action.sa_flags = SA_RESETHAND;
    for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS}) {
        sigaction(signalNumber, &action, nullptr);
    }
}

// ---- Drawing -----------------------------------------------------------------------------------

// Curses colour of a PC colour number (blue, green, cyan, red, magenta, brown, grey in PC order).
short cursesColour(int pcColour)
{
    static constexpr short order[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                       COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    return order[pcColour & 7];
}

// Curses pair for the attribute's colours, made on first use so that terminals with few pairs
// still get the ones the programs use.
short colourPairFor(uint8_t attribute)
{
    const int key = attribute & 0x7F;
    if (terminal.colourPairs[key] == 0 && terminal.pairsUsed + 1 < COLOR_PAIRS) {
        const bool bright = (attribute & 0x08) != 0;
        const short foreground =
            static_cast<short>(cursesColour(attribute & 7) + (bright && COLORS >= 16 ? 8 : 0));
        const short pair = ++terminal.pairsUsed;
        init_pair(pair, foreground, cursesColour((attribute >> 4) & 7));
        terminal.colourPairs[key] = pair;
    }
    return terminal.colourPairs[key];
}

void drawCell(int index, uint8_t character, uint8_t attribute)
{
    const char32_t unicode = character == 0 ? U' ' : unicodeFromCp437(character);
    wchar_t text[2] = {unicode < 32 ? L' ' : static_cast<wchar_t>(unicode), L'\0'};
    attr_t attributes = A_NORMAL;
    short pair = 0;
    if ((attribute & 0x08) != 0) {
        attributes |= A_BOLD;
    }
    if ((attribute & 0x80) != 0) {
        attributes |= A_BLINK;
    }
    if (has_colors()) {
        pair = colourPairFor(attribute);
    } else if ((attribute & 0x70) != 0) {
        attributes |= A_REVERSE;
    }
    cchar_t cell{};
    setcchar(&cell, text, attributes, pair, nullptr);
    mvadd_wch(index / screenColumns, index % screenColumns, &cell);
}

void showEnlargeRequest()
{
    erase();
    mvprintw(0, 0, "Please enlarge the terminal to at least 80 x 25 characters; it is %d x %d now.",
             COLS, LINES);
    refresh();
}

void drawChanges();

// Compares the terminal's size with the screen's and starts over when it changed.
void checkTerminalSize()
{
    terminal.tooSmall = COLS < screenColumns || LINES < screenRows;
    terminal.drawnValid = false;
    clear();
    if (terminal.tooSmall) {
        showEnlargeRequest();
    }
}

// After a stop, or when anything else may have drawn on the terminal: every cell anew.
void redrawEverything()
{
    clearok(curscr, TRUE);
    checkTerminalSize();
    drawChanges();
}

void drawChanges()
{
    if (!terminal.started || terminal.shutDown || terminal.tooSmall) {
        return;
    }
    const uint8_t* buffer = colourScreenBuffer();
    const int column = cursorColumn();
    const int row = cursorRow();
    if (terminal.drawnValid && column == terminal.drawnColumn && row == terminal.drawnRow &&
        std::memcmp(buffer, terminal.drawn.data(), screenBufferBytes) == 0) {
        return;
    }
    for (std::size_t i = 0; i < screenBufferBytes; i += 2) {
        if (!terminal.drawnValid || buffer[i] != terminal.drawn[i] ||
            buffer[i + 1] != terminal.drawn[i + 1]) {
            drawCell(static_cast<int>(i / 2), buffer[i], buffer[i + 1]);
        }
    }
    std::memcpy(terminal.drawn.data(), buffer, screenBufferBytes);
    terminal.drawnValid = true;
    terminal.drawnColumn = column;
    terminal.drawnRow = row;
    move(row - 1, column - 1);
    refresh();
}

// ---- Keys --------------------------------------------------------------------------------------

struct ExtendedKey {
    int cursesKey;
    uint8_t scanCode;
};

// The keypad's own codes (A1, A3, C1, C3) and Find/Select stand for the same keys on some terminals.
constexpr ExtendedKey extendedKeys[] = {
    {KEY_HOME, scanHome}, {KEY_A1, scanHome},     {KEY_FIND, scanHome},  {KEY_UP, scanUp},
    {KEY_PPAGE, scanPgUp}, {KEY_A3, scanPgUp},    {KEY_LEFT, scanLeft},  {KEY_RIGHT, scanRight},
    {KEY_END, scanEnd},   {KEY_C1, scanEnd},      {KEY_SELECT, scanEnd}, {KEY_DOWN, scanDown},
    {KEY_NPAGE, scanPgDn}, {KEY_C3, scanPgDn},    {KEY_IC, scanIns},     {KEY_DC, scanDel},
};

// The PC keyboard's scan code for Ctrl-@, which it gives with a 0 byte like the extended keys.
constexpr uint8_t ctrlAtScanCode = 3;

void pushKey(uint8_t code)
{
    terminal.pendingKeys[static_cast<std::size_t>(terminal.pendingCount++)] = code;
}

void pushExtendedKey(uint8_t scanCode)
{
    pushKey(0);
    pushKey(scanCode);
}

void takeFunctionKey(wint_t key)
{
    if (key == KEY_RESIZE) {
        checkTerminalSize();
        drawChanges();
    } else if (terminal.tooSmall) {
        // Keys typed at the request to enlarge the terminal would act on a screen nobody sees.
    } else if (key == KEY_ENTER) {
        pushKey(keyReturn);
    } else if (key == KEY_BACKSPACE) {
        pushKey(keyBackspace);
    } else {
        for (const ExtendedKey& extended : extendedKeys) {
            if (extended.cursesKey == static_cast<int>(key)) {
                pushExtendedKey(extended.scanCode);
                return;
            }
        }
    }
}

// A typed character as the PC keyboard gives it: control keys as their codes, other characters as
// their code page 437 byte. A character the code page lacks, or has only a look-alike of (Greek
// mu for the micro sign) or a control code's glyph for (an arrow for Ctrl-X), comes as the
// unshowable key and is kept whole.
void takeCharacter(wint_t character)
{
    // Unseen screens take no keys, but Ctrl-X still stops a running move.
    if (terminal.tooSmall && character != keyCtrlX) {
        return;
    }
    if (character == L'\n' || character == L'\r') {
        pushKey(keyReturn);
    } else if (character == 127) {
        pushKey(keyBackspace);
    } else if (character == 0) {
        // Ctrl-@ (Ctrl-Space): the PC gives it as an extended key, so the key after it is never
        // taken for the scan code of an arrow.
        pushExtendedKey(ctrlAtScanCode);
    } else if (character < 128) {
        pushKey(static_cast<uint8_t>(character));
    } else {
        char utf8[MB_LEN_MAX + 1] = {};
        mbstate_t state{};
        const std::size_t length = wcrtomb(utf8, static_cast<wchar_t>(character), &state);
        if (length == static_cast<std::size_t>(-1)) {
            return;
        }
        const std::string byte = cp437FromUtf8(std::string_view(utf8, length));
        const auto code = static_cast<uint8_t>(byte[0]);
        if (byte.size() == 1 && code >= 0x7F && unicodeFromCp437(code) == static_cast<char32_t>(character)) {
            pushKey(code);
        } else {
            terminal.unshowable = static_cast<char32_t>(character);
            pushExtendedKey(scanUnshowable);
        }
    }
}

// Input that ends (standard input at its end, a terminal that went away) makes every wait for a
// key return at once with nothing: a wait that comes back empty long before its time while the
// input says it is ready, a few times in a row, is a lost terminal.
constexpr int emptyReturnsOfLostInput = 3;
int emptyEarlyReturns = 0;

bool inputLost(int64_t waitStarted, int waitMilliseconds)
{
    const int64_t waited = coarseNanoseconds() - waitStarted;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const bool saysReady = poll(&input, 1, 0) != 0;
    if (waited >= int64_t{waitMilliseconds} * 500'000 || !saysReady) {
        emptyEarlyReturns = 0;
        return false;
    }
    return ++emptyEarlyReturns >= emptyReturnsOfLostInput;
}

// Takes one key from the terminal into the pending keys, waiting up to the given time for it;
// false when the terminal had none.
bool pollTerminal(int waitMilliseconds)
{
    timeout(waitMilliseconds);
    const int64_t waitStarted = coarseNanoseconds();
    wint_t key = 0;
    const int kind = get_wch(&key);
    if (kind == KEY_CODE_YES) {
        takeFunctionKey(key);
    } else if (kind == OK) {
        takeCharacter(key);
    } else {
        if (waitMilliseconds > 0 && inputLost(waitStarted, waitMilliseconds) && terminationSignal == 0) {
            terminationSignal = SIGHUP;  // ended as a hang-up is
        }
        return false;
    }
    emptyEarlyReturns = 0;
    return true;
}

// Curses would draw on the terminal's second screen and drop it at the end; the PC leaves the
// program's last screen (the title box) in view, so draw on the terminal's own screen instead.
// Curses has already switched over when it starts: switch back, and blank both switches.
void stayOnMainScreen()
{
    const char* leave = tigetstr("rmcup");
    const std::string leaveSequence = leave != nullptr && leave != reinterpret_cast<char*>(-1) ? leave : "";
    for (const char* capability : {"smcup", "rmcup"}) {
        char* sequence = tigetstr(capability);
        if (sequence != nullptr && sequence != reinterpret_cast<char*>(-1)) {
            sequence[0] = '\0';
        }
    }
    if (!leaveSequence.empty()) {
        refresh();  // out with what curses has queued, the switch included
        putp(leaveSequence.c_str());
        std::fflush(stdout);
    }
}

// Curses switches the keypad to application mode along with the cursor keys, and the number pad
// then sends escape sequences that read as Escape and a letter. The PC's number pad gives digits,
// or the arrows with Num Lock off: keep the terminal's number pad in numeric mode, which does the
// same, by taking the keypad switch out of the keypad-transmit string before curses sends it.
void keepNumberPadNumeric()
{
    char* transmit = tigetstr("smkx");
    if (transmit == nullptr || transmit == reinterpret_cast<char*>(-1)) {
        return;
    }
    constexpr char applicationKeypad[] = "\033=";
    if (char* at = std::strstr(transmit, applicationKeypad)) {
        std::memmove(at, at + 2, std::strlen(at + 2) + 1);
    }
}

// Rows 1 to 25 that hold more than blanks, counted from the top: 0 for an empty screen.
int usedRows()
{
    for (int row = screenRows; row >= 1; --row) {
        for (int column = 0; column < screenColumns; ++column) {
            const auto cell = static_cast<std::size_t>((row - 1) * screenColumns + column);
            const uint8_t character = terminal.drawn[cell * 2];
            if (character != 0 && character != ' ') {
                return row;
            }
        }
    }
    return 0;
}

// After the end the shell (and the simulator's summary) goes on below the program's last screen,
// as it would on the PC, instead of at the foot of the terminal.
void continueBelowLastScreen()
{
    const char* cursorAddress = tigetstr("cup");
    if (cursorAddress == nullptr || cursorAddress == reinterpret_cast<char*>(-1)) {
        return;
    }
    const int rows = usedRows();
    putp(tiparm(cursorAddress, rows > 0 ? rows - 1 : 0, 0));
    std::fputs(rows > 0 ? "\n" : "", stdout);
    std::fflush(stdout);
}

// Only the character type comes from the environment: numbers in files and on the screen keep
// the decimal point whatever the locale. Box characters need a UTF-8 terminal; without any
// locale set we assume one, as every current terminal is.
void chooseLocale()
{
    const char* chosen = std::setlocale(LC_CTYPE, "");
    if (chosen == nullptr || std::strcmp(chosen, "C") == 0 || std::strcmp(chosen, "POSIX") == 0) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
}

std::string simulatorName() { return std::string(program_invocation_short_name) + "-sim"; }

// Without a terminal on both standard input and output nobody sees the screens or can stop a
// move: the simulated machine then runs in batch mode, the real one not at all.
void startWithoutTerminal(bool batchAsked)
{
    if (!portIsSimulated()) {
        const std::string option = previewName().empty() ? "--batch" : "--preview";
        refuseToStart(batchAsked ? option + " is for the simulated machine only (" + simulatorName() + ")"
                                 : "standard input and output must be a terminal: the machine moves only where an "
                                   "operator can stop it at the keyboard (" + simulatorName() +
                                   " runs a drawing without one)");
    }
    terminal.batch = true;
    batchRun().active = true;
    installSignalHandlers(false);
    std::atexit(shutdownAtExit);
}

bool hasString(const char* capability)
{
    const char* value = tigetstr(capability);
    return value != nullptr && value != reinterpret_cast<char*>(-1) && value[0] != '\0';
}

// The screens are drawn by placing the cursor anywhere on an 80 x 25 area and clearing it; a
// terminal that cannot (TERM=dumb, a printing terminal, an unknown type) would show one row of
// them while the keys still act. Colours and line drawing have plain fallbacks (bold or plain
// text; the terminal's line characters, or ASCII ones).
void refuseUnusableTerminal()
{
    const char* type = std::getenv("TERM");
    if (type == nullptr || type[0] == '\0') {
        refuseToStart("TERM is not set: set it to the terminal's type, one that can place its cursor");
    }
    const std::string named = std::string("terminal type ") + type;
    int error = 0;
    // The terminal database itself refuses a printing terminal (error 1).
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
        refuseToStart(named + (error == 1 ? " is a printing terminal; the screens need one that can place its cursor"
                                          : " is unknown here: set TERM to the terminal's type"));
    }
    const char* lacking = nullptr;
    if (tigetflag("gn") > 0 || !hasString("cup")) {
        lacking = "cannot place its cursor";
    } else if (!hasString("clear") && !hasString("ed")) {
        lacking = "cannot clear its screen";
    }
    del_curterm(cur_term);
    if (lacking != nullptr) {
        refuseToStart(named + " " + lacking + "; the screens need that");
    }
}

// Batch mode's answer to a wait: Return, as if typed, with what the screen asked noted for the
// record and, for the first answers, on standard error.
void answerInBatch(KeyWait why)
{
    const BatchAnswer answer = noteBatchAnswer(why);
    const uint64_t answered = batchRun().pauses + batchRun().messages;
    if (answered <= mostKeptBatchAnswers) {
        std::fprintf(stderr, "%s: %s answered with Return: %s\n", program_invocation_short_name,
                     why == KeyWait::message ? "message" : "pause", answer.text.c_str());
    } else if (answered == mostKeptBatchAnswers + 1) {
        std::fprintf(stderr, "%s: further answers are counted in the record only\n", program_invocation_short_name);
    }
    pushKey(keyReturn);
}

}  // namespace

// ---- Console backend ---------------------------------------------------------------------------

void consoleStart(bool batchAsked)
{
    if (terminal.started || terminal.batch) {
        return;
    }
    if (batchAsked || isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) {
        startWithoutTerminal(batchAsked);
        return;
    }
    chooseLocale();
    refuseUnusableTerminal();
    terminal.shellModesKnown = tcgetattr(STDIN_FILENO, &terminal.shellModes) == 0;
    if (newterm(nullptr, stdout, stdin) == nullptr) {
        std::fprintf(stderr, "This program needs a terminal (TERM=%s).\n",
                     std::getenv("TERM") != nullptr ? std::getenv("TERM") : "");
        std::exit(1);
    }
    terminal.started = true;
    stayOnMainScreen();
    raw();
    noecho();
    nonl();
    keepNumberPadNumeric();
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    set_escdelay(escapeDelayMilliseconds);
    if (has_colors()) {
        start_color();
    }
    curs_set(1);
    terminal.consoleTone = ioctl(STDOUT_FILENO, KIOCSOUND, 0) == 0;
    prepareRestoreText();
    installSignalHandlers(true);
    std::atexit(shutdownAtExit);
    checkTerminalSize();
    drawChanges();
}

void consoleShutdown()
{
    if (!terminal.started || terminal.shutDown) {
        return;
    }
    stopTone();
    drawChanges();
    terminal.shutDown = true;
    endwin();
    if (!terminal.tooSmall) {
        continueBelowLastScreen();
    }
}

void consoleRefresh()
{
    serveSignals();
    drawChanges();
    terminal.lastDrawNanoseconds = coarseNanoseconds();
}

// ---- Keyboard ----------------------------------------------------------------------------------

bool keyWaiting()
{
    if (terminal.pendingCount > 0) {
        return true;
    }
    // A refresh since the last look (a long delay draws the screen) means calls have slowed down.
    if (terminal.callsBeforeLook > 0 && terminal.lastDrawNanoseconds == terminal.drawnAtLook) {
        --terminal.callsBeforeLook;
        return false;
    }
    if ((!terminal.started && !terminal.batch) || terminal.shutDown) {
        return false;
    }
    const int64_t now = coarseNanoseconds();
    // While the clock's tick has not moved since the last look, the calls come fast: look less
    // often, up to every 32nd call. Once it has moved, look at every call again, so the test never
    // lags the clock by more than a tick and the few calls of a slow move.
    if (now == terminal.lastLookNanoseconds) {
        terminal.callsBetweenLooks = std::min(2 * terminal.callsBetweenLooks + 1, 31);
    } else {
        terminal.callsBetweenLooks = 0;
    }
    terminal.callsBeforeLook = terminal.callsBetweenLooks;
    terminal.lastLookNanoseconds = now;
    terminal.drawnAtLook = terminal.lastDrawNanoseconds;
    // Polled at most once a millisecond while no key comes; right after a key was read (readKey)
    // the next test looks at once, so the rest of a burst is seen.
    if (now - terminal.lastPollNanoseconds < pollIntervalNanoseconds) {
        return false;
    }
    terminal.lastPollNanoseconds = now;
    if (terminal.batch) {
        serveSignals();
        return false;
    }
    if (now - terminal.lastDrawNanoseconds >= redrawIntervalNanoseconds) {
        consoleRefresh();
    }
    serveSignals();
    pollTerminal(0);
    return terminal.pendingCount > 0;
}

void waitUntilKeyWaiting(KeyWait why)
{
    consoleRefresh();
    if (terminal.batch && terminal.pendingCount == 0) {
        answerInBatch(why);
    }
    while (terminal.pendingCount == 0) {
        if (!terminal.started || terminal.shutDown) {
            std::fprintf(stderr, "A key was awaited without a terminal.\n");
            std::exit(1);
        }
        pollTerminal(waitSliceMilliseconds);
        serveSignals();
    }
}

void serveConsoleWhileWaiting()
{
    if (coarseNanoseconds() - terminal.lastDrawNanoseconds >= pollIntervalNanoseconds) consoleRefresh();
}

void discardWaitingKeys()
{
    terminal.pendingCount = 0;
    if (!terminal.started || terminal.shutDown) {
        return;
    }
    serveSignals();
    // Everything the terminal already holds, however recently the key test last looked.
    while (pollTerminal(0)) {
        terminal.pendingCount = 0;
    }
}

uint8_t readKey()
{
    if (terminal.batch && terminal.pendingCount == 0) {
        // A key read that no wait came before (a menu's) has no default to answer it with.
        const BatchAnswer unanswerable = noteBatchAnswer(KeyWait::message);
        std::fprintf(stderr, "%s: batch mode cannot answer this screen, which needs a key: %s\n",
                     program_invocation_short_name, unanswerable.text.c_str());
        endProgram(2);
    }
    waitUntilKeyWaiting();
    const uint8_t key = terminal.pendingKeys[0];
    terminal.pendingKeys[0] = terminal.pendingKeys[1];
    --terminal.pendingCount;
    // The next key test looks at the terminal at once, so that emptying the keyboard takes
    // everything a burst (a held key's repeats) has delivered, not one key per millisecond.
    terminal.lastPollNanoseconds = 0;
    terminal.callsBeforeLook = 0;
    return key;
}

char32_t typedUnshowable() { return terminal.unshowable; }

// ---- Speaker -----------------------------------------------------------------------------------

void startTone(int hertz)
{
    if (terminal.batch) {
        return;
    }
    if (terminal.consoleTone && hertz > 0) {
        ioctl(STDOUT_FILENO, KIOCSOUND, pitClockHertz / hertz);
    } else if (terminal.started && !terminal.shutDown) {
        beep();
    }
}

void stopTone()
{
    if (terminal.consoleTone) {
        ioctl(STDOUT_FILENO, KIOCSOUND, 0);
    }
}

// ---- Process -----------------------------------------------------------------------------------

void endProgram(int exitCode)
{
    shutdownPlatform();
    // In batch mode a message that had to be answered is a fault the run met.
    std::exit(exitCode == 0 && batchRun().messages > 0 ? 2 : exitCode);
}

// ---- Clock -------------------------------------------------------------------------------------

void screenDelayMilliseconds(uint32_t milliseconds)
{
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += static_cast<time_t>(milliseconds / 1000);
    until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1'000'000;
    if (until.tv_nsec >= 1'000'000'000) {
        until.tv_nsec -= 1'000'000'000;
        ++until.tv_sec;
    }
    delayMilliseconds(milliseconds);
    if (!terminal.started || terminal.shutDown) {
        return;  // nobody watches a batch run
    }
    // The real clock's delay has taken the time already; the virtual clock's takes none.
    consoleRefresh();
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        consoleRefresh();
    }
}
