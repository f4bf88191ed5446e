// CRC-32 as zip and PNG use it (zlib's), over buffers of any size: zlib takes at most 4 GiB a
// call, so larger ones go in pieces.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC of size bytes at data, continuing from crc (0 to start).
uint32_t Crc32(const void* data, size_t size, uint32_t crc = 0);
