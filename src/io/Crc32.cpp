/*
 * Runs zlib's crc32 over pieces of at most 1 GiB, which fit its uInt length; zero bytes return crc
 * unchanged.
 */
#include "Crc32.h"

#include <zlib.h>

#include <algorithm>

uint32_t Crc32(const void* data, size_t size, uint32_t crc) {
    uLong c = crc;
    const auto* p = static_cast<const Bytef*>(data);
    while (size > 0) {
        const uInt chunk = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
        c = crc32(c, p, chunk);
        p += chunk;
        size -= chunk;
    }
    return static_cast<uint32_t>(c);
}
