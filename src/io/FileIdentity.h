// Whether two names are one file, before anything is written: a report written over the test it
// was made from, or two outputs of one command on one file, would destroy what the user asked to
// keep. Names are compared as the files they come to: an existing file by its device and inode
// once its links are followed, a file still to be made by its folder's real path and its name
// (through a link that names a file still to be made, too).
#pragma once

#include <optional>
#include <string>
#include <vector>

struct SNamedFile {
    std::string strRole;  // how the message names it: "the input", "--report", ...
    std::string strPath;
};

// Nothing when every output is a file of its own, apart from every input and every other
// output; else "<role> '<path>' is the same file as <role> '<path>'" for the first clash.
std::optional<std::string> SameFileClash(const std::vector<SNamedFile>& inputs,
                                         const std::vector<SNamedFile>& outputs);

// Whether a and b name the same file (see above); false when either cannot be told.
bool IsSameFile(const std::string& a, const std::string& b);
