// What the slider, Filters, audio and overlay page tests share: real slider input (a thumb drag
// made of mouse events, key steps), quiet access to controls and value labels, and a project
// with an audio clip and a video overlay over 10 s of clips.
#pragma once

#include "montage/ui/tests/support/panels_fixture.h"
#include "montage/ui/tests/support/timeline_projects.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

namespace vemo::gui::media_pages_test {

class MediaPagesFixture : public panels_test::PanelsFixture {
protected:
    QSlider* slider(int id) const { return qobject_cast<QSlider*>(editor->control(id)); }
    QString value_text(int id) const {
        const MontageWindow::ChildControl* c = editor->child_control(id);
        return c && c->value ? c->value->text() : QString();
    }
    QString caption_text(int id) const {
        const MontageWindow::ChildControl* c = editor->child_control(id);
        return c && c->label ? c->label->text() : QString();
    }
    QString text(int id) const {
        auto* edit = qobject_cast<QLineEdit*>(editor->control(id));
        return edit ? edit->text() : QString();
    }
    QAbstractButton* button(int id) const {
        return qobject_cast<QAbstractButton*>(editor->control(id));
    }
    // Types into an edit and leaves it, as the user does.
    void type_and_leave(int id, const QString& typed) {
        auto* edit = qobject_cast<QLineEdit*>(editor->control(id));
        ASSERT_NE(edit, nullptr);
        edit->setText(typed);
        editor->on_command(id, MontageWindow::kKillFocus);
        QApplication::processEvents();
    }
    // n presses of `key` on the focused slider.
    void keys(int id, Qt::Key key, int n) {
        QSlider* s = slider(id);
        ASSERT_NE(s, nullptr);
        s->setFocus();
        for (int i = 0; i < n; ++i)
            QTest::keyClick(s, key);
        QApplication::processEvents();
    }
    // The thumb's centre for a value.
    static QPoint thumb_at(QSlider* s, int value) {
        QStyleOptionSlider option;
        option.initFrom(s);
        option.orientation = s->orientation();
        option.minimum = s->minimum();
        option.maximum = s->maximum();
        option.sliderPosition = value;
        option.sliderValue = value;
        option.upsideDown = s->invertedAppearance() != (s->layoutDirection() == Qt::RightToLeft);
        const QRect handle =
            s->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, s);
        return handle.center();
    }
    static void send_mouse(QSlider* s, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), QPointF(s->mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(s, &event);
    }

    // A 10 s project at 25 fps of two clips, with an audio clip (2 s into the timeline, 4 s of
    // a 10 s source) and an overlay (1 s in, 3 s of a 6 s source).
    static MontageProject media_project() {
        MontageProject project = timeline_test::project_of({5, 5});
        project.fps = 25;
        AudioClip audio;
        audio.source = "/music/a.wav";
        audio.start = 2;
        audio.out = 4;
        audio.source_duration = 10;
        project.audio_clips = {audio};
        VideoOverlay overlay;
        overlay.source = "/video/o.mp4";
        overlay.start = 1;
        overlay.out = 3;
        overlay.source_duration = 6;
        project.video_overlays = {overlay};
        return project;
    }
};

} // namespace vemo::gui::media_pages_test
