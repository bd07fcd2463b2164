// What the chosen task will produce, as the converter window describes it to the preview pane's
// details panel. A plain value.
#pragma once

#include "shell/text_id.h"

#include <QString>

namespace vemo::gui {

struct OutputSummary {
    QString codec;
    QString size;
    QString format;
    QString quality;      // may hold several lines separated by "\n"
    TextId codec_label = TextId::video_codec; // or TextId::audio_codec
};

} // namespace vemo::gui
