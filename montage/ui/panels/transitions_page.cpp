// The Transitions page: Add effect appends a fade to the selected boundary (and makes the
// boundary's transitions active again), Remove effect erases the selected entries, and the
// inspector shows the selected entry's type and duration.
#include "montage/model/normalise.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/panels/page_lists.h"
#include "montage/ui/panels/room.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <map>

namespace vemo::gui {
namespace {

// The value stored in Transition::type. The inspector passes the same number to the type combo as
// its row, so the two must keep the same order.
constexpr int kFade = 1;
constexpr double kAddedDuration = 0.4;

// Boundaries lie between neighbouring clips, so three clips have two and one clip has none.
// Without the empty case, a project with no clips would give -1.
int boundary_count(const MontageProject& project) {
    return project.clips.empty() ? 0 : static_cast<int>(project.clips.size()) - 1;
}

// Takes any boundary number, including the -1 of an empty selection. The transitions list can be
// shorter than the number of boundaries, and a boundary it does not reach counts as having no
// entries.
int effect_count(const MontageProject& project, int boundary) {
    if (boundary < 0 || static_cast<std::size_t>(boundary) >= project.transitions.size())
        return 0;
    return static_cast<int>(project.transitions[static_cast<std::size_t>(boundary)].size());
}

} // namespace

void PanelsRoom::add_transition() {
    host.note_seam("add_transition");
    const int boundaries = boundary_count(editor.project);
    if (boundaries == 0)
        return;
    // With nothing selected, or a selection left beyond the last boundary, the effect goes to the
    // first boundary.
    if (editor.selection.transition_boundary < 0 ||
        editor.selection.transition_boundary >= boundaries)
        editor.selection.transition_boundary = 0;
    const auto b = static_cast<std::size_t>(editor.selection.transition_boundary);
    // Only ever grows the list: entries of later boundaries must survive, and the boundaries
    // skipped on the way get empty lists.
    if (editor.project.transitions.size() <= b)
        editor.project.transitions.resize(b + 1);
    Transition added;
    added.type = kFade;
    added.duration = kAddedDuration;
    editor.project.transitions[b].push_back(added);
    // A boundary past the end of the flag list has no flag to clear, so the list is not grown for
    // it.
    if (b < editor.project.timeline_transition_suppressed.size())
        editor.project.timeline_transition_suppressed[b] = false;
    editor.selection.transition_index = static_cast<int>(editor.project.transitions[b].size()) - 1;
    normalise_project(editor.project);
    host.on_project_changed();
    refresh_transition_list();
}

void PanelsRoom::remove_selected_transition() {
    host.note_seam("remove_selected_transition");
    // The selection is kept as a boundary and an index, while multi-selection works in list rows,
    // so the pair is first looked up as a row. It stays -1 when no row shows it.
    int primary = -1;
    for (std::size_t r = 0; r < editor.transition_rows.size(); ++r)
        if (editor.transition_rows[r].boundary == editor.selection.transition_boundary &&
            editor.transition_rows[r].index == editor.selection.transition_index)
            primary = static_cast<int>(r);
    const std::set<int> rows = effective_selection(editor.selection.multi_transitions, primary);
    if (rows.empty())
        return;
    // Per boundary the entries go from the highest index down, so the lower indexes still
    // name the entries the rows showed.
    std::map<int, std::set<int, std::greater<>>> doomed;
    // Rows are checked against the shown list and then against the project, because both the
    // indexing and the erase below need numbers that exist. The sets also drop duplicates, so no
    // entry is erased twice.
    for (int row : rows) {
        if (row < 0 || static_cast<std::size_t>(row) >= editor.transition_rows.size())
            continue;
        const TransitionRow& pair = editor.transition_rows[static_cast<std::size_t>(row)];
        if (pair.index >= 0 && pair.index < effect_count(editor.project, pair.boundary))
            doomed[pair.boundary].insert(pair.index);
    }
    for (const auto& [boundary, entries] : doomed) {
        auto& list = editor.project.transitions[static_cast<std::size_t>(boundary)];
        for (int entry : entries)
            list.erase(list.begin() + entry);
    }
    // These row numbers describe the list as it was before the erase and would now point at other
    // entries.
    editor.selection.multi_transitions.clear();
    normalise_project(editor.project);

    const int boundaries = boundary_count(editor.project);
    // The counts are taken after normalising, and zero is handled first because std::clamp needs a
    // low bound no higher than the high one. Removing entry 2 of three leaves two, so the index
    // becomes 1; with no boundary left, both numbers become -1.
    editor.selection.transition_boundary =
        boundaries == 0 ? -1 : std::clamp(editor.selection.transition_boundary, 0, boundaries - 1);
    const int left = effect_count(editor.project, editor.selection.transition_boundary);
    editor.selection.transition_index =
        left == 0 ? -1 : std::clamp(editor.selection.transition_index, 0, left - 1);
    host.on_project_changed();
    refresh_transition_list();
}

void PanelsRoom::refresh_transition_inspector() {
    host.note_seam("refresh_transition_inspector");
    auto* type = qobject_cast<QComboBox*>(host.control(kTransitionCombo));
    auto* duration = qobject_cast<QLineEdit*>(host.control(kTransitionDurationEdit));
    // The boundary is checked against the clips as well as the transitions list, since that list
    // may hold a slot for a boundary the clips do not have.
    const bool valid = editor.selection.transition_boundary >= 0 &&
                       editor.selection.transition_boundary < boundary_count(editor.project) &&
                       editor.selection.transition_index >= 0 &&
                       editor.selection.transition_index <
                           effect_count(editor.project, editor.selection.transition_boundary);
    // Points into the project's own list, so it must not be kept beyond this call or past a change
    // to the transitions.
    const Transition* entry =
        valid ? &editor.project
                     .transitions[static_cast<std::size_t>(editor.selection.transition_boundary)]
                                 [static_cast<std::size_t>(editor.selection.transition_index)]
              : nullptr;
    if (type) {
        const QSignalBlocker quiet(type);
        // A type number beyond the combo's last row shows as no choice.
        type->setCurrentIndex(entry && entry->type < type->count() ? entry->type : -1);
        type->setEnabled(entry != nullptr);
    }
    if (duration) {
        const QString text = entry ? QString::number(entry->duration, 'f', 2) : QString();
        // Setting the text again would move the cursor and drop the field's own undo history, so
        // equal text is left alone. A duration of 0.4 is compared as "0.40".
        if (duration->text() != text) {
            const QSignalBlocker quiet(duration);
            duration->setText(text);
        }
        duration->setEnabled(entry != nullptr);
    }
    // Adding needs only a boundary, so the button stays on when no entry is selected.
    if (QWidget* add = host.control(kAddTransitionButton))
        add->setEnabled(entry != nullptr || boundary_count(editor.project) > 0);
    if (QWidget* remove = host.control(kRemoveTransitionButton))
        remove->setEnabled(entry != nullptr);
}

} // namespace vemo::gui
