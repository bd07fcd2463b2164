/*
 * Text is broken into lines with QTextLayout and the outlines of its glyphs are gathered into one
 * path. text_outline_path drives the work: it normalises line breaks, lays the text out, trims and
 * lays out again if the lines are too high, and then moves the glyphs to their place in the
 * rectangle. Measuring happens against a 96-dpi device, which undoes the pixel-to-point conversion
 * in text_font, so both must keep the same resolution.
 */
#include "montage/graphics/text_layout.h"

#include "platform/fonts.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vemo::montage {
namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// Layout in pixels: a point size against a 96-dpi device gives an em of exactly em_pixels,
// also for fractional sizes, which QFont::setPixelSize (an int) cannot carry.
QImage pixel_device() {
    // 3780 dots per metre * 0.0254 = 96.01, which is 96 dpi in whole dots.
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    device.setDotsPerMeterX(3780);
    device.setDotsPerMeterY(3780);
    return device;
}

QString prepared_text(const QString& text) {
    QString out = text;
    // Pairs must go first, or a "\r\n" would turn into two line breaks. QTextLayout handles one
    // paragraph and breaks at a line separator, not at "\n", hence the last replacement.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    out.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return out;
}

// A QTextLine is a handle into its QTextLayout, so these lines are usable only while that layout
// exists.
struct Lines {
    std::vector<QTextLine> lines;
    double height = 0;
};

Lines lay_out(QTextLayout& layout, double width) {
    Lines out;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides how much text the line takes, so it has to be set before the height is
        // read and the next line is created.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, out.height));
        out.height += line.height();
        out.lines.push_back(line);
    }
    layout.endLayout();
    return out;
}

// The rest of the text from `from` cut at the last word boundary that leaves room for the
// ellipsis; within the first word when no word boundary fits.
QString trimmed_with_ellipsis(const QString& rest, const QFontMetricsF& metrics, double width) {
    auto fits = [&](const QString& s) { return metrics.horizontalAdvance(s + kEllipsis) <= width; };
    QString best;
    bool found = false;
    for (qsizetype i = 1; i < rest.size(); ++i) {
        // Only the first space of a run ends a word, so a candidate never ends in a space.
        if (!rest[i].isSpace() || rest[i - 1].isSpace())
            continue;
        const QString candidate = rest.left(i);
        // Longer candidates are wider still, so the search can stop here.
        if (!fits(candidate))
            break;
        best = candidate;
        found = true;
    }
    if (!found) {
        // Tries the longest piece first. If not even one character fits, best stays empty and the
        // result is the ellipsis alone.
        for (qsizetype n = rest.size(); n > 0; --n) {
            if (fits(rest.left(n))) {
                best = rest.left(n);
                break;
            }
        }
    }
    return best.trimmed() + kEllipsis;
}

} // namespace

TextFormat centred_text_format() {
    return TextFormat{Qt::AlignCenter, true, true};
}

QString installed_font_family(std::string_view stored_name) {
    return QString::fromStdString(vemo::platform::resolve_font_family(stored_name));
}

QFont text_font(const QString& family, int style, float em_pixels, bool design_bold) {
    QFont font(family);
    font.setFamilies({family});
    // 40 pixels become 30 points, which are 40 pixels again at 96 dpi. The lower bound keeps the
    // size above zero, as QFont requires.
    font.setPointSizeF(std::max(0.01, double(em_pixels) * 72.0 / 96.0));
    // The stored bold bit outranks design_bold, which by itself gives only DemiBold.
    font.setWeight(((style & kFontBold) != 0) ? QFont::Bold
                   : design_bold              ? QFont::DemiBold
                                              : QFont::Normal);
    font.setItalic((style & kFontItalic) != 0);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

bool text_is_right_to_left(const QString& text) {
    // The comparison is by UTF-16 unit. Surrogates lie above this range, so characters beyond
    // U+FFFF do not count.
    for (QChar c : text)
        if (c.unicode() >= 0x0590 && c.unicode() <= 0x08FF)
            return true;
    return false;
}

QPainterPath text_outline_path(const QString& text, const QFont& font, const QRectF& layout,
                               const TextFormat* format, QRectF* measured) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill); // glyph contours may overlap; they never cut holes
    if (measured != nullptr)
        *measured = QRectF();
    if (text.isEmpty())
        return path;
    const TextFormat fmt = format != nullptr ? *format : TextFormat{};
    const double width = std::max(1.0, layout.width());
    QImage device = pixel_device();

    QTextOption option;
    option.setWrapMode(fmt.wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setAlignment(fmt.alignment & Qt::AlignHorizontal_Mask);
    option.setUseDesignMetrics(true);

    QString shown = prepared_text(text);
    auto text_layout = std::make_unique<QTextLayout>(shown, font, &device);
    text_layout->setTextOption(option);
    Lines lines = lay_out(*text_layout, width);

    // A single line is left untrimmed, even when it is higher than the rectangle.
    if (fmt.ellipsis && lines.height > layout.height() && lines.lines.size() > 1) {
        size_t fit = 0;
        double bottom = 0;
        // Counts the lines that fit whole: with 23 px lines in 55 px, 46 fits and 69 does not, so
        // fit is 2. The first line is kept below even if it is too high by itself.
        while (fit < lines.lines.size() && bottom + lines.lines[fit].height() <= layout.height())
            bottom += lines.lines[fit++].height();
        fit = std::max<size_t>(fit, 1);
        if (fit < lines.lines.size()) {
            // Read before the layout is replaced, because that ends the old lines. The last
            // visible line is cut from all the text that follows its start, including the hidden
            // lines.
            const int start = lines.lines[fit - 1].textStart();
            const QFontMetricsF metrics(font, &device);
            shown = shown.left(start) + trimmed_with_ellipsis(shown.mid(start), metrics, width);
            text_layout = std::make_unique<QTextLayout>(shown, font, &device);
            text_layout->setTextOption(option);
            lines = lay_out(*text_layout, width);
            if (lines.lines.size() > fit)
                lines.lines.resize(fit);
            // Lines may have been dropped, and the vertical alignment below needs the height of
            // those that remain.
            lines.height = 0;
            for (const QTextLine& line : lines.lines)
                lines.height += line.height();
        }
    }

    double top = layout.y();
    // Two lines of 23 px in 55 px start 4.5 px down. If the text is higher than the rectangle the
    // shift is negative and it sticks out equally above and below.
    if (fmt.alignment & Qt::AlignVCenter)
        top += (layout.height() - lines.height) / 2;
    else if (fmt.alignment & Qt::AlignBottom)
        top += layout.height() - lines.height;
    const QPointF origin(layout.x(), top);

    QRectF box;
    for (const QTextLine& line : lines.lines) {
        // The natural rectangle covers the text's own width, not the full line width, so the
        // measured box fits closely around the lines.
        box = box.united(line.naturalTextRect().translated(origin));
        // A line can hold several runs, for instance when a fallback font supplies some
        // characters, so the raw font is taken from the run.
        for (const QGlyphRun& run : line.glyphRuns()) {
            const QRawFont raw = run.rawFont();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
                QPainterPath glyph = raw.pathForGlyph(glyphs[i]);
                // Spaces have no outline.
                if (glyph.isEmpty())
                    continue;
                glyph.translate(positions[i] + origin);
                path.addPath(glyph);
            }
        }
    }
    if (measured != nullptr)
        *measured = box;
    return path;
}

} // namespace vemo::montage
