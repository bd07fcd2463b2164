/*
 * Turns numbers from the media probe and the preview's clock into short display strings. The
 * functions keep no state; values that are unknown or make no sense come out as a dash or as zero,
 * so callers need not check them first.
 */
#include "preview/preview_text.h"

#include "shell/ui_text.h"

#include <cmath>

namespace vemo::gui {

namespace {
const QString kDash = QStringLiteral("\u2014");
}

QString format_timestamp(double seconds) {
    const double t = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    // Rounding to milliseconds before splitting lets the carry run through all fields: 59.9996
    // becomes 60000 ms and reads 00:01:00.000, not 00:00:60.000.
    const long long ms = std::llround(t * 1000.0);
    return QString::asprintf("%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60,
                             ms / 1000 % 60, ms % 1000);
}

QString format_dimensions(std::int32_t width, std::int32_t height) {
    if (width < 1 || height < 1)
        return kDash;
    return QString::asprintf("%d \u00D7 %d", width, height);
}

QString format_file_size(std::uint64_t bytes) {
    // Whole division, so anything under 1024 bytes reads "0 KB".
    if (bytes < 1048576ull)
        return QString::asprintf("%llu KB", static_cast<unsigned long long>(bytes / 1024));
    if (bytes < 1073741824ull)
        return QString::asprintf("%.1f MB", static_cast<double>(bytes) / 1048576.0);
    return QString::asprintf("%.2f GB", static_cast<double>(bytes) / 1073741824.0);
}

QString audio_summary_text(const MediaDetails& d) {
    if (!d.has_audio)
        return kDash;
    QString text = d.audio_codec.empty() ? QStringLiteral("audio") : from_utf8(d.audio_codec);
    // Whole division: 44100 Hz reads as 44 kHz.
    if (d.sample_rate > 0)
        text += QStringLiteral(" \u00B7 %1 kHz").arg(d.sample_rate / 1000);
    if (d.channels > 0)
        text += QStringLiteral(" \u00B7 %1 ch").arg(d.channels);
    return text;
}

QString trim_label_text(TextId text_id, double seconds) {
    // The marks keep the digits and colons in order when the label sits in right-to-left text.
    return ui_text(text_id) + QLatin1Char(' ') + kLeftToRightMark +
           (seconds >= 0 ? format_timestamp(seconds) : kDash) + kLeftToRightMark;
}

QString format_bit_rate(std::int64_t bps) {
    if (bps <= 0)
        return kDash;
    if (bps < 1000000)
        return QString::asprintf("%.0f kbps", static_cast<double>(bps) / 1000.0);
    return QString::asprintf("%.1f Mbps", static_cast<double>(bps) / 1000000.0);
}

} // namespace vemo::gui
