// numpy's .npy array format: the magic "\x93NUMPY", a version, a header that is a Python dict
// literal {'descr': '<f8', 'fortran_order': False, 'shape': (256, 256), } padded with blanks,
// then the values. Read here: floats of 4 and 8 bytes, integers of 1 to 8 bytes and booleans,
// either byte order, C (row-major) or Fortran (column-major) order, any number of dimensions
// (a scalar has the shape ()). Object arrays, strings, complex numbers and structured types
// are refused with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SNpyArray {
    std::vector<size_t> shape;   // () for a scalar
    std::vector<double> values;  // in C order, whatever the file's order
    // The element count of the shape.
    size_t Count() const;
};

bool ParseNpy(const std::vector<uint8_t>& bytes, SNpyArray* array, std::string* error);
