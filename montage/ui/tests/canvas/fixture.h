// An editor with a laid-out canvas holding a synthetic preview frame, real mouse events sent to the
// canvas, and small projects for the canvas tests. The clips have no source file, so asking for
// a preview never replaces the synthetic frame. User-interface thread only.
#pragma once

#include "montage/ui/canvas/geometry.h"
#include "montage/ui/tests/support/timeline_projects.h"
#include "montage/ui/window/montage_window.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

namespace vemo::gui::canvas_test {

// One 10 s clip without a source, 1920 x 1080 at 30 fps.
inline MontageProject one_clip_project() {
    MontageProject p;
    p.width = 1920;
    p.height = 1080;
    p.fps = 30;
    Clip clip;
    clip.in = 0;
    clip.out = 10;
    clip.source_duration = 10;
    p.clips.push_back(clip);
    p.transitions.resize(1);
    p.timeline_gap.resize(1);
    p.timeline_transition_suppressed.resize(1);
    return p;
}

inline Graphic graphic_at(double x, double y, double w, double h) {
    Graphic g;
    g.start = 0;
    g.end = 10;
    g.x = x;
    g.y = y;
    g.width = w;
    g.height = h;
    return g;
}

inline Title title_text(const std::string& text, int size = 64) {
    Title t;
    t.text = text;
    t.start = 0;
    t.end = 10;
    t.size = size;
    t.effects = {};
    return t;
}

class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        editor = std::make_unique<MontageWindow>(nullptr);
        editor->suppress_recovery_offer = true;
        ASSERT_TRUE(editor->create());
        ASSERT_TRUE(editor->canvas);
        // The frame's first layout comes with its pending resize, which a grab delivers: settled
        // here, so that the sizes the tests set stay and later page changes keep them.
        editor->window()->grab();
        editor->relayout();
        QApplication::processEvents();
    }

    void size_canvas(int w, int h) {
        editor->canvas_rect = QRect(0, 0, w, h);
        editor->canvas->resize(w, h);
    }

    // Installs the project with a mid-grey frame of the canvas's size.
    void load(MontageProject project) {
        editor->install_project(std::move(project));
        give_frame();
    }
    void give_frame() {
        const QSize size = editor->canvas->size();
        QImage frame(size, QImage::Format_RGBX8888);
        frame.fill(QColor(128, 128, 128));
        editor->canvas_picture.bitmap = frame;
        editor->canvas_picture.size = size;
        editor->canvas_picture.message.clear();
        editor->canvas_picture.blank = false;
    }

    QRect frame_rect() const { return editor->canvas_room.project_frame_rect(); }
    // A point at frame fractions.
    QPoint at(double fx, double fy) const {
        const QRect f = frame_rect();
        return {f.x() + static_cast<int>(std::lround(f.width() * fx)),
                f.y() + static_cast<int>(std::lround(f.height() * fy))};
    }

    void mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QMouseEvent e(type, QPointF(p), QPointF(editor->canvas->mapToGlobal(p)), button, held,
                      mods);
        QApplication::sendEvent(editor->canvas, &e);
    }
    void press(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
    }
    void move(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier,
              Qt::MouseButtons held = Qt::LeftButton) {
        mouse(QEvent::MouseMove, p, Qt::NoButton, held, mods);
    }
    void release(QPoint p) { mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
    // Press, ten moves and release, as a hand would.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        press(from, mods);
        for (int i = 1; i <= 10; ++i)
            move(from + (to - from) * i / 10, mods);
        release(to);
    }
    void double_click(QPoint p) {
        press(p);
        release(p);
        mouse(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
        release(p);
    }
    void right_click(QPoint p) {
        mouse(QEvent::MouseButtonPress, p, Qt::RightButton, Qt::RightButton);
        mouse(QEvent::MouseButtonRelease, p, Qt::RightButton, Qt::NoButton);
    }
    void lose_grab() {
        QFocusEvent e(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(editor->canvas, &e);
    }

    QImage shot() {
        QImage image = editor->canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (qEnvironmentVariableIsSet("VEMO_CANVAS_TEST_SHOTS"))
            image.save(
                qEnvironmentVariable("VEMO_CANVAS_TEST_SHOTS") + QStringLiteral("/") +
                QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                QStringLiteral("_") + QString::number(++shots) + QStringLiteral(".png"));
        return image;
    }
    int shots = 0;

    std::unique_ptr<MontageWindow> editor;
};

// Pixels of the image of exactly this colour inside r (the whole image when r is null).
inline int count_colour(const QImage& image, QRgb colour, QRect r = {}) {
    if (r.isNull())
        r = image.rect();
    r = r.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                ++n;
    return n;
}

// Pixels close to the colour (each channel within `tolerance`).
inline int count_near(const QImage& image, QRgb colour, int tolerance, QRect r = {}) {
    if (r.isNull())
        r = image.rect();
    r = r.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) <= tolerance &&
                std::abs(qGreen(p) - qGreen(colour)) <= tolerance &&
                std::abs(qBlue(p) - qBlue(colour)) <= tolerance)
                ++n;
        }
    return n;
}

} // namespace vemo::gui::canvas_test
