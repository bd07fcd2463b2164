/*
 * Lists the shapes of one category and paints each row itself. The category comes from a combo
 * elsewhere in the editor frame, looked up on first need and remembered; a change there calls
 * refill, which rebuilds the rows. Row texts set the number of rows, but the delegate draws from
 * shapes(), read again at each paint, so row n stands for the nth shape of the current category.
 */
#include "montage/ui/controls/shape_gallery.h"

#include "montage/graphics/graphic_drawing.h"
#include "montage/model/vocabulary.h"
#include "montage/ui/controls/control_ids.h"
#include "shell/draw.h"
#include "shell/palette.h"
#include "shell/ui_text.h"

#include <QComboBox>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace vemo::gui {
namespace {

// Shape names are found by offset from this id, so their texts must stay consecutive and in shape
// id order.
constexpr TextId kFirstShapeText = TextId::rectangle; // shape id n: the text n rows on
constexpr int kShapeCount = 43;

// An id outside 0..42 is labelled as shape 0, which keeps the offset within the shape names.
QString shape_label(int shape) {
    return ui_text(text_id_after(kFirstShapeText, shape >= 0 && shape < kShapeCount ? shape : 0));
}

} // namespace

// One gallery row: the shape drawn as an icon, then its name.
class GalleryItemDelegate : public QStyledItemDelegate {
public:
    explicit GalleryItemDelegate(ShapeGallery& gallery)
        : QStyledItemDelegate(&gallery), gallery_(gallery) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int dpi = gallery_.view_.dpi;
        const bool highlighted = option.state & QStyle::State_Selected;
        const bool rtl = ui_is_rtl();
        const QRect r = option.rect;
        painter->save();
        fill_rect(*painter, r, highlighted ? kAccent : kList);
        const std::vector<int> shapes = gallery_.shapes();
        const int row = index.row();
        // The rows date from the last refill while the shapes are read now, so a row can lie past
        // the end of the list; it then gets its background only.
        if (row < 0 || row >= int(shapes.size())) {
            painter->restore();
            return;
        }
        const int size = scale_dip(16, dpi), gap = scale_dip(7, dpi);
        // With a size of 16 and a gap of 7 in a row 200 wide starting at 0, the icon sits at 7, or
        // at 177 when mirrored. The text then spans 30 to 200, or 0 to 170.
        const int icon_left = rtl ? r.left() + r.width() - gap - size : r.left() + gap;
        const QRect icon(icon_left, r.top() + (r.height() - size) / 2, size, size);

        Graphic shape;
        shape.kind = GraphicKind::shape;
        shape.shape = shapes[std::size_t(row)];
        shape.opacity = 1.0;
        shape.fill = 0xE8EAED;
        shape.outline = 0x11161D;
        shape.outline_width = 1.5;
        shape.shadow = false;
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        // Qt's pixel grid already has the half-pixel offset the icons were designed for.
        montage::draw_graphic(*painter, shape, QRectF(icon), nullptr, 1.0f);
        painter->setRenderHint(QPainter::Antialiasing, false);

        const QRect text_rect =
            rtl ? rect_ltrb(r.left(), r.top(), icon.left() - gap, r.top() + r.height())
                : rect_ltrb(icon.left() + size + gap, r.top(), r.left() + r.width(),
                            r.top() + r.height());
        // A row too narrow for the icon and both gaps leaves no room for text, so the name is
        // skipped.
        if (text_rect.width() > 0) {
            painter->setFont(option.font);
            painter->setPen(highlighted ? kWhite : kText);
            painter->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
            const Qt::Alignment side = rtl ? Qt::AlignRight : Qt::AlignLeft;
            // AlignAbsolute stops Qt from swapping left and right under the right-to-left
            // direction set above, which would push the name away from its icon.
            painter->drawText(text_rect,
                              int(side | Qt::AlignAbsolute | Qt::AlignVCenter) | Qt::TextSingleLine,
                              option.fontMetrics.elidedText(shape_label(shapes[std::size_t(row)]),
                                                            Qt::ElideRight, text_rect.width()));
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(scale_dip(26, gallery_.view_.dpi));
        return size;
    }

private:
    ShapeGallery& gallery_;
};

ShapeGallery::ShapeGallery(const EditorView& editor, QWidget* parent)
    : QListWidget(parent), view_(editor) {
    setObjectName(QString::number(kShapeGallery));
    // The widget stays left to right in every language because paint mirrors the rows itself.
    setLayoutDirection(Qt::LeftToRight);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets the view reuse one row's size for the others, which holds because sizeHint gives them
    // the same height.
    setUniformItemSizes(true);
    // The view does not take ownership of a delegate; this one is freed as a child of the gallery.
    setItemDelegate(new GalleryItemDelegate(*this));
    QPalette p = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Base, kList);
        p.setColor(group, QPalette::Window, kList);
        p.setColor(group, QPalette::Text, group == QPalette::Disabled ? kMutedText : kText);
    }
    setPalette(p);
    refill();
}

QComboBox* ShapeGallery::category_combo() const {
    // A failed lookup is not remembered, so the next call tries again, and the QPointer turns null
    // if the combo is destroyed, which also starts a new search.
    if (!combo_) {
        QWidget* frame = (view_.frame ? view_.frame() : nullptr);
        QWidget* root = frame ? frame : window();
        combo_ = root ? root->findChild<QComboBox*>(QString::number(kShapeCategoryCombo)) : nullptr;
        // Connecting at the moment of discovery is what makes the gallery follow the combo;
        // UniqueConnection keeps a repeated lookup of the same combo from calling refill twice per
        // change.
        if (combo_)
            QObject::connect(combo_.data(), &QComboBox::currentIndexChanged,
                             const_cast<ShapeGallery*>(this), &ShapeGallery::refill,
                             Qt::UniqueConnection);
    }
    return combo_;
}

int ShapeGallery::category() const {
    const QComboBox* combo = category_combo();
    const int selected = combo ? combo->currentIndex() : -1;
    // No combo and no selection both arrive as -1 and become category 0.
    return std::clamp(selected, 0, 7);
}

std::vector<int> ShapeGallery::shapes() const {
    std::vector<int> ids;
    for (const ShapeInfo& info : shapes_in_category(category()))
        ids.push_back(info.id);
    return ids;
}

void ShapeGallery::refill() {
    clear();
    for (const int shape : shapes())
        addItem(shape_label(shape));
}

} // namespace vemo::gui
