// Grey pictures of more than 8 bits as the 24-bit frames the analysis reads.
//
// The frames the program analyses are 8 bits a channel, and the analysis adds blue, green and
// red of every pixel. A deeper grey level is scaled to 8 bits where the picture comes in, the
// sum of the three channels carrying it to a third of an 8-bit level: blue, green and red
// differ by at most one level, and their sum is the level on the scale 0 .. 765.
#pragma once

#include <cstddef>
#include <cstdint>

// n levels of `bits` bits (8 to 16; values above the top are white) into 3n bytes of blue, green
// and red.
void SpreadDeepGrey(const uint16_t* levels, int bits, uint8_t* bgr, size_t n);
