// Reading input files safely: only regular files are read, and opening never waits. A FIFO
// opened for reading blocks until a writer appears, and a device may never deliver an end of
// file, so both are refused at once with a reason instead of hanging the program.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Why a file of this type (st_mode) is neither read nor written: "Is a directory", "it is a
// FIFO, not a regular file", "it is a device, not a regular file", "not a regular file".
const char* NotRegularFileReason(mode_t mode);

// Opens path read-only and checks that it is a regular file (put back first from the backup a
// stopped rewrite in place left beside it, if any). Returns the descriptor (blocking
// mode, close-on-exec), or -1 with "Cannot open '<path>': <reason>" in *error.
int OpenRegularFile(const std::string& path, std::string* error);

// Reads the whole regular file at path, at most maxBytes of it (the rest is not read). False
// with "Cannot open '<path>': <reason>" or "Cannot read '<path>': <reason>" in *error.
bool ReadRegularFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>* bytes,
                     std::string* error);
