// Where the view's timer takes its frames from: a camera or the virtual test stand.
#pragma once

#include <string>
#include <vector>

#include "imaging/DibTypes.h"
#include "imaging/IntensityBitmap.h"

class CFrameSource {
public:
    virtual ~CFrameSource() = default;
    // The source is set up (the capture window exists); false shows the not-ready text.
    virtual bool IsReady() const = 0;
    // The current frame DIB, grabbing a fresh one when due; null without a frame block.
    // Valid until the next call or format change.
    virtual const BITMAPINFOHEADER* GetFrame() = 0;
    // (width, height) of the current format; (0, 0) without one.
    virtual CSize GetFrameSize() const = 0;
    // Why the source delivers no frames any more and will not again without being set up
    // anew (a camera server that went away); empty while it works. A running test stops on it.
    virtual std::string Failure() const { return {}; }
    // The camera's automatics that are on (automatic exposure, gain, white balance, a frame
    // rate that changes the exposure): each changes the brightness the test regulates. Empty
    // for a source without such controls.
    virtual std::vector<std::string> AutomaticsOn() const { return {}; }
};
