// The Shapes and images page: the selected graphic's fields read from the page into the project
// (keyframed ones also into the keyframe at the playhead when it has keyframes), the graphic at
// the playhead written back, the shape gallery, and the page's commands.
#include "montage/model/keyframes.h"
#include "montage/model/normalise.h"
#include "montage/model/project_file.h"
#include "montage/model/timeline.h"
#include "montage/model/vocabulary.h"
#include "montage/ui/canvas/geometry.h"
#include "montage/ui/controls/combo_fillers.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/frame_helpers.h"
#include "montage/ui/controls/helpers.h"
#include "montage/ui/controls/number_parsing.h"
#include "montage/ui/controls/playhead_item.h"
#include "montage/ui/panels/page_lists.h"
#include "montage/ui/panels/room.h"
#include "shell/ui_text.h"
#include "shell/utf8_text.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <exception>

namespace vemo::gui {
namespace {

// refresh_shape_gallery passes this base and each shape's id to text_id_after to find the caption,
// so captions hang on shape ids and not on gallery rows.
constexpr TextId kFirstShapeText = TextId::rectangle;

// The selection is a plain index into project.graphics, with -1 for none. Both ends are tested, so
// an index left past the end of the list also counts as no selection. Call this before indexing
// with selection.graphic.
bool valid_graphic(const PanelsRoom& w) {
    return w.editor.selection.graphic >= 0 &&
           static_cast<std::size_t>(w.editor.selection.graphic) < w.editor.project.graphics.size();
}

// Text that already matches is left alone, because setText moves the cursor to the end and drops
// the edit's undo history. Signals are blocked so that filling the page isn't taken for typing. A
// missing widget, or one that isn't a line edit, is skipped.
void put_text(QWidget* widget, const QString& text) {
    auto* line = qobject_cast<QLineEdit*>(widget);
    if (!line || line->text() == text)
        return;
    const QSignalBlocker quiet(line);
    line->setText(text);
}

void put_check(QWidget* widget, bool on) {
    if (auto* box = qobject_cast<QAbstractButton*>(widget)) {
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    }
}

// A missing control reads as unchecked, so apply_graphic_fields stores the unchecked state for it.
bool is_checked(QWidget* widget) {
    auto* box = qobject_cast<QAbstractButton*>(widget);
    return box && box->isChecked();
}

// Reads the current item's data, not its row. Zero stands for a missing combo, no current item, or
// data outside the range: with 1 to 44, data 45 gives 0. Callers can't tell these cases apart.
int selected_data(QWidget* widget, int lowest, int highest) {
    auto* combo = qobject_cast<QComboBox*>(widget);
    if (!combo || combo->currentIndex() < 0)
        return 0;
    const int data = combo->currentData().toInt();
    return data >= lowest && data <= highest ? data : 0;
}

// The number of an edit when it reads as a finite number; false for empty or other text.
bool finite_number(QWidget* edit, double& out) {
    const QString text = get_window_text(edit);
    if (text.isEmpty())
        return false;
    // The parser reports bad text by throwing. The assignment is then never reached, so out keeps
    // its earlier value and the caller can leave its field unchanged.
    try {
        out = parse_finite_double(text);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Bits above the low 24 are masked off and the result is padded to six digits, so 0xFF shows as
// 0000FF.
QString hex6(int colour) {
    return QStringLiteral("%1").arg(colour & 0xFFFFFF, 6, 16, QChar('0')).toUpper();
}

// Rounds to a whole percent, so 0.256 shows as 26%. The text is coarser than the stored fraction.
QString percent(double fraction) {
    return QString::number(fraction * 100, 'f', 0) + u'%';
}

// Moves s past every graphic covering it.
double free_start(const MontageProject& project, double s) {
    // The graphics needn't be in time order, so passes repeat until one moves nothing. With
    // graphics 4–8 and 0–4 listed in that order and s at 1, the first pass reaches 4, the second
    // 8, and the third stops. Every move strictly raises s, so the loop ends. Only the start is
    // known to be free: a graphic that begins later may still overlap the new one.
    for (bool moved = true; moved;) {
        moved = false;
        for (const Graphic& g : project.graphics)
            if (g.start <= s && s < g.end) {
                s = g.end;
                moved = true;
            }
    }
    return s;
}

int gallery_category(const PanelsRoom& w) {
    auto* combo = qobject_cast<QComboBox*>(w.host.control(kShapeCategoryCombo));
    const int selected = combo ? combo->currentIndex() : -1;
    // A missing combo or one with no choice gives -1, which the clamp turns into category 0. The
    // limits match the eight categories added in refresh_shape_gallery.
    return std::clamp(selected, 0, 7);
}

// The gallery's shape at its selection; -1 when it has no valid row.
int gallery_shape(const PanelsRoom& w, bool fall_back_to_first) {
    const auto shapes = shapes_in_category(gallery_category(w));
    auto* list = qobject_cast<QListWidget*>(w.host.control(kShapeGallery));
    int row = list ? list->currentRow() : -1;
    // The row counts within the current category only. Adding a shape falls back to row 0, while
    // replacing doesn't, so an empty gallery selection leaves existing shapes as they are. The
    // bounds are tested again afterwards because an empty category has no row 0 either.
    if ((row < 0 || static_cast<std::size_t>(row) >= shapes.size()) && fall_back_to_first)
        row = 0;
    if (row < 0 || static_cast<std::size_t>(row) >= shapes.size())
        return -1;
    return shapes[static_cast<std::size_t>(row)].id;
}

// The picture's size when it can be read; an empty size otherwise. Large photos are allowed.
QSize read_picture_size(const std::filesystem::path& path) {
    QImageReader reader(from_utf8(path.string()));
    reader.setAllocationLimit(0);
    // Applies the orientation stored in the photo before it is measured. A portrait photo stored
    // as 4000 by 3000 with a quarter turn then reports 3000 by 4000, and add_image_graphic derives
    // the right proportions from it.
    reader.setAutoTransform(true);
    // The whole picture is decoded instead of just its header, so a file with a good header but
    // unreadable pixels also gives the empty size that callers treat as failure.
    const QImage image = reader.read();
    return image.isNull() ? QSize() : image.size();
}

// Labels and patterns alternate, separated by bars. Both language variants list the same
// extensions, so a new format has to be added to both.
QString image_filter() {
    return ui_is_rtl() ? QStringLiteral("\u0645\u0644\u0641\u0627\u062A \u0627\u0644\u0635\u0648"
                                        "\u0631|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.webp|\u062C\u0645"
                                        "\u064A\u0639 \u0627\u0644\u0645\u0644\u0641\u0627\u062A "
                                        "(*.*)|*.*")
                       : QStringLiteral("Image files|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.webp|All "
                                        "files (*.*)|*.*");
}

// Indexes outside the list are dropped, so callers may index with the result directly. The set is
// in ascending order without duplicates, which remove_selected_graphics relies on when it erases
// from the back.
std::set<int> graphic_rows(const PanelsRoom& w) {
    std::set<int> rows =
        effective_selection(w.editor.selection.multi_graphics, w.editor.selection.graphic);
    std::erase_if(rows, [&w](int r) {
        return r < 0 || static_cast<std::size_t>(r) >= w.editor.project.graphics.size();
    });
    return rows;
}

// The combos paint their faces from the graphic on every paint.
void show_graphic_captions(PanelsRoom& w) {
    for (int id : {kGraphicTextEffectCombo, kGraphicAnimationCombo})
        if (auto* combo = qobject_cast<QComboBox*>(w.host.control(id))) {
            {
                // The index is held at -1, so the combo itself never records the graphic's effect
                // or animation. Blocking signals keeps this reset from looking like a choice by
                // the user.
                const QSignalBlocker quiet(combo);
                combo->setCurrentIndex(-1);
            }
            // When the index was already -1, setting it again changes nothing and causes no paint.
            // The explicit update makes the face follow a newly selected graphic.
            combo->update();
        }
}

} // namespace

// Reads the whole form on each call, whichever control changed, and for the numeric boxes checked
// here unreadable text keeps the old value. The order matters: start before end, and all fields
// before the keyframe that copies them.
void PanelsRoom::apply_graphic_fields() {
    host.note_seam("apply_graphic_fields");
    // While refresh_graphic_inspector fills the form, part of it still shows the previous graphic.
    // The flag stops such a mixture from being written into the project.
    if (filling_graphic_controls || !valid_graphic(*this))
        return;
    Graphic& g = editor.project.graphics[static_cast<std::size_t>(editor.selection.graphic)];
    const double duration = project_duration(editor.project);
    double value = 0;
    // The start stays within the project and pushes the end to at least 0.1 seconds later. For a
    // graphic at 2–6 in a 10 second project, typing 7 gives start 7 and end 7.1. The end box still
    // says 6, but the next step holds it to the same minimum.
    if (parse_number_wide(to_utf8(get_window_text(host.control(kGraphicStartEdit))), value)) {
        g.start = std::clamp(value, 0.0, std::max(duration, 0.0));
        g.end = std::max(g.end, g.start + 0.1);
    }
    if (parse_number_wide(to_utf8(get_window_text(host.control(kGraphicEndEdit))), value))
        g.end = std::max(value, g.start + 0.1);
    // The box holds the width in percent, and the height follows in proportion. A graphic 0.4 wide
    // and 0.3 high with 50 typed becomes 0.5 by 0.375. The ratio is taken before the width is
    // overwritten, and 0.75 stands in when the width is zero. The proportions give way only when
    // the height reaches its limits of 0.02 and 1.
    if (finite_number(host.control(kGraphicSizeEdit), value)) {
        const double aspect = g.width > 0 ? g.height / g.width : 0.75;
        g.width = std::clamp(value, 2.0, 100.0) / 100;
        g.height = std::clamp(g.width * aspect, 0.02, 1.0);
    }
    g.x = parse_percent(get_window_text(host.control(kGraphicXEdit)), g.x);
    g.y = parse_percent(get_window_text(host.control(kGraphicYEdit)), g.y);
    g.opacity = parse_percent(get_window_text(host.control(kGraphicOpacityEdit)), g.opacity);
    // Full turns are kept, not wrapped into 0 to 360: 720 stays 720 here, up to a hundred turns
    // either way.
    if (finite_number(host.control(kGraphicRotationEdit), value))
        g.rotation = std::clamp(value, -36000.0, 36000.0);
    g.fill = parse_hex_colour(get_window_text(host.control(kGraphicFillEdit)), g.fill);
    g.outline = parse_hex_colour(get_window_text(host.control(kGraphicOutlineEdit)), g.outline);
    if (finite_number(host.control(kGraphicOutlineWidthEdit), value))
        g.outline_width = std::clamp(value, 0.0, 60.0);
    g.shadow = is_checked(host.control(kGraphicShadowCheck));
    // The page asks for outline only while the model stores filled, so the value is inverted here
    // and again when the form is refilled.
    g.filled = !is_checked(host.control(kGraphicOutlineOnlyCheck));
    g.text = to_utf8(get_window_text(host.control(kGraphicTextEdit)));
    // "36 pt" gives 36 and "5" is raised to 8, while "abc", a lone sign or an empty box leaves the
    // size unchanged.
    if (const QString size = get_window_text(host.control(kGraphicTextSizeEdit)).trimmed();
        !size.isEmpty()) {
        // Only a leading decimal integer counts; what follows it is ignored.
        qsizetype n = 0;
        if (n < size.size() && (size[n] == u'+' || size[n] == u'-'))
            ++n;
        const qsizetype digits_from = n;
        // isDigit also accepts digits of other scripts, such as Arabic-Indic ones. The test
        // against 128 ends the number at the first of those.
        while (n < size.size() && size[n].isDigit() && size[n].unicode() < 128)
            ++n;
        if (n > digits_from) {
            // The text passed on is just an optional sign and ASCII digits, so conversion can fail
            // only by overflow. The sign then picks the nearer limit: 8 for a huge negative
            // number, 400 for a huge positive one.
            bool ok = false;
            const long long typed = size.left(n).toLongLong(&ok);
            if (ok)
                g.size = static_cast<std::int32_t>(std::clamp<long long>(typed, 8, 400));
            else
                g.size = size[0] == u'-' ? 8 : 400;
        }
    }
    g.text_color =
        parse_hex_colour(get_window_text(host.control(kGraphicTextColourEdit)), g.text_color);
    // Having no current item stores 0 here. The range for these three starts at 1, so 0 lies
    // outside it, whereas for the motion curve 0 is also a valid value.
    g.entrance = selected_data(host.control(kGraphicEntranceCombo), 1, 44);
    g.emphasis = selected_data(host.control(kGraphicEmphasisCombo), 1, 44);
    g.exit = selected_data(host.control(kGraphicExitCombo), 1, 44);
    g.ease = selected_data(host.control(kGraphicMotionCurveCombo), 0, 4);
    g.masked = is_checked(host.control(kImageMaskCheck));
    // This combo is read by row, with mask_shape_choices turning the row into the stored value.
    // refresh_graphic_inspector makes the reverse trip, so the combo's rows must keep the order of
    // that list. With no valid row, 2 is stored.
    const auto* mask = qobject_cast<QComboBox*>(host.control(kMaskShapeCombo));
    const int mask_row = mask ? mask->currentIndex() : -1;
    const auto& choices = mask_shape_choices();
    g.mask_shape = mask_row >= 0 && static_cast<std::size_t>(mask_row) < choices.size()
                       ? choices[static_cast<std::size_t>(mask_row)]
                       : 2;
    // A project shorter than the lowest duration would cross the bounds.
    const double upper = std::max(0.05, duration <= 1e-6 ? 30.0 : duration);
    // All three durations share one upper bound, the project's duration. An empty project gives 30
    // seconds, and one of 0.02 seconds gives 0.05.
    g.entrance_duration =
        read_edit_number(host.control(kGraphicEntranceDurationEdit), g.entrance_duration, upper);
    g.emphasis_duration =
        read_edit_number(host.control(kGraphicEmphasisDurationEdit), g.emphasis_duration, upper);
    g.exit_duration =
        read_edit_number(host.control(kGraphicExitDurationEdit), g.exit_duration, upper);
    if (finite_number(host.control(kGraphicAnimationSpeedEdit), value))
        g.animation_speed = std::clamp(value, 0.05, 100.0);
    // Keyframe times count from the graphic's start and are held within its span. For a graphic at
    // 5–9, a playhead at 7 gives time 2, and a playhead at 12 gives 4.
    if (!g.keyframes.empty()) {
        const double span = std::max(g.end - g.start, 0.001);
        // A keyframe takes a full snapshot of the fields below, not just the edited one.
        // Animations, mask, fill switch and speed aren't copied: they belong to the graphic for
        // its whole length, and the inspector reads them from the graphic too.
        GraphicKeyframe k;
        k.time = std::clamp(editor.playhead - g.start, 0.0, span);
        k.x = g.x;
        k.y = g.y;
        k.width = g.width;
        k.height = g.height;
        k.opacity = g.opacity;
        k.rotation = g.rotation;
        k.fill = g.fill;
        k.outline = g.outline;
        k.outline_width = g.outline_width;
        k.shadow = g.shadow;
        k.text = g.text;
        k.font_face = g.font_face;
        k.size = g.size;
        k.text_color = g.text_color;
        upsert_keyframe(g.keyframes, std::move(k), half_frame(editor.project.fps));
    }
    // Normalising comes before the notifications, so the list, the preview and the canvas are told
    // about a project already in its normalised form.
    normalise_project(editor.project);
    host.on_project_changed();
    refresh_graphic_list();
    host.request_preview_frame();
    repaint_canvas_view(*this);
}

// Fills the form from the selected graphic, or empties and disables it when there is none. Fields
// that keyframes can change show their state at the playhead, so the form has to be refilled when
// the playhead moves, not just when the selection does.
void PanelsRoom::refresh_graphic_inspector() {
    host.note_seam("refresh_graphic_inspector");
    // Done ahead of the early return, so the timeline is repainted even when the page's controls
    // don't exist.
    repaint_timeline_view(*this);
    if (!host.control(kGraphicStartEdit))
        return;
    // Stays set until the last statement. A return added in between would leave it set, and
    // apply_graphic_fields would then ignore later edits.
    filling_graphic_controls = true;
    const bool valid = valid_graphic(*this);
    // A control's label is enabled and disabled along with it. Ids without a control are skipped.
    auto enable = [this](std::initializer_list<int> ids, bool on) {
        for (int id : ids)
            if (QWidget* c = host.control(id)) {
                c->setEnabled(on);
                if (const ChildControl* record = host.child_control(id); record && record->label)
                    record->label->setEnabled(on);
            }
    };
    // Walks the ids as one unbroken range, so it depends on their numeric order. An id inserted
    // between these ends is switched with the graphic unless it is excluded here, as these three
    // are. The narrower rules for pictures and outlines further down must run after this pass.
    for (int id = kGraphicStartEdit; id <= kMaskShapeCombo; ++id)
        if (id != kTitleLinkedCheck && id != kOverlayLinkedCheck && id != kCanvasTextEdit)
            enable({id}, valid);
    show_graphic_captions(*this);
    enable({kRemoveGraphicButton, kReplaceImageButton}, valid);
    // These stay usable with nothing selected, because add_image_graphic takes its path from them
    // to create a graphic.
    enable({kImageFileEdit, kImageBrowseButton}, true);
    if (valid) {
        const Graphic& g =
            editor.project.graphics[static_cast<std::size_t>(editor.selection.graphic)];
        // The time is relative to the graphic's start. Values that keyframes carry are shown from
        // k and the others from g. apply_graphic_fields reads the same boxes back, so an edit
        // starts from what is shown at the playhead.
        const GraphicKeyframe k = graphic_keyframe_at(g, editor.playhead - g.start);
        put_text(host.control(kGraphicStartEdit),
                 QString::fromStdString(format_timecode(g.start, true)));
        put_text(host.control(kGraphicEndEdit),
                 QString::fromStdString(format_timecode(g.end, true)));
        put_text(host.control(kGraphicSizeEdit), percent(k.width));
        put_text(host.control(kGraphicXEdit), percent(k.x));
        put_text(host.control(kGraphicYEdit), percent(k.y));
        put_text(host.control(kGraphicOpacityEdit), percent(k.opacity));
        put_text(host.control(kGraphicFillEdit), hex6(k.fill));
        put_text(host.control(kGraphicOutlineEdit), hex6(k.outline));
        put_text(host.control(kGraphicTextColourEdit), hex6(k.text_color));
        put_text(host.control(kGraphicOutlineWidthEdit), QString::number(k.outline_width, 'f', 1));
        put_text(host.control(kGraphicRotationEdit), QString::number(k.rotation, 'f', 1));
        put_text(host.control(kGraphicTextEdit), from_utf8(k.text));
        put_text(host.control(kGraphicTextSizeEdit), QString::number(k.size));
        put_text(host.control(kGraphicAnimationSpeedEdit),
                 QString::number(g.animation_speed, 'f', 2));
        put_text(host.control(kGraphicEntranceDurationEdit),
                 QString::number(g.entrance_duration, 'f', 2));
        put_text(host.control(kGraphicEmphasisDurationEdit),
                 QString::number(g.emphasis_duration, 'f', 2));
        put_text(host.control(kGraphicExitDurationEdit), QString::number(g.exit_duration, 'f', 2));
        // Selected by item data, the counterpart of selected_data on the way back, so the rows may
        // be in any order.
        for (auto [id, data] :
             {std::pair{kGraphicEntranceCombo, g.entrance},
              std::pair{kGraphicEmphasisCombo, g.emphasis}, std::pair{kGraphicExitCombo, g.exit},
              std::pair{kGraphicMotionCurveCombo, g.ease}})
            if (auto* combo = qobject_cast<QComboBox*>(host.control(id))) {
                const QSignalBlocker quiet(combo);
                select_combo_by_data(combo, data);
            }
        // Turns the stored mask value into its row. A value that isn't among the choices shows the
        // first row.
        if (auto* mask = qobject_cast<QComboBox*>(host.control(kMaskShapeCombo))) {
            const auto& choices = mask_shape_choices();
            const auto found = std::find(choices.begin(), choices.end(), g.mask_shape);
            const QSignalBlocker quiet(mask);
            mask->setCurrentIndex(
                found == choices.end() ? 0 : static_cast<int>(found - choices.begin()));
        }
        put_check(host.control(kGraphicShadowCheck), g.shadow);
        put_check(host.control(kGraphicLinkedCheck), g.link.link_clip != 0);
        put_check(host.control(kGraphicOutlineOnlyCheck), !g.filled);
        put_check(host.control(kImageMaskCheck), g.masked);
        const bool shape = g.kind != GraphicKind::picture;
        enable({kGraphicFillEdit, kGraphicFillButton, kGraphicOutlineEdit, kGraphicOutlineButton,
                kGraphicOutlineWidthEdit, kGraphicOutlineOnlyCheck},
               shape);
        // A picture can be masked, and its mask shape is open only while masking is on. A filled
        // shape keeps its colour controls but has no mask. An outline-only shape also loses the
        // fill controls, since there is no fill to colour.
        if (g.kind == GraphicKind::picture || g.filled) {
            enable({kImageMaskCheck}, g.kind == GraphicKind::picture);
            enable({kMaskShapeCombo}, g.kind == GraphicKind::picture && g.masked);
        } else {
            enable({kGraphicFillEdit, kGraphicFillButton, kImageMaskCheck, kMaskShapeCombo}, false);
        }
    } else {
        // Emptying the boxes keeps the last graphic's values from staying visible after it is
        // deselected or removed.
        for (int id :
             {kGraphicStartEdit, kGraphicEndEdit, kGraphicSizeEdit, kGraphicXEdit, kGraphicYEdit,
              kGraphicOpacityEdit, kGraphicFillEdit, kGraphicOutlineEdit, kGraphicOutlineWidthEdit,
              kGraphicTextEdit, kGraphicTextSizeEdit, kGraphicTextColourEdit, kImageFileEdit,
              kGraphicRotationEdit, kGraphicAnimationSpeedEdit, kGraphicEntranceDurationEdit,
              kGraphicEmphasisDurationEdit, kGraphicExitDurationEdit})
            put_text(host.control(id), QString());
        for (int id :
             {kGraphicShadowCheck, kGraphicLinkedCheck, kGraphicOutlineOnlyCheck, kImageMaskCheck})
            put_check(host.control(id), false);
        for (int id : {kGraphicEntranceCombo, kGraphicEmphasisCombo, kGraphicExitCombo,
                       kGraphicMotionCurveCombo, kMaskShapeCombo})
            if (auto* combo = qobject_cast<QComboBox*>(host.control(id))) {
                const QSignalBlocker quiet(combo);
                combo->setCurrentIndex(-1);
            }
    }
    filling_graphic_controls = false;
}

void PanelsRoom::refresh_graphic_combo_captions() {
    host.note_seam("refresh_graphic_combo_captions");
    show_graphic_captions(*this);
}

void PanelsRoom::refresh_shape_gallery() {
    host.note_seam("refresh_shape_gallery");
    auto* categories = qobject_cast<QComboBox*>(host.control(kShapeCategoryCombo));
    auto* gallery = qobject_cast<QListWidget*>(host.control(kShapeGallery));
    if (!categories || !gallery)
        return;
    // The categories are added once, while the combo is empty, and later calls keep the user's
    // choice. Their order is their meaning: the row is the number given to shapes_in_category.
    // Signals are blocked so that choosing the first row doesn't set off another refresh.
    if (categories->count() == 0) {
        const QSignalBlocker quiet(categories);
        for (const TextId id :
             {TextId::basic_shapes, TextId::lines, TextId::arrows, TextId::callouts,
              TextId::symbols, TextId::flowchart, TextId::stars, TextId::buttons})
            categories->addItem(ui_text(id));
        categories->setCurrentIndex(0);
    }
    const int category = gallery_category(*this);
    const auto shapes = shapes_in_category(category);
    // Covers clearing, filling and the final row choice, so rebuilding the gallery isn't mistaken
    // for the user picking a shape.
    const QSignalBlocker quiet(gallery);
    gallery->clear();
    for (const ShapeInfo& info : shapes)
        gallery->addItem(ui_text(text_id_after(kFirstShapeText, info.id)));
    if (shapes.empty())
        return;
    // The selected graphic's own shape is marked when its category is the one shown; otherwise the
    // first row is. A category with shapes therefore always has a current row after a refresh.
    int row = 0;
    if (valid_graphic(*this)) {
        const Graphic& g =
            editor.project.graphics[static_cast<std::size_t>(editor.selection.graphic)];
        if (g.kind == GraphicKind::shape && shape_category(g.shape) == category)
            for (std::size_t i = 0; i < shapes.size(); ++i)
                if (shapes[i].id == g.shape)
                    row = static_cast<int>(i);
    }
    gallery->setCurrentRow(row);
}

namespace {

// The common end of adding a shape or a picture, called once the graphic is in the list and
// selected. The time label is updated because the playhead moved and the project may have become
// longer.
void after_graphic_added(PanelsRoom& w) {
    w.host.on_project_changed();
    w.refresh_graphic_list();
    w.update_time_label();
    w.refresh_keyframe_controls();
    w.host.request_preview_frame();
    repaint_canvas_view(w);
}

} // namespace

void PanelsRoom::add_shape_graphic() {
    host.note_seam("add_shape_graphic");
    if (!host.control(kShapeGallery))
        return;
    const int shape = gallery_shape(*this, true);
    if (shape < 0)
        return;
    Graphic g;
    g.kind = GraphicKind::shape;
    g.shape = shape;
    // Positions and sizes are fractions of the frame, measured from the left and top edges. A left
    // edge of 0.3 with a width of 0.4 centres the shape horizontally.
    g.x = 0.3;
    g.y = 0.3;
    g.width = 0.4;
    g.height = 0.3;
    g.ease = 3;
    // The graphic starts at the playhead, or after whatever covers it. With the playhead at 3
    // inside a graphic at 2–6, the new one gets 6–10. The playhead then moves to that start so
    // that the new graphic is the one in view.
    const double s = free_start(editor.project, std::max(editor.playhead, 0.0));
    g.start = s;
    g.end = s + 4;
    // Takes the count before the insertion, which is also the index the new graphic will have.
    cascade_graphic_position(g, static_cast<int>(editor.project.graphics.size()));
    editor.playhead = s;
    editor.project.graphics.push_back(std::move(g));
    editor.selection.graphic = static_cast<int>(editor.project.graphics.size()) - 1;
    after_graphic_added(*this);
}

void PanelsRoom::add_image_graphic() {
    host.note_seam("add_image_graphic");
    QString path = get_window_text(host.control(kImageFileEdit));
    // With an empty box the user is asked for a file. The dialog's answer comes back through the
    // box, so it is read again, and a box that is still empty means the user cancelled.
    if (path.isEmpty()) {
        browse_graphic_image();
        path = get_window_text(host.control(kImageFileEdit));
    }
    if (path.isEmpty())
        return;
    const std::filesystem::path file(path.toStdString());
    const QSize picture = read_picture_size(file);
    // Checked before anything is changed, so an unreadable picture leaves the project, the
    // selection and the playhead as they were.
    if (picture.isEmpty()) {
        host.set_status(TextId::could_not_read_image, true);
        return;
    }
    Graphic g;
    g.kind = GraphicKind::picture;
    g.image = file;
    const double s = free_start(editor.project, std::max(editor.playhead, 0.0));
    g.start = s;
    g.end = s + 4;
    g.width = 0.4;
    // Sizes below 2 count as 1, which rules out division by zero. Holding them as doubles also
    // keeps the ratio below from becoming an integer division.
    const double project_height = editor.project.height < 2 ? 1.0 : editor.project.height;
    const double picture_height = picture.height() < 2 ? 1.0 : picture.height();
    const double picture_width = picture.width() < 2 ? 1.0 : picture.width();
    // Width and height are fractions of different sides, so the project's own ratio enters the
    // sum. A square picture in a 1920 by 1080 project gets 1920 / 1080 × 1 × 0.4 = 0.711, which is
    // 768 pixels each way. The upper limit keeps a very tall picture within the frame's height.
    g.height = std::clamp(
        editor.project.width / project_height * (picture_height / picture_width) * 0.4, 0.02, 1.0);
    g.x = std::clamp((1 - g.width) / 2, 0.0, 1 - g.width);
    g.y = std::clamp((1 - g.height) / 2, 0.0, 1 - g.height);
    g.fill = 0xFFFFFF;
    g.outline_width = 0;
    g.ease = 3;
    cascade_graphic_position(g, static_cast<int>(editor.project.graphics.size()));
    editor.playhead = s;
    editor.project.graphics.push_back(std::move(g));
    editor.selection.graphic = static_cast<int>(editor.project.graphics.size()) - 1;
    clear_image_cache();
    after_graphic_added(*this);
}

void PanelsRoom::browse_graphic_image() {
    host.note_seam("browse_graphic_image");
    std::filesystem::path chosen;
    if (!host.open_file_dialog(image_filter(), ui_text(TextId::add_image), {}, chosen))
        return;
    // The text is set with signals on, unlike in put_text, so listeners on the box hear of the new
    // path. Cancelling leaves the box as it was.
    if (auto* edit = qobject_cast<QLineEdit*>(host.control(kImageFileEdit)))
        edit->setText(from_utf8(chosen.string()));
}

// The selected rows may mix shapes and pictures. Shapes take the gallery's current shape and
// pictures take a newly chosen file, each kind independently of the other.
void PanelsRoom::replace_graphic_image() {
    host.note_seam("replace_graphic_image");
    const std::set<int> rows = graphic_rows(*this);
    if (rows.empty())
        return;
    // The conditional picks which of the two flags to set, so after the loop both are known and
    // the file dialog opens only when a picture is among the rows.
    bool any_shape = false, any_image = false;
    for (int r : rows)
        (editor.project.graphics[static_cast<std::size_t>(r)].kind == GraphicKind::picture
             ? any_image
             : any_shape) = true;
    int new_shape = -1;
    if (any_shape && host.control(kShapeGallery))
        new_shape = gallery_shape(*this, false);
    std::filesystem::path picture;
    if (any_image) {
        std::filesystem::path chosen;
        if (host.open_file_dialog(image_filter(), effect_text(44), {}, chosen)) {
            // A cancelled dialog or an unreadable file leaves the path empty. The loop below then
            // passes over the pictures but still changes the shapes.
            if (read_picture_size(chosen).isEmpty())
                host.set_status(TextId::could_not_read_image, true);
            else
                picture = chosen;
        }
    }
    bool changed = false;
    for (int r : rows) {
        Graphic& g = editor.project.graphics[static_cast<std::size_t>(r)];
        // Rows that already have the chosen picture or shape don't count as changed, so picking
        // the same one again doesn't report a project change.
        if (g.kind == GraphicKind::picture && !picture.empty() && g.image != picture) {
            g.image = picture;
            changed = true;
        } else if (g.kind != GraphicKind::picture && new_shape >= 0 && g.shape != new_shape) {
            g.shape = new_shape;
            changed = true;
        }
    }
    if (!changed)
        return;
    clear_image_cache();
    host.on_project_changed();
    refresh_graphic_list();
    host.request_preview_frame();
    repaint_canvas_view(*this);
}

void PanelsRoom::pick_graphic_colour(int which) {
    host.note_seam("pick_graphic_colour");
    if (!valid_graphic(*this) || which < 0 || which > 2)
        return;
    Graphic& g = editor.project.graphics[static_cast<std::size_t>(editor.selection.graphic)];
    // A reference into the project's graphic: 0 is the fill, 1 the outline and 2 the text colour.
    // Assigning to it below changes the model directly.
    std::int32_t& field = which == 0 ? g.fill : which == 1 ? g.outline : g.text_color;
    int chosen = field;
    // Without a picker, or when it returns false, the stored colour stays untouched. The dialog
    // memory is passed along so that the picker can work with the kept colours.
    if (!colour_picker || !colour_picker(host.window(), field & 0xFFFFFF, chosen,
                                         editor.dialog_memory->graphic_colours))
        return;
    field = chosen & 0xFFFFFF;
    refresh_graphic_inspector();
    host.on_project_changed();
    host.request_preview_frame();
    repaint_canvas_view(*this);
}

void PanelsRoom::remove_selected_graphics() {
    host.note_seam("remove_selected_graphics");
    const std::set<int> rows = graphic_rows(*this);
    if (rows.empty())
        return;
    const int first = *rows.begin();
    // Erasing runs from the highest index down, because each erase shifts everything behind it.
    // Removing 1 and 3 in rising order would make the second erase hit the wrong graphic.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        editor.project.graphics.erase(editor.project.graphics.begin() + *it);
    // The remembered indexes refer to the list before the removal, so they are dropped instead of
    // adjusted.
    editor.selection.multi_graphics.clear();
    const int count = static_cast<int>(editor.project.graphics.size());
    // Selects whatever moved into the first removed place, or the new last graphic. Removing 1 and
    // 3 of five selects 1, the former 2; removing the last of five selects 3; an emptied list
    // gives -1.
    editor.selection.graphic = count == 0 ? -1 : std::min(first, count - 1);
    clear_image_cache();
    host.on_project_changed();
    refresh_graphic_list();
    host.request_preview_frame();
    repaint_canvas_view(*this);
    repaint_timeline_view(*this);
}

// The cache belongs to the canvas. Adding a picture, replacing and removing call this ahead of
// their canvas repaint, so that repaint doesn't draw from earlier entries.
void PanelsRoom::clear_image_cache() {
    canvas_room.image_cache.clear();
}

} // namespace vemo::gui
