// What a SIGINT, SIGTERM or SIGHUP must undo before the program ends, so that stopping it with
// Ctrl+C, `kill` or a closed terminal leaves nothing behind: the hidden temporary file of a save
// in progress is removed (the old file stays as it was), and a terminal taken for the stand has
// its exclusive mode cleared and is closed, which drops its lock, so the next program can open
// it. A SIGKILL cannot be caught; what it leaves is cleared by the next save into the folder
// (see SaveLeftovers.h) and by the next open of the port (see stage/TerminalDevice.h).
//
// The handler does only what is safe in a signal handler (unlink, ioctl, close), then ends the
// program by the signal's own default action, so the parent still sees it die of that signal.
#pragma once

// Installs the handler for SIGINT, SIGTERM and SIGHUP, each only while its action is still the
// default one: a signal the program was started with ignored (nohup, a background job) stays
// ignored, and a handler someone else installed stays theirs. Safe to call more than once.
void InstallSignalCleanup();

// Registers what the handler undoes; the result is the slot to release, or -1 when all slots are
// taken (the next save into the folder then removes the file). Paths longer than PATH_MAX are
// not registered.
int RegisterTempFileForCleanup(const char* path);
void ReleaseTempFileCleanup(int slot);
// A terminal descriptor; `exclusive`: this program set its exclusive mode.
int RegisterTerminalForCleanup(int fd, bool exclusive);
void ReleaseTerminalCleanup(int slot);
