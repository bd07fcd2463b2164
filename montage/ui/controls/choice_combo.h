// The multi-choice combos of the montage editor: title animations 494 and text effects 495 of the
// selected title, text effects 587 and text animations 588 of the selected shape or image. The
// closed face lists the chosen kinds; each drop-list row shows a tick box. Every paint re-reads
// the project, so callers only repaint (update()) after a change. Always left-to-right.
// User-interface thread only.
#pragma once

#include "montage/ui/controls/editor_view.h"

#include <QComboBox>
#include <QString>

#include <vector>

namespace vemo::gui {

class ChoiceCombo : public QComboBox {
public:
    // `id` is the control id (also the objectName); the editor behind `editor` must outlive the
    // combo.
    ChoiceCombo(const EditorView& editor, int id, QWidget* parent);

    int id() const { return id_; }
    // Whether the combo lists animations (494, 588) rather than text effects (495, 587).
    bool lists_animations() const;
    // Whether its item exists: a selected title (494, 495) or graphic (587, 588).
    bool has_item() const;
    // The kinds chosen for that item in list order (a title's keyframed state at the playhead;
    // a graphic's own lists); empty without an item.
    std::vector<int> chosen_kinds() const;
    // Whether drop-list row `row` shows a tick. Without an item, the graphic combos tick "None"
    // (row 0) and the title combos tick nothing.
    bool is_ticked(int row) const;
    // Whether row `row` is drawn at all (494 has 17 kinds, 495 and 587 10, 588 the combo's rows).
    bool draws_row(int row) const;
    // The closed face's caption: the chosen kinds' names joined with ", ", else "None".
    QString face_text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class ChoiceItemDelegate;

    EditorView view_;
    int id_;
};

} // namespace vemo::gui
