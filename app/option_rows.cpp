#include "app/option_rows.h"

#include "app/control_ids.h"

#include "shell/settings.h"
#include "shell/utf8_text.h"

#include <QString>

#include <algorithm>
#include <array>

namespace vemo::gui {

namespace {

constexpr std::array<OptionRowInfo, kOptionRowCount> kRows{{
    {12, kVideoCodecRowCombo, RowControl::list_combo},
    {13, kAudioCodecRowCombo, RowControl::list_combo},
    {18, kHardwareRowCombo, RowControl::list_combo},
    {17, kPresetRowCombo, RowControl::list_combo},
    {15, kQualityRowEdit, RowControl::number_edit},
    {14, kSizeRowCombo, RowControl::list_combo},
    {95, kTargetSizeRowEdit, RowControl::text_edit},
    {98, kRotationRowCombo, RowControl::list_combo},
    {99, kFlipRowCombo, RowControl::list_combo},
    {96, kStartTimeRowEdit, RowControl::text_edit},
    {97, kEndTimeRowEdit, RowControl::text_edit},
    {107, kBitrateRowEdit, RowControl::number_edit},
    {108, kSampleRateRowEdit, RowControl::number_edit},
    {109, kGainRowEdit, RowControl::text_edit},
    {110, kImageFormatRowCombo, RowControl::list_combo},
    {110, kFrameFormatRowCombo, RowControl::list_combo},
    {111, kIntervalRowEdit, RowControl::text_edit},
    {112, kMaxFramesRowEdit, RowControl::number_edit},
    {113, kSubtitleFileRowEdit, RowControl::text_edit},
    {115, kSubtitleFormatRowCombo, RowControl::list_combo},
    {114, kSubtitleOffsetRowEdit, RowControl::text_edit},
    {19, kConcurrentFilesRowEdit, RowControl::number_edit},
}};

constexpr std::array<std::uint32_t, task_count> kTaskRows{
    0x20003F, 0x20006F, 0x200607, 0x20002F, 0x20001F, 0x200187, 0x200802,
    0x201802, 0x202802, 0x200E02, 0x200802, 0x204030, 0x204010, 0x204020,
    0x238020, 0x280000, 0x24080F, 0x300000, 0x200000,
};

constexpr std::array<int, task_count> kTaskTexts{21, 74, 75, 76, 77, 78, 22, 79, 80, 81,
                                                 82, 23, 83, 84, 85, 86, 87, 88, 89};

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

TaskKind task_from_index(int index) {
    return index >= 1 && index < task_count ? static_cast<TaskKind>(index) : TaskKind::transcode;
}

int task_text_id(int task) {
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
    return std::clamp(parse_setting_int(to_utf8(text), previous), lo, hi);
}

} // namespace vemo::gui
