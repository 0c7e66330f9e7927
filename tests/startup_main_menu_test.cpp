/*
 * Runs the main menu and the file name prompt on a simulated screen with scripted keys. Each case
 * starts the system afresh, queues its keys, calls the screen function and then reads back rows,
 * cursor and settings. Keys must be queued before the call, because the function reads them while
 * it runs. File names are held as UTF-8 in fileName and machineConfig.lastFileName, while the
 * screen works in code page 437, so expected rows go through cp437FromUtf8 where they hold other
 * than plain ASCII.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/platform.h"
#include "tests/support/menu_items.h"
#include "tests/support/padded_row.h"
#include "tests/support/system_fixture.h"
#include "ui/main_menu.h"
#include "ui/startup.h"

TEST(StartupMainMenu, ItemsAndPromptStandOnTheirRows)
{
    const struct {
        const ProgramIdentity* identity;
        const char* firstNotice;
        const std::vector<std::string>& items;  // rows 18 to 24
    } cases[] = {
        {&gravlinIdentity,
         "     GRAVLIN lets you drive stepper motors from  KARVELIN drawing and plot",
         gravlinMenuItems},
        {&molvekIdentity,
         "     MOLVEK lets you drive three axis stepper motors from KARVELIN drawing",
         molvekMenuItems},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identity->name);
        startSystem(*c.identity);
        pressKey('7');  // typed while the menu is drawn: discarded
        pressKey('4', 1000);

        EXPECT_EQ(showMainMenu(), '4');
        EXPECT_EQ(keysLeft(), 0u);
        // Two corners and 78 dashes fill the 80 columns. Each box character is several bytes in
        // UTF-8 but one in code page 437, so the comparison is made after conversion.
        EXPECT_EQ(screenRow(1), cp437FromUtf8("┌" + [] {
                      std::string line;
                      for (int i = 0; i < 78; ++i) line += "─";
                      return line;
                  }() + "┐"));
        EXPECT_EQ(screenRow(2).substr(0, 1), cp437FromUtf8("│"));
        EXPECT_EQ(screenRow(2).substr(79), cp437FromUtf8("│"));
        EXPECT_EQ(screenRow(4), padded(c.firstNotice));
        EXPECT_EQ(screenRow(7), padded("     Press the  [5]  key for more information on how to hook up the wires."));
        EXPECT_EQ(screenRow(12), padded("WARNING: Use of  this  program can cause  serious or fatal injury and death."));
        EXPECT_EQ(screenRow(17),
                  padded("         This program is only to be used by  technically qualified  persons!"));
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(screenRow(18 + static_cast<int>(i)), padded(c.items[i]));
        }
        const std::string prompt = "Enter the number for a selection from the above: ";
        EXPECT_EQ(screenRow(25), padded(prompt));
        // The prompt is 49 characters with its closing space, and columns count from 1, so the
        // cursor waits in column 50.
        EXPECT_EQ(cursorColumn(), static_cast<int>(prompt.size()) + 1);
        EXPECT_EQ(cursorRow(), 25);
        EXPECT_TRUE(screenBuffersAgree());
    }
}

TEST(StartupMainMenu, FileNamePromptAndTheLastFileName)
{
    // A lone "=" recalls the last name, a typed name replaces both values, and an empty answer
    // clears fileName but keeps the last name for another time.
    const struct {
        const char* last;
        const char* typed;
        const char* fileNameAfter;
        const char* lastAfter;
    } cases[] = {
        {"", "=", "", ""},
        {"OLD.ASC", "=", "OLD.ASC", "OLD.ASC"},
        {"OLD.ASC", "NEW.ASC", "NEW.ASC", "NEW.ASC"},
        {"OLD.ASC", "", "", "OLD.ASC"},
        // Typed in the screen's code page, kept as the file system spells it.
        {"OLD.ASC", "caf\x82.asc", "café.asc", "café.asc"},
        {"café.asc", "=", "café.asc", "café.asc"},
    };
    for (const auto& c : cases) {
        startSystem(gravlinIdentity);
        machineConfig.lastFileName = c.last;
        pressKeys(std::string(c.typed) + "\r");
        promptFileName();
        EXPECT_EQ(fileName, c.fileNameAfter) << c.typed;
        EXPECT_EQ(machineConfig.lastFileName, c.lastAfter) << c.typed;
        EXPECT_EQ(screenText().find_first_not_of(" \n"), std::string::npos) << "cleared after the answer";
    }
}

TEST(StartupMainMenu, ANameWithACharacterTheScreenCannotShowIsTakenAsTyped)
{
    startSystem(gravlinIdentity);
    // Code page 437 has no euro sign, so this key can't be scripted as a screen byte like the
    // others.
    pressUnshowable(U'€');
    pressKeys("uro.asc\r");
    promptFileName();
    EXPECT_EQ(fileName, "€uro.asc");
    EXPECT_EQ(machineConfig.lastFileName, "€uro.asc");
}

TEST(StartupMainMenu, TheLastFileNameShowsAsItWasWritten)
{
    startSystem(gravlinIdentity);
    machineConfig.lastFileName = "café.asc";
    // No keys are queued, so the prompt throws when it asks for one. By then the line with the
    // last name has been drawn and can be read.
    EXPECT_THROW(promptFileName(), KeyScriptExhausted);
    EXPECT_EQ(screenRow(17), padded(cp437FromUtf8("The last filename used is: café.asc.")));
}
