// Writing files so that a failed write never costs the old content. The new content goes to a
// temporary file beside the file it replaces, reaches the disk (fsync) and is renamed over it in
// one step, then the folder itself is synced; a full disk, a write error or a crash leave either
// the old file or the new one, never a mix. The temporary file is hidden and named for this
// program and process (see io/SaveLeftovers.h): a SIGINT, SIGTERM or SIGHUP removes it (with
// io/SignalCleanup.h installed), and what a kill or a crash leaves is removed by the next save
// into the folder.
//
// Replacing keeps what the file is: a symbolic link is followed and the file it names is the one
// replaced (the link stays a link); the new file takes the old one's permissions and, where the
// system permits, its owner and group. Only regular files are written: a directory, a FIFO, a
// device or a socket is refused at once, and so is a file the user may not write ("read-only"),
// even when its folder would let a rename replace it.
//
// Two kinds of file are rewritten in place instead, because a new file in their place would no
// longer be the same file: a file with several hard links (the other names would keep the old
// content) and a file whose owner or group the new file could not take. In place, the space for
// the new content is reserved before any byte changes, the old content is kept in a backup
// beside the file until the new content is whole on disk, and should a write fail the old
// content is written back. A rewrite stopped midway (a kill, a crash) leaves the backup, from
// which the next start, the next save into the folder or the next load of the file puts the old
// content back, unless the file holds the new content whole. Only where the folder takes no
// backup (the user may not write it) can a crash in the middle of such a write leave a torn file.
#pragma once

#include <cstddef>
#include <string>

class CAtomicFile {
public:
    CAtomicFile() = default;
    // A file never committed is discarded: an existing file keeps its old content.
    ~CAtomicFile();
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // Follows symbolic links to the file path names, checks that it may be replaced and prepares
    // its new content. False with the reason in *error ("Failed to write '<path>': <reason>", or
    // "Access to '<path>' was denied: the file is read-only."); nothing on disk has changed then.
    bool Open(const std::string& path, std::string* error);
    bool IsOpen() const { return m_nFd >= 0; }
    // Appends to the new content. False, writing nothing more, when the file is not open or an
    // earlier write failed; Commit then reports the reason.
    bool Write(const void* data, size_t size);
    // Makes the content written so far the file's content. False with the reason of the first
    // failure in *error; the old file is then as it was. The file is closed either way.
    bool Commit(std::string* error);
    // Drops the new content; the old file stays as it was.
    void Discard();

    // The file replaced, with symbolic links followed (set by Open).
    const std::string& Target() const { return m_strTarget; }

private:
    bool Refuse(int err, std::string* error);
    bool OpenInPlace(std::string* error);
    bool CommitReplacement(std::string* error);
    bool CommitInPlace(std::string* error);

    std::string m_strPath;    // as the caller named it, for messages
    std::string m_strTarget;  // the file written, links followed
    std::string m_strTemp;    // the temporary file beside the target; empty when in place
    int m_nFd = -1;           // the temporary file, or the target itself when in place
    bool m_bInPlace = false;
    std::string m_strPending;  // in place: the new content, written by Commit
    int m_nError = 0;          // first failed write
    int m_nCleanupSlot = -1;   // the temporary file's entry for the signal handler
};

// Calls hook before each piece of at most 64 KiB is written, for tests that stop a save midway.
void SetAtomicFileWriteHookForTests(void (*hook)());

// Replaces the content of path with size bytes at data as CAtomicFile does.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string* error);
