// What the chosen task will produce, as the converter window describes it to the preview pane's
// details panel. A plain value.
#pragma once

#include <QString>

namespace vemo::gui {

struct OutputSummary {
    QString codec;
    QString size;
    QString format;
    QString quality;      // may hold several lines separated by "\n"
    int codec_label = 12; // interface text labelling the codec: 12 video, 13 audio codec
};

} // namespace vemo::gui
