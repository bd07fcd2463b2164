// What the editor's dialogs remember for the whole run of the program, whatever window asks:
// the last slide and artist drawing settings and each colour dialog's own 16 custom colours.
// The program's entry point owns one and hands it to every editor it makes; an editor made
// alone keeps its own. User-interface thread only.
#pragma once

#include "artist/drawing_state.h"
#include "montage/ui/dialogs/slide_state.h"

#include <QColor>

#include <array>

class QWidget;

namespace vemo::gui {

// One colour dialog's custom colours, 0xRRGGBB each; all black at first.
using CustomColours = std::array<int, 16>;

struct DialogMemory {
    montage::SlideDialogState slide_settings;
    montage::ArtistDrawingSettings artist_settings;
    CustomColours live_effects_colours{};
    CustomColours slide_colours{};
    CustomColours title_colours{};
    CustomColours graphic_colours{};
};

// The system colour dialog over `custom`: Qt keeps one custom table for the whole program, so
// the list is swapped in for this use and the program's table put back after. True with the
// chosen 0xRRGGBB; false for Cancel.
bool pick_colour_with_custom_list(QWidget* owner, int initial_rgb, int& chosen_rgb,
                                  CustomColours& custom);

} // namespace vemo::gui
