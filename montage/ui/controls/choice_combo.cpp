/*
 * Draws a combo box that shows a whole set of animations or text effects instead of one current
 * item. The control id decides which list it serves and whether it reads the selected title or the
 * selected graphic. The closed face, the tick boxes and the row delegate all go back to the same
 * lookup of chosen kinds, which reads the project at each call, so no copy of the choice is kept
 * here. Nothing in this code changes the project; it only shows its state. Row numbers double as
 * kind numbers, with row 0 standing for no choice.
 */
#include "montage/ui/controls/choice_combo.h"

#include "montage/model/keyframes.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/dark_combo.h"
#include "montage/ui/controls/names.h"
#include "shell/draw.h"
#include "shell/palette.h"
#include "shell/ui_text.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace vemo::gui {
namespace {

constexpr TextId kNoAnimationText = TextId::no_animation, kNoEffectText = TextId::no_text_effect;

// Row counts including row 0, so valid title rows are 0 to 16 for animations and 0 to 9 for
// effects.
constexpr int kTitleAnimationKinds = 17, kTextEffectKinds = 10;

QString kind_name(bool animation, int kind) {
    return ui_text(animation ? title_animation_name_id(kind) : text_effect_name_id(kind));
}

} // namespace

// One drop-list row: a hollow tick box and the row's text.
class ChoiceItemDelegate : public QStyledItemDelegate {
public:
    // The combo becomes the delegate's parent, so Qt deletes the delegate with it and the
    // reference stays valid for the delegate's life.
    explicit ChoiceItemDelegate(ChoiceCombo& combo) : QStyledItemDelegate(&combo), combo_(combo) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int dpi = combo_.view_.dpi;
        const int row = index.row();
        const bool highlighted = option.state & QStyle::State_Selected;
        painter->save();
        const QRect r = option.rect;
        // Filled before the row test, so a row that is not drawn still gets a background in place
        // of old pixels.
        fill_rect(*painter, r, highlighted ? kAccent : kInput);
        if (!combo_.draws_row(row)) {
            painter->restore();
            return;
        }
        const int size = scale_dip(15, dpi);
        // Centres the box vertically: at a scale of one, a 28-pixel row and a 15-pixel box leave 6
        // pixels above it.
        const QRect box(r.left() + scale_dip(8, dpi), r.top() + (r.height() - size) / 2, size,
                        size);
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(highlighted ? kText : kSecondaryText);
        // A one-pixel outline drawn by drawRect reaches one pixel past the width and height, so
        // the rectangle is shrunk to stay inside the box.
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        if (combo_.is_ticked(row)) {
            QPen pen(highlighted ? kWhite : kAccent, scale_dip(2, dpi));
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter->setPen(pen);
            painter->setRenderHint(QPainter::Antialiasing, true);
            // The tick's three corners are offsets from the box's top left, scaled with the dpi
            // like the box so the mark keeps its place in it.
            const QPoint points[3] = {box.topLeft() + QPoint(scale_dip(3, dpi), scale_dip(7, dpi)),
                                      box.topLeft() + QPoint(scale_dip(6, dpi), scale_dip(10, dpi)),
                                      box.topLeft() +
                                          QPoint(scale_dip(12, dpi), scale_dip(3, dpi))};
            painter->drawPolyline(points, 3);
        }
        const QRect text_rect = rect_ltrb(box.left() + size + scale_dip(9, dpi), r.top(),
                                          r.left() + r.width(), r.top() + r.height());
        // In a very narrow list no room is left beside the box, and the text is skipped.
        if (text_rect.width() > 0) {
            painter->setFont(option.font);
            painter->setPen(highlighted ? kWhite : kText);
            painter->drawText(text_rect,
                              int(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter) |
                                  Qt::TextSingleLine,
                              option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight,
                                                            text_rect.width()));
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Only the height is fixed, to match the closed control; the width still follows the
        // item's text.
        size.setHeight(scale_dip(28, combo_.view_.dpi));
        return size;
    }

private:
    ChoiceCombo& combo_;
};

ChoiceCombo::ChoiceCombo(const EditorView& editor, int id, QWidget* parent)
    : QComboBox(parent), view_(editor), id_(id) {
    setObjectName(QString::number(id));
    setEditable(false);
    // Keeps the control left to right even under a right-to-left interface, in line with the
    // absolute left alignment used when painting.
    setLayoutDirection(Qt::LeftToRight);
    setMaxVisibleItems(8);
    setItemDelegate(new ChoiceItemDelegate(*this));
    QPalette p = view()->palette();
    p.setColor(QPalette::Base, kInput);
    p.setColor(QPalette::Window, kInput);
    p.setColor(QPalette::Text, kText);
    p.setColor(QPalette::Highlight, kAccent);
    p.setColor(QPalette::HighlightedText, kWhite);
    view()->setPalette(p);
    // The list sits in a popup container with a palette of its own, which would otherwise show the
    // default colours around the rows.
    if (QWidget* container = view()->parentWidget())
        container->setPalette(p);
}

bool ChoiceCombo::lists_animations() const {
    return id_ == kTitleAnimationCombo || id_ == kGraphicAnimationCombo;
}

// True when the selection this control reads points at an existing title or graphic. An index of
// -1, one past the end or an unknown control id gives false, so chosen_kinds may index the project
// once this has passed.
bool ChoiceCombo::has_item() const {
    const MontageProject& project = view_.project;
    if (id_ == kTitleAnimationCombo || id_ == kTitleTextEffectCombo)
        return view_.selection.title >= 0 && view_.selection.title < int(project.titles.size());
    if (id_ == kGraphicTextEffectCombo || id_ == kGraphicAnimationCombo)
        return view_.selection.graphic >= 0 &&
               view_.selection.graphic < int(project.graphics.size());
    return false;
}

// Returns the kinds in their stored order, which is also the order of the names on the face. It is
// empty both without an item and when nothing is chosen.
std::vector<int> ChoiceCombo::chosen_kinds() const {
    if (!has_item())
        return {};
    const MontageProject& project = view_.project;
    if (id_ == kTitleAnimationCombo || id_ == kTitleTextEffectCombo) {
        const Title& title = project.titles[std::size_t(view_.selection.title)];
        std::vector<std::int32_t> list;
        if (title.keyframes.empty()) {
            list = id_ == kTitleAnimationCombo ? title_animation_list(title)
                                               : title_effect_list(title);
        } else {
            // With keyframes the choice can change over time, so it is taken from the state at the
            // playhead, in seconds from the title's start: a playhead at 12.5 s and a start of 10
            // s ask for 2.5 s.
            TitleKeyframe state = title_state_at(title, view_.playhead - title.start);
            list = id_ == kTitleAnimationCombo ? std::move(state.animations)
                                               : std::move(state.effects);
        }
        return {list.begin(), list.end()};
    }
    const Graphic& graphic = project.graphics[std::size_t(view_.selection.graphic)];
    const auto& list =
        id_ == kGraphicTextEffectCombo ? graphic.text_effects : graphic.text_animations;
    return {list.begin(), list.end()};
}

// Limits the title lists to the known kinds; further rows get only a background. The graphic lists
// draw each row that exists.
bool ChoiceCombo::draws_row(int row) const {
    if (row < 0 || row >= count())
        return false;
    if (id_ == kTitleAnimationCombo)
        return row < kTitleAnimationKinds;
    if (id_ == kTitleTextEffectCombo)
        return row < kTextEffectKinds;
    return true;
}

bool ChoiceCombo::is_ticked(int row) const {
    // Without an item the graphic controls still tick the "none" row, while the title controls
    // tick nothing.
    if (!has_item())
        return row == 0 && (id_ == kGraphicTextEffectCombo || id_ == kGraphicAnimationCombo);
    const std::vector<int> kinds = chosen_kinds();
    // Row 0 is ticked exactly when the list is empty; it is not a kind stored in the list.
    if (row == 0)
        return kinds.empty();
    return std::find(kinds.begin(), kinds.end(), row) != kinds.end();
}

// Joins the names of all chosen kinds with commas, for example two kinds as "first, second". With
// no item or no choice it names the empty state, worded for animations or effects.
QString ChoiceCombo::face_text() const {
    const bool animation = lists_animations();
    const std::vector<int> kinds = chosen_kinds();
    if (kinds.empty())
        return ui_text(animation ? kNoAnimationText : kNoEffectText);
    QStringList names;
    for (const int kind : kinds)
        names << kind_name(animation, kind);
    return names.join(QStringLiteral(", "));
}

QSize ChoiceCombo::sizeHint() const {
    QSize size = QComboBox::sizeHint();
    size.setHeight(scale_dip(28, view_.dpi));
    return size;
}

QSize ChoiceCombo::minimumSizeHint() const {
    QSize size = QComboBox::minimumSizeHint();
    size.setHeight(scale_dip(28, view_.dpi));
    return size;
}

// Replaces the base class's painting completely, because that would show the current item's text
// and not the whole set of choices.
void ChoiceCombo::paintEvent(QPaintEvent*) {
    const int dpi = view_.dpi;
    QPainter painter(this);
    const QRect client = rect();
    fill_rect(painter, client, kInput);
    painter.setPen(hasFocus() ? kAccent : kBorder);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(client.adjusted(0, 0, -1, -1));
    const QRect arrow = combo_arrow_area(client, dpi, false);
    // Stops at the arrow's left edge, so a long list of names is elided before it and does not run
    // beneath it.
    const QRect text_rect = rect_ltrb(scale_dip(8, dpi), 0, arrow.left(), client.height());
    if (text_rect.width() > 0) {
        const bool graphic = id_ == kGraphicTextEffectCombo || id_ == kGraphicAnimationCombo;
        // Only the graphic controls turn grey when disabled; the title controls keep the normal
        // text colour.
        painter.setPen(graphic && !isEnabled() ? kSecondaryText : kText);
        painter.setFont(font());
        painter.drawText(text_rect,
                         int(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter) |
                             Qt::TextSingleLine,
                         fontMetrics().elidedText(face_text(), Qt::ElideRight, text_rect.width()));
    }
    paint_combo_arrow(painter, client, dpi, false);
}

} // namespace vemo::gui
