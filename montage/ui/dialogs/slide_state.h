// What a slide dialog edits and hands to the slide video writer: theme, layout, texts, picture,
// length and the live effects with camera motions; and the slide part a clip keeps of it.
// Plain values; user-interface thread.
#pragma once

#include "montage/model/track_records.h"

#include <QString>

#include <filesystem>

namespace vemo::montage {

struct SlideDialogState {
    int theme = 0;  // index into slide_themes, 0..15
    int layout = 2; // 0 blank, 1 title only, 2 title and subtitle, 3 title and text
    QString title;
    QString body; // may hold line breaks
    std::filesystem::path picture;
    double duration = 5.0; // seconds, 0.5..600 after OK
    vemo::LiveEffectsChoice motions;
};

} // namespace vemo::montage

namespace vemo::gui {

// The clip's slide part for `state`: present, the texts without carriage returns in UTF-8.
vemo::ClipSlide make_clip_slide(const montage::SlideDialogState& state);

} // namespace vemo::gui
