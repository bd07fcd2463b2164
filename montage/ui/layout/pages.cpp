#include "montage/ui/layout/pages.h"
#include "montage/ui/controls/control_ids.h"

#include "shell/draw.h"

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace vemo::gui {

namespace {

// One page's placement: rectangles are planned left to right from the inner rectangle.
class PagePlan {
public:
    PagePlan(const PageControls& window, const QRect& inner, const ControlPlacer& placer)
        : w_(window), placer_(placer), x0(inner.x()), y0(inner.y()), width(inner.width()),
          height(inner.height()) {}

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
        placer_.place(widget, QRect(x, y, w, h));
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

    const PageControls& w_;
    const ControlPlacer& placer_;
    const int x0, y0, width, height;
};

void layout_project(const PagePlan& p) {
    const int form = std::min(p.width, p.d(660));
    int y = p.y0;
    for (const int id : {kProjectNameEdit, kTemplateList, kProjectWidthEdit, kProjectHeightEdit,
                         kProjectFrameRateEdit, kProjectDurationLabel}) {
        p.row(id, p.x0, y, form, p.d(170), p.d(30));
        y += p.d(42);
    }
}

void layout_timeline(const PagePlan& p) {
    const auto d = [&p](int n) { return p.d(n); };
    const int list_width = std::max(d(200), p.width * 32 / 100);
    const int list_height = std::max(0, p.height - d(8) - d(32));
    p.place(kClipList, p.x0, p.y0, list_width, list_height);
    p.button_row({{kImportMediaButton, d(118)},
                  {kAddSlideButton, d(104)},
                  {kEditSlideButton, d(104)},
                  {kArtistDrawingButton, d(118)},
                  {kRemoveClipButton, d(128)},
                  {kMoveUpButton, d(92)},
                  {kMoveDownButton, d(100)},
                  {kSplitButton, d(92)},
                  {kDeleteSelectionButton, d(128)}},
                 p.x0, p.y0 + list_height + d(8), d(32), d(6));

    const int form_x = p.x0 + list_width + d(12);
    const int form_width = std::max(0, p.width - list_width - d(12));
    const int column = std::max(0, (form_width - d(10)) / 2);
    const int label = std::clamp(column / 2, d(92), d(136));
    const int b = std::min(d(28), list_height / 5);
    const int row_height =
        std::max(1, std::min(d(26), (list_height - d(18) - (2 * b + d(4)) - d(4)) / 7));
    constexpr int kRows[7][2] = {{kClipSpeedEdit, kClipRotationCombo},
                                 {kClipFramingCombo, kClipZoomEdit},
                                 {kClipInEdit, kClipOutEdit},
                                 {kClipVolumeEdit, kClipMuteCheck},
                                 {kClipFadeInEdit, kClipFadeOutEdit},
                                 {kClipLowEqEdit, kClipMidEqEdit},
                                 {kClipHighEqEdit, kClipNoiseReductionCheck}};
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
    p.row(kTransitionCombo, form_x, p.y0, form_width, d(140), d(30));
    p.row(kTransitionDurationEdit, form_x, p.y0 + d(42), form_width, d(140), d(30));
    const int button = std::max(d(92), (form_width - d(8)) / 2);
    p.place(kAddTransitionButton, form_x, p.y0 + d(84), button, d(32));
    p.place(kRemoveTransitionButton, form_x + button + d(8), p.y0 + d(84), button, d(32));
}

void layout_titles(const PagePlan& p) {
    const auto d = [&p](int n) { return p.d(n); };
    const PageControls& w = p.w_;
    const int list_width = std::max(d(220), p.width * 32 / 100);
    const int list_height = std::max(0, p.height - d(8) - d(32));
    p.place(kTitleList, p.x0, p.y0, list_width, list_height);
    const int cap = std::max(d(72), (p.width - d(36)) / 7);
    const auto capped = [cap](int bw) { return std::min(bw, cap); };
    p.button_row({{kAddTitleButton, capped(d(104))},
                  {kSpeechToTextButton, capped(d(128))},
                  {kImportSrtButton, capped(d(112))},
                  {kExportSrtButton, capped(d(112))},
                  {kRemoveTitleButton, capped(d(108))},
                  {kTitleAddKeyframeButton, capped(d(110))},
                  {kTitleRemoveKeyframeButton, capped(d(116))}},
                 p.x0, p.y0 + list_height + d(8), d(32), d(6));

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
        with_button(kTitleColourEdit, kTitleColourButton, d(110));
        with_button(kTitleFontFileEdit, kTitleFontBrowseButton, d(90));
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
    p.place(kGradeRemoveKeyframeButton, p.x0 + p.width - d(116), p.y0, d(116), d(26));
    p.place(kGradeAddKeyframeButton, p.x0 + p.width - 2 * d(116) - d(6), p.y0, d(116), d(26));

    const int top = p.y0 + d(28);
    const int column = std::max(d(260), (p.width - d(20)) / 2);
    const int label = std::min(d(140), column * 40 / 100);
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
    const int list_width = std::max(d(210), p.width * 25 / 100);
    const int list_height = std::max(0, p.height - 2 * d(32) - d(6) - d(8));
    p.place(kAudioList, p.x0, p.y0, list_width, list_height);
    const int row1 = p.y0 + list_height + d(8);
    p.button_row({{kAddAudioButton, d(120)}, {kRemoveAudioButton, d(128)}}, p.x0, row1, d(32),
                 d(6));
    const int third = std::max(1, (list_width - 2 * d(6)) / 3);
    p.button_row({{kSplitAudioButton, third},
                  {kAudioAddKeyframeButton, third},
                  {kAudioRemoveKeyframeButton, third}},
                 p.x0, row1 + d(32) + d(6), d(32), d(6));

    const int form_x = p.x0 + list_width + d(12);
    const int form_width = std::max(0, p.width - list_width - d(12));
    const int label = d(112);
    const int column = std::max(0, (form_width - 2 * d(6)) / 3);
    int y = p.y0;
    for (int i = 0; i < 3; ++i)
        p.row(kAudioStartEdit + i, form_x + i * (column + d(6)), y, column, label, d(26));
    y += d(28);
    const int half = std::max(0, (form_width - d(6)) / 2);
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
        p.place(p.label_of(id), x, y, column - d(42) - narrower, d(14));
        p.place(p.value_of(id), x + column - d(42), y, d(42), d(14));
        p.place(id, x, y + d(14), column, d(18));
    }
    y += d(34);
    p.place(kAudioNoiseReductionCheck, form_x, y, form_width, d(22));
}

void layout_overlays(const PagePlan& p) {
    const auto d = [&p](int n) { return p.d(n); };
    const int list_width = std::max(d(240), p.width * 45 / 100);
    const int list_height = std::max(0, p.height - d(8) - d(32));
    p.place(kOverlayList, p.x0, p.y0, list_width, list_height);
    const int quarter = std::max(1, (list_width - 3 * d(4)) / 4);
    p.button_row({{kAddOverlayButton, quarter},
                  {kRemoveOverlayButton, quarter},
                  {kOverlayAddKeyframeButton, quarter},
                  {kOverlayRemoveKeyframeButton, quarter}},
                 p.x0, p.y0 + list_height + d(8), d(32), d(4));

    const int form_x = p.x0 + list_width + d(14);
    const int form_width = std::max(0, p.width - list_width - d(14));
    int y = p.y0;
    for (const int id : {kOverlayStartEdit, kOverlayInEdit, kOverlayOutEdit}) {
        p.row(id, form_x, y, form_width, d(150), d(21));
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

    const int label = d(120);
    const int column = std::max(d(240), (form_width - d(16)) / 2);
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

void layout_page_controls(const PageControls& window, int page, const QRect& inner,
                          const ControlPlacer& placer) {
    const PagePlan plan(window, inner, placer);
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
}

} // namespace vemo::gui
