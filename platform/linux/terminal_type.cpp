// The look-up of a terminal type's description, apart from the renderer: term.h's names of
// the capabilities (columns, lines, ...) are macros that must not meet the rest of it.

#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include "platform/linux/terminal.h"

namespace orbi {

bool terminalDescriptionFound(const std::string& type, int fd) {
    int found = 0;
    if (::setupterm(type.empty() ? nullptr : type.c_str(), fd, &found) != OK) return false;
    ::del_curterm(cur_term);
    return true;
}

}  // namespace orbi
