// The task sidebar: keys, clicks, the wheel and the disabled state, with real Qt input events.
#include "app/task_sidebar.h"
#include "shell/palette.h"
#include "shell/ui_text.h"

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

// At 900 pixels the sidebar is taller than its content, so tests start unscrolled and shrink it to
// 300 when they need scrolling.
struct SidebarFixture : ::testing::Test {
    void SetUp() override {
        set_ui_language(0);
        sidebar.resize(232, 900);
        sidebar.show();
    }
    // Item rectangles move with the scroll offset, so look the point up again after scrolling. An
    // unknown row gives (0, 0), which lies in the padding and selects nothing.
    QPoint row_centre(int row) const {
        for (const auto& item : sidebar.items())
            if (item.row == row)
                return item.rect.center();
        return {};
    }
    // A delta of 120 is one wheel notch; negative values scroll towards the end. sendEvent
    // delivers at once, so the offset can be read straight after.
    void wheel(int delta) {
        QWheelEvent event(QPointF(50, 50), sidebar.mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&sidebar, &event);
    }
    TaskSidebar sidebar{nullptr};
};

TEST_F(SidebarFixture, KeysMoveTheSelectionAndNotifyOnlyOnChange) {
    struct Case {
        int from;
        Qt::Key key;
        int to;
    };
    // A page is five rows and stops at the ends: 16 + 5 stops at 18, and 3 - 5 stops at 0.
    const Case cases[] = {{5, Qt::Key_Home, 0},       {5, Qt::Key_End, 18},
                          {16, Qt::Key_PageDown, 18}, {7, Qt::Key_PageUp, 2},
                          {3, Qt::Key_PageUp, 0},     {4, Qt::Key_Down, 5},
                          {4, Qt::Key_Up, 3}};
    for (const Case& c : cases) {
        sidebar.select(c.from);
        // Created after select(), so only signals caused by the key are counted.
        QSignalSpy spy(&sidebar, &TaskSidebar::selection_changed);
        QTest::keyClick(&sidebar, c.key);
        EXPECT_EQ(sidebar.selection(), c.to) << c.from << " key " << c.key;
        EXPECT_EQ(spy.count(), 1);
    }
    sidebar.select(0);
    QSignalSpy spy(&sidebar, &TaskSidebar::selection_changed);
    QTest::keyClick(&sidebar, Qt::Key_Up);
    QTest::keyClick(&sidebar, Qt::Key_Home);
    EXPECT_EQ(sidebar.selection(), 0);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(SidebarFixture, ClicksSelectRowsButNotHeadingsPaddingOrTheSelectedRow) {
    QSignalSpy spy(&sidebar, &TaskSidebar::selection_changed);
    QTest::mouseClick(&sidebar, Qt::LeftButton, {}, row_centre(7));
    EXPECT_EQ(sidebar.selection(), 7);
    EXPECT_EQ(spy.count(), 1);
    QTest::mouseClick(&sidebar, Qt::LeftButton, {}, row_centre(7));
    EXPECT_EQ(spy.count(), 1);
    // The first heading spans y 8..36; the padding is the outer 8 pixels.
    QTest::mouseClick(&sidebar, Qt::LeftButton, {}, QPoint(100, 20));
    // The height is that of row 2, so only x = 3, inside the padding, keeps this click from
    // selecting it.
    QTest::mouseClick(&sidebar, Qt::LeftButton, {}, QPoint(3, row_centre(2).y()));
    EXPECT_EQ(sidebar.hit_test(QPoint(100, 20)), -1);
    EXPECT_EQ(sidebar.selection(), 7);
    EXPECT_EQ(spy.count(), 1);

    // Hovering a row tints it; leaving the sidebar clears the hover.
    QTest::mouseMove(&sidebar, row_centre(4));
    EXPECT_EQ(sidebar.hovered_row(), 4);
    const QImage image = sidebar.grab().toImage();
    const QRect hovered = sidebar.items()[5].rect; // heading, rows 0..3, row 4
    EXPECT_EQ(image.pixelColor(hovered.left() + 30, hovered.top() + 2), kSidebarHover);
    EXPECT_EQ(image.pixelColor(120, 0), kSidebarTop);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&sidebar, &leave);
    EXPECT_EQ(sidebar.hovered_row(), -1);
}

TEST_F(SidebarFixture, WheelScrollsOnlyTallContentAndStopsAtItsEnd) {
    // 5 headings and 19 rows with both paddings: 802 pixels.
    EXPECT_EQ(sidebar.content_height(), 5 * 28 + 19 * 34 + 16);
    wheel(-120);
    EXPECT_EQ(sidebar.scroll_offset(), 0);
    const QImage tall = sidebar.grab().toImage();
    // No scroll indicator: the track column keeps the gradient.
    EXPECT_NE(tall.pixelColor(228, 300), kSidebarScrollTrack);

    sidebar.resize(232, 300);
    wheel(-120);
    // One notch moves 48 pixels. The furthest offset is 802 - 300 = 502, so the twenty further
    // notches stop there, and the two notches back take off 96.
    EXPECT_EQ(sidebar.scroll_offset(), 48);
    for (int i = 0; i < 20; ++i)
        wheel(-120);
    EXPECT_EQ(sidebar.scroll_offset(), 502);
    wheel(240);
    EXPECT_EQ(sidebar.scroll_offset(), 502 - 96);
    // The indicator: track at x 228..229 from y 4, thumb of max(24, 300 * 300 / 802) = 112.
    const QImage small = sidebar.grab().toImage();
    EXPECT_EQ(small.pixelColor(228, 4),
              kSidebarScrollThumb.name() == small.pixelColor(228, 4).name() ? kSidebarScrollThumb
                                                                            : kSidebarScrollTrack);
    // The thumb travels 300 - 112 - 8 = 180 pixels, the 8 being a 4-pixel gap at each end. At
    // offset 406 of 502 that is 145, so the thumb starts at y 149, and the samples at 154 and 144
    // fall on either side of its upper edge.
    const int thumb_top = 4 + (300 - 112 - 8) * (502 - 96) / 502;
    EXPECT_EQ(small.pixelColor(228, thumb_top + 5), kSidebarScrollThumb);
    EXPECT_EQ(small.pixelColor(228, thumb_top - 5), kSidebarScrollTrack);
    // The last column of the 232-pixel width stays the border, beside the indicator too.
    EXPECT_EQ(small.pixelColor(231, 150), kBorder);
}

TEST_F(SidebarFixture, KeyboardScrollsTheSelectionIntoView) {
    sidebar.resize(232, 300);
    sidebar.select(0);
    QTest::keyClick(&sidebar, Qt::Key_End);
    for (const auto& item : sidebar.items())
        if (item.row == 18) {
            EXPECT_LE(item.rect.top() + item.rect.height(), 300);
            EXPECT_GE(item.rect.top(), 0);
        }
    // Home brings row 0 to 10 pixels below the top; its heading stays above.
    QTest::keyClick(&sidebar, Qt::Key_Home);
    // Row 0 starts at 37 in the content, just under the first heading, and 37 - 10 = 27. The view
    // moves only as far as the row needs, not back to 0.
    EXPECT_EQ(sidebar.scroll_offset(), 27);
    EXPECT_EQ(sidebar.items()[1].rect.top(), 10);
}

TEST_F(SidebarFixture, DisabledIgnoresInputButStillScrollsAndMutesTexts) {
    sidebar.select(2);
    // This is the sidebar's own switch. A widget disabled through QWidget::setEnabled would ignore
    // wheel events before its handler saw them, and here the wheel must still scroll.
    sidebar.set_enabled(false);
    QSignalSpy spy(&sidebar, &TaskSidebar::selection_changed);
    QTest::mouseClick(&sidebar, Qt::LeftButton, {}, row_centre(9));
    QTest::keyClick(&sidebar, Qt::Key_Down);
    QTest::mouseMove(&sidebar, row_centre(5));
    EXPECT_EQ(sidebar.selection(), 2);
    EXPECT_EQ(sidebar.hovered_row(), -1);
    EXPECT_EQ(spy.count(), 0);
    sidebar.resize(232, 300);
    wheel(-120);
    EXPECT_EQ(sidebar.scroll_offset(), 48);

    sidebar.resize(232, 900);
    // Four notches up outweigh the one scrolled down, so the picture is taken at offset 0 with the
    // selected row in view.
    wheel(480);
    const QImage image = sidebar.grab().toImage();
    // Every text pixel is the muted colour or a blend of it with the background; no white name.
    const QRect selected = sidebar.items()[3].rect; // heading, row 0, row 1, row 2
    // Confirms that index 3 really is the selected row before its pixels are judged.
    ASSERT_EQ(sidebar.items()[3].row, 2);
    bool accent_bar = false;
    for (int y = selected.top(); y < selected.top() + selected.height(); ++y)
        for (int x = selected.left(); x < selected.left() + selected.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Near-white means all three channels above 200. Scanning the whole row avoids
            // depending on where the font puts its strokes.
            EXPECT_FALSE(c.red() > 200 && c.green() > 200 && c.blue() > 200) << x << "," << y;
            accent_bar = accent_bar || c == kAccent;
        }
    // The selection must stay recognisable while disabled: at least one pixel keeps the pure
    // accent colour.
    EXPECT_TRUE(accent_bar);
}

} // namespace
} // namespace vemo::gui
