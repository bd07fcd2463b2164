// The Shapes and images page lays itself out: a fixed picker column (category, gallery, image
// file, Add buttons) beside the sub-tab row and two columns of property rows that scroll.
// Planned left to right inside the area and mirrored inside it for right-to-left reading; the
// image-file and Add rows keep their order in both directions.
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/layout/move.h"
#include "montage/ui/layout/pages.h"
#include "shell/draw.h"
#include "shell/ui_text.h"

#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace vemo::gui {
namespace {

// Lays out a page with a fixed picker column at the reading start and, beside it, four sub-tabs
// over two columns of scrolling property rows. A small planner holds the area and reading
// direction, and turns each left-to-right position into a final one as it moves a control. The
// layout function derives the column widths, places the picker and the rows of the current
// sub-tab, and tracks the lowest row for the returned height. Visibility is settled last, because
// it is judged from where the controls ended up. The id groups below decide which controls are
// shown with which sub-tab.
constexpr int kTimingGroup[] = {kGraphicList,         kReplaceImageButton, kRemoveGraphicButton,
                                kGraphicStartEdit,    kGraphicEndEdit,     kGraphicSizeEdit,
                                kGraphicXEdit,        kGraphicYEdit,       kGraphicOpacityEdit,
                                kGraphicRotationEdit, kGraphicLinkedCheck};
// A control in a group also needs its place in the matching case of the switch below: the group
// only shows and hides it, the switch only positions it.
constexpr int kStyleGroup[] = {kGraphicFillEdit,    kGraphicFillButton,    kGraphicOutlineOnlyCheck,
                               kGraphicOutlineEdit, kGraphicOutlineButton, kGraphicOutlineWidthEdit,
                               kGraphicShadowCheck};
constexpr int kTextGroup[] = {
    kGraphicTextEdit, kGraphicTextSizeEdit, kGraphicTextColourEdit,  kGraphicTextColourButton,
    kImageMaskCheck,  kMaskShapeCombo,      kGraphicTextEffectCombo, kGraphicAnimationCombo};
constexpr int kAnimationGroup[] = {kGraphicEntranceCombo,      kGraphicEntranceDurationEdit,
                                   kGraphicEmphasisCombo,      kGraphicEmphasisDurationEdit,
                                   kGraphicExitCombo,          kGraphicExitDurationEdit,
                                   kGraphicAnimationSpeedEdit, kGraphicMotionCurveCombo,
                                   kGraphicAddKeyframeButton,  kGraphicRemoveKeyframeButton};

// A label column widened to its texts leaves the field at least this wide.
constexpr int kMinFieldDip = 60;

// Keeps a reference to the page's controls, so it must not outlive them; it is built afresh for
// each layout call.
class ShapesPlan {
public:
    ShapesPlan(const PageControls& w, const QRect& area, bool rtl)
        : w_(w), area_(area), rtl_(rtl) {}

    int d(int n) const { return scale_dip(n, w_.dpi); }
    // Null when there is no lookup function, no record for the id or no label; place() skips null
    // widgets, so callers pass the result on untested.
    QWidget* label_of(int id) const {
        const ChildControl* c = w_.find ? w_.find(id) : nullptr;
        return c ? c->label.data() : nullptr;
    }

    // x is planned from the area's left edge in left-to-right order.
    void place(QWidget* widget, int x, int y, int width, int height, bool mirror = true) const {
        if (!widget)
            return;
        // Narrow columns can plan a negative width: a 150 wide column with a 90 label and a 64
        // button leaves 150 - 90 - 70 = -10, which becomes 1. This comes before the mirroring,
        // which uses the width.
        width = std::max(1, width);
        // QRect::right() is the last pixel inside, hence the + 1. In an area from 10 to 810, a 240
        // wide item planned at 10 mirrors to 810 - 0 - 240 = 570. With mirror false, x is already
        // the final position.
        const int left = rtl_ && mirror ? area_.right() + 1 - (x - area_.left()) - width : x;
        move_control(widget, left, y, width, height);
    }
    void place(int id, int x, int y, int width, int height, bool mirror = true) const {
        place(w_.control(id), x, y, width, height, mirror);
    }

    // One labelled row in a column starting at x, `width` wide; a trailing button sits at the
    // column's trailing end.
    void label_row(int x, int width, int y, int label_width, int id, int trailing = 0,
                   int trailing_width = 0) const {
        const int h = d(22);
        // A trailing id of 0 means no button. With width 266, label 95 and a 64 button, the gap is
        // 70, the field gets 101 and the button starts at 202.
        const int gap = trailing ? trailing_width + d(6) : 0;
        // In right-to-left reading the label is 4 narrower and the control stops 4 before it.
        const int narrower = rtl_ ? d(4) : 0;
        place(label_of(id), x, y, label_width - narrower, h);
        place(id, x + label_width, y, width - label_width - gap - narrower, h);
        if (trailing)
            place(trailing, x + width - trailing_width, y, trailing_width, d(28));
    }

    const PageControls& w_;
    QRect area_;
    bool rtl_;
};

// The label follows its control, so a row never keeps a caption without its field. Either of the
// two may be missing.
void set_visible(const PageControls& w, int id, bool shown) {
    const ChildControl* record = w.find ? w.find(id) : nullptr;
    QWidget* label = record ? record->label.data() : nullptr;
    for (QWidget* widget : {w.control(id), label})
        if (widget && widget->isVisible() != shown)
            widget->setVisible(shown);
}

} // namespace

int layout_shapes_page(const PageControls& w, const QRect& area, int scroll, bool place) {
    const auto dip = [&w](int n) { return scale_dip(n, w.dpi); };
    const bool rtl = ui_is_rtl();
    const ShapesPlan p(w, area, rtl);
    const int left = area.left(), top = area.top(), bottom = area.bottom() + 1;
    // Three tenths of the area within limits: a width of 800 gives 240, while 500 would give 150
    // and is raised to 220.
    const int column = std::clamp(area.width() * 30 / 100, dip(220), dip(360));
    const int prop_left = left + column + dip(14);
    const int prop_width = area.right() + 1 - prop_left;

    // Sub-tabs, not scrolled.
    const int tab_width = std::max(dip(64), (prop_width - dip(18)) / 4);
    // Relies on the four sub-tab ids being consecutive from kGraphicTimingTab, in the order of the
    // groups and switch cases.
    for (int i = 0; i < 4; ++i)
        p.place(kGraphicTimingTab + i, prop_left + i * (tab_width + dip(6)), top, tab_width,
                dip(30));

    // Picker column, not scrolled.
    const int col_left = rtl ? area.right() + 1 - column : left;
    // Starts from the share a property column gives its labels, then widens to the category
    // label's text, but leaves the combo kMinFieldDip. In a 240 column, a text needing 126 gets
    // 126 and one needing 200 stops at 180.
    int picker_label =
        std::clamp(std::max(dip(150), (prop_width - dip(14)) / 2) * 36 / 100, dip(64), dip(132));
    if (auto* label = qobject_cast<QLabel*>(p.label_of(kShapeCategoryCombo)))
        picker_label =
            std::max(picker_label,
                     std::min(QFontMetrics(label->font()).horizontalAdvance(label->text()) + dip(6),
                              column - dip(kMinFieldDip)));
    p.label_row(left, column, top, picker_label, kShapeCategoryCombo);
    p.place(p.label_of(kShapeGallery), left, top + dip(28), column, dip(22));
    const int image_label_top = bottom - dip(86);
    const int gallery_top = top + dip(52);
    // Takes the height left between its label and the image rows, which are anchored to the
    // bottom. In a 200 high area that is 114 - 4 - 52 = 58; a tall area stops at 150.
    p.place(kShapeGallery, left, gallery_top, column,
            std::clamp(image_label_top - dip(4) - gallery_top, dip(24), dip(150)));
    p.place(p.label_of(kImageFileEdit), left, image_label_top, column, dip(22));
    p.place(kImageFileEdit, col_left, bottom - dip(62), std::max(dip(40), column - dip(76)),
            dip(28), false);
    p.place(kImageBrowseButton, col_left + column - dip(72), bottom - dip(62), dip(72), dip(28),
            false);
    // Halves round down and the second button is aligned to the column's far edge, so an odd pixel
    // widens the gap: a column of 241 gives two buttons of 117 and a gap of 7.
    const int add_width = (column - dip(6)) / 2;
    p.place(kAddShapeButton, col_left, bottom - dip(28), add_width, dip(28), false);
    p.place(kAddImageButton, col_left + column - add_width, bottom - dip(28), add_width, dip(28),
            false);

    // Property rows, scrolled.
    const int col_width = std::max(dip(150), (prop_width - dip(14)) / 2);
    const int x1 = prop_left, x2 = prop_left + col_width + dip(14);
    // The design's label column, wider where the labels need it in the installed font (the
    // field keeps kMinFieldDip).
    int widest = 0;
    // Measures the labels of all four sub-tabs, not just the current one, so the fields do not
    // shift sideways when the user changes sub-tab.
    for (const int id : {kGraphicStartEdit,
                         kGraphicEndEdit,
                         kGraphicSizeEdit,
                         kGraphicXEdit,
                         kGraphicYEdit,
                         kGraphicOpacityEdit,
                         kGraphicRotationEdit,
                         kGraphicFillEdit,
                         kGraphicOutlineEdit,
                         kGraphicOutlineWidthEdit,
                         kGraphicTextEdit,
                         kGraphicTextSizeEdit,
                         kGraphicTextColourEdit,
                         kMaskShapeCombo,
                         kGraphicTextEffectCombo,
                         kGraphicAnimationCombo,
                         kGraphicEntranceCombo,
                         kGraphicEntranceDurationEdit,
                         kGraphicEmphasisCombo,
                         kGraphicEmphasisDurationEdit,
                         kGraphicExitCombo,
                         kGraphicExitDurationEdit,
                         kGraphicAnimationSpeedEdit,
                         kGraphicMotionCurveCombo})
        if (auto* label = qobject_cast<QLabel*>(p.label_of(id)))
            widest = std::max(widest, QFontMetrics(label->font()).horizontalAdvance(label->text()) +
                                          dip(6));
    const int label_width = std::max(std::clamp(col_width * 36 / 100, dip(64), dip(132)),
                                     std::min(widest, col_width - dip(kMinFieldDip)));
    // Rows start 10 below the 30 high tab row and move up with the scroll; everything placed from
    // y0 or y() scrolls.
    const int y0 = top + dip(40) - scroll;
    const int pitch = dip(28);
    auto y = [&](int row) { return y0 + row * pitch; };
    int lowest = top + dip(30); // the tab row; rows are noted in unscrolled terms
    // Takes a scrolled bottom edge and adds the scroll back, so the returned height does not
    // change as the user scrolls. Each case must note the bottom of its lowest item.
    auto note = [&](int row_bottom) { lowest = std::max(lowest, row_bottom + scroll); };

    // An out-of-range sub-tab falls to the nearest end, so 7 is treated as 3 and reaches the
    // default case. The visibility pass below clamps the same way and must keep matching this.
    switch (std::clamp(w.graphic_tab, 0, 3)) {
    case 0: {
        p.place(kGraphicList, x1, y0, col_width, dip(120));
        const int bw = (col_width - dip(6)) / 2;
        p.place(kReplaceImageButton, x1, y0 + dip(126), bw, dip(28));
        p.place(kRemoveGraphicButton, x1 + col_width - bw, y0 + dip(126), bw, dip(28));
        note(y0 + dip(126) + dip(28));
        int row = 0;
        for (int id : {kGraphicStartEdit, kGraphicEndEdit, kGraphicSizeEdit, kGraphicXEdit,
                       kGraphicYEdit, kGraphicOpacityEdit, kGraphicRotationEdit})
            p.label_row(x2, col_width, y(row++), label_width, id);
        // The loop leaves row at 7, so the check box goes under the seven fields. Its bottom, 40 +
        // 7 * 28 + 22 = 258 from the top, exceeds the list side's 194 and sets this sub-tab's
        // height.
        p.place(kGraphicLinkedCheck, x2, y(row), col_width, dip(22));
        note(y(row) + dip(22));
        break;
    }
    case 1:
        p.label_row(x1, col_width, y(0), label_width, kGraphicFillEdit, kGraphicFillButton,
                    dip(64));
        p.place(kGraphicOutlineOnlyCheck, x1, y(1), col_width, dip(22));
        p.label_row(x1, col_width, y(2), label_width, kGraphicOutlineEdit, kGraphicOutlineButton,
                    dip(64));
        p.label_row(x1, col_width, y(3), label_width, kGraphicOutlineWidthEdit);
        p.place(kGraphicShadowCheck, x1, y(4), col_width, dip(22));
        note(y(4) + dip(22));
        break;
    case 2:
        p.label_row(x1, col_width, y(0), label_width, kGraphicTextEdit);
        p.label_row(x1, col_width, y(1), label_width, kGraphicTextSizeEdit);
        p.label_row(x1, col_width, y(2), label_width, kGraphicTextColourEdit,
                    kGraphicTextColourButton, dip(64));
        p.place(kImageMaskCheck, x1, y(3), col_width, dip(22));
        p.label_row(x1, col_width, y(4), label_width, kMaskShapeCombo);
        p.label_row(x2, col_width, y(0), label_width, kGraphicTextEffectCombo);
        p.label_row(x2, col_width, y(1), label_width, kGraphicAnimationCombo);
        note(y(4) + dip(22));
        break;
    default: {
        int row = 0;
        for (int id : {kGraphicEntranceCombo, kGraphicEntranceDurationEdit, kGraphicEmphasisCombo,
                       kGraphicEmphasisDurationEdit, kGraphicExitCombo, kGraphicExitDurationEdit})
            p.label_row(x1, col_width, y(row++), label_width, id);
        p.label_row(x2, col_width, y(0), label_width, kGraphicAnimationSpeedEdit);
        p.label_row(x2, col_width, y(1), label_width, kGraphicMotionCurveCombo);
        const int bw = std::max(dip(60), (col_width - dip(6)) / 2);
        // Starts at 62 because the two rows above it in this column end at 28 + 22 = 50.
        p.place(kGraphicAddKeyframeButton, x2, y0 + dip(62), bw, dip(28));
        p.place(kGraphicRemoveKeyframeButton, x2 + col_width - bw, y0 + dip(62), bw, dip(28));
        note(y(5) + dip(22));
        note(y0 + dip(62) + dip(28));
        break;
    }
    }

    const int tab = std::clamp(w.graphic_tab, 0, 3);
    const std::initializer_list<const int*> groups_begin{kTimingGroup, kStyleGroup, kTextGroup,
                                                         kAnimationGroup};
    // The groups are held as bare pointers without a length, so these sizes must stay in the same
    // order as groups_begin; a mismatch would read past an array.
    const std::size_t sizes[] = {std::size(kTimingGroup), std::size(kStyleGroup),
                                 std::size(kTextGroup), std::size(kAnimationGroup)};
    int g = 0;
    for (const int* group : groups_begin) {
        for (std::size_t i = 0; i < sizes[g]; ++i) {
            const int id = group[i];
            if (g != tab) {
                set_visible(w, id, false);
                continue;
            }
            if (!place)
                continue;
            // Shown only while wholly inside the visible panel.
            QWidget* c = w.control(id);
            // Reads the control's geometry, so the moves in the switch must come first. A control
            // cut by the edge is hidden whole, not clipped, and its label goes with it. A missing
            // control counts as inside, which leaves its label shown.
            const bool inside =
                !c || (c->geometry().top() >= top && c->geometry().bottom() + 1 <= bottom);
            set_visible(w, id, inside);
        }
        ++g;
    }
    // These belong to no group and do not scroll, so the loop above never touches them.
    if (place)
        for (int id : {kGraphicTimingTab, kGraphicStyleTab, kGraphicTextTab, kGraphicAnimationTab,
                       kShapeCategoryCombo, kShapeGallery, kImageFileEdit, kImageBrowseButton,
                       kAddShapeButton, kAddImageButton})
            set_visible(w, id, true);
    // Measured from the area's top, so the tab row is included and the caller can compare it
    // directly with the area's height.
    return lowest - top;
}

} // namespace vemo::gui
