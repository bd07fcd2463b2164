// Undo, redo and change tracking of the montage editor: whole-project snapshots.
#include "montage/ui/window/montage_window.h"

#include "montage/model/links.h"
#include "montage/ui/window/frame.h"
#include "shell/ui_text.h"

#include <QAbstractButton>
#include <QWidget>

namespace vemo::gui {

// Keeps undo history as whole copies of the project. baseline holds the state at the last recorded
// step, so a checkpoint pushes baseline, not the edited project, and does nothing when the two are
// equal. Edits arrive through on_project_changed, which records at once or leaves that to
// commit_gesture. Undo and redo are one move between the two stacks, and a new step empties redo.
// Opening or saving resets the reference copies.
void MontageWindow::checkpoint() {
    if (project == baseline)
        return;
    undo_stack.push_back(baseline);
    // With the limit at 100, the 101st push drops the oldest snapshot.
    if (undo_stack.size() > kUndoLimit)
        undo_stack.erase(undo_stack.begin());
    redo_stack.clear();
    baseline = project;
    update_undo_buttons();
}

void MontageWindow::on_project_changed() {
    if (playing) {
        playing = false;
        stop_playback();
        panels_room.update_time_label();
    }
    // Runs before the checkpoint, so what it changes falls into the same undo step.
    sync_linked_items(project);
    modified = true;
    update_window_title();
    if (timeline)
        timeline->update();
    // During a gesture baseline stays at the state before it, so thirty changes in one drag become
    // one step.
    if (!gesture_active)
        checkpoint();
}

void MontageWindow::commit_gesture() {
    if (!gesture_active)
        return;
    gesture_active = false;
    checkpoint();
}

void MontageWindow::undo() {
    step_history(undo_stack, redo_stack);
}

void MontageWindow::redo() {
    step_history(redo_stack, undo_stack);
}

void MontageWindow::step_history(std::vector<MontageProject>& from,
                                 std::vector<MontageProject>& to) {
    if (from.empty())
        return;
    to.push_back(project);
    // The document keeps its path whichever snapshot comes back.
    std::filesystem::path path = project.document_path;
    project = std::move(from.back());
    from.pop_back();
    project.document_path = std::move(path);
    // Without this the next checkpoint would push the state just left instead of the one restored.
    baseline = project;
    // Stepping back to exactly the saved state clears the modified mark.
    modified = !(project == saved);
    canvas_picture.time = -1.0;
    panels_room.refresh_after_change();
    update_window_title();
    update_undo_buttons();
    request_preview_frame();
}

void MontageWindow::reset_history() {
    undo_stack.clear();
    redo_stack.clear();
    gesture_active = false;
    baseline = project;
    saved = project;
    update_undo_buttons();
}

void MontageWindow::update_undo_buttons() {
    if (undo_button)
        undo_button->setEnabled(!undo_stack.empty());
    if (redo_button)
        redo_button->setEnabled(!redo_stack.empty());
}

void MontageWindow::update_window_title() {
    if (!frame_)
        return;
    // A project never named is called after its file once it has one.
    const QString name = project.name == kDefaultProjectName && !project.document_path.empty()
                             ? QString::fromStdU16String(project.document_path.stem().u16string())
                             : from_utf8(project.name);
    QString title = ui_text(TextId::vemo_montage_studio) + QStringLiteral(" \u2014 ") + name;
    if (modified)
        title += QStringLiteral(" *");
    if (autosave_blocked)
        title += QStringLiteral(" \u2014 ") + ui_text(TextId::autosave_off);
    frame_->setWindowTitle(title);
}

void MontageWindow::install_project(MontageProject opened) {
    project = std::move(opened);
    document_identity =
        project.document_path.empty() ? FileIdentity() : read_file_identity(project.document_path);
    export_output_confirmed.clear();
    playhead = 0;
    timeline_extent = 0;
    canvas_picture.time = -1.0;
    // Must follow the move into project, which it copies into baseline and saved.
    reset_history();
    modified = false;
    update_window_title();
    panels_room.refresh_after_change();
    request_preview_frame();
}

void MontageWindow::mark_saved() {
    saved = project;
    // Moves baseline without pushing it, so saving adds no undo step and leaves both stacks
    // usable.
    baseline = project;
    modified = false;
    update_window_title();
}

} // namespace vemo::gui
