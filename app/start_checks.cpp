/*
 * Turns the typed texts and box positions of a Settings record into a plan for a batch, or into
 * the message that stops the start. Text goes through scan_start and std::from_chars, which ignore
 * the locale, then through a parse function that adds the range rules; check_start collects the
 * results and fills the plan last. The summary functions read the same record for display and
 * never touch a plan. No state is kept between calls: apart from a log line for a skipped file,
 * results leave through return values and out parameters.
 */
#include "app/start_checks.h"

#include "engine/batch/file_types.h"
#include "engine/runtime/logger.h"
#include "shell/ui_text.h"
#include "shell/utf8_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace vemo::gui {
namespace {

// The C library's reading of a number, without its locale: leading white space and one sign are
// skipped, then the longest number; `rest` says whether characters follow it.
struct Scan {
    std::string bytes;
    const char* first;
    const char* last;
    bool negative = false;
};

Scan scan_start(const QString& text) {
    Scan s{text.toStdString(), nullptr, nullptr};
    s.first = s.bytes.data();
    s.last = s.bytes.data() + s.bytes.size();
    // The range from tab to carriage return covers the five control characters that C counts as
    // white space.
    while (s.first < s.last && (*s.first == ' ' || (*s.first >= '\t' && *s.first <= '\r')))
        ++s.first;
    // The sign is taken off here because from_chars accepts no plus sign, and no minus for the
    // unsigned type read_integer uses.
    if (s.first < s.last && (*s.first == '+' || *s.first == '-')) {
        s.negative = *s.first == '-';
        ++s.first;
    }
    return s;
}

// false when no digit was read or characters remain. An overflow saturates, as strtoll does.
bool read_integer(const QString& text, std::int64_t& value) {
    Scan s = scan_start(text);
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(s.first, s.last, magnitude, 10);
    // After an overflow `end` still points past the last digit, so trailing characters are refused
    // for numbers of every length.
    if (end == s.first || end != s.last)
        return false;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // from_chars leaves `magnitude` at 0 on overflow, so the error code has to be tested too.
    // "-9223372036854775808" has a magnitude one above kMax and lands on the minimum, which is its
    // exact value.
    if (error == std::errc::result_out_of_range || magnitude > kMax)
        value = s.negative ? std::numeric_limits<std::int64_t>::min()
                           : std::numeric_limits<std::int64_t>::max();
    else
        value = s.negative ? -static_cast<std::int64_t>(magnitude)
                           : static_cast<std::int64_t>(magnitude);
    return true;
}

bool read_double(const QString& text, double& value) {
    Scan s = scan_start(text);
    // from_chars also reads "inf" and "nan", so callers have to test for a finite value
    // themselves.
    double magnitude = 0;
    const auto [end, error] = std::from_chars(s.first, s.last, magnitude);
    if (end == s.first || end != s.last)
        return false;
    if (error == std::errc::result_out_of_range) {
        // Beyond double the C library gives infinity, below it zero: a negative exponent is
        // what makes a number too small.
        const std::string_view number(s.first, static_cast<std::size_t>(end - s.first));
        // "1e-400" has a minus after the "e" and becomes 0; "1e400" has none and becomes infinity,
        // which parse_double_field then refuses.
        const std::size_t e = number.find_first_of("eE");
        const bool tiny =
            e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    value = s.negative ? -magnitude : magnitude;
    return true;
}

bool row(const RowVisibility& visible, OptionRow r) {
    return visible[static_cast<int>(r)];
}

// The position in each of these tables is the box index kept in the settings, so the order must
// match the boxes. The clamps in check_start and build_output_summary repeat the table lengths as
// numbers; change both together.
constexpr HwAccel kHw[] = {HwAccel::automatic, HwAccel::none, HwAccel::nvidia, HwAccel::amf,
                           HwAccel::qsv};
constexpr int kPresets[] = {1, 3, 5, 7, 8};
constexpr int kRotations[] = {0, 90, 180, 270};
constexpr const char* kImageFormats[] = {"jpg", "png", "webp", "avif", "tiff"};
constexpr const char* kFrameFormats[] = {"jpg", "png", "webp"};

SizePreset preset_pair(int index) {
    return size_preset_dimensions(std::clamp(index, 0, 6));
}

} // namespace

int parse_dimension_field(const QString& text, bool& ok) {
    ok = true;
    if (text.isEmpty())
        return 0;
    std::int64_t value = 0;
    if (!read_integer(text, value) || value < 0) {
        ok = false;
        return 0;
    }
    // The cap is applied in 64 bits before narrowing, so 5000000000 gives 16384 and not a wrapped
    // int.
    return static_cast<int>(std::min<std::int64_t>(value, 16384));
}

bool parse_int_field(const QString& text, int& out) {
    if (text.isEmpty()) {
        out = 0;
        return true;
    }
    std::int64_t value = 0;
    if (!read_integer(text, value))
        return false;
    // Clamping before the cast keeps the value within int: "3000000000" gives 1000000.
    out = static_cast<int>(std::clamp<std::int64_t>(value, -1'000'000, 1'000'000));
    return true;
}

bool parse_double_field(const QString& text, double& out) {
    if (text.isEmpty()) {
        out = 0;
        return true;
    }
    // Reading into a local leaves `out` as it was when the text is malformed; only a number that
    // was read reaches it.
    double value = 0;
    if (!read_double(text, value))
        return false;
    out = value;
    return std::isfinite(value);
}

bool parse_time_field(const QString& text, std::int64_t& out_us) {
    out_us = 0;
    QString compact;
    // Blanks go before the split, so "1 : 30" reads like "1:30".
    for (QChar c : text)
        if (!c.isSpace())
            compact += c;
    if (compact.isEmpty())
        return true;
    const QStringList fields = compact.split(QLatin1Char(':'));
    if (fields.size() > 3)
        return false;
    double value = 0;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString& field = fields[i];
        // An empty field refuses texts such as "1:" and ":30"; a point is accepted in the last
        // field only.
        if (field.isEmpty() || (i + 1 < fields.size() && field.contains(QLatin1Char('.'))))
            return false;
        double v = 0;
        if (!read_double(field, v) || !std::isfinite(v) || v < 0)
            return false;
        // Each further field moves the sum up by a factor of 60: "1:23.5" gives 1, then 1 * 60 +
        // 23.5 = 83.5 seconds, which is 83,500,000 microseconds. "90:00" gives 5400 seconds.
        value = value * 60 + v;
    }
    const double us = value * 1'000'000.0;
    // 2^63 and above cannot be held: such a time is as invalid as a malformed one.
    if (!std::isfinite(us) || us >= 9223372036854775808.0)
        return false;
    out_us = std::llround(us);
    return true;
}

std::string task_display_name(int task) {
    return to_utf8(ui_text(task_text_id(task)));
}

// The first check that fails decides the message, so the order of the checks is visible to the
// user. `plan` is written only after the last one and stays untouched on an early return.
std::optional<TextId> check_start(const Settings& s, const RowVisibility& visible,
                                  StartPlan& plan) {
    if (s.job_rows.empty())
        return TextId::add_media_file_first;
    if (s.outdir.empty())
        return TextId::choose_output_folder_first;
    const TaskKind kind = task_from_index(s.task);
    const int task = static_cast<int>(kind);

    // A hidden row keeps the default set beside its check, so text left over in a field the task
    // does not show cannot block the start.
    int width = 0, height = 0;
    if (row(visible, OptionRow::Size)) {
        bool ok_w = true, ok_h = true;
        width = parse_dimension_field(s.width, ok_w);
        height = parse_dimension_field(s.height, ok_h);
        if (!ok_w || !ok_h)
            return TextId::width_height_must_be_positive;
    }
    std::int64_t start = 0, end = 0;
    if (row(visible, OptionRow::StartTime) && !parse_time_field(s.start_time, start))
        return TextId::invalid_numeric_fields;
    if (row(visible, OptionRow::EndTime) && !parse_time_field(s.end_time, end))
        return TextId::invalid_numeric_fields;
    // An empty field and a typed 0 both read as 0, so the two times are compared only when both
    // are above it. Start 10 with end 10 is refused; start 10 with no end passes.
    if (start > 0 && end > 0 && end <= start)
        return TextId::start_before_end_time;
    double target = 0;
    if (row(visible, OptionRow::TargetSize) &&
        (!parse_double_field(s.target_size_mb, target) || target < 0 || target > 1'000'000))
        return TextId::invalid_numeric_fields;
    // 128 holds only while the row is hidden. A visible empty field reads as 0 and is raised to 8.
    int bitrate = 128;
    if (row(visible, OptionRow::Bitrate)) {
        if (!parse_int_field(s.audio_bitrate, bitrate))
            return TextId::invalid_numeric_fields;
        bitrate = std::clamp(bitrate, 8, 1024);
    }
    int rate = 0;
    if (row(visible, OptionRow::SampleRate)) {
        if (!parse_int_field(s.audio_rate, rate))
            return TextId::invalid_numeric_fields;
        // 0 means no rate was typed and must get past the clamp, which would turn it into 8000.
        if (rate > 0)
            rate = std::clamp(rate, 8000, 192000);
    }
    double gain = 0;
    if (row(visible, OptionRow::Gain)) {
        if (!parse_double_field(s.gain_db, gain))
            return TextId::invalid_numeric_fields;
        gain = std::clamp(gain, -60.0, 60.0);
    }
    double interval = 1.0;
    // An empty field reads as 0 and is refused here, unlike in the other number rows, because the
    // interval has to be above zero.
    if (row(visible, OptionRow::Interval) &&
        (!parse_double_field(s.frame_interval, interval) || !(interval > 0)))
        return TextId::invalid_numeric_fields;
    int max_frames = 0;
    if (row(visible, OptionRow::MaxFrames) &&
        (!parse_int_field(s.max_frames, max_frames) || max_frames < 0))
        return TextId::invalid_numeric_fields;
    int offset = 0;
    if (row(visible, OptionRow::SubtitleOffset) && !parse_int_field(s.subtitle_offset, offset))
        return TextId::invalid_numeric_fields;

    std::vector<std::filesystem::path> inputs;
    // Counted so that a list with nothing left to convert can be told apart from one without
    // usable files.
    std::size_t done = 0;
    for (const JobListRow& r : s.job_rows) {
        // A second Start converts what is left, not the finished files again into "_1" copies.
        if (r.status == JobListRow::kDone) {
            ++done;
            continue;
        }
        if (is_input_for_task(r.path, kind))
            inputs.push_back(r.path);
        else
            log_warning("gui", "skipping '{}': not a {} input", r.path.string(),
                        task_display_name(task));
    }
    // Comes before the merge test, or a merge list with only finished rows would ask for two
    // files.
    if (inputs.empty() && done > 0)
        return kAllFilesDoneText;
    // Checked on the inputs rather than the rows: a picture among the videos does not count.
    if (is_merge_task(task) && inputs.size() < 2)
        return TextId::merging_needs_two_files;
    // Reached with no inputs only by tasks that do not merge and have no finished row: the list
    // has rows, but none fits the task.
    if (inputs.empty())
        return TextId::add_media_file_first;
    // An empty subtitle path passes. The error_code overload makes a failed file query count as
    // "not a file" instead of throwing.
    if (kind == TaskKind::subtitle_burn && !s.subtitle_file.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(s.subtitle_file, ec))
            return TextId::choose_subtitle_file_first;
    }

    // Options whose row is hidden keep the defaults of ConvertOptions. The clamps keep a stored
    // index outside its box from reading past a table or casting to a number beyond the box's
    // range.
    ConvertOptions o;
    if (row(visible, OptionRow::VideoCodec))
        o.video_codec = static_cast<VideoCodec>(std::clamp(s.video_codec, 0, 4));
    // Image tasks leave `crf` alone; their quality is passed on through `image_quality` below.
    if (row(visible, OptionRow::Quality) && !is_image_task(task))
        o.crf = s.crf;
    if (row(visible, OptionRow::Preset))
        o.preset = kPresets[std::clamp(s.preset, 0, 4)];
    if (row(visible, OptionRow::Hardware))
        o.hw = kHw[std::clamp(s.hw, 0, 4)];
    if (row(visible, OptionRow::Rotation))
        o.rotation = kRotations[std::clamp(s.rotation, 0, 3)];
    if (row(visible, OptionRow::Flip))
        o.flip = static_cast<Flip>(std::clamp(s.flip, 0, 2));
    if (row(visible, OptionRow::TargetSize))
        o.target_size_mb = target;
    if (row(visible, OptionRow::Size)) {
        // One typed size fills the video, image and frame fields alike, so no choice by task is
        // needed here.
        o.width = o.image_width = o.frame_width = width;
        o.height = o.image_height = o.frame_height = height;
    }
    if (row(visible, OptionRow::AudioCodec))
        o.audio_codec = static_cast<AudioCodec>(std::clamp(s.audio_codec, 0, 6));
    // Set without a visibility test because these locals already hold their defaults when the row
    // is hidden.
    o.audio_bitrate_kbps = bitrate;
    o.sample_rate = rate;
    o.gain_db = gain;
    o.frame_interval_s = interval;
    o.max_frames = max_frames;
    o.subtitle.offset_ms = offset;
    o.image_quality = o.frame_quality = s.image_quality;
    o.frame_format = kFrameFormats[std::clamp(s.frame_format, 0, 2)];
    o.subtitle.subtitle_file = s.subtitle_file;
    o.subtitle.format = static_cast<SubtitleFormat>(std::clamp(s.subtitle_format, 0, 2));
    o.start_us = start;
    o.end_us = end;
    if (is_image_task(task))
        o.output_format = kImageFormats[std::clamp(s.image_format, 0, 4)];

    plan.task = task;
    plan.inputs = std::move(inputs);
    plan.options = std::move(o);
    return std::nullopt;
}

QString size_summary(const Settings& s) {
    const int index = std::clamp(s.size_preset, 0, 6);
    SizePreset d = preset_pair(index);
    // Index 6 stands for the typed size; a field that cannot be read counts as 0 here, since a
    // summary has no way to report an error.
    if (index == 6) {
        d = {0, 0};
        if (!parse_int_field(s.width, d.width))
            d.width = 0;
        if (!parse_int_field(s.height, d.height))
            d.height = 0;
    }
    // One missing side is enough: a width of 1280 with an empty height shows the original size.
    if (d.width <= 0 || d.height <= 0)
        return ui_text(TextId::original_size);
    return QStringLiteral("%1 \u00D7 %2").arg(d.width).arg(d.height);
}

OutputSummary build_output_summary(const Settings& s, const ShownChoices& shown) {
    const TaskKind kind = task_from_index(s.task);
    const int task = static_cast<int>(kind);
    OutputSummary summary;
    if (is_image_task(task)) {
        // Frames have their own setting and a shorter table, so the index must be clamped to 2 and
        // not to 4.
        const char* format = kind == TaskKind::frames
                                 ? kFrameFormats[std::clamp(s.frame_format, 0, 2)]
                                 : kImageFormats[std::clamp(s.image_format, 0, 4)];
        summary.format = QString::fromLatin1(format).toUpper();
        summary.size = size_summary(s);
        summary.quality =
            ui_text(TextId::quality_1_100) + QLatin1Char(' ') + QString::number(s.image_quality);
    } else if (is_audio_task(task)) {
        summary.codec = shown.audio_codec;
        summary.codec_label = TextId::audio_codec;
        // Shows the bitrate as typed, before the clamp to 8..1024 in check_start.
        summary.quality = ui_text(TextId::bitrate_kbps) + QLatin1Char(' ') + s.audio_bitrate +
                          QStringLiteral(" kbps");
    } else {
        summary.codec = shown.video_codec;
        summary.size = size_summary(s);
        summary.format = QStringLiteral("MP4");
        // Builds one text of two lines, preset and CRF, with a third for the target size when its
        // row is shown.
        summary.quality = shown.preset + QLatin1Char('\n') + ui_text(TextId::quality_crf) +
                          QLatin1Char(' ') + QString::number(s.crf);
        if (shown.target_size_visible)
            summary.quality += QLatin1Char('\n') + ui_text(TextId::target_size_mb) +
                               QLatin1Char(' ') + s.target_size_mb;
    }
    return summary;
}

} // namespace vemo::gui
