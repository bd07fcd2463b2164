#include "artist/picture_reader.h"

#include <QFile>
#include <QImageReader>

#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

namespace vemo::montage {

namespace {

// Qt refuses images over 128 MB by default; a 8000 x 6000 photograph needs 192 MB decoded.
// The limit still stops a crafted header from asking for many gigabytes.
constexpr int picture_allocation_limit_mb = 1024;

void raise_allocation_limit() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (QImageReader::allocationLimit() != 0 &&
            QImageReader::allocationLimit() < picture_allocation_limit_mb)
            QImageReader::setAllocationLimit(picture_allocation_limit_mb);
    });
}

} // namespace

QImage open_picture(const std::filesystem::path& path) {
    raise_allocation_limit();
    // Opened here by its native bytes, so names that are not UTF-8 work too.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("could not open the picture");
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw std::runtime_error("could not open the picture");
    }
    QImageReader reader(&file);
    // A photograph from a turned phone is drawn as it was taken.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        throw std::runtime_error("could not open the picture");
    return image;
}

std::vector<PixelRgb> load_picture_pixels(const QImage& picture, int width, int height,
                                          uint32_t background) {
    const QImage scaled =
        picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
            .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (scaled.isNull() || scaled.width() != width || scaled.height() != height)
        throw std::runtime_error("could not read the picture");

    const float back[3] = {float((background >> 16) & 0xFF), float((background >> 8) & 0xFF),
                           float(background & 0xFF)};
    std::vector<PixelRgb> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(scaled.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = row[x];
            // Premultiplied colour over the background, rounded like an 8-bit compositor.
            const float cover = 1.0f - qAlpha(p) / 255.0f;
            auto over = [&](int channel, float b) {
                return std::min(255.0f, std::round(channel + b * cover)) / 255.0f;
            };
            pixels[x + static_cast<size_t>(y) * width] = {
                over(qRed(p), back[0]), over(qGreen(p), back[1]), over(qBlue(p), back[2])};
        }
    }
    return pixels;
}

} // namespace vemo::montage
