// The members of a ZIP archive held in memory, as numpy's .npz files are written: stored or
// deflated members, the sizes and offsets of the central directory (its ZIP64 fields too, which
// numpy forces on every member), each member's CRC-32 checked. Encrypted members, other
// compressions, archives split over several disks and members larger than the limit are
// refused with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SZipMember {
    std::string strName;
    std::vector<uint8_t> data;  // the member's content, inflated
};

// False with the reason when the bytes are no ZIP archive this reader can take apart. No
// member is inflated beyond maxMemberSize bytes.
bool ReadZipArchive(const std::vector<uint8_t>& bytes, size_t maxMemberSize,
                    std::vector<SZipMember>* members, std::string* error);
