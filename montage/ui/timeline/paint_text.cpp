// The texts and steps the timeline painter shows: ruler labels and steps, thumbnail time
// quantisation, list-text cleaning and the captions of the summary rows.
#include "montage/model/keyframes.h"
#include "montage/model/timeline.h"
#include "montage/ui/controls/names.h"
#include "montage/ui/timeline/paint.h"
#include "shell/bidi_text.h"
#include "shell/draw.h"
#include "shell/ui_text.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vemo::gui {
namespace {

QString fixed(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}

QString signed_fixed(double v, int decimals) {
    QString s = QString::number(v, 'f', decimals);
    if (!s.startsWith(QLatin1Char('-')))
        s.prepend(QLatin1Char('+'));
    return s;
}

} // namespace

// Minutes are padded only once there are hours: 65 gives "1:05", while 3725.4 with tenths gives
// "1:02:05.4". Negative and non-finite times read as 0.
QString format_ruler_time(double t, bool tenths) {
    const double clamped = std::isfinite(t) ? std::max(t, 0.0) : 0.0;
    // The small addend lets a time just under a whole second count as that second, so 2.9999999
    // floors to 3. The cap keeps the value within the range of long long, outside which the cast
    // is undefined.
    const long long s = static_cast<long long>(std::floor(std::min(clamped, 9.0e15) + 0.000001));
    const long long h = s / 3600;
    QString text = h > 0 ? QStringLiteral("%1:%2:%3")
                               .arg(h)
                               .arg(s / 60 - 60 * h, 2, 10, QLatin1Char('0'))
                               .arg(s % 60, 2, 10, QLatin1Char('0'))
                         : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    if (tenths) {
        const long long d = std::llround((clamped - static_cast<double>(s)) * 10) % 10;
        text += QLatin1Char('.') + QString::number(std::max(d, 0LL));
    }
    return text;
}

// The table ascends, so the first step that fits is the smallest; past the table the answer stays
// 14400.
double ruler_major_step(double visible, int band_width, int dpi) {
    static constexpr std::array<double, 18> kSteps = {
        0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400};
    // Seconds covered by the scaled 72 units. If the scaling leaves 72 as it is, a band 600 wide
    // showing 60 s wants 7.2 s and gets 10. The floor of 1 avoids a division by zero.
    const double wanted = scale_dip(72, dpi) * visible / std::max(band_width, 1);
    for (double step : kSteps)
        if (step >= wanted)
            return step;
    return 14400;
}

double thumbnail_quantum(double seconds) {
    static constexpr std::array<double, 14> kSteps = {0.04, 0.1, 0.25, 0.5, 1,   2,   5,
                                                      10,   15,  30,   60,  120, 300, 600};
    for (double step : kSteps)
        if (step >= seconds)
            return step;
    return 600;
}

// Takes the middle of the tile, cut at the clip's end, and maps it into the source. With start 10,
// end 20, t 18, step 4, speed 2, in 3 and quantum 5, the middle is 19, the source time 9 * 2 + 3 =
// 21 and the result 20000 ms, given a long enough source.
std::int64_t thumbnail_tile_time_ms(const Clip& clip, double start, double end, double t,
                                    double step, double quantum) {
    const double speed = std::clamp(clip.speed, 0.25, 4.0);
    double s = ((std::min(end, t + step) + t) / 2 - start) * speed + clip.in;
    // A clip that plays to the end keeps out at 0: its tiles still walk through the source.
    const double out = effective_out(clip.in, clip.out, clip.source_duration);
    // std::clamp requires an upper bound not below the lower one, hence the max with clip.in.
    s = std::clamp(s, clip.in, std::max(out, clip.in));
    // Aims at least 0.05 s before the source's end; a duration of 0.1 s or less, 0 included, sets
    // no such limit.
    if (clip.source_duration > 0.1)
        s = std::min(s, clip.source_duration - 0.05);
    if (!std::isfinite(s) || quantum <= 0)
        return 0;
    return std::llround(std::round(std::max(s, 0.0) / quantum) * quantum * 1000);
}

// Each CR or LF becomes its own space, so a CR LF pair leaves two. A negative max means no limit,
// and the ellipsis comes on top of max: 32 can give 33 characters.
QString sanitize_list_text(const QString& text, int max) {
    QString out = text;
    out.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (max >= 0 && out.size() > max) {
        out.truncate(max);
        out += QChar(0x2026);
    }
    return out;
}

void append_with_separator(QString& text, const QString& part) {
    if (part.isEmpty())
        return;
    if (!text.isEmpty())
        text += QStringLiteral(" · ");
    text += part;
}

QString file_label(const std::filesystem::path& path, int max) {
    const std::u8string name = path.filename().u8string();
    return sanitize_list_text(
        from_utf8(std::string_view(reinterpret_cast<const char*>(name.data()), name.size())), max);
}

// The number goes in first because each arg() call fills the lowest marker left: a name containing
// "%1", inserted earlier, would be altered by the next call.
QString numbered_caption(std::size_t number, const QString& name) {
    return QStringLiteral("%1: %2").arg(number).arg(ui_is_rtl() ? isolated(name) : name);
}

QString music_caption(const std::filesystem::path& music) {
    const QString name = file_label(music, 32);
    return ui_text(TextId::music_file) + QStringLiteral(": ") +
           (ui_is_rtl() ? isolated(name) : name);
}

QString title_caption(std::size_t number, const QString& text) {
    const QString caption = QStringLiteral("Text ") + numbered_caption(number, text);
    return ui_is_rtl() ? isolated_ltr(caption) : caption;
}

// boundary counts from 0 while clips are numbered from 1, so boundary 2 names clips 3 and 4. Empty
// names fall back to transition_name_text(0).
QString transition_chip_text(int boundary, const QString& names) {
    const QString chip =
        clip_pair_text(boundary + 1, boundary + 2) + QStringLiteral(": ") +
        (names.isEmpty() ? transition_name_text(0) : sanitize_list_text(names, 32));
    return ui_is_rtl() ? isolated_rtl(chip) : chip;
}

// A setting is named only when it differs from neutral, 0 for brightness but 1 for contrast and
// saturation, so an untouched grade gives an empty caption.
QString filters_row_caption(const MontageProject& project) {
    const Grade& g = project.grade;
    QString caption;
    if (g.brightness != 0)
        append_with_separator(caption, ui_text(TextId::brightness) + QLatin1Char(' ') +
                                           signed_fixed(g.brightness, 2));
    if (g.contrast != 1)
        append_with_separator(caption,
                              ui_text(TextId::contrast) + QLatin1Char(' ') + fixed(g.contrast, 2));
    if (g.saturation != 1)
        append_with_separator(caption, ui_text(TextId::saturation) + QLatin1Char(' ') +
                                           fixed(g.saturation, 2));
    if (g.grayscale)
        append_with_separator(caption, ui_text(TextId::grayscale));
    if (g.grain > 0)
        append_with_separator(caption,
                              ui_text(TextId::film_grain) + QLatin1Char(' ') + fixed(g.grain, 0));
    if (g.vhs)
        append_with_separator(caption, ui_text(TextId::vhs_shift));
    return caption;
}

// A music file takes the opening place over clip audio. With neither the caption stays empty,
// since every later part needs one of them.
QString music_row_caption(const MontageProject& project) {
    const ProjectAudio& a = project.audio;
    const bool music = !a.music.empty();
    const bool clips = !project.clips.empty();
    QString caption;
    if (music)
        caption = music_caption(a.music);
    else if (clips)
        caption = QStringLiteral("Clip audio");
    // One fade above 0 shows both: fade_in 0 with fade_out 1.5 reads "Fade in 0.0s / out 1.5s".
    if ((music || clips) && (a.fade_in > 0 || a.fade_out > 0)) {
        if (!caption.isEmpty())
            caption += QStringLiteral(" · ");
        caption +=
            QStringLiteral("Fade in %1s / out %2s").arg(fixed(a.fade_in, 1), fixed(a.fade_out, 1));
    }
    if (music && a.duck)
        caption += QStringLiteral(" · Duck");
    if (music)
        caption += QStringLiteral(" · ") + ui_text(TextId::volume) + QLatin1Char(' ') +
                   fixed(a.music_volume * 100, 0) + QLatin1Char('%');
    if (clips && a.mute)
        caption += QStringLiteral(" · ") + ui_text(TextId::mute_original_audio);
    return caption;
}

QString audio_effects_caption(const AudioClip& clip, double playhead) {
    const double length = audio_clip_length(clip);
    const bool keyed = !clip.volume_keyframes.empty();
    double v = clip.volume;
    // Keyframe times count from the clip's start: for a clip at 10 s, a playhead at 12.5 reads the
    // volume at 2.5. The end is exclusive, and outside the clip the plain volume is used even when
    // keyframes exist.
    if (playhead >= clip.start && playhead < clip.start + length)
        v = keyed ? volume_keyframe_at(clip, playhead - clip.start).volume : clip.volume;
    QString caption;
    // A keyed clip shows its volume even at 100%; otherwise a difference within half a percent is
    // left out.
    if (std::abs(v - 1) > 0.005 || keyed)
        append_with_separator(caption, ui_text(TextId::volume) + QLatin1Char(' ') +
                                           fixed(v * 100, 0) + QLatin1Char('%'));
    const std::array<std::pair<double, TextId>, 3> eq = {
        std::pair{clip.eq_low_db, TextId::low_eq_100_hz},
        {clip.eq_mid_db, TextId::mid_eq_1_khz},
        {clip.eq_high_db, TextId::high_eq_8_khz}};
    // The threshold is half of the one decimal shown, so gains that would print as 0.0 dB are
    // skipped.
    for (const auto& [gain, id] : eq)
        if (std::abs(gain) > 0.05)
            append_with_separator(caption, ui_text(id) + QLatin1Char(' ') + signed_fixed(gain, 1) +
                                               QStringLiteral(" dB"));
    if (clip.noise_reduction)
        append_with_separator(caption, ui_text(TextId::noise_reduction));
    if (clip.fade_in > 0.001)
        append_with_separator(caption, ui_text(TextId::fade_in) + QLatin1Char(' ') +
                                           fixed(clip.fade_in, 1) + QLatin1Char('s'));
    if (clip.fade_out > 0.001)
        append_with_separator(caption, ui_text(TextId::fade_out) + QLatin1Char(' ') +
                                           fixed(clip.fade_out, 1) + QLatin1Char('s'));
    return caption;
}

// Every badge brings its own leading separator, so the result fits directly behind a caption;
// without animations or effects it is empty.
QString title_badges(const Title& title) {
    QString badges;
    for (std::int32_t kind : title_animation_list(title))
        badges += QStringLiteral(" · ") + ui_text(title_animation_name_id(kind));
    for (std::int32_t kind : title_effect_list(title))
        badges += QStringLiteral(" · ") + ui_text(text_effect_name_id(kind));
    return badges;
}

} // namespace vemo::gui
