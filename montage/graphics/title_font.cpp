#include "montage/graphics/title_font.h"

#include "platform/fonts.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace vemo::montage {
namespace {

struct WindowsFontFile {
    std::string_view file; // lower case
    std::string_view family;
    bool bold;
    bool italic;
};

// The font files of the themes and of the title defaults, and their bold and italic siblings.
constexpr std::array<WindowsFontFile, 14> kWindowsFonts{{
    {"segoeui.ttf", "Segoe UI", false, false},
    {"segoeuib.ttf", "Segoe UI", true, false},
    {"segoeuii.ttf", "Segoe UI", false, true},
    {"seguisb.ttf", "Segoe UI Semibold", true, false},
    {"arial.ttf", "Arial", false, false},
    {"arialbd.ttf", "Arial", true, false},
    {"ariali.ttf", "Arial", false, true},
    {"times.ttf", "Times New Roman", false, false},
    {"timesbd.ttf", "Times New Roman", true, false},
    {"timesi.ttf", "Times New Roman", false, true},
    {"tahoma.ttf", "Tahoma", false, false},
    {"tahomabd.ttf", "Tahoma", true, false},
    {"consola.ttf", "Consolas", false, false},
    {"consolab.ttf", "Consolas", true, false},
}};

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast matters because std::tolower is undefined for negative values, which bytes above
    // 127 can be as plain char.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

constexpr const char* kSegoeUi = "C:\\Windows\\Fonts\\segoeui.ttf";
constexpr const char* kArial = "C:\\Windows\\Fonts\\arial.ttf";

} // namespace

bool font_path_exists(const std::filesystem::path& path) {
    if (path.empty())
        return false;
    // With an error code the query does not throw; an entry that cannot be examined counts as
    // absent.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status);
}

std::optional<std::filesystem::path> windows_font_stand_in(const std::string& stored_file) {
    // Cuts at either slash, since std::filesystem does not split at backslashes on Linux:
    // "C:\Windows\Fonts\Times.TTF" becomes "times.ttf". A name without a slash is used whole.
    const size_t cut = stored_file.find_last_of("\\/");
    const std::string name =
        lower(cut == std::string::npos ? stored_file : stored_file.substr(cut + 1));
    for (const WindowsFontFile& known : kWindowsFonts) {
        if (name != known.file)
            continue;
        auto file = vemo::platform::font_file_for(known.family, known.bold, known.italic);
        // The installed file is checked again on disk. A known name with no file ends the search,
        // as no other row has the same name.
        if (file && font_path_exists(*file))
            return file;
        return std::nullopt;
    }
    return std::nullopt;
}

std::filesystem::path find_title_font_file(const vemo::Title& title) {
    const std::filesystem::path own(title.font_file);
    if (font_path_exists(own))
        return own;
    // The title's own name goes first to keep its style: "arialbd.ttf" asks for bold Arial before
    // the regular face of Segoe UI is tried.
    for (const std::string& candidate :
         {title.font_file, std::string(kSegoeUi), std::string(kArial)})
        if (auto stand_in = windows_font_stand_in(candidate))
            return *stand_in;
    throw std::runtime_error("no usable TrueType font file was found for the titles");
}

bool TitleFont::load(const std::filesystem::path& file) {
    // Read through the C++ library: a stored name need not be UTF-8, and QString would mangle it.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file is the normal way out of the read, so only a real I/O error is
    // refused.
    if (in.bad())
        return false;
    return load_bytes(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

bool TitleFont::load_bytes(const QByteArray& bytes) {
    bytes_ = bytes;
    // 64 is only a starting size, as layout sets its own. The font is replaced even when the new
    // bytes are unusable, so a failure here does not keep the previous one.
    font_ = QRawFont(bytes_, 64);
    return font_.isValid();
}

QPainterPath TitleFont::layout(const QString& text, float em, bool centred, QRectF* box) const {
    QPainterPath path;
    if (box)
        *box = QRectF();
    // The negated test also turns away a NaN size.
    if (!font_.isValid() || !(em > 0))
        return path;
    // Changes the shared font_ although the method is const, so two threads must not call layout
    // on one object.
    font_.setPixelSize(em);
    const qreal ascent = font_.ascent();
    qreal spacing = font_.ascent() + font_.descent() + font_.leading();
    if (!(spacing > 0))
        spacing = 1.5 * em;

    QStringList lines = text.split(QLatin1Char('\n'));
    struct Line {
        QList<quint32> glyphs;
        QList<QPointF> advances;
        qreal width = 0;
    };
    // All lines are measured before any is placed, because centring needs the widest: with 200 as
    // the widest, a line of 120 starts at x = 40.
    std::vector<Line> laid;
    qreal widest = 0;
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        Line l;
        l.glyphs = font_.glyphIndexesForString(line);
        l.advances = font_.advancesForGlyphIndexes(l.glyphs, QRawFont::KernedAdvances);
        for (const QPointF& a : l.advances)
            l.width += a.x();
        widest = std::max(widest, l.width);
        laid.push_back(std::move(l));
    }
    for (size_t i = 0; i < laid.size(); ++i) {
        const Line& l = laid[i];
        qreal x = centred ? (widest - l.width) / 2 : 0;
        const qreal baseline = ascent + spacing * static_cast<qreal>(i);
        for (qsizetype g = 0; g < l.glyphs.size(); ++g) {
            QPainterPath glyph = font_.pathForGlyph(l.glyphs[g]);
            if (!glyph.isEmpty())
                path.addPath(glyph.translated(x, baseline));
            // The pen moves on for glyphs without an outline too, which is how spaces keep their
            // width.
            x += l.advances[g].x();
        }
    }
    // Built from advances and line spacing, not from the ink. Empty text still splits into one
    // line and gives a box of zero width and one spacing high.
    if (box)
        *box = QRectF(0, 0, widest, spacing * static_cast<qreal>(laid.size()));
    return path;
}

} // namespace vemo::montage
