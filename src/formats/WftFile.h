// The wavefront text file (.wft) of the open-source interferogram-analysis program: line 1 the
// number of columns, line 2 the number of rows, then columns x rows values in waves, the bottom
// row of the picture first; then the lines
//   outside ellipse CX CY RX RY       the pupil (pixels; y down from the top row)
//   obstruction ellipse CX CY RX RY   when there is one
//   DIAM <mm>, ROC <mm>, Lambda <nm>
//   Do Not use null                   the wavefront is already nulled against the target conic
// The program reads the values as whitespace-separated numbers, the outline's third number as
// its radius, the obstruction's third number as its radius, and any line starting with
// "Do Not use null" (its own writer adds a "1") as the null switch.
#pragma once

#include <string>

#include "WavefrontMap.h"

// The file's text, LF line ends, one value a line as the program writes it.
std::string FormatWft(const SWavefrontMap& map);
// False with "line N: what is wrong" when the text is no wavefront file; *map unchanged.
bool ParseWft(const std::string& text, SWavefrontMap* map, std::string* error);
// Reads at most 256 MiB; errors name the file.
bool ReadWftFile(const std::string& path, SWavefrontMap* map, std::string* error);
bool WriteWftFile(const std::string& path, const SWavefrontMap& map, std::string* error);
