#pragma once

// What the command-line program does when it is interrupted from outside.

namespace velto::cli {

// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the temporary files of a save in progress and
// end the program with 130, 143, 129 or 131 and a message on stderr, which says whether a save was
// abandoned or had already renamed its new file into place; SIGTSTP at a prompt gives the terminal
// its echo back while the program is stopped.
void InstallInterruptHandlers();

} // namespace velto::cli
