// The operations the commands and keys reach whose own modules have not landed: each only
// reports its name to the seam recorder, so nothing claims a success it did not have.
#include "montage/ui/montage_window.h"

namespace vemo::gui {

// Hands `name` to the recorder and does nothing when none is set, so callers need no check of
// their own. The names passed below are string literals, which stay valid for the whole run even
// if a recorder keeps the pointer.
void MontageWindow::note_seam(const char* name) const {
    if (seam_recorder)
        seam_recorder(name);
}

void MontageWindow::layout_filters_dropdown() {
    note_seam("layout_filters_dropdown");
}

void MontageWindow::use_image_as_path() {
    note_seam("use_image_as_path");
}

// The argument is unnamed and not reported: calls with different values leave the same record.
void MontageWindow::apply_title_fields(int) {
    note_seam("apply_title_fields");
}

// As above, true and false cannot be told apart in what is recorded.
void MontageWindow::refresh_title_combo_caption(bool) {
    note_seam("refresh_title_combo_caption");
}

void MontageWindow::refresh_graphic_combo_captions() {
    note_seam("refresh_graphic_combo_captions");
}

void MontageWindow::add_shape_graphic() {
    note_seam("add_shape_graphic");
}

void MontageWindow::refresh_shape_gallery() {
    note_seam("refresh_shape_gallery");
}

void MontageWindow::refresh_project_audio() {
    note_seam("refresh_project_audio");
}

void MontageWindow::apply_graphic_fields() {
    note_seam("apply_graphic_fields");
}

void MontageWindow::apply_audio_clip_fields() {
    note_seam("apply_audio_clip_fields");
}

void MontageWindow::apply_overlay_fields() {
    note_seam("apply_overlay_fields");
}

void MontageWindow::apply_music_fields() {
    note_seam("apply_music_fields");
}

void MontageWindow::replace_graphic_image() {
    note_seam("replace_graphic_image");
}

// Does not look at the selection, so the name is reported with nothing selected as well.
void MontageWindow::remove_selected_audio_clips() {
    note_seam("remove_selected_audio_clips");
}

void MontageWindow::remove_selected_overlays() {
    note_seam("remove_selected_overlays");
}

void MontageWindow::add_title() {
    note_seam("add_title");
}

void MontageWindow::remove_selected_titles() {
    note_seam("remove_selected_titles");
}

// Opens no colour dialog and leaves the title's colour as it was.
void MontageWindow::pick_title_colour() {
    note_seam("pick_title_colour");
}

void MontageWindow::choose_title_font() {
    note_seam("choose_title_font");
}

// No file is asked for here, and the music settings stay untouched.
void MontageWindow::browse_music_file() {
    note_seam("browse_music_file");
}

void MontageWindow::add_image_graphic() {
    note_seam("add_image_graphic");
}

void MontageWindow::remove_selected_graphics() {
    note_seam("remove_selected_graphics");
}

void MontageWindow::browse_graphic_image() {
    note_seam("browse_graphic_image");
}

// The argument is dropped here too, so the record does not tell which value the caller passed.
void MontageWindow::pick_graphic_colour(int) {
    note_seam("pick_graphic_colour");
}

} // namespace vemo::gui
