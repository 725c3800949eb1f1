// SIGINT and SIGTERM as the desktop's way to quit the program (a terminal's Ctrl+C, a service manager
// stopping it): caught while a run lasts, the first makes a quit pending that stays until the run
// ends, and the run loop ends at its next turn as on any quit. No call is restarted after the signal,
// and one taken by another thread is passed on to the main thread, so what the main thread is blocked
// in returns; a wait of the main thread that could last (a record file whose reader takes nothing)
// polls quitSignalFd() beside what it waits for and gives way.
#pragma once

namespace host {

// Catches the two signals from now on (main thread; before the libraries start their threads is
// best, though not needed). Calling it again while they are caught does nothing.
void catchQuitSignals();
// Gives the signals back what they did before and forgets a pending quit.
void releaseQuitSignals();

// Whether a quit signal came since they were caught.
bool quitSignalled();
// A descriptor that polls readable (POLLIN) once a quit signal came and until the signals are
// released; -1 while they are not caught.
int quitSignalFd();

} // namespace host
