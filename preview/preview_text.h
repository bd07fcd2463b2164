// The texts the preview pane shows for times, sizes and sound. Pure functions; safe from any
// thread (trim_label_text reads the interface language).
#pragma once

#include "preview/media_details.h"
#include "shell/text_id.h"

#include <QString>

#include <cstdint>

namespace vemo::gui {

inline constexpr QChar kLeftToRightMark{0x200E};

// "HH:MM:SS.mmm" with unlimited hours; negative times read as 0.
QString format_timestamp(double seconds);
// "W × H", or "—" when a side is below 1.
QString format_dimensions(std::int32_t width, std::int32_t height);
// "N KB" below 1 MiB, "N.N MB" below 1 GiB, else "N.NN GB".
QString format_file_size(std::uint64_t bytes);
// "aac · 48 kHz · 2 ch"; "—" without sound.
QString audio_summary_text(const MediaDetails& details);
// The interface text, a space and the time (or "—" when negative) between left-to-right marks.
QString trim_label_text(TextId text_id, double seconds);
// "%.0f kbps" below 1,000,000 bits per second, else "%.1f Mbps"; "—" when not positive.
QString format_bit_rate(std::int64_t bits_per_second);

} // namespace vemo::gui
