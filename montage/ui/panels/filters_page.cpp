// The Filters page's grade: the sliders, the 24 look boxes and their floating dropdown with a
// search box. The dropdown is a tool window, not a popup, so it never grabs input; it closes
// once the focus leaves the search box for anything but the Filters button. The hide is posted
// so that it runs after the focus change has completed.
#include "montage/model/keyframes.h"
#include "montage/model/timeline.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/playhead_item.h"
#include "montage/ui/layout/pages.h"
#include "montage/ui/panels/room.h"
#include "montage/ui/workers/messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWheelEvent>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace vemo::gui {
namespace {

// Drives the grade controls and a searchable list of look boxes from state held in the room.
// Refreshing reads the grade at the playhead, from the selected clip or the whole project, and
// writes it to the controls with signals blocked. For the list, one watcher sees the widgets'
// events first and turns keys, wheel and mouse into closing, scrolling and clicking. Laying out
// places the rows and resets the scroll position, which scrolling then moves within the content
// height measured there. Connecting has to come after the widgets exist, because missing ones get
// no watcher.
constexpr int kRowHeight = 28, kLineStep = 24;
const QColor kPanel(0x24, 0x27, 0x2B), kAccent(0x2F, 0x81, 0xF7), kText(0xE8, 0xEA, 0xED),
    kSecondary(0x9B, 0xA3, 0xAD);

// The panel itself is compared separately because isAncestorOf does not count a widget as its own
// ancestor. A null on either side gives false, so focus that has gone nowhere is outside.
bool inside(const QWidget* panel, const QWidget* w) {
    return panel && w && (w == panel || panel->isAncestorOf(w));
}

// Signals are blocked so that a refresh from the model does not come back as if the user had moved
// the slider.
void set_slider(QWidget* w, int value) {
    if (auto* slider = qobject_cast<QSlider*>(w)) {
        const QSignalBlocker quiet(slider);
        slider->setValue(value);
    }
}

// The dropdown's keys, wheel, painting and focus: one watcher owned by the frame.
class FiltersWatch : public QObject {
public:
    // The parent deletes the watcher, but the room is held by reference and has to stay alive as
    // long as events can arrive.
    FiltersWatch(PanelsRoom& room, QObject* parent) : QObject(parent), room_(room) {}

    // Whether the Filters button last got the focus because its window was activated (as
    // happens on the way from the dropdown to a click elsewhere in the editor).
    bool button_focus_by_activation = false;

protected:
    // The event type is tested before any typed pointer is read: a watched widget being
    // destroyed still sends events, and reading a QPointer of a derived type then casts an
    // object that is no longer of that type.
    bool eventFilter(QObject* watched, QEvent* event) override {
        PanelsRoom& w = room_;
        if (event->type() == QEvent::KeyPress && watched == w.filter_search.data() &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Escape hands the focus back to the Filters button; the key is consumed even when
            // there is no panel to hide.
            if (w.filters_panel && w.editor.filters_button)
                w.show_filters_dropdown(false, true);
            return true;
        }
        if (event->type() == QEvent::FocusIn && watched == w.editor.filters_button.data()) {
            // Set anew on each focus gain, so a later click or Tab onto the button clears it. The
            // focusChanged handler reads it to tell a passing stop from a real one.
            button_focus_by_activation =
                static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason;
            return false;
        }
        if (event->type() == QEvent::Resize && watched == w.filters_panel.data()) {
            w.layout_filters_dropdown();
            return false;
        }
        if (event->type() == QEvent::Wheel &&
            (watched == w.filter_options.data() || is_box(watched))) {
            const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
            // Small deltas from fine wheels and touchpads are saved up until they make a full step
            // of 120. Three deltas of 50 add up to 150: one line is scrolled and 30 is kept.
            // Division truncates towards zero, so the rest keeps its sign when scrolling the other
            // way.
            w.filters_wheel_rest += delta;
            const int lines = w.filters_wheel_rest / 120;
            w.filters_wheel_rest -= lines * 120;
            // A positive delta means the wheel turned away from the user, which moves towards the
            // top, hence the minus sign.
            if (lines != 0)
                w.scroll_filter_options_lines(-lines);
            return true;
        }
        // The whole row is the box's click area, not only its mark and text.
        if ((event->type() == QEvent::MouseButtonPress ||
             event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseMove ||
             event->type() == QEvent::MouseButtonRelease) &&
            is_box(watched)) {
            auto* box = static_cast<QAbstractButton*>(watched);
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const bool over = box->rect().contains(mouse->position().toPoint());
            if (event->type() == QEvent::MouseMove) {
                // While the left button is held, the box looks pressed only with the pointer over
                // it, so dragging off and back shows whether a release would count.
                if (mouse->buttons() & Qt::LeftButton)
                    box->setDown(over);
                return true;
            }
            if (mouse->button() != Qt::LeftButton)
                return true;
            // A double click counts as a second press; otherwise the second of two quick clicks
            // would find the box not down on release and be lost.
            if (event->type() != QEvent::MouseButtonRelease) {
                box->setFocus(Qt::MouseFocusReason);
                box->setDown(true);
                return true;
            }
            // The pressed state is read before it is cleared. Only a release over a box that is
            // still down clicks it, so dragging away cancels.
            const bool was_down = box->isDown();
            box->setDown(false);
            if (was_down && over)
                box->click();
            return true;
        }
        if (event->type() == QEvent::Paint && is_box(watched)) {
            auto* box = static_cast<QAbstractButton*>(watched);
            QPainter painter(box);
            // Returning true after this keeps the box's own paint handler from drawing the style's
            // check box on top.
            w.draw_filter_checkbox(box, painter);
            return true;
        }
        return false;
    }

private:
    // Call this only after testing the event type, for the reason given above eventFilter.
    bool is_box(QObject* o) const {
        return std::find(room_.filter_checks.begin(), room_.filter_checks.end(), o) !=
               room_.filter_checks.end();
    }
    PanelsRoom& room_;
};

} // namespace

void PanelsRoom::refresh_grade_controls() {
    const bool clip_ok =
        editor.selection.clip >= 0 &&
        static_cast<std::size_t>(editor.selection.clip) < editor.project.clips.size();
    // Once the selected clip is gone the switch to clip grading drops to off and stays off;
    // selecting another clip does not turn it on again here.
    editor.grade_on_clip = editor.grade_on_clip && clip_ok;
    if (auto* on_clip = qobject_cast<QAbstractButton*>(host.control(kGradeSelectedClipCheck))) {
        const QSignalBlocker quiet(on_clip);
        on_clip->setEnabled(clip_ok);
        on_clip->setChecked(editor.grade_on_clip);
    }

    bool active = true;
    Grade shown;
    if (editor.grade_on_clip) {
        // The cast needs no further check: grade_on_clip can be true here only if the index was
        // found valid above.
        const auto i = static_cast<std::size_t>(editor.selection.clip);
        const Clip& clip = editor.project.clips[i];
        const double start = clip_timeline_start(editor.project, i);
        // Off the clip, give or take half a frame, the controls are disabled but still show the
        // grade computed for that time.
        active = item_time(editor.playhead, start, clip_length_at(editor.project, i),
                           half_frame(editor.project.fps))
                     .within;
        // Clip keyframes count from the clip's start: with the playhead at 12.5 and a start of 10,
        // the grade is taken at 2.5. The project's grade below uses the playhead as it is.
        shown = grade_at(clip.grade, clip.grade_keyframes, editor.playhead - start);
    } else {
        shown = grade_at(editor.project.grade, editor.project.grade_keyframes, editor.playhead);
    }
    // This relies on the slider ids from brightness to film grain being consecutive.
    for (int id = kBrightnessSlider; id <= kFilmGrainSlider; ++id)
        if (QWidget* slider = host.control(id))
            slider->setEnabled(active);
    if (editor.filters_button)
        editor.filters_button->setEnabled(active);

    const auto show = [this](int id, long position, const std::string& text) {
        set_slider(host.control(id), static_cast<int>(position));
        if (const ChildControl* c = host.child_control(id); c && c->value)
            c->value->setText(QString::fromStdString(text));
    };
    // Sliders hold whole numbers, so these three work in hundredths: 1.25 becomes position 125 and
    // the text 1.25. Rounding matters because a product just below a whole number would otherwise
    // lose a step. Grain is shown in whole units.
    show(kBrightnessSlider, std::lround(shown.brightness * 100),
         fmt::format("{:.2f}", shown.brightness));
    show(kContrastSlider, std::lround(shown.contrast * 100), fmt::format("{:.2f}", shown.contrast));
    show(kSaturationSlider, std::lround(shown.saturation * 100),
         fmt::format("{:.2f}", shown.saturation));
    show(kFilmGrainSlider, std::lround(shown.grain), fmt::format("{}", std::lround(shown.grain)));

    const auto looks = grade_looks();
    for (std::size_t slot = 0; slot < filter_checks.size(); ++slot) {
        QAbstractButton* box = filter_checks[slot];
        if (!box)
            continue;
        // Slot 0 is grayscale, which is not in the looks table, so slot 3 reads looks[2]. A slot
        // past the end of the table shows unchecked.
        const bool on = slot == 0                 ? shown.grayscale
                        : slot - 1 < looks.size() ? shown.*(looks[slot - 1].field)
                                                  : false;
        const QSignalBlocker quiet(box);
        box->setEnabled(active);
        box->setChecked(on);
        // The toggled handler that normally keeps this property in step is silenced by the
        // blocker, so it is set by hand: 1 for checked, 2 for unchecked.
        box->setProperty("VEMO_FilterChecked", on ? 1 : 2);
    }
    host.update_filters_button();
}

void PanelsRoom::show_filters_dropdown(bool show, bool focus_button) {
    QWidget* panel = filters_panel.data();
    if (!panel || !editor.filters_button)
        return;
    // This has to be read before the panel is hidden, since hiding takes the focus away from its
    // children.
    const bool focus_inside = inside(panel, QApplication::focusWidget());
    // Set before hiding, so that the focus change caused by the hide finds the dropdown already
    // closed and posts no second request.
    filters_open = show;
    if (show) {
        panel->show();
        // Placement comes before layout because the rows are fitted to the panel's contents
        // rectangle.
        host.place_filters_panel();
        layout_filters_dropdown();
        panel->raise();
        panel->activateWindow();
        if (filter_search)
            filter_search->setFocus(Qt::PopupFocusReason);
        return;
    }
    panel->hide();
    QWidget* frame = host.window();
    if (focus_button) {
        if (frame)
            frame->activateWindow();
        // The focus goes to the button only on request. Otherwise the frame takes it if it was
        // inside the panel, and focus that is already elsewhere is left alone.
        editor.filters_button->setFocus(Qt::OtherFocusReason);
    } else if (focus_inside && frame) {
        frame->activateWindow();
        frame->setFocus(Qt::OtherFocusReason);
    }
}

// Fits the search box, list and scroll bar to the panel and filters the rows by the search text,
// so a changed text shows only once this has run. Each run returns the list to its top.
void PanelsRoom::layout_filters_dropdown() {
    auto* panel = qobject_cast<QFrame*>(filters_panel.data());
    QWidget* search = filter_search.data();
    QWidget* options = filter_options.data();
    if (!panel || !search || !options)
        return;
    const QRect client = panel->contentsRect();
    const int width = std::max(1, client.width() - dip_at(16, editor.dpi));
    search->setGeometry(client.left() + dip_at(8, editor.dpi), client.top() + dip_at(8, editor.dpi),
                        width, dip_at(30, editor.dpi));
    // The 60 is made up of 44 above the list, for the search box and its gaps, and 16 below. At a
    // scale of one, a client height of 400 leaves 340 for the list.
    const int height = std::max(1, client.height() - dip_at(60, editor.dpi));
    auto* bar = qobject_cast<QScrollBar*>(filters_scroll_bar.data());
    if (!bar) {
        // Created on the first layout and found again through filters_scroll_bar on later ones, so
        // the signal is connected once per bar. The panel is its parent and deletes it.
        bar = new QScrollBar(Qt::Vertical, panel);
        filters_scroll_bar = bar;
        QObject::connect(bar, &QScrollBar::valueChanged, panel,
                         [this](int value) { scroll_filter_options(value); });
    }
    // The bar gets at most half the width, so that a very narrow panel still leaves room for the
    // rows.
    const int bar_width = std::min(bar->sizeHint().width(), width / 2);
    const int inner = std::max(1, width - bar_width);
    options->setGeometry(client.left() + dip_at(8, editor.dpi),
                         client.top() + dip_at(44, editor.dpi), inner, height);
    bar->setGeometry(client.left() + dip_at(8, editor.dpi) + inner,
                     client.top() + dip_at(44, editor.dpi), bar_width, height);
    bar->show();

    const QString text =
        qobject_cast<QLineEdit*>(search) ? qobject_cast<QLineEdit*>(search)->text() : QString();
    int y = dip_at(5, editor.dpi), matching = 0;
    for (QAbstractButton* box : filter_checks) {
        if (!box)
            continue;
        // An empty search matches each box; otherwise the text may occur anywhere in the label, in
        // either case.
        const bool match = text.isEmpty() || box->text().contains(text, Qt::CaseInsensitive);
        if (!match) {
            // A hidden row does not advance y, so the matching rows close up without gaps.
            box->hide();
            continue;
        }
        box->setGeometry(dip_at(5, editor.dpi), y, std::max(1, inner - dip_at(10, editor.dpi)),
                         dip_at(kRowHeight, editor.dpi));
        box->show();
        y += dip_at(kRowHeight, editor.dpi);
        ++matching;
    }
    // The 10 covers the 5 above the first row and 5 below the last. At a scale of one, 24 matches
    // give 28 * 24 + 10 = 682.
    filters_content_height = dip_at(kRowHeight, editor.dpi) * matching + dip_at(10, editor.dpi);
    filters_scroll = 0;
    {
        // Changing the range or value could emit valueChanged, which would scroll rows that have
        // just been placed. With content 682 and height 340 the range ends at 342; content that
        // fits gives 0.
        const QSignalBlocker quiet(bar);
        bar->setPageStep(height);
        bar->setRange(0, std::max(0, filters_content_height - height));
        bar->setSingleStep(dip_at(kLineStep, editor.dpi));
        bar->setValue(0);
    }
    bar->setEnabled(filters_content_height > height);
    options->update();
}

// The wheel, by way of the line version, and the scroll bar both end here, so this is where the
// position is kept between 0 and the last full page.
void PanelsRoom::scroll_filter_options(int position) {
    QWidget* options = filter_options.data();
    if (!options)
        return;
    const int page = std::max(1, options->height());
    const int top = std::max(0, filters_content_height - page);
    const int next = std::clamp(position, 0, top);
    if (next == filters_scroll)
        return;
    // QWidget::scroll moves the child boxes along with the pixels, so only the difference is
    // passed: going from 24 to 72 gives -48 and shifts the rows up.
    options->scroll(0, filters_scroll - next);
    filters_scroll = next;
    if (auto* bar = qobject_cast<QScrollBar*>(filters_scroll_bar.data())) {
        // The bar's signal calls this function, so it is blocked while the bar catches up with a
        // wheel scroll.
        const QSignalBlocker quiet(bar);
        bar->setValue(next);
    }
}

void PanelsRoom::scroll_filter_options_lines(int lines) {
    scroll_filter_options(filters_scroll + lines * dip_at(kLineStep, editor.dpi));
}

// Paints the whole row by hand, from the box's checked, pressed, hover and focus state. A box that
// is not one of the look boxes gives false and leaves the painter untouched.
bool PanelsRoom::draw_filter_checkbox(QAbstractButton* box, QPainter& painter) const {
    if (!box || std::find(filter_checks.begin(), filter_checks.end(), box) == filter_checks.end())
        return false;
    const QRect item = box->rect();
    const bool hot = box->isDown() || box->underMouse();
    painter.fillRect(item, hot ? kAccent : kPanel);
    const int side = dip_at(15, editor.dpi);
    const QRect square(item.left() + dip_at(8, editor.dpi), item.top() + (item.height() - side) / 2,
                       side, side);
    painter.setPen(QPen(hot ? kText : kSecondary, 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the one-pixel outline within the square instead of straddling its
    // edge.
    painter.drawRect(QRectF(square).adjusted(0.5, 0.5, -0.5, -0.5));
    if (box->isChecked()) {
        // Saving the painter confines antialiasing and the thick pen to the tick.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPen mark(hot ? QColor(Qt::white) : kAccent, dip_at(2, editor.dpi));
        mark.setCapStyle(Qt::FlatCap);
        mark.setJoinStyle(Qt::MiterJoin);
        painter.setPen(mark);
        const QPointF at = square.topLeft();
        // The tick's points are offsets from the square's corner, scaled like its side of 15, so
        // the mark keeps its shape at other resolutions.
        const QPointF points[3] = {at + QPointF(dip_at(3, editor.dpi), dip_at(7, editor.dpi)),
                                   at + QPointF(dip_at(6, editor.dpi), dip_at(10, editor.dpi)),
                                   at + QPointF(dip_at(12, editor.dpi), dip_at(3, editor.dpi))};
        painter.drawPolyline(points, 3);
        painter.restore();
    }
    // QRect::right() is the last pixel inside, hence the + 1. At a scale of one, a row starting at
    // 0 has its square on pixels 8 to 22 and its text from 32.
    QRect text_rect(square.right() + 1 + dip_at(9, editor.dpi), item.top(), 0, item.height());
    text_rect.setRight(item.right());
    // pixelSize() is -1 for a font sized in points; the box's own font is used then.
    painter.setFont(editor.font_normal.pixelSize() > 0 ? editor.font_normal : box->font());
    painter.setPen(hot ? QColor(Qt::white) : kText);
    const QString label =
        painter.fontMetrics().elidedText(box->text(), Qt::ElideRight, text_rect.width());
    painter.drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    if (box->hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(box);
        focus.rect = item.adjusted(dip_at(2, editor.dpi), dip_at(2, editor.dpi),
                                   -dip_at(2, editor.dpi), -dip_at(2, editor.dpi));
        box->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, box);
    }
    return true;
}

// Call this once, when the widgets exist: each call adds another watcher and another set of
// connections.
void PanelsRoom::connect_filters_dropdown() {
    QWidget* frame = host.window();
    if (!frame || !filters_panel)
        return;
    auto* watch = new FiltersWatch(*this, frame);
    filters_panel->installEventFilter(watch);
    filters_panel->setAutoFillBackground(true);
    QPalette colours = filters_panel->palette();
    colours.setColor(QPalette::Window, kPanel);
    filters_panel->setPalette(colours);
    if (filter_search)
        filter_search->installEventFilter(watch);
    if (filter_options)
        filter_options->installEventFilter(watch);
    if (editor.filters_button)
        editor.filters_button->installEventFilter(watch);
    for (QAbstractButton* box : filter_checks) {
        if (!box)
            continue;
        box->installEventFilter(watch);
        box->setProperty("VEMO_FilterChecked", box->isChecked() ? 1 : 2);
        QObject::connect(box, &QAbstractButton::toggled, box, [box](bool on) {
            box->setProperty("VEMO_FilterChecked", on ? 1 : 2);
            box->update();
        });
    }
    // The frame is both the context of this connection and the watcher's parent, so the captured
    // watcher is tied to the same lifetime.
    QObject::connect(qApp, &QApplication::focusChanged, frame,
                     [this, watch](QWidget* old, QWidget* now) {
                         if (editor.closing || !filters_open || !old)
                             return;
                         // The button holds the focus only in passing when the editor's
                         // activation put it there: where the focus goes next decides.
                         const bool parked = old == editor.filters_button.data() &&
                                             watch->button_focus_by_activation;
                         // Only focus leaving the search box, or leaving the button after such a
                         // passing stop, can close the dropdown.
                         if (old != filter_search.data() && !parked)
                             return;
                         if (now && now == editor.filters_button.data())
                             return;
                         // A null new widget, as when another application is activated, is not
                         // inside the panel, so it closes the dropdown too.
                         if (inside(filters_panel.data(), now))
                             return;
                         watch->button_focus_by_activation = false;
                         editor.mailbox.post<MessageArgs>(montage_message::kFiltersFocusLost, {});
                     });
}

} // namespace vemo::gui
