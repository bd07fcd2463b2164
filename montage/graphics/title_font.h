// Font files of titles: the lookup shared by the title pre-renderers and drawtext, the Linux
// stand-ins of the Windows font files that projects store, and glyph outlines of a text read
// straight from a font file.
// find_title_font_file is safe from any thread; a TitleFont belongs to the thread that made it.
#pragma once

#include "montage/model/title_records.h"

#include <QByteArray>
#include <QPainterPath>
#include <QRawFont>
#include <QString>

#include <filesystem>
#include <optional>

namespace vemo::montage {

// True when a file-system entry of any type has this name; a failed query counts as none.
bool font_path_exists(const std::filesystem::path& path);

// The installed file that stands for a Windows font file a project names
// ("C:\Windows\Fonts\times.ttf" -> Liberation Serif's regular face, "seguisb.ttf" -> a bold
// DejaVu Sans face); nullopt for other names or when no stand-in is installed.
std::optional<std::filesystem::path> windows_font_stand_in(const std::string& stored_file);

// The font file of a title: its `font_file` when that exists (the stored bytes as a path, UTF-8
// or not), else that file's installed stand-in, else the stand-in of Segoe UI's file, then of
// Arial's. Throws std::runtime_error "no usable
// TrueType font file was found for the titles" when none exists.
std::filesystem::path find_title_font_file(const vemo::Title& title);

// A font file loaded once, glyphs sized per call. Lines break at '\n' (a '\r' before it is
// dropped); line spacing is ascent + descent + leading.
class TitleFont {
public:
    // Reads and parses the file; false when it cannot be read or holds no usable font.
    bool load(const std::filesystem::path& file);
    // Another handle over the same bytes, for another thread.
    bool load_bytes(const QByteArray& bytes);
    const QByteArray& bytes() const { return bytes_; }

    // The outlines of text at em size `em` pixels: every line's glyphs from x = 0 (or centred
    // within the widest line when `centred`), the first baseline at the ascent below y = 0.
    // `box` receives the layout box: the widest advance by the line count x line spacing.
    QPainterPath layout(const QString& text, float em, bool centred, QRectF* box) const;

private:
    QByteArray bytes_;
    mutable QRawFont font_;
};

} // namespace vemo::montage
