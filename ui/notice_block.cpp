/*
 * Builds the notice text for the main menu, one version for each of the two programs. noticeFor
 * puts the program's own introduction and manual page into the shared warning lines, and
 * mainMenuNotice returns the version that program->threeAxis selects.
 */
#include "ui/notice_block.h"

#include "platform/program_identity.h"

namespace {

// The note line under the introduction points to the program's own documentation.
std::vector<std::string> noticeFor(const std::string& manualPage, const char* intro1, const char* intro2)
{
    // These 14 entries fill rows 4 to 17, and the menu items follow directly below. Adding or
    // removing one shifts the items and the prompt. The third entry finishes the sentence begun in
    // intro2, so that text has to end where "connected" can follow.
    return {
        intro1,
        intro2,
        "     connected to your computers parallel port for use with this  program.",
        "     Press the  [5]  key for more information on how to hook up the wires.",
        "  Read the README and the manual page " + manualPage + " before you connect a machine.",
        "This program is sold as is, without any warranty; you use it at your own risk.",
        "Please report any fault you find to the author.  Read the disclaimer in the",
        "KARVELIN manual first: you must agree to it before you use this program.",
        "WARNING: Use of  this  program can cause  serious or fatal injury and death.",
        "Power driven and automated machinery can damage property and injure or kill",
        "people.  It can start, stop and move without warning.  Guards, emergency stops",
        "and every other safety measure are the sole responsibility of the user and of",
        "whoever builds and operates the machine.  Never reach into a running machine.",
        "         This program is only to be used by  technically qualified  persons!",
    };
}

}  // namespace

// Both versions are built on the first call and kept until the program ends, so the returned
// reference stays valid and later calls build nothing. The choice between them is made anew on
// each call.
const std::vector<std::string>& mainMenuNotice()
{
    static const std::vector<std::string> gravlin = noticeFor(
        "gravlin(1)", "     GRAVLIN lets you drive stepper motors from  KARVELIN drawing and plot",
        "     files.  Many TTL level signal stepper motor translator drivers can be");
    static const std::vector<std::string> molvek = noticeFor(
        "molvek(1)", "     MOLVEK lets you drive three axis stepper motors from KARVELIN drawing",
        "     files.  Most TTL level signal stepper motor translator drivers can be");
    return program->threeAxis ? molvek : gravlin;
}
