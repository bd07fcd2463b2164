// What the converter window checks and assembles when Start is pressed: the typed fields read
// into numbers without the locale ("." is always the decimal point), the start checks in their
// fixed order, the engine options of the batch, and the output summaries of the preview pane.
// Pure functions over a Settings record; call them on the user-interface thread.
#pragma once

#include "app/option_rows.h"
#include "engine/batch/options.h"
#include "preview/output_summary.h"
#include "shell/settings.h"
#include "shell/text_id.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace vemo::gui {

// Empty text gives 0. A base-10 integer (leading blanks and a sign accepted); no digit, trailing
// characters or a negative value clear `ok` and give 0; larger values give 16384.
int parse_dimension_field(const QString& text, bool& ok);
// Empty text gives 0 and true. A base-10 64-bit integer clamped to -1,000,000..1,000,000;
// false with `out` unchanged when no digit was read or characters remain.
bool parse_int_field(const QString& text, int& out);
// Empty text gives 0 and true. False when nothing was read, characters remain or the value is
// not finite; `out` then holds what was read.
bool parse_double_field(const QString& text, double& out);
// "[[h:]m:]s" with blanks anywhere, only the last field may have a fraction, no field limited to
// 59; empty gives 0 and true. False for a malformed text or a time beyond 64-bit microseconds.
bool parse_time_field(const QString& text, std::int64_t& out_us);

// Which option rows the chosen task shows.
using RowVisibility = std::array<bool, kOptionRowCount>;

// What a start that passed every check runs.
struct StartPlan {
    int task = 0; // TaskKind number
    std::vector<std::filesystem::path> inputs;
    ConvertOptions options;
};

// "Every file in the list is done already ...": a Start with nothing but finished rows.
inline constexpr TextId kAllFilesDoneText = TextId::all_files_done_already;

// Runs the checks that follow reading the controls into `settings` (empty list, output folder,
// typed fields of visible rows, merge inputs, subtitle file) and assembles the options. Returns
// nothing and fills `plan`, or the interface text of the message that ends the start. Rows that are
// no input of the task are logged (category "gui") and left out; rows already done are left out.
std::optional<TextId> check_start(const Settings& settings, const RowVisibility& visible,
                                  StartPlan& plan);

// The task's interface name in the current language, as the log lines of a batch quote it.
std::string task_display_name(int task);

// "1920 × 1080" for the chosen size, or TextId::original_size when the source size stays.
QString size_summary(const Settings& settings);

// The codec, size, format and quality lines that describe what the chosen task produces. The box
// texts are what the VideoCodec, AudioCodec and Preset boxes show.
struct ShownChoices {
    QString video_codec, audio_codec, preset;
    bool target_size_visible = false;
};
OutputSummary build_output_summary(const Settings& settings, const ShownChoices& shown);

} // namespace vemo::gui
