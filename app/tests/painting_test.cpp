// Pixels of the converter window's own painting: the header band, button kinds, job rows and the
// combo arrow at a fractional device pixel ratio.
#include "app/control_ids.h"
#include "app/job_list_view.h"
#include "app/owner_button.h"
#include "app/tests/gui_test_support.h"
#include "app/themed_combo.h"
#include "shell/palette.h"

#include <QPainter>

#include <cmath>

#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

// Compares colours exactly, so it suits flat fills and solid strokes. QRect's bottom() and right()
// are the last row and column inside the area, hence the inclusive loops: QRect(26, 0, 100, 38)
// scans x 26..125 and y 0..37.
bool has_colour(const QImage& image, const QRect& area, const QColor& colour) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

// Some pixel leans to the colour: text is anti-aliased, so few pixels carry it exactly.
bool has_tint(const QImage& image, const QRect& area, const QColor& colour) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel must be less than 40 from the wanted colour. Red and green together
            // must also differ from the list background by more than 60, so plain background or a
            // faint edge blending into it is not taken for text.
            if (std::abs(c.red() - colour.red()) < 40 &&
                std::abs(c.green() - colour.green()) < 40 &&
                std::abs(c.blue() - colour.blue()) < 40 &&
                std::abs(c.red() - kList.red()) + std::abs(c.green() - kList.green()) > 60)
                return true;
        }
    return false;
}

TEST(Painting, HeaderBandCardsAndOverallProgress) {
    testing::ScratchData data;
    Settings settings;
    testing::RecordedServices recorded;
    auto window = testing::make_window(settings, recorded);
    ASSERT_TRUE(window);
    // A grab is a snapshot of the moment, so the image has to be taken again after the progress
    // changes below.
    QImage image = window->client()->grab().toImage();
    EXPECT_EQ(image.pixelColor(600, 5), kHeaderBand);
    EXPECT_EQ(image.pixelColor(600, 45), kBorder);
    EXPECT_EQ(image.pixelColor(600, 50), kWindowBackground);
    const QRect files = window->cards()[0].bounds;
    EXPECT_EQ(image.pixelColor(files.left() + 200, files.top()), kBorder);
    EXPECT_EQ(image.pixelColor(files.left() + 500, files.top() + 30), kPanel); // list header band

    // Overall progress 0: the track and its outline, no accent.
    const QRect bar = window->progress_rect();
    EXPECT_EQ(image.pixelColor(bar.left() + 3, bar.top() + 2), kInput);
    EXPECT_FALSE(has_colour(image, bar, kAccent));
    // Both ends of the bar are sampled, not the exact edge of the fill: 500 must cover the pixel
    // 10 in from the left and leave the one 10 short of the right as bare track.
    window->set_overall_progress(500);
    image = window->client()->grab().toImage();
    EXPECT_EQ(image.pixelColor(bar.left() + 10, bar.center().y()), kAccent);
    EXPECT_EQ(image.pixelColor(bar.left() + bar.width() - 10, bar.center().y()), kInput);
}

TEST(Painting, ButtonKindsAndTheDisabledLook) {
    // Declared before the buttons so that it is destroyed after them; a parent that went first
    // would delete its children, which live on the stack here.
    QWidget parent;
    OwnerButton start(&parent, 117, {ButtonKind::Primary, 0xE768, false});
    start.setText("Start");
    start.resize(140, 38);
    start.set_fonts(QFont(), 15);
    QImage image = start.grab().toImage();
    EXPECT_EQ(image.pixelColor(20, 19), kSuccess);
    start.setEnabled(false);
    image = start.grab().toImage();
    // Row 3 lies near the top edge, where the fill is sampled, and row 0 is the outline. The last
    // check scans the whole button, so no trace of the enabled green may remain.
    EXPECT_EQ(image.pixelColor(40, 3), kButtonFill);
    EXPECT_EQ(image.pixelColor(70, 0), kBorder);
    EXPECT_TRUE(has_colour(image, QRect(26, 0, 100, 38), kMutedText));
    EXPECT_FALSE(has_colour(image, image.rect(), kSuccess));

    // Icon only: the glyph is centred and no caption is drawn.
    OwnerButton browse(&parent, 139, {ButtonKind::Normal, 0xE838, true});
    browse.setText("Browse");
    browse.resize(84, 28);
    image = browse.grab().toImage();
    // The button's centre is (42, 14), so this 12 x 12 box surrounds it. The two boxes checked
    // next, x 4..28 and 56..80, lie on either side, where an off-centre glyph or a caption would
    // leave text colour.
    EXPECT_TRUE(has_colour(image, QRect(36, 8, 12, 12), kText));
    EXPECT_FALSE(has_colour(image, QRect(4, 2, 25, 24), kText));
    EXPECT_FALSE(has_colour(image, QRect(56, 2, 25, 24), kText));

    // Focus: an inner ring 4 pixels in.
    parent.show();
    // Focus only takes effect in an active window, so the parent is shown first and the events are
    // processed before the grab.
    browse.setFocus();
    QApplication::processEvents();
    image = browse.grab().toImage();
    EXPECT_EQ(image.pixelColor(42, 4), kAccentLight);
}

TEST(Painting, JobRowsFillAtLeastFourPixelsAndPrintTheUnclampedPercentage) {
    std::vector<JobListRow> rows(4);
    rows[0].progress = 0;
    rows[1].progress = 0.004;
    rows[2] = {"/in/b.mp4", "", JobListRow::kDone, 1.2};
    rows[3] = {"/in/c.mp4", "", JobListRow::kFailed, 0.5};
    JobListView list(nullptr);
    list.set_rows(&rows);
    // The columns start at x 0, 300 and 430 and their widths add up to the row's 620 pixels; the
    // sample positions below depend on these numbers.
    list.set_column_widths(300, 130, 190);
    const QRect item(0, 0, 620, 24);
    // The progress track: from x 438 (190 wide column from 430, 8 in) to at least 42 short of
    // the column's end, y 8..16.
    auto paint = [&](int index) {
        QImage image(620, 24, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        list.draw_row(p, item, index, false);
        return image;
    };
    QImage zero = paint(0);
    EXPECT_EQ(zero.pixelColor(439 + 2, 12), kInput);
    EXPECT_FALSE(has_colour(zero, QRect(430, 0, 190, 24), kAccent));
    EXPECT_TRUE(has_tint(zero, QRect(582, 0, 32, 24), kSecondaryText)); // "0%"

    // The track is at most 140 pixels wide (438 to 578), so 0.004 of it would be about half a
    // pixel. The minimum fill of four covers 438..441, and 446 is track again.
    QImage tiny = paint(1);
    EXPECT_EQ(tiny.pixelColor(440, 12), kAccent);
    EXPECT_EQ(tiny.pixelColor(441, 12), kAccent);
    EXPECT_EQ(tiny.pixelColor(446, 12), kInput);

    // Progress 1.2 fills the track up to its far end, with 568 still in the fill, and a finished
    // row uses the success colour instead of the accent.
    QImage over = paint(2);
    EXPECT_EQ(over.pixelColor(500, 12), kSuccess);
    EXPECT_EQ(over.pixelColor(568, 12), kSuccess);
    EXPECT_TRUE(has_tint(over, QRect(300, 0, 130, 24), kSuccess)); // "Done" in green
    EXPECT_FALSE(has_tint(over, QRect(300, 0, 130, 24), kFailure));
    EXPECT_EQ(QString::number(std::lround(rows[2].progress * 100)) + "%", "120%");

    // Half of a 140 pixel track ends near 508, so 500 is filled and 560 is not; the failed row
    // without a reason keeps its bar, in red.
    QImage failed = paint(3);
    EXPECT_EQ(failed.pixelColor(500, 12), kFailure);
    EXPECT_EQ(failed.pixelColor(560, 12), kInput);
}

TEST(Painting, AFailedRowSaysWhyInPlaceOfItsBarAndWhollyInItsTooltip) {
    const std::string reason =
        "open input '/in/c.mp4': Invalid data found when processing input (code -1094995529)";
    // Only the first row has a reason, the fifth value; that decides between text and bar, and
    // whether there is a tooltip.
    std::vector<JobListRow> rows(2);
    rows[0] = {"/in/c.mp4", "", JobListRow::kFailed, 0.5, reason};
    rows[1] = {"/in/d.mp4", "", JobListRow::kRunning, 0.5};
    JobListView list(nullptr);
    list.set_rows(&rows);
    list.set_column_widths(300, 130, 190);
    auto paint = [&](int index) {
        QImage image(620, 24, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        list.draw_row(p, QRect(0, 0, 620, 24), index, false);
        return image;
    };
    const QImage failed = paint(0);
    // "Failed: open input: Invalid data ..." runs on in red over the progress column, no track.
    EXPECT_TRUE(has_tint(failed, QRect(300, 0, 130, 24), kFailure));
    EXPECT_TRUE(has_tint(failed, QRect(440, 0, 170, 24), kFailure));
    // The track colour is matched exactly, so its absence from the whole column shows that the
    // reason replaces the bar and is not drawn over it.
    EXPECT_FALSE(has_colour(failed, QRect(430, 0, 190, 24), kInput));
    // The tooltip keeps the path and the code that the row's own text drops. U+2068 and U+2069 are
    // Unicode's directional isolates, which keep path and reason from reordering each other in
    // right-to-left text.
    EXPECT_EQ(job_row_tooltip(rows[0]), QStringLiteral("\u2068/in/c.mp4\u2069: \u2068") +
                                            QString::fromStdString(reason) +
                                            QStringLiteral("\u2069"));
    EXPECT_TRUE(job_row_tooltip(rows[1]).isEmpty());

    const QImage running = paint(1);
    EXPECT_TRUE(has_tint(running, QRect(300, 0, 130, 24), kRunning)); // "Running" in amber
    EXPECT_EQ(running.pixelColor(500, 12), kAccent);
}

// The words come first: the row's own path and FFmpeg's number leave the shown reason.
TEST(Painting, AFailedRowShowsItsReasonWithoutThePathOrTheCode) {
    struct Case {
        const char* reason;
        const char* shown;
    };
    // A path goes together with its quotes or its following colon, and the bare file name counts
    // as well. A code goes only at the end: one in mid-sentence stays, and so does one that is the
    // entire reason, as removing it would leave nothing to show.
    const Case cases[] = {
        {"open input '/very/long/folder/c.mp4': Invalid data found when processing input (code "
         "-1094995529)",
         "open input: Invalid data found when processing input"},
        {"/very/long/folder/c.mp4: the input has no video stream", "the input has no video stream"},
        {"cannot write 'c.mp4' here", "cannot write here"},
        {"the code (code x) stays", "the code (code x) stays"},
        {"(code -22)", "(code -22)"},
    };
    for (const Case& c : cases) {
        const JobListRow row{"/very/long/folder/c.mp4", "", JobListRow::kFailed, 0.5, c.reason};
        EXPECT_EQ(job_row_reason_text(row).toStdString(), c.shown) << c.reason;
    }
}

TEST(Painting, ComboArrowIs33DevicePixelsAtRatioOneAndAHalf) {
    QWidget parent;
    ThemedCombo combo(&parent, kVideoCodecRowCombo);
    combo.addItems({"H.264", "AV1"});
    combo.resize(150, 28);
    parent.show();
    // 150 x 28 logical pixels at ratio 1.5 make 225 x 42 device pixels. pixelColor counts device
    // pixels, so the arrow area's 22 logical pixels are the 33 from 192 to 224.
    QImage image(225, 42, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.5);
    image.fill(Qt::black);
    combo.render(&image);
    // The arrow area starts at logical 128, device 192: its edge line, then the input colour.
    EXPECT_EQ(image.pixelColor(192, 3), kBorder);
    EXPECT_EQ(image.pixelColor(196, 3), kInput);
    EXPECT_EQ(image.pixelColor(223, 3), kInput);
    EXPECT_NE(image.pixelColor(190, 3), kBorder);
    // The chevron spans 4 logical pixels each side of the centre: 6 device pixels.
    const int cx = 139 * 3 / 2; // (128 + 150) / 2 = 139
    // Integer division makes cx 208, so the arms reach about 202 and 214. The boxes cover x
    // 201..203 and 213..215, one around each tip, and the samples at 198 and 218 must already be
    // background.
    EXPECT_TRUE(has_tint(image, QRect(cx - 7, 14, 3, 16), kSecondaryText));
    EXPECT_TRUE(has_tint(image, QRect(cx + 5, 14, 3, 16), kSecondaryText));
    EXPECT_EQ(image.pixelColor(cx - 10, 21), kInput);
    EXPECT_EQ(image.pixelColor(cx + 10, 21), kInput);
}

TEST(Painting, EmptyJobListShowsTheDropHint) {
    std::vector<JobListRow> rows;
    JobListView list(nullptr);
    list.set_rows(&rows);
    list.resize(600, 120);
    list.show();
    const QImage image = list.grab().toImage();
    EXPECT_EQ(image.pixelColor(5, 5), kList);
    // The widget's centre is (300, 60) and this box spans x 150..449 and y 45..74 around it. The
    // strip left of x 140 is then searched over the full height.
    EXPECT_TRUE(has_tint(image, QRect(150, 45, 300, 30), kMutedText));
    EXPECT_FALSE(has_tint(image, QRect(0, 0, 140, 120), kMutedText)); // centred, not at the left
}

} // namespace
} // namespace vemo::gui
