// The services of the PC the controller runs on: parallel port, busy loop and clock, text screen,
// keyboard, speaker, text files and the process. Every backend implements these same free functions;
// the executable's link line picks the backend, so the rest of the system never knows which one it has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- Start and end -------------------------------------------------------------------------------

// What main hands the platform at the start.
struct PlatformStart {
    const char* programName = "GRAVLIN";   // "GRAVLIN" or "MOLVEK": names the simulator's record files
    std::vector<std::string> parameters;   // the command line's file and mode, options taken out
    bool batch = false;                    // asked for batch mode (see batchMode)
    std::string preview;                   // --preview NAME: batch mode, the record as NAME.json and
                                           // the picture as NAME.svg, and the preview's figures
};

// Called once by main before anything else: takes the command line and brings up the console and
// the port. The real programs refuse to start without a terminal on standard input and output,
// and on a terminal that cannot show the screens (exit code 1, nothing written to the port or the
// settings file).
void platformStart(const PlatformStart& start);

// Batch mode, only on the simulated machine: without a terminal (or when asked for) the program
// runs with no screen and no keys. Every wait for a key is answered at once with Return and noted
// in the machine's record, and a message that had to be answered makes the exit code 2.
bool batchMode();
// The name the preview asked for (see PlatformStart), or empty.
const std::string& previewName();
// A line of the preview's figures on standard output.
void writePreviewLine(const std::string& line);

// Ends the program before it has done anything, with the reason on standard error: exit code 1.
[[noreturn]] void refuseToStart(const std::string& reason);

// The blank-separated command line parameters by position, 1 first; an absent one is empty.
std::string commandParameter(int position);

// Ends the program: the outputs go to the idle levels last given to setIdlePortLevels, the terminal
// is restored, the simulator writes its record. The test platform returns control to the test.
[[noreturn]] void endProgram(int exitCode);

// ---- Parallel port -------------------------------------------------------------------------------

void portWrite(uint16_t address, uint8_t value);
uint8_t portRead(uint16_t address);

// Base address of LPT1 to LPT3 (n = 1, 2, 3) as the BIOS table holds it; 0 = absent or n outside 1..3.
uint16_t biosParallelPortBase(int n);

// The data and control bytes that put every output to its idle level; written on every way out,
// signals included.
void setIdlePortLevels(uint8_t dataByte, uint8_t controlByte);

// Whether the data lines of outputs A and B carry the C motor's step and direction instead; the
// simulated machine then counts them as C steps and does not record them as output changes.
void setCAxisOnPort(bool inUse);

// GRAVLIN's tool stands at its up position now; the simulated machine's picture draws moves at
// this height as travel.
void portToolUpHere();

// What the machine's time is spent on, told by the program as it goes, so that the simulated
// machine's record gives the time of each file job by its parts; the real machine keeps nothing.
enum class MachineTask { other, homing, drawing, travel, paused };
// From now on the time goes to `task`; gives the task it went to before, to be put back.
MachineTask noteMachineTask(MachineTask task);
// A line move at a line color (0 for travel and tool moves): its time goes to drawing or travel,
// unless homing or a pause holds the time; the picture draws it in its color.
void noteJobMove(int16_t lineColor);
// A file job begins (before its homing) or ends (after the way home).
void noteFileJob(bool begins);
// The job's moves begin here, at its home point: the machine's time the run screen foresaw for
// them to the way home included (negative when it could not), and the steps per inch of X and Y,
// for the picture's home mark and its scale in inches.
void noteJobStart(double estimatedUs, double stepsPerInchX, double stepsPerInchY);

// ---- Busy loop and clock -------------------------------------------------------------------------

// n iterations of the smallest counted loop; one iteration lasts one microsecond.
void busyLoop(uint32_t iterations);

// The operating system's millisecond delay.
void delayMilliseconds(uint32_t milliseconds);

// A wait of the screen layer that the operator sees or that guards against keys typed ahead (a
// tone, a refusal word, the Escape guard): the clock advances as by delayMilliseconds, and on a
// terminal it also lasts its real time, on the simulated machine too, whose clock is virtual.
void screenDelayMilliseconds(uint32_t milliseconds);

struct TimeOfDay {
    int hours;
    int minutes;
    int seconds;
    int hundredths;
};
TimeOfDay timeOfDay();

// Microseconds since the program started (virtual time on the simulated machine).
uint64_t clockMicroseconds();

// ---- Text screen ---------------------------------------------------------------------------------

constexpr int screenColumns = 80;
constexpr int screenRows = 25;
constexpr std::size_t screenBufferBytes = 4000;  // 2000 cells of character byte + attribute byte

// The monochrome and the colour text buffer, written directly by the screen layer.
uint8_t* monoScreenBuffer();
uint8_t* colourScreenBuffer();

// Console cursor, columns 1 to 80 and rows 1 to 25; a position outside that range is ignored.
int cursorColumn();
int cursorRow();
void setCursor(int column, int row);

void setTextAttribute(uint8_t attribute);
void clearScreen();        // both buffers to blanks in the text attribute, cursor to 1, 1
void clearToEndOfLine();   // from the cursor to column 80 of its row

// Writes code page 437 text at the cursor into both buffers, wrapping at column 80; the cursor
// follows it (it stays on row 25 at the end of the screen).
void consoleWrite(const std::string& text);

// Reads one line of at most longestLine characters with echo and line editing (Backspace, Left,
// Right, Home, End, Del, Escape clears); Return ends it. Characters beyond the limit are dropped,
// and *cutShort (when given) says whether any were since the operator last deleted text, which
// leaves the line as shown. The cursor is left after the echoed text.
std::string readLine(std::size_t longestLine = 255, bool* cutShort = nullptr);
// The same line exactly as typed, in UTF-8: a character the code page lacks shows as "?" but is
// kept (a file name is used as the operator typed it).
std::string readLineAsTyped(std::size_t longestLine = 255);

// ---- Keyboard ------------------------------------------------------------------------------------

constexpr uint8_t keyReturn = 13;
constexpr uint8_t keyEscape = 27;
constexpr uint8_t keyCtrlX = 24;
constexpr uint8_t keyBackspace = 8;
// Second byte of an extended key (the first is 0).
constexpr uint8_t scanHome = 71, scanUp = 72, scanPgUp = 73, scanLeft = 75, scanRight = 77,
                  scanEnd = 79, scanDown = 80, scanPgDn = 81, scanIns = 82, scanDel = 83;

// True when a key is waiting; does not consume it. Cheap enough to be called once per motor step.
bool keyWaiting();
// Reads one key without echo, waiting for it if none is there.
uint8_t readKey();
// Reads and drops every key already typed, however recently the key test last looked.
void discardWaitingKeys();
// What a wait for a key is for: a pause or prompt the run goes on from, or a message the operator
// must acknowledge (a failure, or an action the program cannot go on without).
enum class KeyWait { pause, message };
// Waits until a key is waiting, without consuming it.
void waitUntilKeyWaiting(KeyWait why = KeyWait::pause);
// For a wait that polls the port and reads no key (the switch chain): the terminal is brought up
// to date with the screen buffers and a pending signal is served, at most about once a
// millisecond, so that every poll may call it.
void serveConsoleWhileWaiting();

// ---- Speaker -------------------------------------------------------------------------------------

void startTone(int hertz);
void stopTone();

// ---- Text files and character devices ------------------------------------------------------------

// Files follow the DOS text rules, read as a Linux user writes them: a line ends at CR LF, at CR
// alone or at LF alone (lines are written with CR LF), a Ctrl-Z or the end of the data ends the
// file. A failed operation leaves a pending error code; until it is
// read with takeFileError every file operation does nothing and reads yield 0 or an empty text.
// NUL, COM1 to COM4 and AUX, in any case, name /dev/null and /dev/ttyS0 to /dev/ttyS3.
struct TextFile {
    int descriptor = -1;
    bool writing = false;
    char* buffer = nullptr;     // caller's read buffer
    std::size_t capacity = 0;
    std::size_t start = 0;      // next unread byte in buffer
    std::size_t end = 0;        // bytes held in buffer
    bool endOfData = false;     // the device or file has no more bytes
    std::string replacing;      // openForReplacing: the file the written one replaces at the close
    std::string temporary;      // and the name it is written under until then
    bool device = false;        // a DOS device: its data is waited for, not read blocking
    // Asked before each refill of the buffer, and every millisecond while a device has no data:
    // true ends the data there. A file job serves the operator's keys through it.
    bool (*interrupted)() = nullptr;
};

// The error code of a name that is neither a regular file nor a DOS device (a FIFO, a directory,
// another device): it is refused rather than read, which could wait for ever.
constexpr int fileErrorNotAFile = 151;

// Opens for reading with the caller's buffer (at least one byte); never waits.
void openForReading(TextFile& file, const std::string& name, char* buffer, std::size_t capacity);
// Opens for writing, replacing the file.
void openForWriting(TextFile& file, const std::string& name);
// Why a file the run keeps by name (its settings) may be neither read nor replaced: it is not a
// regular file (a FIFO, a device, a folder), or it is a symbolic link that leads to no regular
// file, or one that the user who runs the program or root did not make, or that leads to a file
// of anyone else. A missing file is no refusal: it is made at the first write.
enum class KeptFileRefusal { none, notARegularFile, linkToNoRegularFile, linkOfAnotherUser };
KeptFileRefusal keptFileRefusal(const std::string& name);

// Opens for writing a file that replaces the named one only when the close finds it written
// whole: it is written beside the real file (a link is followed) under the real file's name and
// ".tmp-" and six letters or digits, with the old file's mode, and then takes its place; a file
// with more than one name is written over in place from it instead, so that it stays one file.
// Where that directory takes no new file, the named file itself is written in place if it may be.
// A name that keptFileRefusal refuses fails with the access error.
void openForReplacing(TextFile& file, const std::string& name);
void closeFile(TextFile& file);

// Numbers: characters up to 32 (blanks, tabs, line ends) are skipped, then the run of characters
// above 32 must be one number (decimal; reals may have a fraction and an exponent "E"/"e"). A run
// that is no number sets the error code (106) and yields 0. At the end of the file: 0, no error.
int64_t readInteger(TextFile& file);   // only the first 32 characters of the run count
double readReal(TextFile& file);       // only the first 64 characters of the run count
// Skips characters up to 32 (line ends too); true when a value follows before the end of the file,
// so that a reader can tell a missing value from a 0.
bool valueFollows(TextFile& file);
// The rest of the current line (at most 255 characters, UTF-8 ones counted whole), without
// skipping to the next line.
std::string readRestOfLine(TextFile& file);
// One character; Ctrl-Z (26) at the end of the file.
char readCharacter(TextFile& file);
// Skips past the next line end: CR LF, CR or LF.
void skipToNextLine(TextFile& file);
// True at a Ctrl-Z or the end of the data.
bool atEndOfFile(TextFile& file);
// Writes the text and CR LF.
void writeTextLine(TextFile& file, const std::string& text);

// Reads and clears the pending error code; 0 = none.
int takeFileError();
// True while an error code waits to be read; changes nothing.
bool fileErrorPending();

// True when an existing file by that name may not be written in place (a directory, no
// permission, one that keptFileRefusal refuses); a missing file may be created, so it gives
// false. Changes nothing.
bool fileRefusesWriting(const std::string& name);

// Holds an advisory lock for the named file until the program ends: on a lock file of its own
// beside it (the name and ".lock"), which a replacement of the file cannot take away, removed
// at the end. False when another process holds it. Where no such lock file can be made nothing
// is held, and the answer is true.
bool holdFileForRun(const std::string& name);

// Removes what a run that was killed while replacing the named file left: files named as
// openForReplacing names its temporary files, plain files of the user who runs the program,
// last changed before this program started.
void removeStaleReplacements(const std::string& name);
