// The mirror's two small dialogs: the numbers of a new mirror, and how the mirror stood and
// what was done to it before a test that goes into its notebook.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "mirror/MirrorNotebook.h"

class QWidget;

// Nothing when cancelled; the numbers checked as the mirror file wants them.
std::optional<SMirrorInfo> RunNewMirrorDialog(QWidget* parent, const SMirrorInfo& proposal);
// The orientation in degrees and the polishing note; nothing when cancelled.
std::optional<std::pair<double, std::string>> RunTestOrientationDialog(QWidget* parent, double last);
