// A test's .lum content inside the mirror notebook: embedded in the mirror file, or a file
// beside it that the notebook names with the SHA-256 of the content it had when it was added,
// so that a file moved, replaced or changed since is told apart from the test it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MirrorNotebook.h"
#include "io/FileIdentity.h"

// Lower-case hex SHA-256.
std::string Sha256Hex(const std::vector<uint8_t>& bytes);
// Base64 as RFC 4648 writes it, with padding; decoding refuses anything else.
std::string Base64Encode(const std::vector<uint8_t>& bytes);
bool Base64Decode(const std::string& text, std::vector<uint8_t>* bytes);

// A test that keeps its content in the mirror file.
SMirrorTest EmbeddedTest(std::vector<uint8_t> lum);
// A test that names its file: `path` as the notebook will store it (relative to the mirror
// file's folder, or absolute), `lum` the content it has now.
SMirrorTest ReferencedTest(const std::string& path, const std::vector<uint8_t>& lum);

enum class EContentState {
    kOk,
    kMissing,  // the named file cannot be read (moved, deleted, not allowed)
    kChanged,  // the file's content is no longer the test's
};

struct STestContent {
    EContentState eState = EContentState::kOk;
    std::vector<uint8_t> lum;
    std::string strError;  // what went wrong, for the user
};

// The test's content, checked against its hash. `mirrorDir` is the folder of the mirror file,
// which relative references start from.
STestContent LoadTestContent(const SMirrorTest& test, const std::string& mirrorDir);

// The file a referenced test names, as it is looked for (relative names from mirrorDir); empty
// for an embedded test.
std::string TestFilePath(const SMirrorTest& test, const std::string& mirrorDir);
// The files a mirror notebook is read from: the mirror file and every test file it names. An
// output on one of them would replace the notebook or a test of it.
std::vector<SNamedFile> MirrorInputFiles(const std::string& mirrorPath, const SMirrorNotebook& notebook);
// Why an output must not go to `path`: it is one of those files ("'x.png' is the mirror file
// 'm.mirror': the save would replace it. Nothing was written."). Nothing when it is not.
std::optional<std::string> MirrorInputClash(const std::string& path, const std::string& mirrorPath,
                                            const SMirrorNotebook& notebook);
