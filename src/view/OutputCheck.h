// Why a file the user chose for a window's output must not be written: it is one of the files
// open as inputs (the test data file, the mirror file and the tests it names), which the save
// would replace. The program knows which files those are; the windows ask it before writing.
#pragma once

#include <functional>
#include <optional>
#include <string>

// Nothing when `path` may take the output; else the message, which ends "Nothing was written."
using OutputCheck = std::function<std::optional<std::string>(const std::string& path)>;
