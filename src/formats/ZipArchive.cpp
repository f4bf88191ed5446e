/*
 * Unpacks a ZIP archive from the back, as the format is laid out: the end-of-directory record
 * gives the central directory, and each directory entry gives a member's sizes, checksum and local
 * header. The local header serves only to find where the data begin. Members are stored or
 * inflated into a list that replaces the caller's once all of them have passed, so one bad member
 * fails the whole archive.
 */
#include "ZipArchive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// Signatures as U32 reads them, low byte first: the bytes 'P', 'K', 5, 6 give 0x06054b50.
constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint32_t kZip64EndOfDirectory = 0x06064b50;
constexpr uint32_t kZip64Locator = 0x07064b50;
constexpr uint32_t kDirectoryEntry = 0x02014b50;
constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint16_t kZip64ExtraId = 0x0001;

// Little-endian fields at an offset the caller has checked.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before the shift, as a top byte of 0x80 or more would not fit a
// signed int when shifted by 24.
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t U64(const uint8_t* p) { return U32(p) | static_cast<uint64_t>(U32(p + 4)) << 32; }

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// Raw deflate (no zlib header) of exactly `size` bytes out.
bool Inflate(const uint8_t* in, size_t inSize, size_t size, std::vector<uint8_t>* out,
             std::string* why) {
    // The buffer is made at the stated size at once, so the caller must have held size against its
    // limit first.
    out->assign(size, 0);
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        *why = "the inflater could not be started";
        return false;
    }
    z.next_in = const_cast<Bytef*>(in);
    // zlib counts input in 32 bits; a longer input is cut to the largest count instead of wrapping
    // to a small one.
    z.avail_in = static_cast<uInt>(std::min<size_t>(inSize, UINT32_MAX));
    z.next_out = out->data();
    z.avail_out = static_cast<uInt>(size);
    // All input and the full output buffer are supplied, so one call must reach the end of the
    // stream.
    const int rc = inflate(&z, Z_FINISH);
    const size_t produced = size - z.avail_out;
    inflateEnd(&z);
    // Both tests are needed: a stream that ends after 80 of 100 stated bytes still returns
    // Z_STREAM_END, and one that would give more than 100 never reaches it.
    if (rc != Z_STREAM_END || produced != size) {
        *why = rc == Z_DATA_ERROR ? "its compressed data are damaged"
                                  : "it does not inflate to its stated size";
        return false;
    }
    return true;
}

}  // namespace

// Bounds are tested by subtracting from the room left, after checking that the subtraction cannot
// go below zero; adding 64-bit values taken from the file could wrap round and pass.
bool ReadZipArchive(const std::vector<uint8_t>& bytes, size_t maxMemberSize,
                    std::vector<SZipMember>* members, std::string* error) {
    const size_t n = bytes.size();
    const uint8_t* b = bytes.data();
    if (n < 22) return Fail(error, "it is too short for a ZIP archive");
    // The end-of-directory record lies within the last 64 KiB + 22 bytes (its comment).
    size_t eocd = SIZE_MAX;
    // Searches backwards from the last place the 22-byte record fits. A signature whose stated
    // comment would run past the end is passed over as chance bytes.
    for (size_t p = n - 22 + 1; p-- > 0 && n - p <= 65535 + 22;)
        if (U32(b + p) == kEndOfDirectory && p + 22 + U16(b + p + 20) <= n) {
            eocd = p;
            break;
        }
    if (eocd == SIZE_MAX) return Fail(error, "it is no ZIP archive (no end-of-directory record)");
    if (U16(b + eocd + 4) != 0 || U16(b + eocd + 6) != 0)
        return Fail(error, "it is an archive split over several disks");
    uint64_t count = U16(b + eocd + 10);
    uint64_t dirSize = U32(b + eocd + 12);
    uint64_t dirOffset = U32(b + eocd + 16);
    // One field of all ones is enough to take all three from the ZIP64 record, which is found
    // through the 20-byte locator just before the ordinary one.
    if (count == 0xFFFF || dirSize == 0xFFFFFFFF || dirOffset == 0xFFFFFFFF) {
        if (eocd < 20 || U32(b + eocd - 20) != kZip64Locator)
            return Fail(error, "its ZIP64 directory locator is missing");
        const uint64_t at = U64(b + eocd - 20 + 8);
        // 56 bytes cover the last field read below, the 8 bytes at offset 48.
        if (at > n || n - at < 56 || U32(b + at) != kZip64EndOfDirectory)
            return Fail(error, "its ZIP64 end-of-directory record is damaged");
        count = U64(b + at + 32);
        dirSize = U64(b + at + 40);
        dirOffset = U64(b + at + 48);
    }
    if (dirOffset > n || dirSize > n - dirOffset)
        return Fail(error, "its central directory lies beyond the end of the file");
    // An entry takes at least 46 bytes, so a directory of 460 bytes cannot hold more than 10.
    if (count > dirSize / 46) return Fail(error, "its central directory is damaged");

    std::vector<SZipMember> out;
    uint64_t p = dirOffset;
    const uint64_t dirEnd = dirOffset + dirSize;
    for (uint64_t i = 0; i < count; ++i) {
        if (dirEnd - p < 46 || U32(b + p) != kDirectoryEntry)
            return Fail(error, "its central directory is damaged (entry " + std::to_string(i) + ")");
        const uint16_t flags = U16(b + p + 8);
        const uint16_t method = U16(b + p + 10);
        const uint32_t crc = U32(b + p + 16);
        uint64_t packed = U32(b + p + 20);
        uint64_t size = U32(b + p + 24);
        const uint16_t nameLen = U16(b + p + 28), extraLen = U16(b + p + 30),
                       commentLen = U16(b + p + 32);
        uint64_t local = U32(b + p + 42);
        // The whole entry must fit, which keeps p from passing dirEnd and the subtraction at the
        // loop's top from wrapping.
        if (dirEnd - p - 46 < static_cast<uint64_t>(nameLen) + extraLen + commentLen)
            return Fail(error, "its central directory is damaged (entry " + std::to_string(i) + ")");
        SZipMember m;
        m.strName.assign(reinterpret_cast<const char*>(b + p + 46), nameLen);
        // The ZIP64 extra field holds, in this order, those of the three that read all ones.
        const uint8_t* extra = b + p + 46 + nameLen;
        for (size_t e = 0; e + 4 <= extraLen;) {
            const uint16_t id = U16(extra + e), len = U16(extra + e + 2);
            if (e + 4 + len > extraLen) break;
            if (id == kZip64ExtraId) {
                size_t f = e + 4;
                // Takes the next 8 bytes only for a value that reads all ones. If size does and
                // packed does not, the first 8 bytes are size and the next 8 are left for local.
                auto take = [&](uint64_t* v) {
                    if (*v != 0xFFFFFFFF) return;
                    if (f + 8 <= e + 4 + len) {
                        *v = U64(extra + f);
                        f += 8;
                    }
                };
                take(&size);
                take(&packed);
                take(&local);
            }
            e += 4 + len;
        }
        const std::string what = "member '" + m.strName + "' ";
        if (flags & 1) return Fail(error, what + "is encrypted");
        if (method != 0 && method != 8)
            return Fail(error, what + "is compressed by method " + std::to_string(method) +
                                   " (only stored and deflated members are read)");
        // Checked before anything is allocated for the member.
        if (size > maxMemberSize)
            return Fail(error, what + "is larger than " + std::to_string(maxMemberSize >> 20) +
                                   " MiB");
        if (local > n || n - local < 30 || U32(b + local) != kLocalHeader)
            return Fail(error, what + "has no local header where the directory puts it");
        // The name and extra lengths come from the local header itself, since its extra field may
        // differ in length from the directory's.
        const uint64_t dataAt = local + 30 + U16(b + local + 26) + U16(b + local + 28);
        if (dataAt > n || packed > n - dataAt)
            return Fail(error, what + "reaches beyond the end of the file");
        std::string why;
        if (method == 0) {
            // Only packed was held against the file's end; equal sizes make the copy of size bytes
            // stay inside it too.
            if (packed != size) return Fail(error, what + "is stored with two different sizes");
            m.data.assign(b + dataAt, b + dataAt + size);
        } else if (!Inflate(b + dataAt, packed, size, &m.data, &why)) {
            return Fail(error, what + "cannot be inflated: " + why);
        }
        if (crc32(0L, m.data.data(), static_cast<uInt>(m.data.size())) != crc)
            return Fail(error, what + "is damaged (its CRC-32 does not match)");
        out.push_back(std::move(m));
        // Steps over the fixed part and the three variable ones: a name of 8 and an extra field of
        // 20 with no comment make 74 bytes.
        p += 46 + nameLen + extraLen + commentLen;
    }
    *members = std::move(out);
    return true;
}
