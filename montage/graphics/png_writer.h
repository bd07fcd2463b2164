// PNG files of premultiplied canvases, written with straight alpha (RGBA, 8 bits) by FFmpeg's
// PNG encoder at its default settings, as the export graph's overlay reads them.
// One PngWriter per thread; distinct writers share nothing.
#pragma once

#include "engine/ff/holders.h"

#include <QImage>

#include <filesystem>

namespace vemo::montage {

class PngWriter {
public:
    // Throws vemo::ff::MediaError when the encoder cannot be opened for that size.
    PngWriter(int width, int height);

    // Writes the canvas (Format_ARGB32_Premultiplied of the writer's size) to file; false when
    // it cannot be encoded or written.
    bool write(const QImage& canvas, const std::filesystem::path& file);
    // The system's error number of the last failed file write (ENOSPC for a full disk), 0 when
    // the last failure was the encoder's.
    int file_error() const { return file_error_; }

private:
    int width_, height_;
    vemo::ff::CodecContextPtr encoder_;
    vemo::ff::FramePtr frame_;
    vemo::ff::PacketPtr packet_;
    QImage straight_;
    int file_error_ = 0;
};

} // namespace vemo::montage
