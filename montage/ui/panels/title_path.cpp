/*
 * Turns the edges found in a picture into the motion path of the selected title. use_image_as_path
 * leads the way: it asks for the picture and a detail level, traces the edges, writes the path
 * into the title and, if the title has keyframes, into one at the playhead. It then offers a
 * writing cursor to use as the title's text. The level is remembered in path_detail_level between
 * calls. Cancelling either of the first two dialogs, or a trace that finds nothing, leaves the
 * title as it was.
 */
#include "montage/ui/panels/title_path.h"

#include "montage/graphics/picture_trace.h"
#include "montage/model/keyframes.h"
#include "montage/model/normalise.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/frame_helpers.h"
#include "montage/ui/controls/playhead_item.h"
#include "montage/ui/dialogs/writing_cursor_dialog.h"
#include "montage/ui/panels/room.h"
#include "shell/ui_text.h"
#include "shell/utf8_text.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace vemo::gui {
namespace {

// The animation number that goes with a drawn path. It goes both into the title's list of
// animations and into its single animation field.
constexpr int kFreeMotionPath = 16;

QString picture_filter() {
    return ui_is_rtl() ? QStringLiteral("\u0645\u0644\u0641\u0627\u062A \u0627\u0644\u0635\u0648"
                                        "\u0631|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.webp|\u062C\u0645"
                                        "\u064A\u0639 \u0627\u0644\u0645\u0644\u0641\u0627\u062A "
                                        "(*.*)|*.*")
                       : QStringLiteral("Image files|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.webp|All "
                                        "files (*.*)|*.*");
}

// Adds the number only when it is absent, so using a picture twice doesn't list the animation
// twice. The title's other animations stay.
void add_motion_path(std::vector<std::int32_t>& animations) {
    if (std::find(animations.begin(), animations.end(), kFreeMotionPath) == animations.end())
        animations.push_back(kFreeMotionPath);
}

} // namespace

ImagePathDialog::ImagePathDialog(QWidget* owner, int level) : QDialog(owner) {
    setWindowTitle(ui_text(TextId::image_path));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(ui_text(TextId::path_detail_hint), this);
    text->setObjectName(QStringLiteral("101"));
    text->setWordWrap(true);
    layout->addWidget(text);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("100"));
    slider_->setRange(1, 10);
    slider_->setTickInterval(1);
    slider_->setTickPosition(QSlider::TicksBelow);
    // Clicking beside the handle moves one level. Qt's default step of 10 would jump across the
    // whole range.
    slider_->setPageStep(1);
    slider_->setValue(std::clamp(level, 1, 10));
    layout->addWidget(slider_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(ui_text(TextId::ok), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(ui_text(TextId::cancel), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // At least 420 wide, so the wrapped hint doesn't make the dialog narrow and tall; the height
    // comes from the layout.
    resize(sizeHint().expandedTo(QSize(420, 0)));
}

int ImagePathDialog::level() const {
    return std::clamp(slider_->value(), 1, 10);
}

// The level is written back only on OK, so after a cancel the caller's value is unchanged.
bool show_image_path_dialog(QWidget* owner, int& level) {
    ImagePathDialog dialog(owner, level);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    level = dialog.level();
    return true;
}

void PanelsRoom::use_image_as_path() {
    host.note_seam("use_image_as_path");
    if (editor.selection.title < 0 ||
        static_cast<std::size_t>(editor.selection.title) >= editor.project.titles.size())
        return;
    std::filesystem::path picture;
    if (!host.open_file_dialog(picture_filter(), ui_text(TextId::image_path), {}, picture))
        return;
    // Works on a copy, so cancelling keeps the remembered level. When image_path_dialog is set, it
    // takes the place of the built-in dialog.
    int level = std::clamp(path_detail_level, 1, 10);
    const bool chose = image_path_dialog ? image_path_dialog(host.window(), level)
                                         : show_image_path_dialog(host.window(), level);
    if (!chose)
        return;
    path_detail_level = std::clamp(level, 1, 10);

    std::vector<Point> points;
    std::vector<std::size_t> starts;
    // Set before the repaint, which paints at once, whereas update would wait for the event loop
    // that the trace is about to hold up.
    editor.title_path_busy = true;
    // The trace runs on this thread: the notice is painted before it starts.
    if (editor.canvas)
        editor.canvas->repaint();
    // Maps levels 1 to 10 onto 0 to 1: level 1 gives 0, level 4 gives 0.333 and level 10 gives 1.
    // The project's size goes in with a minimum of 16 each way.
    const bool ok = montage::trace_picture_edges(
        picture, (path_detail_level - 1) / 9.0, std::max(16, editor.project.width),
        std::max(16, editor.project.height), points, starts);
    // Cleared on both outcomes before the canvas is painted again, so the busy notice doesn't stay
    // on screen.
    editor.title_path_busy = false;
    if (!ok) {
        if (editor.canvas)
            editor.canvas->update();
        host.show_message_box(ui_text(TextId::vemo_montage_studio),
                              ui_text(TextId::no_drawable_lines_found), false);
        return;
    }
    host.stop_playback();
    // Set before the first write to the title and followed by commit_gesture after the last, so
    // the path, the animation and the keyframe are changed within one gesture.
    editor.gesture_active = true;
    const std::vector<std::uint64_t> strokes(starts.begin(), starts.end());
    Title& title = editor.project.titles[static_cast<std::size_t>(editor.selection.title)];
    title.path = points;
    title.path_stroke = strokes;
    title.path_trace = true;
    title.path_centered = false;
    std::vector<std::int32_t> animations = title_animation_list(title);
    add_motion_path(animations);
    title.animations = animations;
    title.animation = kFreeMotionPath;
    // The keyframe starts from the title's state at the playhead, so its other values stay as they
    // are at that moment and only the path and its animation are replaced. For a title at 2–8 with
    // the playhead at 5, the time is 3.
    if (!title.keyframes.empty()) {
        const double t = std::clamp(editor.playhead - title.start, 0.0, title.end - title.start);
        TitleKeyframe k = title_state_at(title, t);
        k.time = t;
        k.path = points;
        k.path_stroke = strokes;
        k.path_trace = true;
        k.path_centered = false;
        add_motion_path(k.animations);
        upsert_keyframe(title.keyframes, std::move(k), half_frame(editor.project.fps));
    }
    normalise_project(editor.project);
    host.on_project_changed();
    refresh_title_inspector();
    host.commit_gesture();

    // The path is already committed at this point, so cancelling the cursor dialog keeps it and
    // leaves the title's text alone.
    QString cursor = QStringLiteral(".");
    const bool cursor_ok = canvas_room.writing_cursor_runner
                               ? canvas_room.writing_cursor_runner(cursor)
                               : show_writing_cursor_dialog(host.window(), cursor);
    if (cursor_ok) {
        QWidget* field = host.control(kTitleTextEdit);
        {
            // The field is filled silently and apply_title_fields is then called once by hand, so
            // the new text isn't applied a second time through the field's own signal. The field
            // may be a multi-line or a single-line edit.
            const QSignalBlocker quiet(field);
            if (auto* text = qobject_cast<QPlainTextEdit*>(field))
                text->setPlainText(cursor);
            else if (auto* line = qobject_cast<QLineEdit*>(field))
                line->setText(cursor);
        }
        apply_title_fields(kTitleTextEdit);
        refresh_title_inspector();
    }
    host.request_preview_frame();
    if (editor.canvas)
        editor.canvas->update();
}

} // namespace vemo::gui
