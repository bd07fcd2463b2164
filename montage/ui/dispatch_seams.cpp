// The operations the commands and keys reach whose own modules have not landed: each only
// reports its name to the seam recorder, so nothing claims a success it did not have.
#include "montage/ui/montage_window.h"

namespace vemo::gui {

void MontageWindow::note_seam(const char* name) const {
    if (seam_recorder)
        seam_recorder(name);
}

void MontageWindow::use_image_as_path() {
    note_seam("use_image_as_path");
}

void MontageWindow::apply_title_fields(int) {
    note_seam("apply_title_fields");
}

void MontageWindow::refresh_title_combo_caption(bool) {
    note_seam("refresh_title_combo_caption");
}

void MontageWindow::refresh_graphic_combo_captions() {
    note_seam("refresh_graphic_combo_captions");
}

void MontageWindow::add_shape_graphic() {
    note_seam("add_shape_graphic");
}

void MontageWindow::refresh_export_page() {
    note_seam("refresh_export_page");
}

void MontageWindow::refresh_shape_gallery() {
    note_seam("refresh_shape_gallery");
}

void MontageWindow::refresh_project_page() {
    note_seam("refresh_project_page");
}

void MontageWindow::refresh_clip_inspector() {
    note_seam("refresh_clip_inspector");
}

void MontageWindow::apply_graphic_fields() {
    note_seam("apply_graphic_fields");
}

void MontageWindow::apply_project_fields() {
    note_seam("apply_project_fields");
}

void MontageWindow::apply_clip_fields() {
    note_seam("apply_clip_fields");
}

void MontageWindow::remove_selected_clips() {
    note_seam("remove_selected_clips");
}

void MontageWindow::edit_clip_live_effects() {
    note_seam("edit_clip_live_effects");
}

void MontageWindow::replace_graphic_image() {
    note_seam("replace_graphic_image");
}

void MontageWindow::add_transition() {
    note_seam("add_transition");
}

void MontageWindow::remove_selected_transition() {
    note_seam("remove_selected_transition");
}

void MontageWindow::add_title() {
    note_seam("add_title");
}

void MontageWindow::remove_selected_titles() {
    note_seam("remove_selected_titles");
}

void MontageWindow::pick_title_colour() {
    note_seam("pick_title_colour");
}

void MontageWindow::choose_title_font() {
    note_seam("choose_title_font");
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

void MontageWindow::pick_graphic_colour(int) {
    note_seam("pick_graphic_colour");
}

} // namespace vemo::gui
