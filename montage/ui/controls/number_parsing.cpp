#include "montage/ui/controls/number_parsing.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <stdexcept>

namespace vemo::gui {
namespace {

// The C locale as a handle, so that the readers below never see a decimal comma whatever
// LC_NUMERIC the process runs under. Made once, kept for the process.
locale_t c_locale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

struct Read {
    double value = 0;
    bool any = false;   // at least one character was converted
    bool whole = false; // nothing follows the number
    bool range = false; // ERANGE
};

Read read_double(const QByteArray& utf8) {
    Read r;
    const char* begin = utf8.constData();
    char* end = nullptr;
    errno = 0;
    r.value = strtod_l(begin, &end, c_locale());
    r.range = errno == ERANGE;
    r.any = end != begin;
    r.whole = r.any && *end == '\0';
    return r;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

double parse_double_or(const QString& text, double fallback) {
    const Read r = read_double(text.toUtf8());
    if (!r.whole || !std::isfinite(r.value))
        return fallback;
    return r.value;
}

int parse_int_or(const QString& text, int fallback) {
    const QByteArray utf8 = text.toUtf8();
    const char* begin = utf8.constData();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    if (end == begin || *end != '\0')
        return fallback;
    return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max()));
}

double parse_finite_double(const QString& text) {
    const Read r = read_double(text.toUtf8());
    if (!r.any)
        throw std::invalid_argument("invalid stod argument");
    if (r.range)
        throw std::out_of_range("stod argument out of range");
    if (!std::isfinite(r.value))
        throw std::invalid_argument("not a finite number");
    return r.value;
}

int parse_hex_colour(const QString& text, int fallback) {
    qsizetype start = 0;
    while (start < text.size() && text[start] == QLatin1Char('#'))
        ++start;
    if (start == text.size())
        return fallback;
    // The reading of a 32-bit unsigned conversion: white space, a sign, an optional "0x", then
    // hex digits, saturating at 0xFFFFFFFF; a minus sign negates modulo 2^32.
    const QByteArray utf8 = text.mid(start).toUtf8();
    const char* p = utf8.constData();
    while (is_space(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hex_digit(p[2]) >= 0)
        p += 2;
    std::uint64_t value = 0;
    bool any = false, overflow = false;
    for (; hex_digit(*p) >= 0; ++p) {
        any = true;
        value = value * 16 + static_cast<unsigned>(hex_digit(*p));
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
    }
    if (!any)
        return 0;
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    if (negative && !overflow)
        bits = 0u - bits;
    return static_cast<int>(bits & 0xFFFFFFu);
}

double parse_percent(const QString& text, double fallback) {
    if (text.isEmpty())
        return fallback;
    try {
        return std::clamp(parse_finite_double(text) / 100.0, 0.0, 1.0);
    } catch (const std::exception&) {
        return fallback;
    }
}

QString format_duration_text(double seconds) {
    // Beyond ~292 billion years the cast would overflow; such a duration is not a real one.
    const long long s = seconds >= 1 && seconds < 9.2e18 ? static_cast<long long>(seconds) : 0;
    const auto two = [](long long v) {
        return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
    };
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(two(s / 60 % 60)).arg(two(s % 60));
    return QStringLiteral("%1:%2").arg(s / 60).arg(two(s % 60));
}

} // namespace vemo::gui
