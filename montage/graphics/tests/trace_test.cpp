/*
 * Pictures and titles are turned into strokes, stored as one flat list of points plus a list of
 * indexes where strokes start. The picture tests go through the steps one by one, from analysis
 * size and edge threshold to chain following and simplification, and then run the whole trace on
 * drawn images. The title tests trace short texts and check their extent, centring and stroke
 * count. The two tracers differ in their contract: a failed picture trace empties its outputs, a
 * failed title trace leaves them as they were.
 */
#include "montage/graphics/picture_trace.h"
#include "montage/graphics/title_trace.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace vemo::montage {
namespace {

namespace fs = std::filesystem;

TEST(PictureTrace, AnalysisSizesReduceButNeverEnlarge) {
    // The longer side comes down to 480: 480 / 4000 = 0.12, and 3000 * 0.12 = 360. In the last
    // case 2 * 0.24 would round to nothing, so the short side is held at 8.
    EXPECT_EQ(picture_analysis_size(4000, 3000), QSize(480, 360));
    EXPECT_EQ(picture_analysis_size(100, 50), QSize(100, 50));
    EXPECT_EQ(picture_analysis_size(2, 2000), QSize(8, 480));
}

TEST(PictureTrace, TheHighThresholdIsARankOfTheKeptMagnitudes) {
    std::vector<float> values;
    for (int i = 0; i < 100; ++i)
        values.push_back(1.0f + i); // 1..100, shuffled below
    std::reverse(values.begin(), values.end());
    // The list is copied again before the second call, so any reordering by the first cannot
    // affect it.
    auto copy = values;
    EXPECT_EQ(high_edge_threshold(copy, 0), 95.0f); // rank 94
    copy = values;
    EXPECT_EQ(high_edge_threshold(copy, 1), 65.0f); // rank 64
    // Both magnitudes lie under the lowest threshold, 0.08, which is returned in their place.
    std::vector<float> faint = {0.01f, 0.02f};
    EXPECT_EQ(high_edge_threshold(faint, 0), 0.08f);
}

TEST(PictureTrace, SimplifyKeepsCornersAndDropsNearlyStraightPoints) {
    // The point (1, 0.2) is only 0.2 away from the line along the bottom, under the tolerance of
    // 0.9, and goes. The corner (3, 0) is 3 / sqrt(2) = 2.12 away from the diagonal between the
    // ends and stays.
    const std::vector<TracePoint> l = {{0, 0}, {1, 0.2f}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}};
    const std::vector<TracePoint> expected = {{0, 0}, {3, 0}, {3, 3}};
    EXPECT_EQ(simplify_polyline(l, 0.9), expected);
    // With both ends at the same place there is no line to measure from. The middle point is 5
    // away from that place, so it is kept.
    const std::vector<TracePoint> loop = {{0, 0}, {5, 0}, {0, 0}}; // ends meet: plain distances
    EXPECT_EQ(simplify_polyline(loop, 0.9), loop);
    EXPECT_EQ(simplify_polyline(std::vector<TracePoint>{{1, 1}}, 0.9).size(), 1u);
}

TEST(PictureTrace, FollowingAChainTakesSidesBeforeCorners) {
    // x . .
    // . s .
    // . x x
    EdgeRaster r{3, 3, {1, 0, 0, 0, 1, 0, 0, 1, 1}, std::vector<std::uint8_t>(9, 0)};
    // Cells are stored row by row, so (1, 1) in a raster 3 wide is index 1 * 3 + 1 = 4.
    r.visited[4] = 1; // the start, (1, 1)
    const std::vector<TracePoint> a = follow_edge_chain(r, 1, 1);
    const std::vector<TracePoint> expected_a = {{1, 2}, {2, 2}}; // not the corner (2, 2) first
    EXPECT_EQ(a, expected_a);
    // The first call marked its points as visited in r, so a second call from the same start finds
    // only the remaining corner. This is how both arms of a line through the start are collected.
    const std::vector<TracePoint> b = follow_edge_chain(r, 1, 1);
    const std::vector<TracePoint> expected_b = {{0, 0}};
    EXPECT_EQ(b, expected_b);
}

QImage picture_of(int w, int h, const std::function<void(QPainter&)>& draw) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing);
    draw(g);
    return image;
}

TEST(PictureTrace, FlatAndMissingPicturesGiveNothing) {
    // The outputs hold old values on purpose, to show that a failed trace clears them.
    std::vector<vemo::Point> points = {{1, 1}};
    std::vector<std::size_t> starts = {3};
    QImage clear(64, 64, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    EXPECT_FALSE(trace_picture_edges(clear, 0.5, 320, 180, points, starts));
    EXPECT_TRUE(points.empty() && starts.empty());
    const QImage grey = picture_of(64, 64, [](QPainter& g) { g.fillRect(0, 0, 64, 64, Qt::gray); });
    EXPECT_FALSE(trace_picture_edges(grey, 0.5, 320, 180, points, starts));
    points = {{1, 1}};
    EXPECT_FALSE(
        trace_picture_edges(fs::path("/no/such/picture.png"), 0.5, 320, 180, points, starts));
    EXPECT_TRUE(points.empty());
    const QImage disc = picture_of(64, 64, [](QPainter& g) {
        g.setBrush(Qt::black);
        g.drawEllipse(QPointF(32, 32), 20, 20);
    });
    // The disc has clear edges, so the false result comes from the frame width of 0.
    EXPECT_FALSE(trace_picture_edges(disc, 0.5, 0, 180, points, starts));
}

TEST(PictureTrace, AClosedOutlineIsOneStrokeFittedIntoTheFrame) {
    const QImage disc = picture_of(100, 50, [](QPainter& g) {
        g.setPen(Qt::NoPen);
        g.setBrush(Qt::black);
        g.drawEllipse(QPointF(50, 25), 30, 15);
    });
    std::vector<vemo::Point> points;
    std::vector<std::size_t> starts;
    // The scale is 80 / 50 = 1.6, so the 60 x 30 disc becomes 96 x 48 pixels, or 0.096 of the
    // frame's width and 0.48 of its height.
    ASSERT_TRUE(trace_picture_edges(disc, 0, 1000, 100, points, starts));
    EXPECT_GE(points.size(), 8u);
    // A picture trace does not list the first stroke's start at 0; a title trace does.
    for (std::size_t s : starts)
        EXPECT_NE(s, 0u);
    // The picture is fitted by height: 80 % of 100 pixels over 50 rows, centred.
    double x0 = 1, x1 = 0, y0 = 1, y1 = 0;
    for (const vemo::Point& p : points)
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y),
        y1 = std::max(y1, p.y);
    EXPECT_GE(y0, 0.1);
    EXPECT_LE(y1, 0.9);
    EXPECT_NEAR((x0 + x1) / 2, 0.5, 0.02);
    EXPECT_NEAR((y0 + y1) / 2, 0.5, 0.05);
    // Points are fractions of the frame, so both extents are turned back into pixels before their
    // ratio is compared with 60 / 30.
    EXPECT_NEAR((x1 - x0) * 1000 / ((y1 - y0) * 100), 2.0, 0.3); // proportions kept
}

TEST(PictureTrace, WidePicturesAreFittedByWidthAndMoreDetailFindsMoreLines) {
    const QImage lines = picture_of(400, 100, [](QPainter& g) {
        for (int i = 0; i < 8; ++i) {
            // The opacity rises from 60 to 60 + 24 * 7 = 228, giving edges from faint to strong
            // for the threshold to choose from.
            g.setPen(QPen(QColor(0, 0, 0, 60 + 24 * i), 2));
            g.drawLine(QPointF(20 + 45 * i, 10), QPointF(40 + 45 * i, 90));
        }
    });
    std::vector<vemo::Point> few, many;
    std::vector<std::size_t> few_starts, many_starts;
    ASSERT_TRUE(trace_picture_edges(lines, 0, 200, 200, few, few_starts));
    ASSERT_TRUE(trace_picture_edges(lines, 1, 200, 200, many, many_starts));
    // More detail lowers the threshold, so strokes may be added but should not get fewer. Equal
    // counts are accepted.
    EXPECT_GE(many_starts.size(), few_starts.size());
    for (const vemo::Point& p : many) {
        EXPECT_GE(p.x, 0.1 - 1e-9);
        EXPECT_LE(p.x, 0.9 + 1e-9);
    }
}

vemo::Title title_of(const std::string& text, int size = 30) {
    vemo::Title t;
    t.text = text;
    t.size = size;
    return t;
}

TEST(TitleTrace, GlyphsBecomeStrokesInEmsAroundTheCentre) {
    std::vector<vemo::Point> points;
    std::vector<std::size_t> starts;
    ASSERT_TRUE(trace_title_text(title_of("O"), points, starts));
    ASSERT_EQ(starts.size(), 2u); // outer contour and hole
    EXPECT_EQ(starts[0], 0u);
    double x0 = 9, x1 = -9, y0 = 9, y1 = -9;
    for (const vemo::Point& p : points)
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y),
        y1 = std::max(y1, p.y);
    // Opposite extremes that add up to zero mean that the outline is centred on the origin.
    EXPECT_NEAR(x0 + x1, 0, 1e-3);
    EXPECT_NEAR(y0 + y1, 0, 1e-3);
    EXPECT_GT(y1 - y0, 0.5); // a capital is most of an em high
    EXPECT_LT(y1 - y0, 1.0);

    // The size only changes the curve sampling: em 72 for size 10 and 120 for 30.
    std::vector<vemo::Point> small;
    ASSERT_TRUE(trace_title_text(title_of("O", 10), small, starts));
    EXPECT_EQ(small.size(), points.size());
    EXPECT_NEAR(small[0].x, points[0].x, 0.02);

    // Not joined back: the straight closing side of a figure is left out.
    ASSERT_TRUE(trace_title_text(title_of("I"), points, starts));
    // The list still held the two starts of "O"; a successful trace replaces its contents.
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_FALSE(points.front() == points.back());
}

TEST(TitleTrace, EmptyTextsAndMissingFontsGiveFalseAndKeepTheOutputs) {
    // One old point is placed in the output, and its survival is checked after both failures.
    std::vector<vemo::Point> points = {{7, 7}};
    std::vector<std::size_t> starts = {0};
    EXPECT_FALSE(trace_title_text(title_of(""), points, starts));
    EXPECT_FALSE(trace_title_text(title_of("   "), points, starts));
    EXPECT_EQ(points.size(), 1u);
    // Given a missing font file directly, the outline is empty. The same path inside a title is
    // not fatal, as the next lines show.
    EXPECT_TRUE(outline_title_text(title_of("A"), "/no/such/font.ttf").points.empty());
    vemo::Title missing = title_of("A");
    missing.font_file = "/no/such/font.ttf"; // falls back to Segoe UI's stand-in
    EXPECT_TRUE(trace_title_text(missing, points, starts));
}

TEST(TitleTrace, MultiLineTextIsOneOutlineCentredAsAWhole) {
    std::vector<vemo::Point> one, two;
    std::vector<std::size_t> starts;
    ASSERT_TRUE(trace_title_text(title_of("I"), one, starts));
    ASSERT_TRUE(trace_title_text(title_of("I\nI"), two, starts));
    EXPECT_EQ(starts.size(), 2u);
    double y0 = 9, y1 = -9;
    for (const vemo::Point& p : two)
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    // The extremes are taken over both lines together, so centring each line by itself would fail
    // the height check below.
    EXPECT_NEAR(y0 + y1, 0, 1e-3);
    EXPECT_GT(y1 - y0, 1.5);
}

} // namespace
} // namespace vemo::montage
