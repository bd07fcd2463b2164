// The montage editor's child controls: the header strip, the nine side-panel pages, the floating
// Filters panel and the two views, made once in a fixed order (which is the tab order), with the
// fixed combo contents, the tooltips and the editor's fonts. Nothing here places or shows a
// control: the layout and the page switch do that.
#include "montage/model/vocabulary.h"
#include "montage/ui/canvas/widget.h"
#include "montage/ui/controls/choice_combo.h"
#include "montage/ui/controls/colours.h"
#include "montage/ui/controls/combo_fillers.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/dark_combo.h"
#include "montage/ui/controls/drawn_button.h"
#include "montage/ui/controls/names.h"
#include "montage/ui/controls/shape_gallery.h"
#include "montage/ui/panels/project_templates.h"
#include "montage/ui/timeline/widget.h"
#include "montage/ui/window/frame.h"
#include "montage/ui/window/montage_window.h"
#include "platform/fonts.h"
#include "shell/draw.h"
#include "shell/ui_text.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSlider>

#include <algorithm>
#include <array>
#include <utility>

namespace vemo::gui {
namespace {

using Kind = MontageWindow::ControlKind;

// The Unicode left-to-right embedding and its closing mark. add_tooltip wraps key hints in the
// pair, and the second must follow the first to end its effect.
constexpr QChar kLeftToRightEmbedding(0x202A);
constexpr QChar kPopDirectional(0x202C);

// Captions read from the reading direction's side; "absolute" because Qt would otherwise flip
// the alignment a second time in a right-to-left widget.
Qt::Alignment caption_alignment() {
    return Qt::AlignVCenter | Qt::AlignAbsolute | (ui_is_rtl() ? Qt::AlignRight : Qt::AlignLeft);
}

// The search box's cue, one literal per interface language.
QString filter_search_cue(int language) {
    // The position in the array is the interface language's number, so a new language needs its
    // cue at the matching place. Too few literals would leave null entries, which Qt turns into an
    // empty cue.
    static constexpr std::array<const char*, kUiLanguageCount> kCues{
        "Search filters...", "ابحث عن فلتر...",   "Rechercher des filtres...",
        "Filter suchen...",  "Buscar filtros...", "Pesquisar filtros...",
        "Filtreleri ara...", "搜索滤镜...",       "フィルターを検索...",
        "필터 검색...",
    };
    // A language number out of range falls back to the first, English entry.
    const bool known = language >= 0 && language < kUiLanguageCount;
    return QString::fromUtf8(kCues[known ? static_cast<std::size_t>(language) : 0]);
}

// A one-line text that ends in "…" when it does not fit, as the export stage line does.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Only the drawn text is shortened. text() keeps the full string, and each paint measures it
    // again, so a wider label shows more without being set anew.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        // TextSingleLine makes Qt treat line breaks as spaces, so the text cannot spread over
        // several lines.
        painter.drawText(area, static_cast<int>(alignment()) | Qt::TextSingleLine, shown);
    }
};

// Makes the controls in order and records each one with the page it belongs to.
class ControlMaker {
public:
    // Parents new widgets to the frame unless a method is given another parent, and appends their
    // records to the window's child_controls.
    ControlMaker(MontageWindow& window, QWidget& frame) : window_(window), frame_(frame) {}

    // The page applies to each control recorded from here until the next call, so the place of a
    // make call in create_child_controls decides its page.
    void set_page(int page) { page_ = page; }

    // Common last step for each control: names it after its id, gives it a placeholder size, sets
    // its visibility and colours, and appends its record. The order of calls is therefore the
    // order of child_controls.
    template <class T>
    T* record(T* widget, int id, Kind kind, QLabel* label = nullptr, bool visible = false) {
        // Id 0 stands for a control without an id. Many captions and read-outs share it, so it is
        // not made into an object name.
        if (id != 0)
            widget->setObjectName(QString::number(id));
        widget->setGeometry(0, 0, 10, 10);
        // Hidden explicitly: a child merely not shown yet would appear with the frame.
        widget->setVisible(visible);
        apply_control_colours(*widget, id);
        // The last field is the read-out label, which slider fills in afterwards for the sliders
        // that have one.
        window_.child_controls.push_back({id, kind, page_, widget, label, nullptr});
        return widget;
    }

    // A caption gets a record of its own in addition to being linked from its control's record.
    // Callers make it first, so it precedes the control in child_controls.
    QLabel* caption(const QString& text) {
        auto* label = new QLabel(text, &frame_);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(caption_alignment());
        return record(label, 0, Kind::label);
    }
    QLabel* caption(TextId text_id) { return caption(ui_text(text_id)); }

    // The style goes unchanged into the "vemo-style" property, while the recorded kind uses it
    // clamped to 0..2: style 1 is recorded as button1, and a style of 5 would be recorded as
    // button2.
    DrawnButton* button(int id, const QString& text, int style) {
        auto* button = new DrawnButton(window_.editor_view(), id, &frame_);
        button->setText(text);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setProperty("vemo-style", style);
        static constexpr std::array<Kind, 3> kKinds{Kind::button0, Kind::button1, Kind::button2};
        return record(button, id, kKinds[static_cast<std::size_t>(std::clamp(style, 0, 2))]);
    }
    DrawnButton* button(int id, TextId text_id, int style) {
        return button(id, ui_text(text_id), style);
    }

    // A box on the frame starts hidden like other page controls. A box given its own parent starts
    // visible, so that it appears and disappears with that parent.
    QCheckBox* check(int id, TextId text_id, QWidget* parent = nullptr) {
        auto* box = new QCheckBox(ui_text(text_id), parent ? parent : &frame_);
        box->setFocusPolicy(Qt::StrongFocus);
        return record(box, id, Kind::check, nullptr, parent != nullptr);
    }

    DarkCombo* combo(int id, QLabel* label) {
        auto* combo = new DarkCombo(&frame_);
        combo->setFocusPolicy(Qt::StrongFocus);
        return record(combo, id, Kind::combo, label);
    }
    DarkCombo* combo(int id, TextId label_text_id) { return combo(id, caption(label_text_id)); }

    // Makes the combo for the animation and text effect choices. Its direction is fixed left to
    // right, so it does not mirror in a right-to-left interface, while its caption still follows
    // the reading direction.
    ChoiceCombo* multi(int id, TextId label_text_id) {
        QLabel* label = caption(label_text_id);
        auto* combo = new ChoiceCombo(window_.editor_view(), id, &frame_);
        combo->setEditable(false);
        combo->setMaxVisibleItems(8);
        combo->setFocusPolicy(Qt::StrongFocus);
        combo->setLayoutDirection(Qt::LeftToRight);
        return record(combo, id, Kind::multi, label);
    }

    QLineEdit* edit(int id, TextId label_text_id) { return edit(id, caption(label_text_id)); }
    // The label may be null for a field without a caption, and a parent other than the frame is
    // used for fields inside the canvas.
    QLineEdit* edit(int id, QLabel* label, QWidget* parent = nullptr) {
        auto* edit = new QLineEdit(parent ? parent : &frame_);
        edit->setFocusPolicy(Qt::StrongFocus);
        return record(edit, id, Kind::edit, label);
    }

    QPlainTextEdit* text(int id, QLabel* label) {
        auto* edit = new QPlainTextEdit(&frame_);
        edit->setFocusPolicy(Qt::StrongFocus);
        // Tab moves to the next control instead of typing a tab character, so keyboard users can
        // leave the box.
        edit->setTabChangesFocus(true);
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return record(edit, id, Kind::text, label);
    }

    QListWidget* list(int id) {
        auto* list = new QListWidget(&frame_);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setFocusPolicy(Qt::StrongFocus);
        list->setLayoutDirection(Qt::LeftToRight);
        // Lets Qt measure one row and reuse its height for the rest, so the items of these lists
        // must all be equally tall.
        list->setUniformItemSizes(true);
        return record(list, id, Kind::list);
    }

    // A trackbar with its caption before it and its value read-out after it (no read-out when
    // `value` is null).
    QSlider* slider(int id, TextId label_text_id, int min, int max, const char* value) {
        QLabel* label = caption(label_text_id);
        auto* slider = new QSlider(Qt::Horizontal, &frame_);
        slider->setTickPosition(QSlider::NoTicks);
        slider->setFocusPolicy(Qt::StrongFocus);
        slider->setRange(min, max);
        slider->setSingleStep(1);
        // A page step is a tenth of the range, but at least 1: -100..100 gives 20, and 1..20 gives
        // 19 / 10 = 1.
        const int page = (max - min) / 10;
        slider->setPageStep(page < 2 ? 1 : page);
        record(slider, id, Kind::slider, label);
        // Remembers the slider's record by index, not by pointer, because recording the read-out
        // below appends to the vector and may move its elements.
        const std::size_t at = window_.child_controls.size() - 1;
        if (value) {
            auto* read_out = new QLabel(QString::fromUtf8(value), &frame_);
            read_out->setTextFormat(Qt::PlainText);
            read_out->setAlignment(Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute);
            record(read_out, 0, Kind::value);
            window_.child_controls[at].value = read_out;
        }
        return slider;
    }

    // A read-only text line (a read-out or a status line); `id` 0 for one without an id.
    QLabel* static_text(int id, const QString& text = {}, QLabel* label = nullptr) {
        // The optional label is a caption made by the caller, as the project's duration line uses
        // it; it does not affect the text itself.
        auto* line = new QLabel(text, &frame_);
        line->setTextFormat(Qt::PlainText);
        // Statics, the status line among them, read from the interface's side like captions.
        line->setAlignment(caption_alignment());
        return record(line, id, Kind::static_text, label);
    }

private:
    MontageWindow& window_;
    QWidget& frame_;
    // Stays -1 until the first set_page call, so the canvas, the timeline and the header strip are
    // recorded with -1.
    int page_ = -1;
};

QString hint_text(const char* hint) {
    return QString::fromUtf8(hint);
}

} // namespace

// Gives null for an unknown id, so callers must test the result, as the combo filling below does.
QWidget* MontageWindow::control(int id) const {
    const ChildControl* record = child_control(id);
    return record ? record->widget.data() : nullptr;
}

// Scans the records in creation order and returns the first with this id whose widget pointer is
// set. The result points into child_controls, so it must not be kept across a later record call,
// which may move the elements.
const MontageWindow::ChildControl* MontageWindow::child_control(int id) const {
    // Captions, read-outs and other unnamed controls all carry id 0, so a search for it could only
    // return an arbitrary one.
    if (id == 0)
        return nullptr;
    for (const ChildControl& c : child_controls)
        if (c.id == id && c.widget)
            return &c;
    return nullptr;
}

// The switch has no default, which lets a compiler warn when a new kind lacks a name. The return
// after it serves a value outside the enumeration.
const char* MontageWindow::control_kind_name(ControlKind kind) {
    switch (kind) {
    case ControlKind::label:
        return "label";
    case ControlKind::button0:
        return "button0";
    case ControlKind::button1:
        return "button1";
    case ControlKind::button2:
        return "button2";
    case ControlKind::check:
        return "check";
    case ControlKind::combo:
        return "combo";
    case ControlKind::multi:
        return "multi";
    case ControlKind::edit:
        return "edit";
    case ControlKind::text:
        return "text";
    case ControlKind::list:
        return "list";
    case ControlKind::gallery:
        return "gallery";
    case ControlKind::slider:
        return "slider";
    case ControlKind::value:
        return "value";
    case ControlKind::static_text:
        // The one name that differs from its enumerator, since static_text is reported as
        // "static".
        return "static";
    case ControlKind::progress:
        return "progress";
    case ControlKind::canvas:
        return "canvas";
    case ControlKind::timeline:
        return "timeline";
    }
    return "label";
}

void MontageWindow::add_tooltip(QWidget* control, TextId text_id, const QString& hint) {
    if (!control)
        return;
    // Key names keep their own order inside a right-to-left tip.
    const QString shown = ui_is_rtl() ? kLeftToRightEmbedding + hint + kPopDirectional : hint;
    // Joins the translated name and the key hint, so undo in English reads like "Undo  (Ctrl+Z)".
    control->setToolTip(ui_text(text_id) + QStringLiteral("  (") + shown + QLatin1Char(')'));
    // The key hints help most while the user works in another window.
    if (QWidget* window = control->window())
        window->setAttribute(Qt::WA_AlwaysShowToolTips);
}

// Builds the fonts and hands them to the controls that exist at that moment. A later call rebuilds
// the fonts and reassigns them, but the two family names are looked up only once per process
// because they are static.
void MontageWindow::create_fonts() {
    static const QString ui_family =
        QString::fromStdString(platform::resolve_font_family("Segoe UI"));
    static const QString mono_family =
        QString::fromStdString(platform::resolve_font_family("Consolas"));
    // The design's icon font has no Linux counterpart: the icons are drawn, so the icon font is
    // only the size the rail measures its glyph cells with.
    const auto make = [](const QString& family, int pixels, int weight) {
        QFont font;
        // An empty family name leaves Qt's default family in place.
        if (!family.isEmpty())
            font.setFamily(family);
        font.setPixelSize(pixels);
        font.setWeight(static_cast<QFont::Weight>(weight));
        font.setStyleStrategy(QFont::PreferAntialias);
        return font;
    };
    // Qt's logical pixels already are the 96-DPI design units: the sizes are not scaled again.
    font_normal = make(ui_family, 14, 400);
    font_semibold = make(ui_family, 15, 600);
    font_mono = make(mono_family, 13, 400);
    // The style hint and the fixed pitch steer Qt towards another monospaced family when the
    // requested one is missing.
    font_mono.setStyleHint(QFont::TypeWriter);
    font_mono.setFixedPitch(true);
    font_small = make(ui_family, 11, 400);
    font_icons = make(ui_family, 16, 400);
    // A dpi of 0 or less counts as not known yet and is not passed on.
    if (dpi > 0)
        set_ui_dpi(dpi);

    // Each recorded control first gets the normal font; the loop after it then replaces it on five
    // widgets. Swapping the two loops would lose the monospaced font.
    for (const ChildControl& c : child_controls)
        if (c.widget)
            c.widget->setFont(font_normal);
    // The cast gives the braced list a single element type, which its deduction requires.
    // audio_list and graphic_list are not named here and keep the normal font.
    for (QWidget* w : {clip_list.data(), transition_list.data(), title_list.data(),
                       static_cast<QWidget*>(export_log.data()), overlay_list.data()})
        if (w)
            w->setFont(font_mono);
    // Only a few descendants of the frame are made elsewhere (the busy overlay, dialogs);
    // those set their own fonts.
}

// Runs through the header strip and then the pages in a fixed order, fills the unchanging combos,
// clears their selection and finally sets the fonts. Moving a make call changes the tab order, and
// moving it past a set_page call changes its page too.
void MontageWindow::create_child_controls() {
    QWidget* frame = frame_.data();
    // Needs a frame to parent the controls, and a second call does nothing, so no control is made
    // twice.
    if (!frame || !child_controls.empty())
        return;
    // The maker lives only for this call; the widgets belong to their Qt parents and the records
    // to the window.
    ControlMaker make(*this, *frame);

    // Header strip, shown on every page.
    canvas = make.record(new CanvasWidget(canvas_room, frame), kCanvas, ControlKind::canvas,
                         nullptr, true);
    timeline = make.record(new TimelineWidget(timeline_room, frame), kTimeline,
                           ControlKind::timeline, nullptr, true);
    // The views stay empty until the layout places them, so that their geometry code keeps
    // reading the frame's planned rectangles rather than a placeholder size.
    canvas->resize(0, 0);
    timeline->resize(0, 0);
    // The button shows one text and the tooltip another, since one button both starts and pauses
    // playback.
    add_tooltip(make.button(kPlayButton, TextId::play, 0), TextId::play_pause,
                ui_text(TextId::space));
    add_tooltip(make.button(kSetInButton, TextId::set_in, 0), TextId::set_in, hint_text("["));
    add_tooltip(make.button(kSetOutButton, TextId::set_out, 0), TextId::set_out, hint_text("]"));
    // Kept in a member, so other code can reach the button without searching by id.
    undo_button = make.button(kUndoButton, TextId::undo, 0);
    add_tooltip(undo_button, TextId::undo, hint_text("Ctrl+Z"));
    redo_button = make.button(kRedoButton, TextId::redo, 0);
    add_tooltip(redo_button, TextId::redo, hint_text("Ctrl+Y"));
    time_label = make.static_text(kTimeLabel);

    make.set_page(kProjectPage);
    make.edit(kProjectNameEdit, TextId::project_name);
    auto* templates = make.combo(kTemplateList, make.caption(effect_text(63)));
    // Sets the width of the drop-down list, not of the closed combo, so template names longer than
    // the combo have room.
    templates->view()->setMinimumWidth(560);
    // Sixteen of the 47 templates show at once and the rest scroll.
    templates->setMaxVisibleItems(16);
    make.edit(kProjectWidthEdit, TextId::width);
    make.edit(kProjectHeightEdit, TextId::height);
    make.edit(kProjectFrameRateEdit, TextId::frame_rate);
    // The read-out starts empty, and its caption is made first as its label.
    make.static_text(kProjectDurationLabel, {}, make.caption(TextId::total_duration));

    make.set_page(kTimelinePage);
    clip_list = make.list(kClipList);
    make.button(kImportMediaButton, TextId::add_files, 1);
    make.button(kAddSlideButton, TextId::add_slide, 0);
    make.button(kEditSlideButton, effect_text(43), 0);
    make.button(kArtistDrawingButton, effect_text(49), 0);
    make.button(kRemoveClipButton, TextId::remove_clip, 2);
    make.button(kMoveUpButton, TextId::move_up, 0);
    make.button(kMoveDownButton, TextId::move_down, 0);
    add_tooltip(make.button(kSplitButton, TextId::split, 1), TextId::split,
                QStringLiteral("S \u00B7 Ctrl+B"));
    // Starts disabled, as no range exists yet. The timeline calls sync_delete_selection_button
    // whenever a drag changes the range.
    make.button(kDeleteSelectionButton, TextId::delete_selection, 2)->setEnabled(false);
    make.edit(kClipSpeedEdit, TextId::speed);
    make.combo(kClipRotationCombo, TextId::clip_rotation);
    make.combo(kClipFramingCombo, TextId::framing);
    make.edit(kClipZoomEdit, TextId::zoom);
    make.button(kResetCropButton, TextId::reset_crop, 0);
    make.edit(kClipInEdit, TextId::in);
    make.edit(kClipOutEdit, TextId::out);
    make.edit(kClipVolumeEdit, TextId::volume);
    make.check(kClipMuteCheck, TextId::mute_clip_audio);
    make.edit(kClipFadeInEdit, TextId::fade_in);
    make.edit(kClipFadeOutEdit, TextId::fade_out);
    make.edit(kClipLowEqEdit, TextId::low_eq_100_hz);
    make.edit(kClipMidEqEdit, TextId::mid_eq_1_khz);
    make.edit(kClipHighEqEdit, TextId::high_eq_8_khz);
    make.check(kClipNoiseReductionCheck, TextId::noise_reduction);
    make.button(kClipAddKeyframeButton, TextId::add_keyframe, 1);
    make.button(kClipRemoveKeyframeButton, TextId::remove_keyframe, 0);
    // Has the same text as the header's kSetInButton but its own id, because child_control finds
    // only the first record with a given id.
    make.button(kClipSetInButton, TextId::set_in, 0);
    make.button(kLiveEffectsButton, effect_text(31), 0);
    make.button(kClipSetOutButton, TextId::set_out, 0);
    // Without an id, this line can be reached only through the member, not through control().
    clip_info_label = make.static_text(0);

    make.set_page(kTransitionsPage);
    transition_list = make.list(kTransitionList);
    // Made empty here and filled near the end with the other fixed combos, as are the other combos
    // of this method.
    make.combo(kTransitionCombo, TextId::transition);
    make.edit(kTransitionDurationEdit, TextId::duration_s);
    make.button(kAddTransitionButton, TextId::add_effect, 1);
    make.button(kRemoveTransitionButton, TextId::remove_effect, 2);

    make.set_page(kTitlesPage);
    title_list = make.list(kTitleList);
    make.button(kAddTitleButton, TextId::add_title, 1);
    make.button(kRemoveTitleButton, TextId::remove_title, 2);
    make.button(kImportSrtButton, TextId::import_srt, 0);
    make.button(kExportSrtButton, TextId::export_srt, 0);
    make.button(kSpeechToTextButton, TextId::speech_to_text, 1);
    make.combo(kTitleTypeCombo, TextId::title_type);
    // Uses the multi-line maker, so a title may contain line breaks, unlike the single-line
    // kGraphicTextEdit.
    make.text(kTitleTextEdit, make.caption(TextId::title_text));
    make.edit(kTitleTextSizeEdit, TextId::text_size);
    make.edit(kTitleColourEdit, TextId::text_color);
    make.button(kTitleColourButton, TextId::pick_color, 0);
    make.edit(kTitleFontFileEdit, TextId::font_file);
    make.button(kTitleFontBrowseButton, TextId::browse, 0);
    make.edit(kTitleStartEdit, TextId::start_time);
    make.edit(kTitleEndEdit, TextId::end_time);
    make.check(kTitleLinkedCheck, TextId::linked_to_clip);
    make.multi(kTitleAnimationCombo, TextId::animation);
    make.multi(kTitleTextEffectCombo, TextId::text_effect);
    make.edit(kTitleSpeedEdit, TextId::speed);
    make.button(kMotionPathTrailButton, TextId::show_motion_path_trail, 0);
    make.button(kTextAsPathButton, TextId::use_title_text_as_path, 0);
    make.button(kImageAsPathButton, TextId::use_image_as_path, 0);
    make.button(kTitleAddKeyframeButton, TextId::add_keyframe, 1);
    make.button(kTitleRemoveKeyframeButton, TextId::remove_keyframe, 0);
    make.combo(kTitleEntranceCombo, TextId::entrance_animation);
    make.edit(kTitleEntranceDurationEdit, TextId::entrance_duration);
    make.combo(kTitleEmphasisCombo, TextId::emphasis_animation);
    make.edit(kTitleEmphasisDurationEdit, TextId::emphasis_duration);
    make.combo(kTitleExitCombo, TextId::exit_animation);
    make.edit(kTitleExitDurationEdit, TextId::exit_duration);
    make.edit(kTitleAnimationSpeedEdit, TextId::animation_speed);
    make.combo(kTitleMotionCurveCombo, TextId::motion_curve);
    // The tabs are ordinary buttons told apart by style: the text tab starts with style 1 and the
    // other two with style 0.
    make.button(kTitleTextTab, TextId::text_tab, 1);
    make.button(kTitleTimingTab, TextId::timing, 0);
    make.button(kTitleAnimationTab, TextId::animation_tab, 0);

    make.set_page(kShapesPage);
    make.combo(kShapeCategoryCombo, TextId::shape_category);
    {
        // The gallery is the one control of its kind, so it is built by hand, with its caption
        // first as the maker's own methods do.
        QLabel* label = make.caption(TextId::shape);
        auto* gallery = new ShapeGallery(editor_view(), frame);
        gallery->setSelectionMode(QAbstractItemView::SingleSelection);
        gallery->setFocusPolicy(Qt::StrongFocus);
        gallery->setLayoutDirection(Qt::LeftToRight);
        make.record(gallery, kShapeGallery, ControlKind::gallery, label);
    }
    make.button(kAddShapeButton, TextId::add_shape, 1);
    make.button(kAddImageButton, TextId::add_image, 0);
    // On this page it is the timing tab that starts with style 1.
    make.button(kGraphicTimingTab, TextId::timing, 1);
    make.button(kGraphicStyleTab, TextId::style, 0);
    make.button(kGraphicTextTab, TextId::text_tab, 0);
    make.button(kGraphicAnimationTab, TextId::animation_tab, 0);
    make.edit(kImageFileEdit, TextId::image_file);
    make.button(kImageBrowseButton, TextId::browse, 0);
    graphic_list = make.list(kGraphicList);
    make.button(kRemoveGraphicButton, TextId::remove_shape_image, 2);
    make.button(kReplaceImageButton, effect_text(44), 0);
    make.edit(kGraphicStartEdit, TextId::overlay_timeline_position);
    make.edit(kGraphicEndEdit, TextId::end_time);
    make.edit(kGraphicSizeEdit, TextId::overlay_size);
    make.edit(kGraphicXEdit, TextId::horizontal_position);
    make.edit(kGraphicYEdit, TextId::vertical_position);
    make.edit(kGraphicOpacityEdit, TextId::opacity);
    make.edit(kGraphicFillEdit, TextId::shape_fill);
    make.button(kGraphicFillButton, TextId::pick_color, 0);
    make.edit(kGraphicOutlineEdit, TextId::shape_outline);
    make.button(kGraphicOutlineButton, TextId::pick_color, 0);
    make.edit(kGraphicOutlineWidthEdit, TextId::outline_width);
    make.check(kGraphicShadowCheck, TextId::shape_shadow);
    make.check(kGraphicLinkedCheck, TextId::linked_to_clip);
    make.check(kGraphicOutlineOnlyCheck, TextId::outline_only);
    make.check(kImageMaskCheck, TextId::image_mask);
    make.combo(kMaskShapeCombo, TextId::mask_shape);
    make.edit(kGraphicTextEdit, TextId::shape_text);
    make.edit(kGraphicTextSizeEdit, TextId::shape_text_size);
    make.multi(kGraphicTextEffectCombo, TextId::text_effect);
    make.multi(kGraphicAnimationCombo, TextId::animation);
    make.edit(kGraphicTextColourEdit, TextId::text_colour);
    make.button(kGraphicTextColourButton, TextId::pick_color, 0);
    make.combo(kGraphicEntranceCombo, TextId::entrance_animation);
    make.combo(kGraphicEmphasisCombo, TextId::emphasis_animation);
    make.combo(kGraphicExitCombo, TextId::exit_animation);
    make.edit(kGraphicAnimationSpeedEdit, TextId::animation_speed);
    make.combo(kGraphicMotionCurveCombo, TextId::motion_curve);
    make.edit(kGraphicEntranceDurationEdit, TextId::entrance_duration);
    make.edit(kGraphicEmphasisDurationEdit, TextId::emphasis_duration);
    make.edit(kGraphicExitDurationEdit, TextId::exit_duration);
    make.edit(kGraphicRotationEdit, TextId::clip_rotation);
    make.button(kGraphicAddKeyframeButton, TextId::add_keyframe, 1);
    make.button(kGraphicRemoveKeyframeButton, TextId::remove_keyframe, 0);
    if (canvas) {
        // The in-place text editor lives on the canvas, over the item it edits.
        QLineEdit* inline_edit = make.edit(kCanvasTextEdit, nullptr, canvas);
        inline_edit->setLayoutDirection(Qt::LeftToRight);
    }

    make.set_page(kFiltersPage);
    // The last argument is only the read-out's first text. Neither the slider's value nor a link
    // between the two is set here, so whoever changes the slider must update the text as well.
    make.slider(kBrightnessSlider, TextId::brightness, -100, 100, "0.00");
    make.slider(kContrastSlider, TextId::contrast, 0, 200, "1.00");
    make.slider(kSaturationSlider, TextId::saturation, 0, 300, "1.00");
    make.slider(kFilmGrainSlider, TextId::film_grain, 0, 100, "0");
    make.check(kGradeSelectedClipCheck, TextId::apply_filters_to_clip);
    make.button(kGradeAddKeyframeButton, TextId::add_keyframe, 1);
    make.button(kGradeRemoveKeyframeButton, TextId::remove_keyframe, 0);
    // Made before the panel, because update_filters_button is called as soon as the check boxes
    // exist.
    filters_button = make.button(kFiltersButton, TextId::filters, 0);
    {
        // A tool window owned by the frame: it floats over the page below the Filters button.
        auto* panel = new QFrame(frame, Qt::Tool | Qt::FramelessWindowHint);
        panel->setFrameShape(QFrame::Box);
        // The panel itself is recorded hidden, while its search field, option area and check boxes
        // are recorded visible. Showing or hiding the panel therefore handles them all at once.
        panels_room.filters_panel = make.record(panel, 0, ControlKind::static_text);
        auto* search = new QLineEdit(panel);
        search->setPlaceholderText(filter_search_cue(ui_language()));
        search->setFocusPolicy(Qt::StrongFocus);
        panels_room.filter_search =
            make.record(search, kFilterSearchEdit, ControlKind::edit, nullptr, true);
        // A plain container that becomes the parent of the check boxes. It takes focus by Tab but
        // not by mouse click.
        auto* options = new QWidget(panel);
        options->setFocusPolicy(Qt::TabFocus);
        panels_room.filter_options =
            make.record(options, kFilterOptionsPanel, ControlKind::static_text, nullptr, true);
        std::size_t slot = 0;
        // Makes a check box inside the option area and stores it in the next slot of
        // filter_checks. The calls must stay in id order, so that slot n holds the box with id
        // kFirstFilterCheck + n.
        const auto add_filter = [&](int id, TextId text_id) {
            QCheckBox* box = make.check(id, text_id, options);
            box->setLayoutDirection(Qt::LeftToRight);
            panels_room.filter_checks[slot++] = box;
        };
        add_filter(kFirstFilterCheck, TextId::grayscale);
        add_filter(kFirstFilterCheck + 1, TextId::vhs_shift);
        // Adds 22 boxes after the first two, 24 in all. For i = 5 the box has id kFirstFilterCheck
        // + 7 and lands in slot 7. The names come from text_id_after, counted from blur, so the
        // ids after blur must keep the order of the filters.
        for (int i = 0; i < 22; ++i)
            add_filter(kFirstFilterCheck + 2 + i, text_id_after(TextId::blur, i));
        update_filters_button();
    }
    // No set_page call comes in between, so the music and ducking controls are recorded under
    // kFiltersPage too.
    make.edit(kMusicFileEdit, TextId::music_file);
    make.button(kMusicBrowseButton, TextId::browse, 0);
    make.slider(kMusicVolumeSlider, TextId::music_volume, 0, 100, "25%");
    make.check(kDuckMusicCheck, TextId::duck_music);
    make.check(kMuteOriginalCheck, TextId::mute_original_audio);
    // The short range 1..20 gives a page step of 1, so the page keys move it no faster than the
    // arrow keys.
    make.slider(kDuckingStrengthSlider, TextId::ducking_strength, 1, 20, "8x");
    make.combo(kDuckingSpeedCombo, TextId::ducking_speed);
    make.edit(kMusicFadeInEdit, TextId::fade_in_s);
    make.edit(kMusicFadeOutEdit, TextId::fade_out_s);

    // The audio page has its own fade, equaliser and noise reduction controls, with ids separate
    // from those for clips on kTimelinePage.
    make.set_page(kAudioPage);
    audio_list = make.list(kAudioList);
    make.button(kAddAudioButton, TextId::add_audio, 1);
    make.button(kRemoveAudioButton, TextId::remove_audio, 2);
    add_tooltip(make.button(kSplitAudioButton, TextId::split_audio, 1), TextId::split_audio,
                QStringLiteral("S \u00B7 Ctrl+B"));
    make.edit(kAudioStartEdit, TextId::timeline_position);
    make.edit(kAudioInEdit, TextId::source_in);
    make.edit(kAudioOutEdit, TextId::source_out);
    make.edit(kAudioFadeInEdit, TextId::fade_in);
    make.edit(kAudioFadeOutEdit, TextId::fade_out);
    make.slider(kAudioVolumeSlider, TextId::volume, 0, 200, "100%");
    make.slider(kAudioPanSlider, TextId::pan, -100, 100, "0%");
    // The three equaliser sliders share a range symmetric around 0, with a page step of 24.
    make.slider(kAudioLowEqSlider, TextId::low_eq_100_hz, -120, 120, "0 dB");
    make.slider(kAudioMidEqSlider, TextId::mid_eq_1_khz, -120, 120, "0 dB");
    make.slider(kAudioHighEqSlider, TextId::high_eq_8_khz, -120, 120, "0 dB");
    make.check(kAudioNoiseReductionCheck, TextId::noise_reduction);
    make.button(kAudioAddKeyframeButton, TextId::add_keyframe, 1);
    make.button(kAudioRemoveKeyframeButton, TextId::remove_keyframe, 0);

    make.set_page(kOverlaysPage);
    overlay_list = make.list(kOverlayList);
    make.button(kAddOverlayButton, TextId::add_video_overlay, 1);
    make.button(kRemoveOverlayButton, TextId::remove_overlay, 2);
    make.edit(kOverlayStartEdit, TextId::overlay_timeline_position);
    make.check(kOverlayLinkedCheck, TextId::linked_to_clip);
    make.edit(kOverlayInEdit, TextId::overlay_source_in);
    make.edit(kOverlayOutEdit, TextId::overlay_source_out);
    // The overlay sliders have no read-out, so their records keep a null value label, and code
    // that walks the records must allow for it.
    make.slider(kOverlaySizeSlider, TextId::overlay_size, 5, 100, nullptr);
    make.slider(kOverlayXSlider, TextId::horizontal_position, 0, 100, nullptr);
    make.slider(kOverlayYSlider, TextId::vertical_position, 0, 100, nullptr);
    make.slider(kOverlayOpacitySlider, TextId::opacity, 0, 100, nullptr);
    make.slider(kOverlayVolumeSlider, TextId::volume, 0, 200, nullptr);
    make.button(kOverlayAddKeyframeButton, TextId::add_keyframe, 1);
    make.button(kOverlayRemoveKeyframeButton, TextId::remove_keyframe, 0);

    make.set_page(kExportPage);
    make.combo(kContainerCombo, TextId::container);
    make.combo(kVideoCodecCombo, TextId::video_codec);
    make.combo(kQualityModeCombo, TextId::quality_mode);
    make.edit(kCrfEdit, TextId::crf);
    make.edit(kBitrateEdit, TextId::export_bitrate_kbps);
    make.combo(kHardwareCombo, TextId::hardware);
    make.combo(kPresetCombo, TextId::preset);
    make.combo(kExportProfileCombo, TextId::export_profile);
    make.edit(kOutputFileEdit, TextId::output_file);
    make.button(kExportBrowseButton, TextId::browse, 0);
    make.button(kStartExportButton, TextId::start_export, 1);
    make.button(kCancelExportButton, TextId::cancel_export, 2);
    {
        auto* bar = new QProgressBar(frame);
        // The bar counts in thousandths, so 500 is half done. Its percentage text is switched off
        // below.
        bar->setRange(0, 1000);
        bar->setValue(0);
        bar->setTextVisible(false);
        export_progress = make.record(bar, kExportProgressBar, ControlKind::progress);
        // A flat bar: Fusion's own chunk has a gradient and a glossy border.
        bar->setStyleSheet(QStringLiteral("QProgressBar { background: #2B2F35; border: none; }"
                                          "QProgressBar::chunk { background: #2F81F7; }"));
    }
    {
        // Eliding lets the stage line hold a text of any length without needing a wider label.
        auto* stage = new ElidingLabel(frame);
        stage->setTextFormat(Qt::PlainText);
        stage->setAlignment(caption_alignment());
        export_stage_label = make.record(stage, 0, ControlKind::static_text);
    }
    export_remaining_label = make.static_text(0);
    {
        // Made by the same maker as the title text box but without a caption, then set read-only,
        // so users can select and copy the log but not type in it.
        QPlainTextEdit* log = make.text(kExportLogEdit, nullptr);
        log->setReadOnly(true);
        export_log = log;
    }
    status_label = make.static_text(kStatusLabel, ui_text(TextId::select_clip_on_timeline));

    // The combos whose contents never change.
    const auto combo_at = [this](int id) { return qobject_cast<QComboBox*>(control(id)); };
    // Appends the texts in order and quietly does nothing if the id has no combo. Adding the first
    // item makes Qt select it, which the loop at the end of the method undoes.
    const auto fill = [&](int id, auto&& texts) {
        if (QComboBox* c = combo_at(id))
            for (const QString& t : texts)
                c->addItem(t);
    };
    // Translates the ids when called, so the items are fixed in the interface language of that
    // moment.
    const auto texts_of = [](std::initializer_list<TextId> ids) {
        QStringList out;
        for (const TextId id : ids)
            out << ui_text(id);
        return out;
    };
    // Calls name_of for 0 up to count - 1, so an item's index in the combo equals the number its
    // name was made from. Inserting or sorting items would break that match.
    const auto names = [](int count, auto&& name_of) {
        QStringList out;
        for (int i = 0; i < count; ++i)
            out << name_of(i);
        return out;
    };
    // Indices 0 to 3 become 0, 90, 180 and 270 degrees, so the angle is the index times 90.
    fill(kClipRotationCombo,
         names(4, [](int i) { return QStringLiteral("%1\u00B0").arg(i * 90); }));
    fill(kClipFramingCombo, texts_of({TextId::fit, TextId::fill}));
    // The counts in these calls are written out by hand and have to grow with the lists behind the
    // name functions; an entry beyond the count never appears in its combo.
    fill(kTemplateList, names(47, [](int i) { return project_template_label(i); }));
    fill(kTransitionCombo, names(59, [](int i) { return transition_name_text(i); }));
    // The first three entries follow the numeric values of TitleKind. The subtitle cue is added
    // after them at index 3 and is not produced from a TitleKind here.
    QStringList title_types = names(
        3, [](int i) { return from_utf8(title_kind_display_name(static_cast<TitleKind>(i))); });
    title_types << ui_text(TextId::subtitle_cue);
    fill(kTitleTypeCombo, title_types);
    // One filler serves the three graphic combos; its second argument, 0, 1 or 2, tells entrance,
    // emphasis and exit apart.
    fill_graphic_animation_combo(combo_at(kGraphicEntranceCombo), 0);
    fill_graphic_animation_combo(combo_at(kGraphicEmphasisCombo), 1);
    fill_graphic_animation_combo(combo_at(kGraphicExitCombo), 2);
    fill_easing_combo(combo_at(kGraphicMotionCurveCombo));
    // Titles use one filler for both entrance and exit, so the two combos are filled by identical
    // calls.
    fill_entrance_exit_combo(combo_at(kTitleEntranceCombo));
    fill_emphasis_combo(combo_at(kTitleEmphasisCombo));
    fill_entrance_exit_combo(combo_at(kTitleExitCombo));
    fill_easing_combo(combo_at(kTitleMotionCurveCombo));
    fill_mask_shape_combo(combo_at(kMaskShapeCombo));
    fill(kDuckingSpeedCombo,
         texts_of({TextId::ducking_slow, TextId::ducking_normal, TextId::ducking_fast}));
    // Titles and graphics draw from the same numbered names, but graphics take only the first 16.
    // The name with number 16 is thus offered for titles alone, while lower indices mean the same
    // in both combos.
    const auto animation_names = [&](int count) {
        return names(count, [](int k) { return ui_text(title_animation_name_id(k)); });
    };
    // Built once and used for both text effect combos, so an index means the same effect in
    // either.
    const QStringList effect_names =
        names(10, [](int k) { return ui_text(text_effect_name_id(k)); });
    fill(kTitleAnimationCombo, animation_names(17));
    fill(kGraphicAnimationCombo, animation_names(16));
    fill(kGraphicTextEffectCombo, effect_names);
    fill(kTitleTextEffectCombo, effect_names);
    fill(kContainerCombo, names(3, [](int i) { return from_utf8(container_display_name(i)); }));
    fill(kVideoCodecCombo, names(3, [](int i) { return from_utf8(codec_display_name(i)); }));
    // These two texts are literals and stay in English whatever the interface language is.
    fill(kQualityModeCombo, QStringList{QStringLiteral("CRF (constant quality)"),
                                        QStringLiteral("VBR (target bitrate)")});
    fill(kHardwareCombo, names(5, [](int i) { return from_utf8(hardware_display_name(i)); }));
    fill(kPresetCombo, names(9, [](int i) { return from_utf8(preset_display_name(i)); }));
    // Index 0 keeps the project's own settings and the fixed formats follow from index 1, so a new
    // format belongs at the end if the existing indices are to keep their meaning.
    fill(kExportProfileCombo,
         texts_of({TextId::use_project_settings, TextId::landscape_1080p_30_fps,
                   TextId::landscape_1080p_60_fps, TextId::vertical_1080p_30_fps,
                   TextId::square_1080p_30_fps, TextId::landscape_720p_30_fps}));
    // Nothing is chosen until the pages refresh from the project.
    for (const ChildControl& c : child_controls)
        if (auto* box = qobject_cast<QComboBox*>(c.widget.data()))
            box->setCurrentIndex(-1);

    // Comes last because create_fonts sets fonts only on controls already in child_controls and on
    // the list members assigned above.
    create_fonts();
}

} // namespace vemo::gui
