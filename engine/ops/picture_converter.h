// Brings a decoded picture into an encoder's frame: scaled bicubically, turned upright and, when
// the target keeps no alpha, laid over white. Scalers and work frames are kept between calls
// while sizes and formats stay the same. One object per thread.
#pragma once

#include "engine/ff/holders.h"
#include "engine/ff/orientation.h"

namespace vemo::ff {

class PictureConverter {
public:
    // The error contexts of the steps, so each operation reports in its own words.
    struct Texts {
        const char* rgba_frame;     // allocating the RGBA work picture
        const char* rgba_scaler;    // making the scaler into RGBA
        const char* oriented_frame; // allocating the turned RGBA picture
        const char* output_scaler;  // making the scaler into the target
    };

    // `orientation` shows the picture upright (see stream_orientation).
    PictureConverter(Orientation orientation, Texts texts);

    // Fills `target`, whose buffers the caller allocated with the target format and size (the
    // upright size). `flatten` lays transparent pixels over white; `full_range_target` marks YUV
    // targets that hold full-range (JPEG) values. Pictures go through RGBA when they must be
    // turned or flattened, straight into the target otherwise. Throws MediaError (EINVAL) with
    // the matching text when a scaler cannot be made, MediaError when a work picture cannot be
    // allocated.
    void convert(const AVFrame* picture, AVFrame* target, bool flatten, bool full_range_target);

    Orientation orientation() const { return orientation_; }

private:
    // A scaler remade only when the sizes, formats or colour ranges change.
    struct CachedScaler {
        SwsContextPtr context;
        int key[8] = {};
        bool scale(const AVFrame* source, AVFrame* target, bool full_range_target);
    };

    void ensure_rgba(FramePtr& frame, int width, int height, const char* text);

    Orientation orientation_;
    Texts texts_;
    CachedScaler to_rgba_;
    CachedScaler to_target_;
    FramePtr rgba_;
    FramePtr turned_;
};

} // namespace vemo::ff
