// The converter window's 22 option rows (label text, control id and kind), which rows each task
// shows, and the task index rules every part of the window shares. Constant tables; any thread.
#pragma once

#include "engine/batch/options.h"
#include "shell/text_id.h"

#include <QString>

#include <cstdint>

namespace vemo::gui {

enum class OptionRow : int {
    VideoCodec = 0,
    AudioCodec,
    Hardware,
    Preset,
    Quality,
    Size,
    TargetSize,
    Rotation,
    Flip,
    StartTime,
    EndTime,
    Bitrate,
    SampleRate,
    Gain,
    ImageFormat,
    FrameFormat,
    Interval,
    MaxFrames,
    SubtitleFile,
    SubtitleFormat,
    SubtitleOffset,
    ConcurrentFiles,
};
inline constexpr int kOptionRowCount = 22;

enum class RowControl { list_combo, number_edit, text_edit };

struct OptionRowInfo {
    TextId label_text;
    int control_id;
    RowControl control;
};

// Row 0..21; an index outside gives row 0.
const OptionRowInfo& option_row_info(int row);

// Bit i set when row i is shown for the task; the task is clamped to 0..18.
std::uint32_t task_option_rows(int task);

// 0..18 clamped.
int clamp_task(int task);
// 1..18 unchanged; every other value is transcode.
TaskKind task_from_index(int index);
// The interface text naming the task (clamped), as the sidebar and the options card show it.
TextId task_text_id(int task);

// The width and height of size presets 1..5 (2160p .. 480p); {0, 0} for any other preset.
struct SizePreset {
    int width;
    int height;
};
SizePreset size_preset_dimensions(int preset);

// The Settings rules for typed numbers: the whole text as a base-10 integer, else `previous`,
// then clamped to lo..hi. An empty text keeps `previous` unclamped.
int typed_int_setting(const QString& text, int previous, int lo, int hi);

} // namespace vemo::gui
