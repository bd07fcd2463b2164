/*
 * Loads a whole file into memory through a standard stream and lets Qt decode it from there; each
 * failure ends in a null image.
 */
#include "montage/graphics/picture_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <fstream>
#include <iterator>
#include <string>

namespace vemo::montage {

QImage read_picture_file(const std::filesystem::path& file) {
    if (file.empty())
        return {};
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // QBuffer reads from data without owning it, so data must outlive the reader.
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    // A photograph from a turned phone is shown as it was taken.
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace vemo::montage
