/*
 * Keeps a constant table of frame sizes and rates and builds a caption for each row on request. A
 * caption begins with the entry's name, size and rate, then gains words picked from its shape,
 * height and rate. Portrait is tested first, then square, and what is left is treated as
 * landscape. The words are looked up on each call and nothing is cached.
 */
#include "montage/ui/panels/project_templates.h"

#include "shell/ui_text.h"

#include <array>

namespace vemo::gui {
namespace {

// Position is identity: combo rows and export profile numbers are both index + 1, so inserting an
// entry renumbers all that follow. The size is written out, and too few entries would still
// compile, leaving zeroed ones with a null name at the end.
constexpr std::array<ProjectTemplate, 46> kTemplates{{
    {u"8K UHD", 7680, 4320, 60},       {u"8K UHD", 7680, 4320, 30},
    {u"8K UHD", 7680, 4320, 25},       {u"8K UHD", 7680, 4320, 24},
    {u"4K UHD", 3840, 2160, 60},       {u"4K UHD", 3840, 2160, 30},
    {u"4K UHD", 3840, 2160, 25},       {u"4K UHD", 3840, 2160, 24},
    {u"DCI 4K", 4096, 2160, 24},       {u"2K QHD 1440p", 2560, 1440, 60},
    {u"2K QHD 1440p", 2560, 1440, 30}, {u"2K QHD 1440p", 2560, 1440, 25},
    {u"2K QHD 1440p", 2560, 1440, 24}, {u"DCI 2K", 2048, 1080, 24},
    {u"Full HD", 1920, 1080, 60},      {u"Full HD", 1920, 1080, 30},
    {u"Full HD", 1920, 1080, 25},      {u"Full HD", 1920, 1080, 24},
    {u"HD 720p", 1280, 720, 60},       {u"HD 720p", 1280, 720, 30},
    {u"HD 720p", 1280, 720, 25},       {u"HD 720p", 1280, 720, 24},
    {u"qHD 540p", 960, 540, 30},       {u"SD 576p", 1024, 576, 25},
    {u"SD 480p", 854, 480, 30},        {u"SD 480p", 854, 480, 25},
    {u"SD 480p", 854, 480, 24},        {u"SD 4:3", 640, 480, 30},
    {u"360p", 640, 360, 30},           {u"240p", 426, 240, 30},
    {u"144p", 256, 144, 30},           {u"8K 9:16", 4320, 7680, 30},
    {u"4K 9:16", 2160, 3840, 60},      {u"4K 9:16", 2160, 3840, 30},
    {u"2K 9:16", 1440, 2560, 60},      {u"2K 9:16", 1440, 2560, 30},
    {u"Full HD 9:16", 1080, 1920, 60}, {u"Full HD 9:16", 1080, 1920, 30},
    {u"HD 9:16", 720, 1280, 60},       {u"HD 9:16", 720, 1280, 30},
    {u"SD 9:16", 480, 854, 30},        {u"360p 9:16", 360, 640, 30},
    {u"4:5", 1080, 1350, 30},          {u"4K 1:1", 2160, 2160, 30},
    {u"1:1", 1080, 1080, 30},          {u"HD 1:1", 720, 720, 30},
}};

// Descriptor numbers: montage text descriptor + 63.
enum Descriptor : int {
    // These are offsets, not text numbers: 2 fetches text 65 once append_preset_part has added 63.
    kVertical = 2,
    kSquare = 3,
    kHighestQuality = 4,
    kVeryHighQuality = 5,
    kHighQuality = 6,
    kYouTubeAndTv = 7,
    kMediumQuality = 8,
    kSmallFile = 9,
    kCinema = 10,
    kSmoothMotion = 11,
    kInstagramPost = 12,
};

// Already a full text number, so it goes straight to effect_text without the 63.
constexpr int kCustomText = 64;
constexpr QChar kLeftToRightEmbedding(0x202A);
constexpr QChar kPopDirectional(0x202C);
const QString kSeparator = QStringLiteral(" \u00B7 ");

// Keeps name, numbers and units in order inside a right-to-left caption. The closing mark ends the
// embedding, so the text appended afterwards keeps its own direction.
QString left_to_right(const QString& text) {
    return kLeftToRightEmbedding + text + kPopDirectional;
}

// Thresholds run from high to low and the first match wins, so 1440 is kHighQuality and 576 falls
// through to kSmallFile.
int landscape_quality(int height) {
    if (height > 4319)
        return kHighestQuality;
    if (height >= 2160)
        return kVeryHighQuality;
    if (height >= 1440)
        return kHighQuality;
    if (height >= 1080)
        return kYouTubeAndTv;
    if (height >= 720)
        return kMediumQuality;
    return kSmallFile;
}

} // namespace

std::span<const ProjectTemplate> project_templates() {
    return kTemplates;
}

void append_preset_part(QString& label, int descriptor) {
    label += kSeparator + effect_text(descriptor + 63);
}

// Row 15, for example, is Full HD at 60 fps: its caption gets kYouTubeAndTv for height 1080, then
// kSmoothMotion.
QString project_template_label(int index) {
    if (index < 1 || index > static_cast<int>(kTemplates.size()))
        return effect_text(kCustomText);
    const ProjectTemplate& e = kTemplates[static_cast<std::size_t>(index - 1)];
    QString label = left_to_right(QStringLiteral("%1  %2 \u00D7 %3  %4 fps")
                                      .arg(QString::fromUtf16(e.name))
                                      .arg(e.width)
                                      .arg(e.height)
                                      .arg(e.fps));
    if (e.width < e.height) {
        append_preset_part(label, kVertical);
        // Cross-multiplying tests 9:16 without fractions: 1080 × 16 and 1920 × 9 are both 17280.
        // 480 × 854 misses narrowly, 7680 against 7686, so its width is accepted by name.
        if (e.width * 16 == e.height * 9 || e.width == 480)
            label += kSeparator + left_to_right(QStringLiteral("TikTok, Reels, Shorts"));
        else
            append_preset_part(label, kInstagramPost);
        return label;
    }
    if (e.width == e.height) {
        append_preset_part(label, kSquare);
        append_preset_part(label, kInstagramPost);
        return label;
    }
    const bool cinema = e.width == 2048 || e.width == 4096;
    append_preset_part(label, cinema ? kCinema : landscape_quality(e.height));
    // The cinema check stops a wide cinema entry at 24 fps from getting the same word twice. 854 ×
    // 480 at 24 fps is too low for it and keeps only its quality word.
    if (e.fps == 60)
        append_preset_part(label, kSmoothMotion);
    else if (e.fps == 24 && !cinema && e.height >= 720)
        append_preset_part(label, kCinema);
    return label;
}

QString export_profile_label(int profile) {
    return project_template_label(profile);
}

} // namespace vemo::gui
