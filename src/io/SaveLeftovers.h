// What a save that was stopped (a kill, a crash, a power cut) can leave beside the file it was
// replacing, and how the program clears it later.
//
//   .NAME.zonalyze-PID-N.tmp   the new content of NAME, not yet renamed over it: the old file is
//                              whole, the temporary file is only removed.
//   .NAME.zonalyze-PID-N.bak   the old content of NAME while NAME, a file with several hard
//                              links, is rewritten in place: NAME may be torn, and is put back
//                              from it (or kept, if it holds the new content whole).
//
// The writer holds an flock on each such file for as long as it exists, and names it with its
// process id: a leftover is stale only when that process is gone and no one holds its lock, so
// a save still running, in this program or another instance of it, is never disturbed. Only the
// user's own leftovers are touched.
//
// A backup is also recorded in the user's state folder ($XDG_STATE_HOME/zonalyze/saves, else
// ~/.local/state/zonalyze/saves), so the next start of the program puts the file back wherever
// it lies; the next save into the folder and the next load of the file do it as well.
#pragma once

#include <cstdint>
#include <string>

// The leftover's file name for the file named `base`: kind "tmp" or "bak".
std::string SaveLeftoverName(const std::string& base, long pid, unsigned serial, const char* kind);

// Clears the stale leftovers in folder dir: temporary files are removed, files rewritten in
// place are put back from their backups. Quiet: what cannot be cleared stays for a later try.
void ClearSaveLeftovers(const std::string& dir);

// Puts back the files in folder dir that have stale backups: before a file there is read, so a
// torn file is never read as it is (a file with several names may be read by another one).
void RecoverBackupsIn(const std::string& dir);

// The next start: every stale backup recorded in the user's state folder.
void RecoverInterruptedSaves();

// The backup of a file rewritten in place, from before its first byte changes until its new
// content is whole on disk.
class CSaveBackup {
public:
    CSaveBackup() = default;
    ~CSaveBackup() { Remove(); }
    CSaveBackup(const CSaveBackup&) = delete;
    CSaveBackup& operator=(const CSaveBackup&) = delete;

    // Writes the old content of the file `base` in folder dir (inode ino) with what will replace
    // it, and syncs it to disk. False with errno's value in *err when it cannot be made (a folder
    // the user may not write).
    bool Create(const std::string& dir, const std::string& base, uint64_t ino, const std::string& old,
                const std::string& replacement, int* err);
    // The new content is whole: the backup goes.
    void Remove();

private:
    void DropRecord();

    std::string m_strPath;    // the backup
    std::string m_strRecord;  // its record in the state folder; empty when none
    std::string m_strDir;
    int m_nFd = -1;           // held open with its flock while the backup exists
};
