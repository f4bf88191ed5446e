/*
 * Turns each path into an identity, device and inode when stat succeeds, otherwise resolved folder
 * plus last name, and compares identities in pairs. SameFileClash collects the identities of all
 * inputs and outputs before it compares any. The files are only looked up, not opened or created.
 */
#include "FileIdentity.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr int kMaxLinkHops = 40;

struct SIdentity {
    bool bExists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string strPath;  // the real path, for a file still to be made
    // Stays false when the folder cannot be resolved; Same then answers false, even for two equal
    // paths.
    bool bKnown = false;
};

std::string DirName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

SIdentity IdentityOf(const std::string& path) {
    SIdentity id;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        id.bExists = id.bKnown = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        return id;
    }
    // Still to be made: where it will be made, through links that name it.
    std::string cur = path;
    // realpath fails on a missing target, so a dangling link is followed by hand; the hop limit
    // ends a loop of links, for which stat fails too.
    for (int hops = 0; hops < kMaxLinkHops; ++hops) {
        if (::lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::vector<char> buf(4096);
        const ssize_t n = ::readlink(cur.c_str(), buf.data(), buf.size() - 1);
        if (n <= 0) break;
        const std::string link(buf.data(), static_cast<size_t>(n));
        // A relative link counts from the link's own folder: /a/l holding ../b/x gives /a/../b/x,
        // which realpath below turns into /b plus x.
        cur = link[0] == '/' ? link : DirName(cur) + "/" + link;
    }
    char* dir = ::realpath(DirName(cur).c_str(), nullptr);
    if (!dir) return id;  // its folder does not exist either: the write will say so
    id.strPath = std::string(dir) + "/" + BaseName(cur);
    ::free(dir);
    id.bKnown = true;
    return id;
}

bool Same(const SIdentity& a, const SIdentity& b) {
    if (!a.bKnown || !b.bKnown || a.bExists != b.bExists) return false;
    return a.bExists ? a.dev == b.dev && a.ino == b.ino : a.strPath == b.strPath;
}

}  // namespace

bool IsSameFile(const std::string& a, const std::string& b) { return Same(IdentityOf(a), IdentityOf(b)); }

std::optional<std::string> SameFileClash(const std::vector<SNamedFile>& inputs,
                                         const std::vector<SNamedFile>& outputs) {
    std::vector<SIdentity> in, out;
    for (const SNamedFile& f : inputs) in.push_back(IdentityOf(f.strPath));
    for (const SNamedFile& f : outputs) out.push_back(IdentityOf(f.strPath));
    auto clash = [](const SNamedFile& a, const SNamedFile& b) {
        return a.strRole + " '" + a.strPath + "' is the same file as " + b.strRole + " '" + b.strPath + "'";
    };
    for (size_t o = 0; o < outputs.size(); ++o) {
        for (size_t i = 0; i < inputs.size(); ++i)
            if (Same(out[o], in[i])) return clash(outputs[o], inputs[i]);
        // Only earlier outputs, so no output meets itself and each pair is compared once: output 2
        // against 0 and 1. Two inputs that are one file are no clash.
        for (size_t p = 0; p < o; ++p)
            if (Same(out[o], out[p])) return clash(outputs[o], outputs[p]);
    }
    return std::nullopt;
}
