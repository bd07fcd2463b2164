/*
 * Turns a row, task or preset number into the labels, control ids, row masks and sizes the window
 * works with, by lookup in constant tables. The tables are tied together by position alone: bit i
 * of a task's mask stands for entry i of the row table, and both task tables are indexed by the
 * same task number. An index from outside is brought back into range before a table is read, so a
 * bad stored number gives a valid entry rather than a read past the end.
 */
#include "app/option_rows.h"

#include "app/control_ids.h"

#include "shell/settings.h"
#include "shell/text_id.h"
#include "shell/utf8_text.h"

#include <QString>

#include <algorithm>
#include <array>

namespace vemo::gui {

namespace {

// The order must follow OptionRow, since rows are found by position. Moving an entry also changes
// what the mask bits in kTaskRows select.
constexpr std::array<OptionRowInfo, kOptionRowCount> kRows{{
    {TextId::video_codec, kVideoCodecRowCombo, RowControl::list_combo},
    {TextId::audio_codec, kAudioCodecRowCombo, RowControl::list_combo},
    {TextId::hardware, kHardwareRowCombo, RowControl::list_combo},
    {TextId::preset, kPresetRowCombo, RowControl::list_combo},
    {TextId::quality_crf, kQualityRowEdit, RowControl::number_edit},
    {TextId::size, kSizeRowCombo, RowControl::list_combo},
    {TextId::target_size_mb, kTargetSizeRowEdit, RowControl::text_edit},
    {TextId::rotation, kRotationRowCombo, RowControl::list_combo},
    {TextId::flip, kFlipRowCombo, RowControl::list_combo},
    {TextId::start_time, kStartTimeRowEdit, RowControl::text_edit},
    {TextId::end_time, kEndTimeRowEdit, RowControl::text_edit},
    {TextId::bitrate_kbps, kBitrateRowEdit, RowControl::number_edit},
    {TextId::sample_rate_hz, kSampleRateRowEdit, RowControl::number_edit},
    {TextId::gain_db, kGainRowEdit, RowControl::text_edit},
    {TextId::format, kImageFormatRowCombo, RowControl::list_combo},
    {TextId::format, kFrameFormatRowCombo, RowControl::list_combo},
    {TextId::interval_s, kIntervalRowEdit, RowControl::text_edit},
    {TextId::max_frames, kMaxFramesRowEdit, RowControl::number_edit},
    {TextId::subtitle_file, kSubtitleFileRowEdit, RowControl::text_edit},
    {TextId::subtitle_format, kSubtitleFormatRowCombo, RowControl::list_combo},
    {TextId::offset_ms, kSubtitleOffsetRowEdit, RowControl::text_edit},
    {TextId::concurrent_files, kConcurrentFilesRowEdit, RowControl::number_edit},
}};

// One mask per task, bit 0 being VideoCodec. The first, 0x20003F, has bits 0 to 5 and bit 21:
// VideoCodec through Size, plus ConcurrentFiles.
constexpr std::array<std::uint32_t, task_count> kTaskRows{
    0x20003F, 0x20006F, 0x200607, 0x20002F, 0x20001F, 0x200187, 0x200802,
    0x201802, 0x202802, 0x200E02, 0x200802, 0x204030, 0x204010, 0x204020,
    0x238020, 0x280000, 0x24080F, 0x300000, 0x200000,
};

constexpr std::array<TextId, task_count> kTaskTexts{
    TextId::transcode_video,   TextId::compress_video,    TextId::trim_video,
    TextId::resize_video,      TextId::merge_videos,      TextId::rotate_flip,
    TextId::extract_audio,     TextId::convert_audio,     TextId::adjust_volume,
    TextId::trim_audio,        TextId::merge_audio,       TextId::convert_images,
    TextId::compress_images,   TextId::resize_images,     TextId::extract_frames,
    TextId::extract_subtitles, TextId::burn_in_subtitles, TextId::sync_subtitles,
    TextId::strip_metadata};

} // namespace

const OptionRowInfo& option_row_info(int row) {
    return kRows[row >= 0 && row < kOptionRowCount ? row : 0];
}

int clamp_task(int task) {
    return std::clamp(task, 0, task_count - 1);
}

std::uint32_t task_option_rows(int task) {
    return kTaskRows[clamp_task(task)];
}

// Differs from clamp_task for large numbers: 25 becomes transcode here, but clamp_task(25) gives
// the last task, 18.
TaskKind task_from_index(int index) {
    return index >= 1 && index < task_count ? static_cast<TaskKind>(index) : TaskKind::transcode;
}

TextId task_text_id(int task) {
    return kTaskTexts[clamp_task(task)];
}

SizePreset size_preset_dimensions(int preset) {
    switch (preset) {
    case 1:
        return {3840, 2160};
    case 2:
        return {2560, 1440};
    case 3:
        return {1920, 1080};
    case 4:
        return {1280, 720};
    case 5:
        return {854, 480};
    default:
        return {0, 0};
    }
}

int typed_int_setting(const QString& text, int previous, int lo, int hi) {
    if (text.isEmpty())
        return previous;
    // With limits 0..51, "60" gives 51. Unparsable text falls back to previous, which is then
    // clamped as well.
    return std::clamp(parse_setting_int(to_utf8(text), previous), lo, hi);
}

} // namespace vemo::gui
