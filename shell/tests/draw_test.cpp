/*
 * Paints with the shell's drawing helpers into small black images and reads the pixels back,
 * checking position, count and colour. Further tests cover the DPI arithmetic, the shared brushes,
 * the dark palette and style, and the text read from widgets. The interface DPI and the layout
 * direction belong to the whole process, so a test that changes one sets it back to 96 or to left
 * to right before it ends. The widgets and fonts need the application object that the tests' main
 * creates.
 */
#include "shell/draw.h"
#include "shell/palette.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vemo::gui {
namespace {

// Black, so that a colour channel of a partly covered pixel is in proportion to its coverage;
// corner_cut_area counts on this.
constexpr QRgb kBackground = 0xFF000000;

QImage blank(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so without the fill the comparisons would mean nothing.
    image.fill(kBackground);
    return image;
}

// Takes device pixels, not logical units, and sees only paint that leaves a colour other than the
// background.
bool painted(const QImage& image, int x, int y) {
    return image.pixel(x, y) != kBackground;
}

std::vector<QPoint> painted_pixels(const QImage& image) {
    std::vector<QPoint> points;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (painted(image, x, y))
                points.emplace_back(x, y);
    return points;
}

// The end point is excluded, so the count is the larger of the two extents: (10,0) to (0,5) paints
// 10 pixels. After nine steps y is 4.5, which is expected at row 5.
TEST(DrawLine, PaintsFromTheStartAndStopsBeforeTheEndPoint) {
    const struct {
        int x1, y1, x2, y2;
        std::vector<QPoint> expected_ends; // first and last painted pixels in painting order
        std::size_t count;
    } cases[] = {
        {0, 9, 100, 9, {{0, 9}, {99, 9}}, 100}, {100, 9, 0, 9, {{100, 9}, {1, 9}}, 100},
        {5, 0, 5, 20, {{5, 0}, {5, 19}}, 20},   {5, 20, 5, 0, {{5, 20}, {5, 1}}, 20},
        {0, 0, 6, 6, {{0, 0}, {5, 5}}, 6},      {10, 0, 0, 5, {{10, 0}, {1, 5}}, 10},
        {3, 3, 4, 3, {{3, 3}, {3, 3}}, 1},
    };
    for (const auto& c : cases) {
        QImage image = blank(120, 30);
        {
            // The inner block destroys the painter, so painting has ended before the pixels are
            // read.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, true); // must not soften the line
            draw_line(painter, c.x1, c.y1, c.x2, c.y2, kText);
        }
        const std::string label = std::to_string(c.x1) + "," + std::to_string(c.y1) + " -> " +
                                  std::to_string(c.x2) + "," + std::to_string(c.y2);
        // The total catches gaps and stray pixels that the checks of the two ends would miss.
        EXPECT_EQ(painted_pixels(image).size(), c.count) << label;
        for (const QPoint& p : c.expected_ends) {
            EXPECT_TRUE(painted(image, p.x(), p.y())) << label;
            // Compares the exact colour, since a softened pixel would be blended with black and
            // still count as painted.
            EXPECT_EQ(image.pixel(p), kText.rgb()) << label;
        }
        EXPECT_FALSE(painted(image, c.x2, c.y2)) << label;
    }
}

// The start is also the excluded end, so no pixel is left to paint.
TEST(DrawLine, ZeroLengthLinePaintsNothing) {
    QImage image = blank(10, 10);
    QPainter painter(&image);
    draw_line(painter, 4, 4, 4, 4, kText);
    painter.end();
    EXPECT_TRUE(painted_pixels(image).empty());
}

// Qt scales logical pixels to the device itself; the helpers must not scale a second time.
TEST(DrawLine, OnADoubleDensityImageCoversTwoDevicePixelsPerUnit) {
    // 240 by 40 device pixels are 120 by 20 units. The line in row 9 therefore covers device rows
    // 18 and 19 and columns 0 to 199.
    QImage image = blank(240, 40);
    image.setDevicePixelRatio(2.0);
    QPainter painter(&image);
    draw_line(painter, 0, 9, 100, 9, kText);
    painter.end();
    EXPECT_TRUE(painted(image, 0, 18));
    EXPECT_TRUE(painted(image, 199, 19));
    EXPECT_FALSE(painted(image, 200, 18));
    EXPECT_FALSE(painted(image, 0, 17));
    EXPECT_FALSE(painted(image, 0, 20));
}

TEST(FillRect, PaintsExactlyTheRectangle) {
    QImage image = blank(20, 20);
    QPainter painter(&image);
    // Right and bottom are exclusive: columns 2 to 11 and rows 3 to 7 make 10 * 5 = 50 pixels.
    fill_rect(painter, rect_ltrb(2, 3, 12, 8), kAccent);
    fill_rect(painter, rect_ltrb(15, 15, 15, 19), kAccent); // empty: nothing
    painter.end();
    EXPECT_EQ(painted_pixels(image).size(), 50u);
    EXPECT_EQ(image.pixel(2, 3), kAccent.rgb());
    EXPECT_EQ(image.pixel(11, 7), kAccent.rgb());
    EXPECT_FALSE(painted(image, 12, 7));
    EXPECT_FALSE(painted(image, 11, 8));
}

// The area the rounded corner cuts from the top-left corner of a filled rectangle, in pixels
// (partly covered pixels count by their uncovered part). A corner ellipse d pixels across cuts
// (d / 2)^2 * (1 - pi / 4).
double corner_cut_area(int dpi) {
    QImage image = blank(80, 80);
    QPainter painter(&image);
    fill_round_rect(painter, rect_ltrb(0, 0, 80, 80), kText, dpi);
    painter.end();
    double uncovered = 0;
    // A 20 pixel square holds the whole corner at both tested sizes and stays clear of the other
    // three corners.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            uncovered += 1.0 - qRed(image.pixel(x, y)) / double(kText.red());
    return uncovered;
}

TEST(RoundRect, CornerIsTenPixelsAt96DpiAndFifteenAt144) {
    // The expected areas are about 5.4 pixels at 96 DPI and 12.1 at 144, so a tolerance of 0.6
    // allows for antialiasing and still tells the two sizes apart.
    const double quarter = 1.0 - 3.14159265358979 / 4.0;
    EXPECT_NEAR(corner_cut_area(96), 5.0 * 5.0 * quarter, 0.6);
    EXPECT_NEAR(corner_cut_area(144), 7.5 * 7.5 * quarter, 0.6);
}

TEST(RoundRect, DefaultCornerFollowsTheInterfaceDpi) {
    const auto image_at = [](int dpi) {
        set_ui_dpi(dpi);
        QImage image = blank(60, 60);
        QPainter painter(&image);
        // Leaves out the DPI argument, so the corner has to come from the value set just before.
        fill_round_rect(painter, rect_ltrb(0, 0, 60, 60), kText);
        return image;
    };
    const QImage at144 = image_at(144);
    const QImage at96 = image_at(96);
    // Set back before the checks, as other tests expect 96.
    set_ui_dpi(96);
    // The two images must differ, or the match with the explicit 96 below would not show that the
    // default follows the setting.
    EXPECT_NE(at144, at96);
    QImage explicit96 = blank(60, 60);
    QPainter painter(&explicit96);
    fill_round_rect(painter, rect_ltrb(0, 0, 60, 60), kText, 96);
    painter.end();
    EXPECT_EQ(explicit96, at96);
}

// With exclusive edges at 45 and 35, the last painted column is 44 and the last row 34.
TEST(RoundRect, FrameStaysInsideTheExclusiveRightAndBottomAndIsHollow) {
    QImage image = blank(50, 40);
    QPainter painter(&image);
    frame_round_rect(painter, rect_ltrb(5, 5, 45, 35), kText, 96);
    painter.end();
    // Middles of the four edges: the first and last column and row are covered fully.
    EXPECT_EQ(image.pixel(25, 5), kText.rgb());
    EXPECT_EQ(image.pixel(25, 34), kText.rgb());
    EXPECT_EQ(image.pixel(5, 20), kText.rgb());
    EXPECT_EQ(image.pixel(44, 20), kText.rgb());
    EXPECT_FALSE(painted(image, 25, 35));
    EXPECT_FALSE(painted(image, 45, 20));
    EXPECT_FALSE(painted(image, 25, 4));
    EXPECT_FALSE(painted(image, 4, 20));
    EXPECT_FALSE(painted(image, 25, 20)); // hollow
    // One row inside the top edge is already bare, so the frame is one pixel thick at 96 DPI.
    EXPECT_FALSE(painted(image, 25, 6));
    EXPECT_FALSE(painted(image, 5, 5)); // the corner is cut
}

TEST(RoundRect, FillCoversTheRectangleAndNothingBeyond) {
    QImage image = blank(50, 40);
    QPainter painter(&image);
    fill_round_rect(painter, rect_ltrb(5, 5, 45, 35), kAccent, 96);
    // Drawn after the fill, so the edge pixels must show the border colour while the middle keeps
    // the accent.
    frame_round_rect(painter, rect_ltrb(5, 5, 45, 35), kBorder, 96);
    painter.end();
    EXPECT_EQ(image.pixel(25, 20), kAccent.rgb());
    EXPECT_EQ(image.pixel(25, 5), kBorder.rgb());
    EXPECT_EQ(image.pixel(44, 20), kBorder.rgb());
    // Walks the whole length of the neighbouring rows, because antialiasing could spill over at
    // one place only.
    for (int x = 0; x < 50; ++x) {
        EXPECT_FALSE(painted(image, x, 35)) << x;
        EXPECT_FALSE(painted(image, x, 4)) << x;
    }
    for (int y = 0; y < 40; ++y)
        EXPECT_FALSE(painted(image, 45, y)) << y;
}

// The first rectangle has no width and the second no height; an outline drawn without a check for
// this could still leave a line.
TEST(RoundRect, EmptyRectanglePaintsNothing) {
    QImage image = blank(20, 20);
    QPainter painter(&image);
    fill_round_rect(painter, rect_ltrb(5, 5, 5, 15), kText, 96);
    frame_round_rect(painter, rect_ltrb(5, 5, 15, 5), kText, 96);
    painter.end();
    EXPECT_TRUE(painted_pixels(image).empty());
}

// 10 * 120 / 96 is 12.5 and gives 13, and 3 / -2 is -1.5 and gives -2. A zero denominator or a
// result beyond int gives -1. 2147483647 * 96 / 96 must come back whole, so the product needs more
// than 32 bits.
TEST(Dpi, MulDivRoundsHalvesAwayFromZeroAndFailsAsWin32Does) {
    const struct {
        int number, numerator, denominator, expected;
    } cases[] = {
        {10, 96, 96, 10}, {10, 144, 96, 15},      {10, 120, 96, 13},
        {1, 1, 2, 1},     {-1, 1, 2, -1},         {3, 1, -2, -2},
        {5, 7, 0, -1},    {2147483647, 2, 1, -1}, {2147483647, 96, 96, 2147483647},
        {9, 120, 72, 15},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mul_div(c.number, c.numerator, c.denominator), c.expected)
            << c.number << "*" << c.numerator << "/" << c.denominator;
    // 46 * 144 / 96 = 69, and 9 points at 72 to the inch are 9 * 96 / 72 = 12 pixels.
    EXPECT_EQ(scale_dip(46, 144), 69);
    EXPECT_EQ(font_pixels_from_points(9, 96), 12);
}

TEST(Dpi, StartsAt96AndIgnoresValuesThatAreNotPositive) {
    // Holds only if the tests that ran before left the DPI at 96.
    EXPECT_EQ(ui_dpi(), 96);
    set_ui_dpi(0);
    set_ui_dpi(-120);
    EXPECT_EQ(ui_dpi(), 96);
    set_ui_dpi(144);
    EXPECT_EQ(ui_dpi(), 144);
    set_ui_dpi(96);
}

TEST(Brushes, AreMadeOnceInThePanelAndInputColours) {
    // Comparing addresses shows that repeated calls return the same object, not an equal one.
    EXPECT_EQ(&panel_brush(), &panel_brush());
    EXPECT_EQ(&edit_brush(), &edit_brush());
    EXPECT_EQ(panel_brush().color(), QColor(0x24, 0x27, 0x2B));
    EXPECT_EQ(edit_brush().color(), QColor(0x2B, 0x2F, 0x35));
    EXPECT_EQ(panel_brush().style(), Qt::SolidPattern);
}

TEST(Palette, QtRolesUseTheFixedColours) {
    const QPalette palette = dark_palette();
    // Written as numbers, not as the named constants, so a changed constant is noticed here.
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Window), QColor(0x1B, 0x1D, 0x21));
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Text), QColor(0xE8, 0xEA, 0xED));
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Base), kInput);
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Highlight), QColor(0x2F, 0x81, 0xF7));
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text), kMutedText);
    // Up to here only the returned palette was checked; this puts it on the application.
    apply_dark_style();
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), kWindowBackground);
}

// Right to left Qt's dialog buttons carry their words without Fusion's icons, which the Arabic
// "نعم" and "لا" ran into; left to right they keep them.
TEST(Palette, RightToLeftDialogButtonsHaveNoIcons) {
    apply_dark_style();
    QStyle* style = QApplication::style();
    // The left-to-right answer belongs to the style, so it is read first and compared later
    // instead of being assumed.
    const int left_to_right = style->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons);
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(style->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons), 0);
    // Puts the shared direction back and shows that the hint follows it at run time, not only when
    // the style is made.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(style->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons), left_to_right);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), kWindowBackground);
}

TEST(WindowText, ReadsWhatEachControlShows) {
    EXPECT_TRUE(window_text(nullptr).isEmpty());
    QLineEdit empty_edit;
    EXPECT_TRUE(window_text(&empty_edit).isEmpty());
    QLineEdit edit(QString::fromUtf8("1920 × 1080"));
    EXPECT_EQ(window_text(&edit), QString::fromUtf8("1920 × 1080"));
    QComboBox combo;
    combo.addItems({"H.264", "HEVC"});
    // Selects the second entry, so a result that took the first one would fail.
    combo.setCurrentIndex(1);
    EXPECT_EQ(window_text(&combo), "HEVC");
    QPlainTextEdit log;
    log.setPlainText("line 1\nline 2");
    EXPECT_EQ(window_text(&log), "line 1\nline 2");
    QLabel label("Output");
    EXPECT_EQ(window_text(&label), "Output");
    QPushButton button("Start");
    EXPECT_EQ(window_text(&button), "Start");
    QSpinBox spin;
    spin.setValue(7);
    EXPECT_EQ(window_text(&spin), "7");
    // A plain widget has no text of its own, so the window title is what it shows.
    QWidget window;
    window.setWindowTitle("Vemo");
    EXPECT_EQ(window_text(&window), "Vemo");
}

} // namespace
} // namespace vemo::gui
