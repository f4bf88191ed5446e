// numpy's .npy arrays and ZIP archives of them built byte by byte, stored or deflated, for the
// reader's fixtures: what numpy.savez and savez_compressed write, and damaged variants.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Builds .npy arrays and ZIP archives in memory as byte vectors, so nothing here touches the disk.
// An array's bytes become the data of a named member, and the archive builder appends a local
// header, name and data for each member while collecting the matching directory entries in a
// second buffer. That directory goes after the last member, followed by the end record. Every
// integer field passes through one little-endian writer, which drops the bits above the width
// asked for.
inline void PutLe(std::vector<uint8_t>* b, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An .npy of doubles (or floats) of the shape, values given in C order, written in the byte
// order and index order asked for.
inline std::vector<uint8_t> Npy(const std::vector<size_t>& shape, const std::vector<double>& c,
                                bool f4 = false, bool bigEndian = false, bool fortran = false,
                                const std::string& descrOverride = "") {
    // Gives Python tuple text: () for a scalar, (3,) for one dimension, where the comma must stay,
    // and (2, 3) for two.
    std::string shapeText = "(";
    for (size_t s : shape) shapeText += std::to_string(s) + ", ";
    if (shape.size() > 1) shapeText.resize(shapeText.size() - 2);
    else if (shape.size() == 1) shapeText.resize(shapeText.size() - 1);
    shapeText += ")";
    // An override changes only the header text; the values are still written as f4 and bigEndian
    // say.
    const std::string descr = descrOverride.empty()
                                  ? std::string(bigEndian ? ">" : "<") + (f4 ? "f4" : "f8")
                                  : descrOverride;
    std::string header = "{'descr': '" + descr + "', 'fortran_order': " +
                         (fortran ? "True" : "False") + ", 'shape': " + shapeText + ", }";
    while ((10 + header.size() + 1) % 64) header += ' ';
    // The padding loop already counted this newline and the 10 bytes before the header, so the
    // values start at a multiple of 64.
    header += '\n';
    std::vector<uint8_t> b = {0x93, 'N', 'U', 'M', 'P', 'Y', 1, 0};
    PutLe(&b, header.size(), 2);
    b.insert(b.end(), header.begin(), header.end());
    std::vector<double> order = c;
    if (fortran && shape.size() == 2) {
        // Column by column: with shape 2 x 3, the element at row 0, column 1 moves from c[1] to
        // order[2].
        for (size_t j = 0; j < shape[1]; ++j)
            for (size_t i = 0; i < shape[0]; ++i) order[j * shape[0] + i] = c[i * shape[1] + j];
    }
    for (double v : order) {
        uint8_t raw[8];
        int n = f4 ? 4 : 8;
        if (f4) {
            const float f = static_cast<float>(v);
            std::memcpy(raw, &f, 4);
        } else {
            std::memcpy(raw, &v, 8);
        }
        // raw holds the host's byte order, taken as little-endian, so big-endian output reads it
        // backwards.
        for (int i = 0; i < n; ++i) b.push_back(raw[bigEndian ? n - 1 - i : i]);
    }
    return b;
}

inline std::vector<uint8_t> Scalar(double v) { return Npy({}, {v}); }

struct SMember {
    std::string name;
    std::vector<uint8_t> data;
};

// A ZIP archive of the members; packIt: raw deflate as savez_compressed. damageCrc flips the
// stored CRC of the first member.
inline std::vector<uint8_t> Zip(const std::vector<SMember>& members, bool packIt,
                                bool damageCrc = false, uint16_t method = 0xFFFF) {
    std::vector<uint8_t> out, dir;
    for (size_t k = 0; k < members.size(); ++k) {
        const SMember& m = members[k];
        std::vector<uint8_t> packed = m.data;
        if (packIt) {
            z_stream z{};
            // Negative window bits leave out the zlib header and trailer, as ZIP's method 8
            // requires.
            deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            // Room for the worst case lets a single Z_FINISH call complete the stream.
            packed.resize(deflateBound(&z, m.data.size()));
            z.next_in = const_cast<Bytef*>(m.data.data());
            z.avail_in = static_cast<uInt>(m.data.size());
            z.next_out = packed.data();
            z.avail_out = static_cast<uInt>(packed.size());
            ::deflate(&z, Z_FINISH);
            packed.resize(z.total_out);
            deflateEnd(&z);
        }
        uint32_t crc = crc32(0, m.data.data(), static_cast<uInt>(m.data.size()));
        // Both headers get the changed value, so they agree with each other and only the data
        // contradicts them.
        if (damageCrc && k == 0) crc ^= 1;
        // An explicit method changes only the label; the bytes stay stored or deflated as packIt
        // chose.
        const uint16_t how = method != 0xFFFF ? method : (packIt ? 8 : 0);
        // Must be taken before the local header is appended, since the directory entry points to
        // that header.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        PutLe(&out, 0x04034b50, 4);
        PutLe(&out, 20, 2);
        PutLe(&out, 0, 2);
        PutLe(&out, how, 2);
        PutLe(&out, 0, 4);
        PutLe(&out, crc, 4);
        PutLe(&out, packed.size(), 4);
        PutLe(&out, m.data.size(), 4);
        PutLe(&out, m.name.size(), 2);
        PutLe(&out, 0, 2);
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.insert(out.end(), packed.begin(), packed.end());
        PutLe(&dir, 0x02014b50, 4);
        PutLe(&dir, 20, 2);
        PutLe(&dir, 20, 2);
        PutLe(&dir, 0, 2);
        PutLe(&dir, how, 2);
        PutLe(&dir, 0, 4);
        PutLe(&dir, crc, 4);
        PutLe(&dir, packed.size(), 4);
        PutLe(&dir, m.data.size(), 4);
        PutLe(&dir, m.name.size(), 2);
        PutLe(&dir, 0, 2);
        PutLe(&dir, 0, 2);
        PutLe(&dir, 0, 2);
        PutLe(&dir, 0, 2);
        PutLe(&dir, 0, 4);
        PutLe(&dir, offset, 4);
        dir.insert(dir.end(), m.name.begin(), m.name.end());
    }
    const uint32_t dirAt = static_cast<uint32_t>(out.size());
    out.insert(out.end(), dir.begin(), dir.end());
    PutLe(&out, 0x06054b50, 4);
    PutLe(&out, 0, 2);
    PutLe(&out, 0, 2);
    PutLe(&out, members.size(), 2);
    PutLe(&out, members.size(), 2);
    PutLe(&out, dir.size(), 4);
    PutLe(&out, dirAt, 4);
    PutLe(&out, 0, 2);
    return out;
}
