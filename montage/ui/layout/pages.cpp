#include "montage/ui/layout/pages.h"
#include "montage/ui/controls/control_ids.h"

#include "shell/draw.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QRegion>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace vemo::gui {

namespace {

// Set on a control the page's scroll hid: only such a control is shown again when it scrolls
// back in (the page switch and the Titles tabs decide about the others).
constexpr const char* kScrolledOut = kScrolledOutProperty;

// The least height a form row or a button gets however little room the page has.
constexpr int kMinRowDip = 24;
constexpr int kMinButtonDip = 28;
// Room beside a button's text for its rounded frame.
constexpr int kButtonTextPadDip = 12;
// The title colour button draws its swatch before its text, whose room starts 24 DIP in: it
// needs this much more than a plain button of the same text.
constexpr int kColourSwatchRoomDip = 18;
// The least height of a page's item list (a few rows).
constexpr int kMinListDip = 64;
// A label column widened to its texts leaves the field at least this wide.
constexpr int kMinFieldDip = 60;

// One page's placement: rectangles are planned left to right from the inner rectangle, shifted
// up by the page's scroll position. The plan notes every widget it places and how low the
// content reaches, for the scroll bar and for clipping to the visible panel.
class PagePlan {
public:
    PagePlan(const PageControls& window, const QRect& inner, int scroll,
             const ControlPlacer& placer)
        : w_(window), placer_(placer), x0(inner.x()), y0(inner.y() - scroll), width(inner.width()),
          height(inner.height()), scroll_(scroll), top_(inner.y()) {}

    int d(int n) const { return scale_dip(n, w_.dpi); }

    QWidget* control(int id) const { return w_.control(id); }
    QWidget* label_of(int id) const {
        const ChildControl* c = w_.find ? w_.find(id) : nullptr;
        return c ? c->label.data() : nullptr;
    }
    QWidget* value_of(int id) const {
        const ChildControl* c = w_.find ? w_.find(id) : nullptr;
        return c ? c->value.data() : nullptr;
    }

    void place(QWidget* widget, int x, int y, int w, int h) const {
        if (!widget)
            return;
        placer_.place(widget, QRect(x, y, w, h));
        placed_.push_back(widget);
        lowest_ = std::max(lowest_, y + std::max(h, 1) + scroll_ - top_);
    }
    void place(int id, int x, int y, int w, int h) const { place(control(id), x, y, w, h); }

    // A form row: the control's label in a column of `label_width`, the field filling the rest
    // of `row_width`. Right to left, the label (right-aligned) and the field are 4 DIP narrower.
    void row(int id, int x, int y, int row_width, int label_width, int h) const {
        const int narrower = placer_.rtl ? d(4) : 0;
        place(label_of(id), x, y, label_width - narrower, h);
        place(id, x + label_width, y, row_width - label_width - narrower, h);
    }

    // Buttons one after the other from x with `gap` between them.
    void button_row(std::initializer_list<std::pair<int, int>> id_widths, int x, int y, int h,
                    int gap) const {
        for (const auto& [id, bw] : id_widths) {
            place(id, x, y, bw, h);
            x += bw + gap;
        }
    }

    void set_shown(int id, bool shown) const {
        for (QWidget* widget : {control(id), label_of(id), value_of(id)})
            if (widget && widget->isVisible() != shown)
                widget->setVisible(shown);
    }

    // The least row height: the design's floor or what the control needs for its font.
    int row_floor(int id) const {
        QWidget* c = control(id);
        return std::max(d(kMinRowDip), c ? c->minimumSizeHint().height() : 0);
    }

    // The label column for `ids`: `design` widened to the widest label text in the interface's
    // font, but leaving the field kMinFieldDip of `row_width`.
    int label_width_for(std::initializer_list<int> ids, int design, int row_width,
                        int min_field_dip = kMinFieldDip) const {
        int widest = 0;
        for (const int id : ids)
            if (auto* label = qobject_cast<QLabel*>(label_of(id)))
                widest = std::max(
                    widest, QFontMetrics(label->font()).horizontalAdvance(label->text()) + d(6));
        return std::max(design, std::min(widest, row_width - d(min_field_dip)));
    }

    // A button's width: `design`, or wider when its text needs it.
    int button_width(int id, int design) const {
        auto* button = qobject_cast<QAbstractButton*>(control(id));
        if (!button)
            return design;
        const int text = QFontMetrics(button->font()).horizontalAdvance(button->text());
        return std::max(design, text + d(kButtonTextPadDip));
    }

    // Buttons of `id_widths` (widened to their texts) one after the other from x, on as many
    // rows of `h` as `row_width` (else the rest of the page's width) needs, `gap` between buttons
    // and between rows. Returns the height taken.
    int wrapped_buttons(std::initializer_list<std::pair<int, int>> id_widths, int x, int y, int h,
                        int gap, bool place_them, int row_width = -1) const {
        const int limit = row_width < 0 ? x0 + width - x : row_width;
        int bx = x, by = y;
        for (const auto& [id, design] : id_widths) {
            const int bw = std::min(button_width(id, design), std::max(limit, 1));
            if (bx > x && bx + bw > x + limit) {
                bx = x;
                by += h + gap;
            }
            if (place_them)
                place(id, bx, by, bw, h);
            bx += bw + gap;
        }
        return by + h - y;
    }

    // How far the content reaches below the inner rectangle's top, unscrolled.
    int content_height() const { return lowest_; }

    // Controls wholly scrolled out of the visible panel are hidden, those partly out are clipped
    // to it, and those the scroll hid come back when they are inside again. `visible` is the
    // inner rectangle in frame coordinates.
    void clip_to(const QRect& visible) const {
        for (QWidget* widget : placed_) {
            const QRect g = widget->geometry();
            const int top = std::max(g.top(), visible.top());
            const int bottom = std::min(g.bottom(), visible.bottom());
            const bool flagged = widget->property(kScrolledOut).toBool();
            if (top > bottom) {
                if (!widget->isHidden()) {
                    widget->setVisible(false);
                    widget->setProperty(kScrolledOut, true);
                }
                continue;
            }
            if (flagged) {
                widget->setProperty(kScrolledOut, false);
                widget->setVisible(true);
            }
            if (top > g.top() || bottom < g.bottom())
                widget->setMask(QRegion(0, top - g.top(), g.width(), bottom - top + 1));
            else if (!widget->mask().isEmpty())
                widget->clearMask();
        }
    }

    const PageControls& w_;
    const ControlPlacer& placer_;
    const int x0, y0, width, height;

private:
    const int scroll_, top_;
    mutable std::vector<QWidget*> placed_;
    mutable int lowest_ = 0;
};

void layout_project(const PagePlan& p) {
    const int form = std::min(p.width, p.d(660));
    const int label =
        p.label_width_for({kProjectNameEdit, kTemplateList, kProjectWidthEdit, kProjectHeightEdit,
                           kProjectFrameRateEdit, kProjectDurationLabel},
                          p.d(170), form);
    int y = p.y0;
    for (const int id : {kProjectNameEdit, kTemplateList, kProjectWidthEdit, kProjectHeightEdit,
                         kProjectFrameRateEdit, kProjectDurationLabel}) {
        p.row(id, p.x0, y, form, label, p.d(30));
        y += p.d(42);
    }
}

void layout_timeline(const PagePlan& p) {
    const auto d = [&p](int n) { return p.d(n); };
    const int list_width = std::max(d(200), p.width * 32 / 100);
    // The button row keeps its order and wraps onto another row where the page is too narrow
    // for it (or the texts too wide).
    const std::initializer_list<std::pair<int, int>> buttons = {
        {kImportMediaButton, d(118)},    {kAddSlideButton, d(104)},
        {kEditSlideButton, d(104)},      {kArtistDrawingButton, d(118)},
        {kRemoveClipButton, d(128)},     {kMoveUpButton, d(92)},
        {kMoveDownButton, d(100)},       {kSplitButton, d(92)},
        {kDeleteSelectionButton, d(128)}};
    const int buttons_height = p.wrapped_buttons(buttons, p.x0, 0, d(32), d(6), false);

    // Rows and the two button rows share the list's height, but never get less than a control
    // needs: then the page grows and scrolls.
    int row_floor = 0;
    for (const int id :
         {kClipSpeedEdit, kClipRotationCombo, kClipFramingCombo, kClipZoomEdit, kClipInEdit,
          kClipOutEdit, kClipVolumeEdit, kClipMuteCheck, kClipFadeInEdit, kClipFadeOutEdit,
          kClipLowEqEdit, kClipMidEqEdit, kClipHighEqEdit, kClipNoiseReductionCheck})
        row_floor = std::max(row_floor, p.row_floor(id));
    const int natural_list = std::max(0, p.height - d(8) - buttons_height);
    const int b = std::max(d(kMinButtonDip), std::min(d(28), natural_list / 5));
    const int spare = d(18) + (2 * b + d(4)) + d(4);
    const int row_height = std::max(row_floor, std::min(d(26), (natural_list - spare) / 7));
    const int list_height = std::max(natural_list, 7 * row_height + spare);
    p.place(kClipList, p.x0, p.y0, list_width, list_height);
    p.wrapped_buttons(buttons, p.x0, p.y0 + list_height + d(8), d(32), d(6), true);

    const int form_x = p.x0 + list_width + d(12);
    const int form_width = std::max(0, p.width - list_width - d(12));
    const int column = std::max(0, (form_width - d(10)) / 2);
    constexpr int kRows[7][2] = {{kClipSpeedEdit, kClipRotationCombo},
                                 {kClipFramingCombo, kClipZoomEdit},
                                 {kClipInEdit, kClipOutEdit},
                                 {kClipVolumeEdit, kClipMuteCheck},
                                 {kClipFadeInEdit, kClipFadeOutEdit},
                                 {kClipLowEqEdit, kClipMidEqEdit},
                                 {kClipHighEqEdit, kClipNoiseReductionCheck}};
    const int design_label = std::clamp(column / 2, d(92), d(136));
    const int label =
        p.label_width_for({kClipSpeedEdit, kClipRotationCombo, kClipFramingCombo, kClipZoomEdit,
                           kClipInEdit, kClipOutEdit, kClipVolumeEdit, kClipFadeInEdit,
                           kClipFadeOutEdit, kClipLowEqEdit, kClipMidEqEdit, kClipHighEqEdit},
                          design_label, column);
    int y = p.y0;
    for (const auto& pair : kRows) {
        for (int side = 0; side < 2; ++side) {
            const int id = pair[side];
            const int x = form_x + side * (column + d(10));
            if (id == kClipMuteCheck ||
                id == kClipNoiseReductionCheck) // check boxes fill their column
                p.place(id, x, y, column, row_height);
            else
                p.row(id, x, y, column, label, row_height);
        }
        y += row_height + d(3);
    }
    const int bottom = p.y0 + list_height;
    const int half = std::max(0, (form_width - d(10)) / 2);
    const int first = bottom - 2 * b - d(4);
    p.place(kResetCropButton, form_x, first, half, b);
    p.place(kLiveEffectsButton, form_x + half + d(10), first, half, b);
    p.place(kClipAddKeyframeButton, form_x, bottom - b, half, b);
    p.place(kClipRemoveKeyframeButton, form_x + half + d(10), bottom - b, half, b);
}

void layout_transitions(const PagePlan& p) {
    const auto d = [&p](int n) { return p.d(n); };
    const int list_width = std::max(d(260), p.width * 46 / 100);
    p.place(kTransitionList, p.x0, p.y0, list_width, p.height);
    const int form_x = p.x0 + list_width + d(12);
    const int form_width = std::max(0, p.width - list_width - d(12));
    const int label =
        p.label_width_for({kTransitionCombo, kTransitionDurationEdit}, d(140), form_width);
    p.row(kTransitionCombo, form_x, p.y0, form_width, label, d(30));
    p.row(kTransitionDurationEdit, form_x, p.y0 + d(42), form_width, label, d(30));
    const int button = std::max(d(92), (form_width - d(8)) / 2);
    p.place(kAddTransitionButton, form_x, p.y0 + d(84), button, d(32));
    p.place(kRemoveTransitionButton, form_x + button + d(8), p.y0 + d(84), button, d(32));
}

void layout_titles(const PagePlan& p) {
    const auto d = [&p](int n) { return p.d(n); };
    const PageControls& w = p.w_;
    const int list_width = std::max(d(220), p.width * 32 / 100);
    // The seven buttons share the page's width at their design sizes; a text wider than its
    // share widens its button, and what no longer fits wraps onto another row under the list.
    const int cap = std::max(d(72), (p.width - d(36)) / 7);
    const auto capped = [cap](int bw) { return std::min(bw, cap); };
    const std::initializer_list<std::pair<int, int>> buttons = {
        {kAddTitleButton, capped(d(104))},         {kSpeechToTextButton, capped(d(128))},
        {kImportSrtButton, capped(d(112))},        {kExportSrtButton, capped(d(112))},
        {kRemoveTitleButton, capped(d(108))},      {kTitleAddKeyframeButton, capped(d(110))},
        {kTitleRemoveKeyframeButton, capped(d(116))}};
    const int buttons_height = p.wrapped_buttons(buttons, p.x0, 0, d(32), d(6), false);
    const int list_height = std::max(d(kMinListDip), p.height - d(8) - buttons_height);
    p.place(kTitleList, p.x0, p.y0, list_width, list_height);
    p.wrapped_buttons(buttons, p.x0, p.y0 + list_height + d(8), d(32), d(6), true);

    const int form_x = p.x0 + list_width + d(12);
    const int form_width = std::max(0, p.width - list_width - d(12));
    const int tab = std::max(d(64), (form_width - d(12)) / 3);
    p.button_row({{kTitleTextTab, tab}, {kTitleTimingTab, tab}, {kTitleAnimationTab, tab}}, form_x,
                 p.y0, d(30), d(6));

    const int label = std::min(std::max(d(64), form_width * 32 / 100), d(150));
    const int top = p.y0 + d(30) + d(10);
    const int room = std::max(0, p.y0 + list_height - top);
    const int shown_tab = std::clamp(w.title_tab, 0, 2);

    // Rows share the form's height: at most 32 DIP apart, each 4 DIP less than its pitch.
    const auto pitch_for = [&](int rows) { return std::min(d(32), room / std::max(rows, 1)); };
    bool trail_fits = true;
    int pitch = 0;
    if (shown_tab == 0) {
        pitch = pitch_for(7); // the title text takes three rows
    } else if (shown_tab == 1) {
        pitch = pitch_for(3);
    } else {
        pitch = pitch_for(9);
        if (pitch < d(24)) {
            trail_fits = false;
            pitch = pitch_for(8);
        }
    }
    pitch = std::max(pitch, d(22));
    const int h = pitch - d(4);
    int y = top;
    const auto next = [&](int rows = 1) {
        const int at = y;
        y += rows * pitch;
        return at;
    };
    const auto with_button = [&](int id, int button_id, int button_width) {
        const int at = next();
        p.row(id, form_x, at, form_width - button_width - d(6), label, h);
        p.place(button_id, form_x + form_width - button_width, at, button_width, h);
    };
    const int half = std::max(0, (form_width - d(10)) / 2);
    const int half_label = std::min(label, half / 2);
    const auto pair = [&](int left, int right) {
        const int at = next();
        p.row(left, form_x, at, half, half_label, h);
        p.row(right, form_x + half + d(10), at, half, half_label, h);
    };

    if (shown_tab == 0) {
        p.row(kTitleTypeCombo, form_x, next(), form_width, label, h);
        {
            const int at = next(3);
            p.row(kTitleTextEdit, form_x, at, form_width, label, 3 * pitch - d(4));
        }
        p.row(kTitleTextSizeEdit, form_x, next(), form_width, label, h);
        // The buttons widen to their texts, leaving the field at least its least width.
        const auto beside = [&](int id, int design, int extra) {
            return std::min(p.button_width(id, design) + extra,
                            std::max(design, form_width - label - d(kMinFieldDip)));
        };
        with_button(kTitleColourEdit, kTitleColourButton,
                    beside(kTitleColourButton, d(110), d(kColourSwatchRoomDip)));
        with_button(kTitleFontFileEdit, kTitleFontBrowseButton,
                    beside(kTitleFontBrowseButton, d(90), 0));
    } else if (shown_tab == 1) {
        p.row(kTitleStartEdit, form_x, next(), form_width, label, h);
        p.row(kTitleEndEdit, form_x, next(), form_width, label, h);
        p.place(kTitleLinkedCheck, form_x, next(), form_width, h);
    } else {
        p.row(kTitleAnimationCombo, form_x, next(), form_width, label, h);
        p.row(kTitleTextEffectCombo, form_x, next(), form_width, label, h);
        p.row(kTitleSpeedEdit, form_x, next(), form_width, label, h);
        if (trail_fits)
            p.place(kMotionPathTrailButton, form_x, next(), form_width, h);
        {
            const int at = next();
            const int button = std::max(0, (form_width - d(6)) / 2);
            p.place(kTextAsPathButton, form_x, at, button, h);
            p.place(kImageAsPathButton, form_x + button + d(6), at, button, h);
        }
        pair(kTitleEntranceCombo, kTitleEntranceDurationEdit);
        pair(kTitleEmphasisCombo, kTitleEmphasisDurationEdit);
        pair(kTitleExitCombo, kTitleExitDurationEdit);
        pair(kTitleAnimationSpeedEdit, kTitleMotionCurveCombo);
    }

    // Only the chosen tab's controls are shown, and the trail button only where it fits.
    if (w.page == kTitlesPage)
        for (int t = 0; t < 3; ++t)
            for (const int* id = title_tab_controls(t); *id != -1; ++id)
                p.set_shown(*id, t == shown_tab && (*id != kMotionPathTrailButton || trail_fits));
}

// A trackbar row: label, trackbar filling the rest, value read-out at the trailing end.
void slider_row(const PagePlan& p, int id, int x, int y, int row_width, int label_width, int h) {
    const int value = p.d(56);
    const int narrower = p.placer_.rtl ? p.d(4) : 0;
    p.place(p.label_of(id), x, y, label_width - narrower, h);
    p.place(id, x + label_width, y, std::max(0, row_width - label_width - value - p.d(4)), h);
    p.place(p.value_of(id), x + row_width - value, y, value, h);
}

void layout_filters(const PagePlan& p) {
    const auto d = [&p](int n) { return p.d(n); };
    p.place(kGradeSelectedClipCheck, p.x0, p.y0, d(300), d(26));
    // The keyframe buttons stand at the trailing end, widened to their texts.
    const int remove = p.button_width(kGradeRemoveKeyframeButton, d(116));
    const int add = p.button_width(kGradeAddKeyframeButton, d(116));
    p.place(kGradeRemoveKeyframeButton, p.x0 + p.width - remove, p.y0, remove, d(26));
    p.place(kGradeAddKeyframeButton, p.x0 + p.width - remove - d(6) - add, p.y0, add, d(26));

    const int top = p.y0 + d(28);
    const int column = std::max(d(260), (p.width - d(20)) / 2);
    const int label =
        p.label_width_for({kBrightnessSlider, kContrastSlider, kSaturationSlider, kFilmGrainSlider,
                           kMusicFileEdit, kMusicVolumeSlider, kDuckingStrengthSlider,
                           kDuckingSpeedCombo, kMusicFadeInEdit, kMusicFadeOutEdit},
                          std::min(d(140), column * 40 / 100), column - d(90));
    const int h = d(24);
    int y = top;
    for (const int id : {kBrightnessSlider, kContrastSlider, kSaturationSlider, kFilmGrainSlider}) {
        slider_row(p, id, p.x0, y, column, label, h);
        y += d(28);
    }
    const int grade_bottom = y;

    const int x = p.x0 + column + d(20);
    y = top;
    p.row(kMusicFileEdit, x, y, column - d(90) - d(6), label, h);
    p.place(kMusicBrowseButton, x + column - d(90), y, d(90), h);
    y += d(28);
    slider_row(p, kMusicVolumeSlider, x, y, column, label, h);
    y += d(28);
    p.place(kDuckMusicCheck, x, y, column, h);
    y += d(28);
    p.place(kMuteOriginalCheck, x, y, column, h);
    y += d(28);
    slider_row(p, kDuckingStrengthSlider, x, y, column, label, h);
    y += d(28);
    for (const int id : {kDuckingSpeedCombo, kMusicFadeInEdit, kMusicFadeOutEdit}) {
        p.row(id, x, y, column, label, h);
        y += d(28);
    }
    const int bottom = std::max(grade_bottom, y) - d(28) + h;
    p.place(kFiltersButton, p.x0, bottom + d(8), std::min(p.width, d(360)), d(34));
}

void layout_audio(const PagePlan& p) {
    const auto d = [&p](int n) { return p.d(n); };
    // The buttons under the list keep their texts whole: the list widens for them (up to 30 %
    // of the page, the form needs the rest), and what still does not fit wraps onto another row.
    const int third = [&] {
        int widest = 0;
        for (const int id :
             {kSplitAudioButton, kAudioAddKeyframeButton, kAudioRemoveKeyframeButton})
            widest = std::max(widest, p.button_width(id, 0));
        return widest;
    }();
    const int list_width =
        std::max({d(210), p.width * 25 / 100, std::min(3 * third + 2 * d(6), p.width * 30 / 100)});
    const int third_width = std::max(1, (list_width - 2 * d(6)) / 3);
    const std::initializer_list<std::pair<int, int>> row1 = {{kAddAudioButton, d(120)},
                                                             {kRemoveAudioButton, d(128)}};
    const std::initializer_list<std::pair<int, int>> row2 = {
        {kSplitAudioButton, third_width},
        {kAudioAddKeyframeButton, third_width},
        {kAudioRemoveKeyframeButton, third_width}};
    const int row1_height = p.wrapped_buttons(row1, p.x0, 0, d(32), d(6), false, list_width);
    const int row2_height = p.wrapped_buttons(row2, p.x0, 0, d(32), d(6), false, list_width);

    const int form_x = p.x0 + list_width + d(12);
    const int form_width = std::max(0, p.width - list_width - d(12));
    const int column = std::max(0, (form_width - 2 * d(6)) / 3);
    const int half = std::max(0, (form_width - d(6)) / 2);
    // The time fields keep room for a whole "00:00:00.000".
    constexpr int kTimeFieldDip = 104;
    const int label = p.label_width_for(
        {kAudioStartEdit, kAudioInEdit, kAudioOutEdit, kAudioFadeInEdit, kAudioFadeOutEdit}, d(112),
        std::min(column, half), kTimeFieldDip);
    // The EQ read-outs hold the widest value they show ("-12.0 dB").
    int readout = d(42);
    if (auto* value = qobject_cast<QLabel*>(p.value_of(kAudioLowEqSlider)))
        readout = std::max(
            readout,
            QFontMetrics(value->font()).horizontalAdvance(QStringLiteral("-12.0 dB")) + d(4));
    int y = p.y0;
    for (int i = 0; i < 3; ++i)
        p.row(kAudioStartEdit + i, form_x + i * (column + d(6)), y, column, label, d(26));
    y += d(28);
    p.row(kAudioFadeInEdit, form_x, y, half, label, d(26));
    p.row(kAudioFadeOutEdit, form_x + half + d(6), y, half, label, d(26));
    y += d(28);
    const int narrower = p.placer_.rtl ? d(4) : 0;
    for (const int id : {kAudioVolumeSlider, kAudioPanSlider}) {
        p.place(p.label_of(id), form_x, y, form_width - d(64) - narrower, d(16));
        p.place(p.value_of(id), form_x + form_width - d(64), y, d(64), d(16));
        p.place(id, form_x, y + d(16), form_width, d(19));
        y += d(36);
    }
    for (int i = 0; i < 3; ++i) {
        const int id = kAudioLowEqSlider + i;
        const int x = form_x + i * (column + d(6));
        p.place(p.label_of(id), x, y, column - readout - narrower, d(14));
        p.place(p.value_of(id), x + column - readout, y, readout, d(14));
        p.place(id, x, y + d(14), column, d(18));
    }
    y += d(34);
    p.place(kAudioNoiseReductionCheck, form_x, y, form_width, d(22));
    const int form_bottom = y + d(22);

    // The list fills the height above its buttons, at least the form's and a few rows.
    const int buttons = row1_height + d(6) + row2_height;
    const int list_height =
        std::max({p.height - buttons - d(8), form_bottom - p.y0 - buttons - d(8), d(kMinListDip)});
    p.place(kAudioList, p.x0, p.y0, list_width, list_height);
    const int row1_top = p.y0 + list_height + d(8);
    p.wrapped_buttons(row1, p.x0, row1_top, d(32), d(6), true, list_width);
    p.wrapped_buttons(row2, p.x0, row1_top + row1_height + d(6), d(32), d(6), true, list_width);
}

void layout_overlays(const PagePlan& p) {
    const auto d = [&p](int n) { return p.d(n); };
    const int list_width = std::max(d(240), p.width * 45 / 100);
    // A quarter of the list's width each, wider where a text needs it; what no longer fits under
    // the list wraps onto another row, the list keeping a few rows (the page scrolls).
    const int quarter = std::max(1, (list_width - 3 * d(4)) / 4);
    const std::initializer_list<std::pair<int, int>> buttons = {
        {kAddOverlayButton, quarter},
        {kRemoveOverlayButton, quarter},
        {kOverlayAddKeyframeButton, quarter},
        {kOverlayRemoveKeyframeButton, quarter}};
    const int buttons_height =
        p.wrapped_buttons(buttons, p.x0, 0, d(32), d(4), false, list_width);
    const int list_height = std::max(d(kMinListDip), p.height - d(8) - buttons_height);
    p.place(kOverlayList, p.x0, p.y0, list_width, list_height);
    p.wrapped_buttons(buttons, p.x0, p.y0 + list_height + d(8), d(32), d(4), true, list_width);

    const int form_x = p.x0 + list_width + d(14);
    const int form_width = std::max(0, p.width - list_width - d(14));
    const int label =
        p.label_width_for({kOverlayStartEdit, kOverlayInEdit, kOverlayOutEdit}, d(150), form_width);
    int y = p.y0;
    for (const int id : {kOverlayStartEdit, kOverlayInEdit, kOverlayOutEdit}) {
        p.row(id, form_x, y, form_width, label, d(21));
        y += d(24);
    }
    const int narrower = p.placer_.rtl ? d(4) : 0;
    for (const int id : {kOverlaySizeSlider, kOverlayXSlider, kOverlayYSlider,
                         kOverlayOpacitySlider, kOverlayVolumeSlider}) {
        p.place(p.label_of(id), form_x, y, form_width - narrower, d(14));
        p.place(id, form_x, y + d(14), form_width, d(18));
        y += d(32);
    }
    p.place(kOverlayLinkedCheck, form_x, y, form_width, d(21));
}

void layout_export(const PagePlan& p) {
    const auto d = [&p](int n) { return p.d(n); };
    // The form above the log, as it stands at the full width; its height decides where the log
    // goes.
    const int form_height = 4 * d(34) + d(28) + d(4) + d(28) + d(8) + d(24) + d(24) + d(30) + d(26);
    const bool side_log = p.height - form_height < d(96) && p.width >= d(760);
    const int log_width = std::max(d(260), p.width * 36 / 100);
    const int form_width = side_log ? std::max(0, p.width - log_width - d(16)) : p.width;

    const int column = std::max(d(240), (form_width - d(16)) / 2);
    const int label = p.label_width_for({kContainerCombo, kVideoCodecCombo, kQualityModeCombo,
                                         kCrfEdit, kBitrateEdit, kHardwareCombo, kPresetCombo,
                                         kExportProfileCombo, kOutputFileEdit},
                                        d(120), column);
    int y = p.y0;
    constexpr int kFields[] = {kContainerCombo, kVideoCodecCombo,   kQualityModeCombo,
                               kCrfEdit,        kBitrateEdit,       kHardwareCombo,
                               kPresetCombo,    kExportProfileCombo};
    for (int i = 0; i < 8; ++i) {
        const int x = p.x0 + (i % 2) * (column + d(16));
        p.row(kFields[i], x, p.y0 + (i / 2) * d(34), column, label, d(28));
    }
    y += 4 * d(34);
    p.row(kOutputFileEdit, p.x0, y, form_width - d(90) - d(6), label, d(28));
    p.place(kExportBrowseButton, p.x0 + form_width - d(90), y, d(90), d(28));
    y += d(28) + d(4);
    p.place(kStartExportButton, p.x0, y, d(150), d(28));
    p.place(kCancelExportButton, p.x0 + d(150) + d(8), y, d(150), d(28));
    y += d(28) + d(8);
    p.place(p.w_.export_stage_label, p.x0, y, form_width, d(22));
    y += d(24);
    p.place(kExportProgressBar, p.x0, y, std::max(d(80), form_width - d(230)), d(20));
    p.place(p.w_.export_remaining_label, p.x0 + form_width - d(220), y, d(220), d(24));
    y += d(30);
    p.place(kStatusLabel, p.x0, y, form_width, d(24));
    y += d(26);
    if (side_log)
        p.place(kExportLogEdit, p.x0 + p.width - log_width, p.y0, log_width,
                std::max(d(40), p.height));
    else
        p.place(kExportLogEdit, p.x0, y, p.width, std::max(0, p.y0 + p.height - y));
}

} // namespace

const int* title_tab_controls(int tab) {
    switch (tab) {
    case 0:
        return kTitleTextTabIds;
    case 1:
        return kTitleTimingTabIds;
    default:
        return kTitleAnimationTabIds;
    }
}

int layout_page_controls(const PageControls& window, int page, const QRect& inner, int scroll,
                         const ControlPlacer& placer, bool clip) {
    const PagePlan plan(window, inner, scroll, placer);
    switch (page) {
    case kProjectPage:
        layout_project(plan);
        break;
    case kTimelinePage:
        layout_timeline(plan);
        break;
    case kTransitionsPage:
        layout_transitions(plan);
        break;
    case kTitlesPage:
        layout_titles(plan);
        break;
    case kFiltersPage:
        layout_filters(plan);
        break;
    case kAudioPage:
        layout_audio(plan);
        break;
    case kOverlaysPage:
        layout_overlays(plan);
        break;
    case kExportPage:
        layout_export(plan);
        break;
    default:
        break;
    }
    if (clip)
        plan.clip_to(placer.to_frame(inner));
    return plan.content_height();
}

} // namespace vemo::gui
