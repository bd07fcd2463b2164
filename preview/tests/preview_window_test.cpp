// The preview pane on Qt's offscreen platform: keys, trim signals, stills, sound-only files,
// layout, painting and the loader's lifetime.
#include "preview/preview_text.h"
#include "preview/preview_window.h"
#include "preview/tests/fixtures.h"

#include "shell/palette.h"
#include "shell/ui_text.h"
#include "testing/fixtures.h"
#include "testing/gui/fake_audio_out.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

namespace vemo::gui {
namespace {

namespace fs = std::filesystem;

// How long a wait for the window's own event (a picture, the end of playback) may take before the
// test calls it lost: room for a busy machine, not a speed goal.
constexpr int kEventCapMs = 30000;

// Gives a factory that makes a new null output on each call, so playback tests need no sound
// device.
platform::AudioOutFactory null_audio() {
    return [] { return platform::make_null_audio_out(); };
}

// Returns the pane even when create() fails, then without bounds, so a test can still read its
// status. Callers that need a working pane must check that themselves.
std::unique_ptr<PreviewWindow> open_pane(const fs::path& file, QSize size = {960, 400},
                                         platform::AudioOutFactory audio = null_audio()) {
    auto pane = std::make_unique<PreviewWindow>(nullptr, file, OutputSummary{}, std::move(audio));
    if (!pane->create())
        return pane;
    pane->set_bounds(QRect(QPoint(0, 0), size));
    return pane;
}

// Runs the event loop while waiting and returns false after the cap, so callers assert on the
// result.
bool wait_for_picture(PreviewWindow& pane) {
    return QTest::qWaitFor([&] { return pane.has_picture(); }, kEventCapMs);
}

// The trim signals the pane queued, as (in, out) pairs, after the event loop ran.
std::vector<std::pair<qint64, qint64>> trims(QSignalSpy& spy) {
    QCoreApplication::processEvents();
    std::vector<std::pair<qint64, qint64>> out;
    for (const QList<QVariant>& args : spy)
        out.emplace_back(args.at(0).toLongLong(), args.at(1).toLongLong());
    // Cleared so that the next call reports only the signals sent since this one.
    spy.clear();
    return out;
}

using Trims = std::vector<std::pair<qint64, qint64>>;

TEST(PreviewWindow, KeysSetTrimPointsAndResetReportsNoTrim) {
    auto pane = open_pane(test::clip_5s());
    ASSERT_TRUE(wait_for_picture(*pane)) << pane->status().toStdString();
    QSignalSpy spy(pane.get(), &PreviewWindow::trim_range_chosen);

    QTest::keyClick(pane.get(), Qt::Key_Right);
    QTest::keyClick(pane.get(), Qt::Key_I);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(pane.get(), Qt::Key_Right);
    QTest::keyClick(pane.get(), Qt::Key_O);
    EXPECT_EQ(trims(spy), (Trims{{1000, -1}, {1000, 4000}}));

    // An in point after the out point clears the out point, and the reverse.
    QTest::keyClick(pane.get(), Qt::Key_End);
    EXPECT_DOUBLE_EQ(pane->position(), 5.0);
    QTest::keyClick(pane.get(), Qt::Key_I);
    QTest::keyClick(pane.get(), Qt::Key_Home);
    QTest::keyClick(pane.get(), Qt::Key_O);
    // In at 5000 lies after the out point 4000, so out is cleared. Out at 0 then lies before the
    // in point 5000, so in is cleared.
    EXPECT_EQ(trims(spy), (Trims{{5000, -1}, {-1, 0}}));

    QTest::keyClick(pane.get(), Qt::Key_Plus);
    QTest::keyClick(pane.get(), Qt::Key_R);
    EXPECT_EQ(trims(spy), (Trims{{-1, -1}}));
    // With no points set, the signal carries -1 for both, but the getters give the whole file,
    // from 0 to its duration.
    EXPECT_EQ(pane->trim_in(), 0.0);
    EXPECT_DOUBLE_EQ(pane->trim_out(), pane->details().duration_s);
    // R also undoes the zoom made by the Plus key.
    EXPECT_EQ(pane->zoom(), 1.0);

    QSignalSpy closing(pane.get(), &PreviewWindow::close_requested);
    QTest::keyClick(pane.get(), Qt::Key_Escape);
    // The spy's wait counts only signals sent after it begins, so the close request has to come
    // from the event loop and not from within the key press.
    EXPECT_TRUE(closing.wait(kEventCapMs));
}

TEST(PreviewWindow, LateResultOfASupersededRequestDoesNotMoveThePosition) {
    auto pane = open_pane(test::clip_5s());
    ASSERT_TRUE(wait_for_picture(*pane));
    QSignalSpy spy(pane.get(), &PreviewWindow::trim_range_chosen);
    // The answer to the first step is posted before the second step is taken, and arrives
    // after it.
    QTest::keyClick(pane.get(), Qt::Key_Right);
    // A plain sleep runs no events. The loader has time to answer the first step, but that answer
    // stays queued until after the second key.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    QTest::keyClick(pane.get(), Qt::Key_Right);
    // Gathers every position seen over at least 300 ms. If the old answer moved the position even
    // briefly, 1.0 would show up beside 2.0.
    std::set<double> seen;
    for (int i = 0; i < 60; ++i) {
        QCoreApplication::processEvents();
        seen.insert(pane->position());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(seen, std::set<double>{2.0});
    QTest::keyClick(pane.get(), Qt::Key_I);
    // The in point must be taken from the position of the newest request as well.
    EXPECT_EQ(trims(spy), (Trims{{2000, -1}}));
}

TEST(PreviewWindow, PlaysAndStopsAtTheEnd) {
    testing::FakeAudio fake;
    auto pane = open_pane(test::silent_clip_2s(), {960, 400}, null_audio());
    ASSERT_TRUE(wait_for_picture(*pane));
    ASSERT_TRUE(pane->has_player());
    QTest::keyClick(pane.get(), Qt::Key_Space);
    EXPECT_TRUE(pane->is_playing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->is_playing(); }, kEventCapMs));
    // Playback that ends by itself leaves the position at exactly the duration, not at the time of
    // the last picture.
    EXPECT_DOUBLE_EQ(pane->position(), pane->details().duration_s);
    // The player scaled its pictures to the picture area.
    EXPECT_LE(pane->picture_size().width(), pane->picture_rect().width());
}

TEST(PreviewWindow, StillPictureZoomsButDoesNotSeekOrPlay) {
    auto pane = open_pane(testing::image_png());
    ASSERT_TRUE(wait_for_picture(*pane));
    EXPECT_TRUE(pane->details().is_still);
    EXPECT_TRUE(pane->seek_bar_rect().isEmpty());
    EXPECT_FALSE(pane->has_player());
    EXPECT_EQ(pane->picture_size(), QSize(64, 48)); // asked for at its own size
    std::vector<int> actions;
    for (const auto& b : pane->buttons())
        actions.push_back(b.action);
    // Actions 2 to 7 stand in order, so index 4 used below is action 6, the zoom in button.
    EXPECT_EQ(actions, (std::vector<int>{2, 3, 4, 5, 6, 7}));
    // None of the keys that seek or play may have an effect on a still.
    for (auto key : {Qt::Key_Space, Qt::Key_Home, Qt::Key_Right, Qt::Key_End})
        QTest::keyClick(pane.get(), key);
    EXPECT_EQ(pane->position(), 0.0);
    EXPECT_FALSE(pane->is_playing());
    QTest::keyClick(pane.get(), Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(pane->zoom(), 1.25);
    // Zoom in button, then drag to pan.
    const QRect zoom_in = pane->buttons()[4].rect;
    QTest::mouseClick(pane.get(), Qt::LeftButton, {}, zoom_in.center());
    // Each zoom step multiplies by 1.25, and 1.25 * 1.25 = 1.5625.
    EXPECT_DOUBLE_EQ(pane->zoom(), 1.5625);
    const QPoint c = pane->picture_rect().center();
    QTest::mousePress(pane.get(), Qt::LeftButton, {}, c);
    // Built by hand so that the move reports the left button as held, which makes it a drag. The
    // button argument is NoButton because a move is not caused by a button.
    QMouseEvent move(QEvent::MouseMove, c + QPoint(10, 5), c + QPoint(10, 5), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane.get(), &move);
    QTest::mouseRelease(pane.get(), Qt::LeftButton, {}, c + QPoint(10, 5));
    EXPECT_EQ(pane->pan(), QPoint(10, 5));
    QTest::keyClick(pane.get(), Qt::Key_Minus);
    QTest::keyClick(pane.get(), Qt::Key_Minus);
    // Two steps out bring the zoom from 1.5625 back to 1, where the pan is dropped too.
    EXPECT_EQ(pane->pan(), QPoint());
}

TEST(PreviewWindow, SoundOnlyFileHasNoLoaderAndPlays) {
    // Declared before the pane, so it outlives the player that writes into it.
    testing::FakeAudio fake;
    auto pane = open_pane(testing::audio_mp3(), {960, 400}, fake.factory());
    ASSERT_TRUE(pane->status().isEmpty());
    // Without a picture stream there is nothing to load, yet the file must still open and play.
    EXPECT_FALSE(pane->has_loader());
    EXPECT_FALSE(pane->has_picture());
    QTest::keyClick(pane.get(), Qt::Key_Space);
    EXPECT_TRUE(pane->is_playing());
    // is_playing() alone does not show that sound is made; this waits until samples reach the
    // output.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fake.written().empty(); }, kEventCapMs));
}

TEST(PreviewWindow, LayoutFollowsWidthAndDirection) {
    struct Case {
        int width;
        int panel;
    };
    // The info panel grows with the window: 170, 200 and 230 pixels at these three widths.
    for (const Case c : {Case{600, 170}, Case{800, 200}, Case{1000, 230}}) {
        auto pane = open_pane(test::clip_5s(), {c.width, 400});
        EXPECT_EQ(pane->info_rect().width(), c.panel) << c.width;
        // QRect::right() is the last pixel inside, so 1 is added to get the edge. The margin is 8
        // pixels on each side.
        EXPECT_EQ(pane->info_rect().right() + 1, c.width - 8);
        // The seek bar starts 32 pixels below the picture area.
        EXPECT_EQ(pane->seek_bar_rect().top(), pane->picture_rect().bottom() + 1 + 32);
        const auto& buttons = pane->buttons();
        ASSERT_EQ(buttons.size(), 6u);
        EXPECT_EQ(buttons.front().rect.left(), 8);
        EXPECT_EQ(buttons.back().action, PreviewWindow::close_pane);
        EXPECT_EQ(buttons.back().rect.right() + 1, c.width - 8);
        EXPECT_EQ(pane->hit_button(buttons[3].rect.topLeft()), 3);
        // One pixel beyond the bottom right corner is already outside, and a miss gives -1.
        EXPECT_EQ(pane->hit_button(buttons[3].rect.bottomRight() + QPoint(1, 1)), -1);
    }
    set_ui_language(kArabicLanguage);
    auto pane = open_pane(test::clip_5s(), {960, 400});
    // The language is put back before the checks, so they also show that the pane keeps the layout
    // it was opened with.
    set_ui_language(0);
    EXPECT_EQ(pane->info_rect().left(), 8);
    // Mirrored, the panel is on the left: margin 8 + panel 230 + gap 12 puts the picture at 250.
    EXPECT_EQ(pane->picture_rect().left(), 8 + 230 + 12);
    EXPECT_EQ(pane->buttons().front().rect.right() + 1, 960 - 8);
    EXPECT_EQ(pane->buttons().back().rect.left(), 8);

    pane->set_trim_enabled(false);
    // Turning trimming off takes away three of the six buttons, and the in point then reads -1
    // instead of 0.
    EXPECT_EQ(pane->buttons().size(), 3u);
    EXPECT_EQ(pane->trim_in(), -1.0);
}

TEST(PreviewWindow, TheArabicHeaderReadsNameFirstWithEachPartInItsOwnOrder) {
    set_ui_language(kArabicLanguage);
    auto pane = open_pane(test::clip_5s(), {960, 400});
    const QString header = pane->header_text();
    // Put back before the first ASSERT, which could leave the test early and let Arabic carry over
    // into later tests.
    set_ui_language(0);
    const QString name = QString::fromStdString(test::clip_5s().filename().string());
    // U+2068 and U+2069 open and close an isolate: the name sets its own direction and does not
    // disturb the text around it.
    ASSERT_TRUE(header.startsWith(QStringLiteral("\u2068") + name + QStringLiteral("\u2069")))
        << header.toStdString();
    const QString size = format_file_size(pane->details().file_size);
    const int size_at = header.indexOf(QStringLiteral("\u2068") + size + QStringLiteral("\u2069"));
    ASSERT_GT(size_at, 0) << header.toStdString();
    EXPECT_TRUE(header.contains(ui_text_utf8_for(kArabicLanguage, 129)));
    // The isolates do the ordering here, so no left-to-right marks may be mixed in.
    EXPECT_FALSE(header.contains(kLeftToRightMark));

    // Laid out right to left, the name stands right of the size and the size keeps its digits
    // left of its unit.
    QTextLayout layout(header, QApplication::font());
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough for the whole header to stay on one line, so the x positions can be compared.
    line.setLineWidth(10000);
    layout.endLayout();
    // Index 0 holds the isolate mark, so 2 is the second letter of the name. Likewise size_at is a
    // mark, size_at + 2 is the second character of the size, and the last offset is the one before
    // its final letter: the K in a size ending in KB.
    const int name_inside = 2, size_digit = size_at + 2, size_unit = size_at + size.size() - 1;
    EXPECT_GT(line.cursorToX(name_inside), line.cursorToX(size_digit));
    EXPECT_LT(line.cursorToX(size_digit), line.cursorToX(size_unit));
}

TEST(PreviewWindow, SeekBarPaintsRangeMarkersAndPlayhead) {
    auto pane = open_pane(test::clip_5s());
    ASSERT_TRUE(wait_for_picture(*pane));
    // The times sampled below keep clear of these edges and of the playhead at 2.5: 1.8 is inside
    // the range and 4.6 is past it.
    pane->set_trim_range(1.0, 4.0);
    pane->seek_to(2.5);
    // Lets the event loop deliver the picture for the seek before the pane is captured.
    QTest::qWait(50);
    const QImage shot = pane->grab().toImage();
    const QRect bar = pane->seek_bar_rect();
    const int y = bar.top() + bar.height() / 2;
    const auto colour = [&](int x, int yy) { return QColor(shot.pixel(x, yy)); };
    EXPECT_EQ(colour(pane->x_of_time(1.8), y), QColor(0x2B, 0x4C, 0x7E)); // kept range
    EXPECT_EQ(colour(pane->x_of_time(4.6), y), QColor(0x33, 0x37, 0x3E)); // track
    // Markers are checked above the bar and the playhead below it, where the bar's own colours
    // cannot be mistaken for them.
    EXPECT_EQ(colour(pane->x_of_time(1.0), bar.top() - 3), kSuccess);     // in marker
    EXPECT_EQ(colour(pane->x_of_time(4.0), bar.top() - 3), kRunning);     // out marker
    EXPECT_EQ(colour(pane->x_of_time(pane->position()), bar.top() + bar.height() + 4), kAccent);
    EXPECT_EQ(colour(2, 2), kWindowBackground);
    // The picture is drawn centred in its area.
    const QRect pic = pane->picture_rect();
    EXPECT_NE(colour(pic.center().x(), pic.center().y()), QColor(0x11, 0x12, 0x15));

    // Clicking the bar seeks; dragging the in marker moves it.
    QSignalSpy spy(pane.get(), &PreviewWindow::trim_range_chosen);
    QTest::mouseClick(pane.get(), Qt::LeftButton, {}, QPoint(pane->x_of_time(3.0), y));
    // The time is turned into a whole pixel and back, so it is compared with a small tolerance.
    EXPECT_NEAR(pane->position(), 3.0, 0.021);
    // Pressing right on the in marker picks it up; the move to 0.5 then changes the trim and not
    // just the position.
    const QPoint in(pane->x_of_time(1.0), y);
    QTest::mousePress(pane.get(), Qt::LeftButton, {}, in);
    QMouseEvent move(QEvent::MouseMove, QPointF(pane->x_of_time(0.5), y),
                     QPointF(pane->x_of_time(0.5), y), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(pane.get(), &move);
    QTest::mouseRelease(pane.get(), Qt::LeftButton, {}, QPoint(pane->x_of_time(0.5), y));
    EXPECT_NEAR(pane->trim_in(), 0.5, 0.02);
    ASSERT_FALSE(trims(spy).empty());
}

TEST(PreviewWindow, TextHelpers) {
    // Sizes use steps of 1024: 1572864 / 1048576 = 1.5. KB has no decimals, MB has one and GB two,
    // and 500 bytes round down to 0 KB.
    const std::pair<std::uint64_t, const char*> sizes[] = {
        {500, "0 KB"}, {1572864, "1.5 MB"}, {3ull << 30, "3.00 GB"}};
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(format_file_size(bytes).toStdString(), text);
    // 3725.5 s is 3600 + 120 + 5.5, so 01:02:05.500. Negative times are shown as zero.
    const std::pair<double, const char*> times[] = {
        {3725.5, "01:02:05.500"}, {-2, "00:00:00.000"}, {65.25, "00:01:05.250"}};
    for (const auto& [t, text] : times)
        EXPECT_EQ(format_timestamp(t).toStdString(), text);
    // The unit is chosen before rounding: 999999 is below a million, so it stays in kbps and
    // rounds to 1000.
    EXPECT_EQ(format_bit_rate(999999).toStdString(), "1000 kbps");
    EXPECT_EQ(format_bit_rate(1000000).toStdString(), "1.0 Mbps");
    // A dash stands for a value that is not known.
    EXPECT_EQ(format_bit_rate(0).toStdString(), "\u2014");
    // One side of 0 is enough to make the size unknown.
    EXPECT_EQ(format_dimensions(0, 5).toStdString(), "\u2014");
    EXPECT_EQ(format_dimensions(1920, 1080).toStdString(), "1920 \u00D7 1080");
    MediaDetails d;
    EXPECT_EQ(audio_summary_text(d).toStdString(), "\u2014");
    d.has_audio = true;
    d.audio_codec = "aac";
    d.sample_rate = 48000;
    d.channels = 2;
    EXPECT_EQ(audio_summary_text(d).toStdString(), "aac \u00B7 48 kHz \u00B7 2 ch");
    // A negative time is a point not set. The dash sits between left-to-right marks so that it
    // keeps its place in right-to-left text.
    EXPECT_EQ(trim_label_text(TextId::in, -1).toStdString(), "In \u200E\u2014\u200E");
}

TEST(PreviewWindow, DamagedInputsAndAwkwardNamesSaySo) {
    const fs::path dir = testing::scratch_folder("pv-bad");
    const fs::path random = testing::write_file(dir / "random.mp4", std::string(4096, '\x5a'));
    const fs::path empty = testing::write_file(dir / "empty.mp4", "");
    const QString cannot = ui_text(130);
    // Unreadable bytes, an empty file, a folder and a missing path must all end with the same
    // message.
    for (const fs::path& bad : {random, empty, dir, dir / "missing.mp4"}) {
        SCOPED_TRACE(bad.string());
        // Made directly, not through open_pane, because the result of create() is itself checked.
        PreviewWindow pane(nullptr, bad, OutputSummary{}, null_audio());
        EXPECT_FALSE(pane.create());
        EXPECT_EQ(pane.status(), cannot);
    }
    {
        // Opens, but no picture can be decoded: the loader's error is shown.
        auto pane = open_pane(testing::clip_truncated_mp4());
        // Two outcomes are allowed: the file is refused with the same message as above, or it
        // opens and must then end in a picture or a status instead of waiting for ever.
        if (pane->status() != cannot) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return pane->has_picture() || !pane->status().isEmpty(); }, kEventCapMs));
        }
    }
    // Quotes, brackets, semicolon, comma, colon and equals sign all have a meaning in ffmpeg
    // filter strings, and two letters are outside ASCII. The name must reach the decoder
    // unchanged.
    const fs::path odd = dir / "a'b [c]; d,e:f=g \u00FC\u65E5.mp4";
    fs::copy_file(test::clip_5s(), odd);
    auto pane = open_pane(odd);
    ASSERT_TRUE(pane->status().isEmpty());
    EXPECT_TRUE(wait_for_picture(*pane));
    EXPECT_TRUE(pane->has_path(odd));
    EXPECT_FALSE(pane->has_path(dir / "other.mp4"));
}

TEST(PreviewWindow, DestroyedMidDecodeLeavesNothingBehind) {
    // Thread timing differs from run to run, so several rounds give a late post more chances to
    // show up.
    for (int i = 0; i < 5; ++i) {
        auto pane = open_pane(test::clip_5s());
        // Gives the loader new work, so that the pane is destroyed while a decode is likely to be
        // under way.
        pane->seek_to(3.0);
        pane.reset(); // joins the loader; its late post must not reach the freed pane
        QCoreApplication::processEvents();
    }
    QTest::qWait(50);
    // There is no value to compare: the test passes if the events run after the pane is gone cause
    // no crash.
    SUCCEED();
}

} // namespace
} // namespace vemo::gui
