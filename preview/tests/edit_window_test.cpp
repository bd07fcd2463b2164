// The edit pane window on Qt's offscreen platform: title, layout, pixel probes of the timeline,
// and real mouse, wheel, key and context-menu events.
#include "preview/edit_pane_window.h"

#include "shell/bidi_text.h"
#include "shell/ui_text.h"
#include "testing/fixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>

namespace vemo::gui {
namespace {

using vemo::testing::ffmpeg_fixture;

std::filesystem::path named_clip(const std::string& name, double seconds) {
    return ffmpeg_fixture(
        "ewin-" + name,
        {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=" + std::to_string(seconds),
         "-f", "lavfi", "-i",
         "sine=frequency=300:sample_rate=8000:duration=" + std::to_string(seconds), "-c:v",
         "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

void pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct Window {
    EditClipboard clipboard;
    EditPaneWindow window;
    int beeps = 0;
    explicit Window(std::vector<std::filesystem::path> paths, bool audio_only = false)
        : window(clipboard, audio_only, nullptr, [] { return platform::make_null_audio_out(); }) {
        window.set_beep([this] { ++beeps; });
        window.resize(960, 540);
        window.pane().set_sources(paths, nullptr);
        window.show();
        pump(50);
    }
    QImage grab() { return window.grab().toImage(); }
    int mid(QRect r) const { return r.center().y(); }
};

TEST(EditWindow, TitleCountsFilesAndParts) {
    const auto first = named_clip("first.mp4", 1);
    const auto b = named_clip("b.mp4", 1);
    const auto c = named_clip("c.mp4", 1);
    Window w({first, b, c});
    EXPECT_EQ(w.window.title_text(), QStringLiteral("3 × ewin-first.mp4 …  ·  3 ") + ui_text(516));
    w.window.pane().set_playhead(0.5);
    w.window.pane().run_command(EditCommand::split);
    EXPECT_TRUE(w.window.title_text().endsWith(QStringLiteral("4 ") + ui_text(516)));
    Window one({b});
    // One part is "1 part", not "1 parts".
    EXPECT_EQ(one.window.title_text(), QStringLiteral("ewin-b.mp4  ·  1 part"));

    // In Arabic a name such as "clip (part 2).mov" keeps its own order inside the line.
    set_ui_language(kArabicLanguage);
    EXPECT_EQ(one.window.title_text(),
              isolated(QStringLiteral("ewin-b.mp4")) + QStringLiteral("  ·  1 ") + ui_text(601));
    set_ui_language(0);
}

TEST(EditWindow, RulerLabels) {
    EXPECT_EQ(ruler_label(0, false), "0:00");
    EXPECT_EQ(ruler_label(3725, false), "1:02:05");
    EXPECT_EQ(ruler_label(0.5, true), "0:00.5");
    EXPECT_EQ(ruler_label(61.2, true), "1:01.2");
}

TEST(EditWindow, PaintsRowsWaveformRangeAndPlayhead) {
    const auto clip = named_clip("paint.mp4", 4);
    Window w({clip});
    EditPane& pane = w.window.pane();
    QElapsedTimer t;
    t.start();
    while (
        (pane.sources()[0].peaks.empty() || !pane.has_frame() || pane.thumbnails().size() == 0) &&
        t.elapsed() < 10000)
        pump(20);
    ASSERT_FALSE(pane.sources()[0].peaks.empty());
    ASSERT_TRUE(pane.has_frame());
    pane.set_playhead(2.0);
    pane.set_range(0.5, 1.0);
    QImage img = w.grab();
    const int px = w.window.time_to_x(2.0);
    EXPECT_EQ(QColor(img.pixel(px, w.mid(w.window.audio_rect()) - 20)), QColor(0x4C, 0x96, 0xFF));
    // Range band in the ruler.
    EXPECT_EQ(QColor(img.pixel(w.window.time_to_x(0.75), w.mid(w.window.ruler_rect()) + 5)),
              QColor(0xFF, 0x6B, 0x6B));
    // The waveform crosses the audio row's centre line.
    const int wx = w.window.time_to_x(3.0);
    EXPECT_EQ(QColor(img.pixel(wx, w.mid(w.window.audio_rect()))), QColor(0x55, 0xA5, 0xA0));
    // The preview shows a picture: not the bare preview fill at its centre.
    EXPECT_NE(QColor(img.pixel(w.window.preview_rect().center())), QColor(0x11, 0x12, 0x15));
    // Thumbnails in the video row replace the block colour once the painter's requests are in.
    const QPoint thumb(w.window.time_to_x(3.5), w.mid(w.window.video_rect()));
    t.restart();
    while (QColor(img.pixel(thumb)) == QColor(0x3A, 0x41, 0x4B) && t.elapsed() < 10000) {
        pump(30);
        img = w.grab();
    }
    EXPECT_NE(QColor(img.pixel(thumb)), QColor(0x3A, 0x41, 0x4B));
}

TEST(EditWindow, RightToLeftMirrorsTheTimeline) {
    const auto clip = named_clip("paint.mp4", 4);
    set_ui_language(1);
    for (int i = 0; i < 40 && !ui_is_rtl(); ++i)
        set_ui_language(i);
    if (!ui_is_rtl())
        GTEST_SKIP() << "no right-to-left language";
    Window w({clip});
    EXPECT_GT(w.window.time_to_x(0), w.window.time_to_x(4));
    EXPECT_NEAR(w.window.x_to_time(w.window.time_to_x(1.0)), 1.0, 0.02);
    EXPECT_GT(w.window.toolbar_button(0).left(), w.window.toolbar_button(9).left());
    set_ui_language(0);
}

TEST(EditWindow, MouseKeysAndWheelEdit) {
    const auto clip = named_clip("paint.mp4", 4);
    Window w({clip});
    EditPane& pane = w.window.pane();
    QSignalSpy edited(&w.window, &EditPaneWindow::edited);
    const QRect ruler = w.window.ruler_rect();
    QTest::mouseMove(&w.window, ruler.center());
    EXPECT_EQ(w.window.cursor().shape(), Qt::IBeamCursor);
    QTest::mouseMove(&w.window, {w.window.time_to_x(4.0) - 1, w.window.video_rect().center().y()});
    EXPECT_EQ(w.window.cursor().shape(), Qt::SizeHorCursor);
    // A ruler drag selects a range; a plain ruler click only moves the playhead.
    QTest::mousePress(&w.window, Qt::LeftButton, {}, {w.window.time_to_x(1.0), ruler.center().y()});
    QTest::mouseMove(&w.window, {w.window.time_to_x(2.0), ruler.center().y()});
    QTest::mouseRelease(&w.window, Qt::LeftButton, {},
                        {w.window.time_to_x(2.0), ruler.center().y()});
    ASSERT_TRUE(pane.range_active());
    EXPECT_NEAR(std::abs(pane.range_end() - pane.range_anchor()), 1.0, 0.11);
    QTest::keyClick(&w.window, Qt::Key_Delete);
    EXPECT_EQ(pane.segments().size(), 2u);
    pump(20);
    EXPECT_EQ(edited.count(), 1);
    // Ctrl+B splits; B alone does nothing; Ctrl+Z undoes.
    pane.seek(0.5);
    QTest::keyClick(&w.window, Qt::Key_B);
    EXPECT_EQ(pane.segments().size(), 2u);
    QTest::keyClick(&w.window, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(pane.segments().size(), 3u);
    QTest::keyClick(&w.window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(pane.segments().size(), 2u);
    // Dragging the end edge of the first segment left trims it.
    const int y = w.window.video_rect().center().y();
    const int edge = w.window.time_to_x(pane.segments()[0].length());
    QTest::mousePress(&w.window, Qt::LeftButton, {}, {edge - 2, y});
    QTest::mouseMove(&w.window, {edge - 2 - 120, y});
    QTest::mouseRelease(&w.window, Qt::LeftButton, {}, {edge - 2 - 120, y});
    EXPECT_LT(pane.segments()[0].out_s, 0.75);
    EXPECT_GT(pane.segments()[0].out_s, 0.4);
    // A trim whose grab ends without a release still reaches the host.
    const int before = pane.undo_depth();
    const int edge2 = w.window.time_to_x(pane.segments()[0].length());
    QTest::mousePress(&w.window, Qt::LeftButton, {}, {edge2 - 2, y});
    QTest::mouseMove(&w.window, {edge2 - 40, y});
    w.window.hide();
    pump(20);
    EXPECT_EQ(pane.undo_depth(), before + 1);
    w.window.show();
    // Wheel zooms, Plus zooms further, a zoom never goes below 1.
    QWheelEvent wheel(QPointF(w.window.time_to_x(1.0), y), w.window.mapToGlobal(QPoint(0, 0)), {},
                      {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w.window, &wheel);
    EXPECT_NEAR(pane.zoom(), 1.25, 1e-9);
    QTest::keyClick(&w.window, Qt::Key_Plus);
    EXPECT_NEAR(pane.zoom(), 1.875, 1e-9);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&w.window, Qt::Key_Minus);
    EXPECT_EQ(pane.zoom(), 1.0);
}

TEST(EditWindow, ContextMenuEnablementAndChoice) {
    const auto clip = named_clip("paint.mp4", 4);
    Window w({clip});
    std::vector<std::pair<EditCommand, bool>> shown;
    w.window.set_popup([&](const std::vector<std::pair<EditCommand, bool>>& items, QPoint) {
        shown = items;
        return static_cast<int>(EditCommand::split);
    });
    const QPoint at(w.window.time_to_x(2.0), w.window.video_rect().center().y());
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, w.window.mapToGlobal(at));
    QApplication::sendEvent(&w.window, &e);
    ASSERT_EQ(shown.size(), 8u);
    auto enabled = [&](EditCommand c) {
        for (auto [k, on] : shown)
            if (k == c)
                return on;
        return false;
    };
    EXPECT_TRUE(enabled(EditCommand::copy)); // the segment under the point is selected
    EXPECT_FALSE(enabled(EditCommand::paste));
    EXPECT_FALSE(enabled(EditCommand::undo));
    EXPECT_FALSE(enabled(EditCommand::reset));
    EXPECT_EQ(w.window.pane().segments().size(), 2u); // split at the clicked time
    EXPECT_NEAR(w.window.pane().segments()[0].out_s, 2.0, 0.11);
}

} // namespace
} // namespace vemo::gui

namespace vemo::gui {
namespace {

// Times a cached paint at 1920x540 and prints it for bench/edit_pane.sh, which holds the goal:
// the machine may be shared or instrumented, so the figure bounds nothing here.
TEST(EditWindowSlow, CachedPaintTime) {
    const auto clip = named_clip("paint-long.mp4", 60);
    Window w({clip});
    w.window.resize(1920, 540);
    EditPane& pane = w.window.pane();
    for (double zoom : {1.0, 15.0}) {
        pane.set_view(zoom, 10);
        QImage target(w.window.size(), QImage::Format_RGB32);
        // Fill the caches first: a few paints with the workers answering in between.
        for (int i = 0; i < 40; ++i) {
            w.window.render(&target);
            pump(25);
        }
        QElapsedTimer t;
        t.start();
        constexpr int kPaints = 20;
        for (int i = 0; i < kPaints; ++i)
            w.window.render(&target);
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6 / kPaints;
        std::printf("paint\t1920x540\tzoom %.0f\t%.2f ms\n", zoom, ms);
    }
}

} // namespace
} // namespace vemo::gui
