// The Shapes page's gallery (list 566): one row per shape of the category chosen in combo 565
// (found by objectName "565" in the editor frame), each with a drawn icon of the shape and its
// name; rows are drawn by index, so the row texts only count. User-interface thread only.
#pragma once

#include "montage/ui/controls/editor_view.h"

#include <QListWidget>
#include <QPointer>

#include <vector>

class QComboBox;

namespace vemo::gui {

class ShapeGallery : public QListWidget {
public:
    // Fills the rows of the current category; follows the category combo from then on.
    // the editor behind `editor` must outlive the gallery.
    ShapeGallery(const EditorView& editor, QWidget* parent);

    // The category combo 565's selection clamped to 0..7 (0 without the combo or a selection).
    int category() const;
    // The shape ids of that category, in gallery order.
    std::vector<int> shapes() const;
    // Replaces the rows by the names of the category's shapes.
    void refill();

private:
    friend class GalleryItemDelegate;
    QComboBox* category_combo() const;

    EditorView view_;
    mutable QPointer<QComboBox> combo_;
};

} // namespace vemo::gui
