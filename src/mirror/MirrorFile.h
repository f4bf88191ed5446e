// The mirror file: one per mirror, JSON, UTF-8. Its layout, version 1:
//
//   { "format": "zonalyze-mirror", "version": 1,
//     "mirror": { "name": "...", "diameter_mm": 150, "obstruction_mm": 20, "roc_mm": 2400,
//                 "target_conic": -1, "tester": "moving-source" | "fixed-source",
//                 "wavelength_nm": 550, "notes": "..." },
//     "next_id": 4,
//     "tests": [ { "id": 1, "date": "2024-05-01T21:15", "orientation_deg": 0,
//                  "note": "10 min W strokes", "excluded": false,
//                  "lum": { "embedded": "<base64>", "sha256": "<hex>", "bytes": 14800 } },
//                { ..., "lum": { "file": "t2.lum", "sha256": "<hex>", "bytes": 14800 } } ] }
//
// Members a reader does not know are passed over, so a later program may add some within the
// version; a file of a later version is refused rather than misread. Saved whole or not at
// all (the old file stays when a save fails).
#pragma once

#include <string>

#include "MirrorNotebook.h"

constexpr int kMirrorFileVersion = 1;

std::string MirrorFileText(const SMirrorNotebook& notebook);
// All or nothing: false with the reason and *notebook unchanged.
bool ParseMirrorFile(const std::string& text, SMirrorNotebook* notebook, std::string* error);

bool SaveMirrorFile(const std::string& path, const SMirrorNotebook& notebook, std::string* error);
bool LoadMirrorFile(const std::string& path, SMirrorNotebook* notebook, std::string* error);
// The folder a mirror file's relative test references start from.
std::string MirrorFileFolder(const std::string& path);
