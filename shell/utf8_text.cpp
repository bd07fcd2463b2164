/*
 * Converts between UTF-8 and UTF-16 one character at a time, copying ASCII directly and leaving
 * the rest to the engine's decoder and encoder, with U+FFFD in place of what cannot be converted.
 */
#include "shell/utf8_text.h"

#include "engine/runtime/text.h"

namespace vemo::gui {

QString from_utf8(std::string_view text) {
    QString out;
    if (text.empty())
        return out;
    // One unit per byte is an upper bound: even a four-byte sequence gives only two units.
    out.reserve(static_cast<qsizetype>(text.size()));
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out.append(QChar(byte));
            ++i;
            continue;
        }
        const Utf8Char c = decode_utf8(text, i);
        i += c.length;
        if (!c.valid) {
            out.append(QChar::ReplacementCharacter);
            continue;
        }
        if (c.code < 0x10000) {
            out.append(QChar(static_cast<char16_t>(c.code)));
        } else {
            // Code points from 0x10000 need two units, high half first: U+1F600 becomes D83D DE00.
            out.append(QChar(QChar::highSurrogate(c.code)));
            out.append(QChar(QChar::lowSurrogate(c.code)));
        }
    }
    return out;
}

std::string to_utf8(QStringView text) {
    std::string out;
    if (text.isEmpty())
        return out;
    out.reserve(static_cast<std::size_t>(text.size()));
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
            continue;
        }
        // The bound is tested before the next unit is read, and the extra step below keeps the low
        // half from being converted again.
        if (QChar::isHighSurrogate(unit) && i + 1 < n &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            append_utf8(out, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
            continue;
        }
        append_utf8(out, QChar::isSurrogate(unit) ? char32_t{0xFFFD} : char32_t{unit});
    }
    return out;
}

} // namespace vemo::gui
