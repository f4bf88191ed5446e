/*
 * Keeps a test's bytes tied to the test they were added as. Adding a test records the size and
 * SHA-256 of its content, and loading returns bytes only if both still match, whether they come
 * from the notebook or from a file. The path rule used for loading also serves the check that
 * keeps a save from overwriting one of the notebook's own inputs.
 */
#include "TestContent.h"

#include <nettle/base64.h>
#include <nettle/sha2.h>

#include "MirrorFile.h"
#include "io/RegularFile.h"

namespace {

// A test file larger than this is no .lum file this program wrote.
constexpr size_t kMaxLumBytes = size_t{64} << 20;

}  // namespace

std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, bytes.size(), bytes.data());
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, sizeof digest, digest);
    static const char* const hex = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        // High half of the byte first, so 0x3f becomes "3f". LoadTestContent compares these
        // strings exactly, so the lower-case digits matter.
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

std::string Base64Encode(const std::vector<uint8_t>& bytes) {
    // The length is rounded up to whole groups: 4 bytes take 8 characters.
    std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    base64_encode_raw(out.data(), bytes.size(), bytes.data());
    return out;
}

bool Base64Decode(const std::string& text, std::vector<uint8_t>* bytes) {
    // Whole groups of four, padding only at the end: what Base64Encode writes.
    if (text.size() % 4 != 0) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9') || c == '+' || c == '/';
        // '=' may stand only in the last two places, and in the last but one only if another
        // follows. The check comes before decoding because nettle's decoder skips white space,
        // which is refused here.
        const bool padding = c == '=' && i + 2 >= text.size() && (i + 1 == text.size() || text[i + 1] == '=');
        if (!alphabet && !padding) return false;
    }
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    // An upper bound, cut to the true length at the end: "QQ==" reserves 3 bytes and keeps 1. From
    // here on a failure leaves *bytes overwritten, so callers must not use it when false is
    // returned.
    bytes->assign(BASE64_DECODE_LENGTH(text.size()), 0);
    size_t length = bytes->size();
    if (!base64_decode_update(&ctx, &length, bytes->data(), text.size(), text.data()) ||
        !base64_decode_final(&ctx))
        return false;
    bytes->resize(length);
    return true;
}

SMirrorTest EmbeddedTest(std::vector<uint8_t> lum) {
    SMirrorTest t;
    t.eStorage = ETestStorage::kEmbedded;
    // Hash and size must be taken before the move below empties lum.
    t.strSha256 = Sha256Hex(lum);
    t.nSize = lum.size();
    t.lum = std::move(lum);
    return t;
}

SMirrorTest ReferencedTest(const std::string& path, const std::vector<uint8_t>& lum) {
    SMirrorTest t;
    t.eStorage = ETestStorage::kReference;
    t.strPath = path;
    // Only the fingerprint is kept; the bytes are read again from the path at each load.
    t.strSha256 = Sha256Hex(lum);
    t.nSize = lum.size();
    return t;
}

STestContent LoadTestContent(const SMirrorTest& test, const std::string& mirrorDir) {
    STestContent c;
    if (test.eStorage == ETestStorage::kEmbedded) {
        c.lum = test.lum;
    } else {
        const std::string path = TestFilePath(test, mirrorDir);
        std::string error;
        // Any failed read counts as missing, whatever its cause; the reader's own reason is added
        // to the text.
        if (!ReadRegularFile(path, kMaxLumBytes, &c.lum, &error)) {
            c.eState = EContentState::kMissing;
            c.strError = "test " + std::to_string(test.nId) + ": its file is missing: " + error;
            c.lum.clear();
            return c;
        }
    }
    // The size is compared first, so a file of another length is refused without hashing it.
    if (c.lum.size() != test.nSize || Sha256Hex(c.lum) != test.strSha256) {
        c.eState = EContentState::kChanged;
        c.strError = "test " + std::to_string(test.nId) + ": " +
                     (test.eStorage == ETestStorage::kEmbedded
                          ? std::string("its embedded content is damaged")
                          : "'" + test.strPath + "' is no longer the file that was added (its content changed)");
        // Cleared so that changed bytes cannot be reduced as if they were the test's.
        c.lum.clear();
    }
    return c;
}

std::string TestFilePath(const SMirrorTest& test, const std::string& mirrorDir) {
    if (test.eStorage != ETestStorage::kReference) return {};
    // With the folder "/data/m", "t1.lum" becomes "/data/m/t1.lum", while "/x/t1.lum" stays as it
    // is.
    return test.strPath.empty() || test.strPath[0] == '/' || mirrorDir.empty() ? test.strPath
                                                                               : mirrorDir + "/" + test.strPath;
}

std::vector<SNamedFile> MirrorInputFiles(const std::string& mirrorPath, const SMirrorNotebook& notebook) {
    std::vector<SNamedFile> files;
    if (mirrorPath.empty()) return files;
    files.push_back({"the mirror file", mirrorPath});
    const std::string folder = MirrorFileFolder(mirrorPath);
    // Embedded tests give an empty path and are left out, since they live in the mirror file
    // already listed.
    for (const SMirrorTest& t : notebook.tests)
        if (const std::string path = TestFilePath(t, folder); !path.empty())
            files.push_back({"the file of mirror test " + std::to_string(t.nId), path});
    return files;
}

std::optional<std::string> MirrorInputClash(const std::string& path, const std::string& mirrorPath,
                                            const SMirrorNotebook& notebook) {
    // The first match is reported, and the mirror file is listed before the tests.
    for (const SNamedFile& input : MirrorInputFiles(mirrorPath, notebook))
        if (IsSameFile(path, input.strPath))
            return "'" + path + "' is " + input.strRole + " '" + input.strPath +
                   "': the save would replace it. Nothing was written.";
    return std::nullopt;
}
