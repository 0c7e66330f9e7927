// How every file job begins: the file opened through its read buffer (or the operator told it
// was not found), homing when Auto-Home-Up is on, and the run screen.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/platform.h"

// The job's read buffer, held for the whole job.
constexpr std::size_t fileJobBufferBytes = 65000;

// False when the file cannot be opened (or is neither a file nor a DOS device): the message was
// shown and answered, nothing moved. While the job reads the file, a waiting key is served as
// during a move, and an abort ends the data at once.
// Otherwise the run screen stands with runTitle and the name on row 13, the current position is
// the home point, the adjust offsets are cleared and the job is marked running. The name is as the file
// system has it (UTF-8) and shows in the screen's code page.
bool startFileJob(TextFile& file, std::vector<char>& buffer, const std::string& name, const std::string& runTitle);

// The motors stand while a job reads, but a long file or a device without data may keep it
// reading: a key typed meanwhile is served as during a move, and true (an abort) ends the reading.
// Set as the `interrupted` test of every file a job reads.
bool serveKeysWhileReading();
