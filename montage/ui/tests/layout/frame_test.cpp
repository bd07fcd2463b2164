#include "montage/ui/layout/frame.h"

#include "shell/icons.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

constexpr int kTall = 1000; // a natural timeline height that never limits

TEST(FrameLayout, RegionsAtFullHd) {
    const FrameLayout l = compute_frame_layout({1920, 1080}, 0, false, 96, kTall);
    EXPECT_EQ(l.nav, QRect(14, 14, 212, 1052));
    EXPECT_EQ(l.canvas, QRect(236, 14, 1670, 360)); // the 360 cap
    const int xs[5] = {844, 926, 1034, 1114, 1222};
    const int ws[5] = {76, 102, 74, 102, 76};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(l.toolbar[i], QRect(xs[i], 382, ws[i], 32)) << i;
    EXPECT_EQ(l.time_label, QRect(1676, 382, 230, 32));
    EXPECT_EQ(l.timeline, QRect(236, 422, 1670, 484));
    EXPECT_EQ(l.page_panel, QRect(236, 916, 1670, 150));
    EXPECT_EQ(l.page_inner, QRect(254, 962, 1634, 90));

    ASSERT_EQ(l.nav_rows.size(), 13u);
    EXPECT_EQ(l.nav_rows[0].row, QRect(22, 92, 196, 32));
    EXPECT_EQ(l.nav_rows[3].row, QRect(22, 188, 196, 32));
    EXPECT_EQ(l.nav_rows[4].row, QRect(22, 234, 196, 38)); // after the 14 DIP gap
    EXPECT_EQ(l.nav_rows[4].page, 0);
    EXPECT_EQ(l.nav_rows[12].row.y(), 234 + 8 * 38);
    EXPECT_EQ(l.nav_rows[12].label_text_id, TextId::export_page);
    EXPECT_EQ(l.nav_rows[8].label_text_id, TextId::shapes_and_images);
}

// A toolbar text wider than its design button (Japanese "Set Out") widens that button only;
// the row stays centred and in order.
TEST(FrameLayout, ToolbarButtonsWidenToTheirTexts) {
    const FrameLayout l =
        compute_frame_layout({1920, 1080}, 0, false, 96, kTall, {0, 0, 0, 150, 0});
    const int ws[5] = {76, 102, 74, 150, 76};
    const int total = 76 + 102 + 74 + 150 + 76 + 4 * 6;
    int x = 236 + (1670 - total) / 2;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(l.toolbar[i], QRect(x, 382, ws[i], 32)) << i;
        x += ws[i] + 6;
    }
}

TEST(FrameLayout, TimelineLeavesRoomForThePage) {
    struct Case {
        int page, natural, height;
    };
    // 1920x1080: the timeline starts at 422 and has 634 px of room.
    const Case cases[] = {
        {0, kTall, 484}, {1, kTall, 484}, {5, kTall, 484}, {3, kTall, 314}, {4, kTall, 314},
        {8, kTall, 164}, {0, 266, 266},   {3, 300, 300},   {8, 100, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            compute_frame_layout({1920, 1080}, c.page, false, 96, c.natural).timeline.height(),
            c.height)
            << c.page << " " << c.natural;
    // Low windows: never below 266 on ordinary pages, 96 on the form pages.
    EXPECT_EQ(compute_frame_layout({900, 720}, 0, false, 96, kTall).timeline.height(), 266);
    EXPECT_EQ(compute_frame_layout({900, 720}, 8, false, 96, kTall).timeline.height(), 96);
}

TEST(FrameLayout, NarrowAndLowClients) {
    // The canvas is a third of a low client; a narrow one keeps the 360 DIP work width and the
    // toolbar starts at the work area's edge when it does not fit.
    const FrameLayout small = compute_frame_layout({500, 720}, 0, false, 96, kTall);
    EXPECT_EQ(small.canvas, QRect(236, 14, 360, 202));
    EXPECT_EQ(small.toolbar[0].x(), 236);
    EXPECT_EQ(small.time_label.width(), 100);
    const FrameLayout low = compute_frame_layout({1280, 450}, 0, false, 96, kTall);
    EXPECT_EQ(low.canvas.height(), 150);
    const FrameLayout mid = compute_frame_layout({1280, 800}, 0, false, 96, kTall);
    EXPECT_EQ(mid.canvas, QRect(236, 14, 1030, 266)); // 800 / 3
}

TEST(FrameLayout, RightToLeftMirrorsEveryRegion) {
    const FrameLayout l = compute_frame_layout({1920, 1080}, 3, true, 96, kTall);
    EXPECT_EQ(l.nav, QRect(1694, 14, 212, 1052));
    EXPECT_EQ(l.canvas.x(), 14);
    EXPECT_EQ(l.time_label.x(), 14);
    // Redo ... Undo from left to right.
    EXPECT_EQ(l.toolbar[4].x(), 622);
    EXPECT_EQ(l.toolbar[0].x(), 1000);
    EXPECT_LT(l.toolbar[4].x(), l.toolbar[2].x());
    EXPECT_EQ(l.nav_rows[0].row.x(), 1920 - 22 - 196);
    EXPECT_EQ(l.timeline.height(), 314);
}

TEST(FrameLayout, ScalesWithDpi) {
    const FrameLayout l = compute_frame_layout({3840, 2160}, 0, false, 192, 2000);
    EXPECT_EQ(l.nav, QRect(28, 28, 424, 2104));
    EXPECT_EQ(l.toolbar[0].height(), 64);
    EXPECT_EQ(l.canvas.height(), 720);
}

} // namespace
} // namespace vemo::gui

namespace vemo::gui {
namespace {

QImage icon_picture(char32_t code) {
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    draw_icon(painter, code, QRectF(0, 0, 32, 32), Qt::white, 32);
    return image;
}

// A code point without a drawing falls back to a plain ring; a rail row showing it tells the user
// nothing about the command.
TEST(FrameLayout, EveryRailRowHasAGlyphOfItsOwn) {
    const QImage ring = icon_picture(0xF8FF);
    const FrameLayout l = compute_frame_layout({1920, 1080}, 0, false, 96, kTall);
    ASSERT_EQ(l.nav_rows.size(), 13u);
    for (const NavRowPlace& row : l.nav_rows)
        EXPECT_NE(icon_picture(row.glyph), ring) << std::hex << static_cast<unsigned>(row.glyph);
}

} // namespace
} // namespace vemo::gui
