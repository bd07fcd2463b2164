// The preview-frame worker: the request at the playhead (messages, gaps), the render size, the
// overlay blend, the newest request winning, real frames from media made here, and the window
// going away while a decode is held.
#include "montage/ui/tests/support/workers_fakes.h"
#include "montage/ui/workers/preview.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

using namespace testing_workers;

// The largest rectangle of the given aspect is centred in the box: 100 x 100 at 2.0 gives a height
// of 100 / 2 = 50 and a top of (100 - 50) / 2 = 25. An aspect that is NaN or negative yields the
// whole box. At 1000.0 the height would be 0.1, but it is kept at 1 so that the frame does not
// vanish.
TEST(WorkersFitAspect, CentresTheProjectFrame) {
    struct Case {
        int w, h;
        double aspect;
        QRect expected;
    } cases[] = {
        {0, 100, 1.5, QRect(0, 0, 0, 100)},
        {100, 100, 2.0, QRect(0, 25, 100, 50)},
        {1920, 1080, 16.0 / 9.0, QRect(0, 0, 1920, 1080)},
        {1000, 500, 1.0, QRect(250, 0, 500, 500)},
        {100, 50, std::nan(""), QRect(0, 0, 100, 50)},
        {100, 50, -1.0, QRect(0, 0, 100, 50)},
        {100, 1, 1000.0, QRect(0, 0, 100, 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fit_aspect(c.w, c.h, c.aspect), c.expected) << c.w << "x" << c.h;
}

// The factor stops at 4, even for 9.0. The decode box grows with it but is limited in turn by the
// canvas, the source and a largest side, and each case below reaches a different limit.
TEST(WorkersPreview, SupersamplingAndDecodeBox) {
    EXPECT_EQ(preview_supersampling(false, 1.0), 1);
    EXPECT_EQ(preview_supersampling(true, 1.0), 2);
    EXPECT_EQ(preview_supersampling(true, 2.5), 4);
    EXPECT_EQ(preview_supersampling(false, 9.0), 4);
    MediaDetails small;
    small.has_video = true;
    small.width = 640;
    small.height = 360;
    // Never below the canvas, even for a source smaller than it.
    EXPECT_EQ(preview_decode_box(1600, 900, false, 2.0, small), QSize(1600, 900));
    MediaDetails big = small;
    big.width = 3840;
    big.height = 2160;
    // Twice the canvas is 1920 x 1080, still below the 3840 x 2160 source, so nothing cuts it
    // down.
    EXPECT_EQ(preview_decode_box(960, 540, false, 2.0, big), QSize(1920, 1080));
    MediaDetails still = big;
    still.is_still = true;
    still.width = 200;
    // Four times 900 is 3600, while four times 1600 would be 6400 and is held at 4096. Each side
    // is limited on its own, and a still's 200 pixel width does not hold the box back.
    EXPECT_EQ(preview_decode_box(1600, 900, true, 2.0, still), QSize(4096, 3600));
}

// The numbers pin down the rounding of the blend, so a change to its arithmetic shows up here even
// when the picture looks the same.
TEST(WorkersPreview, OverlayBlendAtHalfOpacityAndTinyRotation) {
    montage::RgbaFrame picture;
    picture.width = 4;
    picture.height = 4;
    picture.pixels.assign(4 * 4 * 4, 0);
    // Starts at byte 3 and steps by 4, which touches the alpha bytes only. The value 77 is a
    // marker: the blend must leave it alone.
    for (std::size_t i = 3; i < picture.pixels.size(); i += 4)
        picture.pixels[i] = 77;
    PreviewFrame overlay;
    overlay.width = 2;
    overlay.height = 2;
    overlay.pixels = {255, 100, 0, 201, 255, 100, 0, 201, 255, 100, 0, 201, 255, 100, 0, 201};
    // The turn of 0.005 degrees is too small to move a pixel, so the result must equal that of an
    // unturned overlay.
    blend_overlay(picture, overlay, 1, 1, QRect(0, 0, 4, 4), 0.5, 0.005);
    // a = round(201 * 0.5) = 101 (half rounds away); 101 * 255 / 255 = 101, 101 * 100 / 255 = 39.
    const std::uint8_t* p = picture.pixels.data() + (1 * 4 + 1) * 4;
    EXPECT_EQ(p[0], 101);
    EXPECT_EQ(p[1], 39);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 77);             // the picture's alpha stays
    EXPECT_EQ(picture.pixels[0], 0); // outside the overlay
    // Clipped to the project frame: nothing lands outside it.
    montage::RgbaFrame clipped = picture;
    // The copy carries the first blend's pixels, which would make the checks below pass or fail
    // for the wrong reason.
    std::fill(clipped.pixels.begin(), clipped.pixels.end(), 0);
    blend_overlay(clipped, overlay, 1, 1, QRect(0, 0, 2, 2), 1.0, 0);
    // The overlay covers columns and rows 1..2 and the project frame 0..1, so pixel (1, 1) is the
    // only one they share; (2, 2) is under the overlay but outside the frame.
    EXPECT_NE(clipped.pixels[(1 * 4 + 1) * 4], 0);
    EXPECT_EQ(clipped.pixels[(2 * 4 + 2) * 4], 0);
    // Turned half a circle, the overlay still covers its own square.
    montage::RgbaFrame turned = clipped;
    std::fill(turned.pixels.begin(), turned.pixels.end(), 0);
    blend_overlay(turned, overlay, 1, 1, QRect(0, 0, 4, 4), 1.0, 180);
    EXPECT_NE(turned.pixels[(2 * 4 + 2) * 4], 0);
    EXPECT_EQ(turned.pixels[0], 0);
}

// Runs the window's preview requests without a real frame window. The worker posts its result to
// the mailbox, Target receives it while the test pumps events, and window_proc takes it in. A test
// therefore calls bind, requests with refresh_preview, then pumps until the result counter moves.
class PreviewWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<MontageWindow>(nullptr);
        window->mailbox = platform::Mailbox(&target);
        window->worker_services.open_decoder = fake_decoders(log);
    }
    void TearDown() override { window.reset(); }
    // The count is read before any events are pumped for the request, so a result that was already
    // taken in cannot end the wait.
    bool wait_result(int before) {
        return pump_until([&] {
            // The frame would pass results on to the window procedure; here the test does.
            return window->preview_results > before;
        });
    }
    // Stands in for the frame: takes private event 10 and hands it to the window.
    struct Target : QObject {
        // Points to the test's raw pointer, not to the window, so a test that deletes the window
        // can set raw to null and Target stops delivering.
        MontageWindow** window = nullptr;
        int events = 0;
        bool event(QEvent* e) override {
            if (e->type() == platform::private_event_type(montage_message::kPreviewReady)) {
                // Counted before the window is looked at, so a result posted for a deleted window
                // is noticed too.
                ++events;
                if (window && *window)
                    (*window)->window_proc(e);
                return true;
            }
            return QObject::event(e);
        }
    };
    Target target;
    MontageWindow* raw = nullptr;
    // Shared with the fake decoders, which record here what they open and decode and obey hold.
    std::shared_ptr<DecoderLog> log = std::make_shared<DecoderLog>();
    // Declared last and so destroyed first, while the target and the log it uses still exist.
    std::unique_ptr<MontageWindow> window;
    // Needed before waiting for a result: without it Target counts the event but passes it to no
    // window, and wait_result runs out of time.
    void bind() {
        raw = window.get();
        target.window = &raw;
    }
};

TEST_F(PreviewWindow, EmptyTimelineSaysSoWithoutAThread) {
    bind();
    window->refresh_preview();
    EXPECT_EQ(window->canvas_picture.message, "Select a clip on the timeline.");
    // Not joinable means that no worker was started: the message is set directly by the request.
    EXPECT_FALSE(window->preview.thread.joinable());
    EXPECT_FALSE(window->preview.shared);
}

// Playheads 2.0 and 5.0 sit exactly on the end of a gap and the start of a clip. Both must show
// the clip, so a gap includes its start but not its end.
TEST_F(PreviewWindow, GapsAreBlankAndTheirEndsBelongToTheNextClip) {
    bind();
    window->project = project_of({"/media/a.mp4", "/media/b.mp4"});
    window->project.timeline_leading_gap = 2.0;
    window->project.timeline_gap[0] = 1.0; // a: 2..4, gap 4..5, b: 5..7
    window->playhead = 0;
    window->refresh_preview();
    EXPECT_TRUE(window->canvas_picture.blank);
    EXPECT_TRUE(window->canvas_picture.message.isEmpty());
    EXPECT_FALSE(window->preview.thread.joinable());

    window->playhead = 2.0;
    int before = window->preview_results;
    window->refresh_preview();
    EXPECT_FALSE(window->canvas_picture.blank);
    ASSERT_TRUE(wait_result(before));
    // The path opened last tells which clip the playhead was resolved to.
    EXPECT_EQ(log->opened.back(), "/media/a.mp4");

    window->playhead = 4.5;
    window->refresh_preview();
    EXPECT_TRUE(window->canvas_picture.blank);

    window->playhead = 5.0;
    before = window->preview_results;
    window->refresh_preview();
    EXPECT_FALSE(window->canvas_picture.blank);
    ASSERT_TRUE(wait_result(before));
    EXPECT_EQ(log->opened.back(), "/media/b.mp4");
    EXPECT_EQ(window->canvas_picture.size, QSize(960, 540)); // no canvas: 960 x 540
    EXPECT_EQ(window->canvas_picture.bitmap.format(), kPreviewImageFormat);
}

// The clips are 2 s long, so 0.5, 2.5 and 4.5 fall into the first, second and third. The first is
// answered at once without a thread; the second fails only when the worker tries to open it, which
// is why that result has to be waited for.
TEST_F(PreviewWindow, MessagesForMissingSourcesThenANormalClip) {
    bind();
    window->project = project_of({"", "/media/missing.mp4", "/media/c.mp4"});
    window->playhead = 0.5;
    window->refresh_preview();
    EXPECT_EQ(window->canvas_picture.message, "The selected clip has no source file.");
    EXPECT_FALSE(window->preview.thread.joinable());

    window->playhead = 2.5;
    int before = window->preview_results;
    window->refresh_preview();
    ASSERT_TRUE(wait_result(before));
    EXPECT_EQ(window->canvas_picture.message, "cannot open input '/media/missing.mp4'");
    // A failed request leaves an invalid size, not that of an earlier picture.
    EXPECT_EQ(window->canvas_picture.size, QSize());

    window->playhead = 4.5;
    before = window->preview_results;
    window->refresh_preview();
    ASSERT_TRUE(wait_result(before));
    // The error of the previous request must not stay over a good picture.
    EXPECT_TRUE(window->canvas_picture.message.isEmpty());
    EXPECT_EQ(window->canvas_picture.size, QSize(960, 540));
}

TEST_F(PreviewWindow, TheNewestOfRequestsMadeDuringAHeldDecodeIsRendered) {
    bind();
    window->project = project_of({"/media/a.mp4"}, 10.0);
    log->hold = true;
    window->playhead = 1.0;
    window->refresh_preview();
    // Wait until the worker is inside the first decode. Otherwise the later requests could replace
    // 1.0 before it was begun, and the log would not start with it.
    ASSERT_TRUE(pump_until([&] { return log->waiting == 1; }));
    window->playhead = 2.0;
    window->refresh_preview();
    window->playhead = 3.0;
    window->refresh_preview();
    const int before = window->preview_results;
    log->hold = false;
    ASSERT_TRUE(pump_until([&] {
        std::lock_guard lock(log->mutex);
        return log->decoded.size() >= 2 && window->preview_results > before;
    }));
    // Time for a decode that should not happen: had 2.0 been queued instead of replaced, it would
    // show up in the log by now.
    pump_for(50);
    std::lock_guard lock(log->mutex);
    ASSERT_EQ(log->decoded.size(), 2u);
    EXPECT_DOUBLE_EQ(log->decoded[0], 1.0);
    EXPECT_DOUBLE_EQ(log->decoded[1], 3.0);
}

TEST_F(PreviewWindow, OverlaysGiveTheirRectanglesAndTheSelection) {
    bind();
    window->project = project_of({"/media/a.mp4"}, 10.0);
    VideoOverlay shown;
    shown.source = "/media/pip.mp4";
    shown.start = 0;
    shown.out = 5;
    shown.source_duration = 5;
    shown.width = 0.5;
    // x places the overlay within the free width: 889 - 445 = 444 pixels remain, all of them to
    // its left at 1, so its left edge is 55 + 444 = 499.
    shown.x = 1;
    shown.y = 0;
    VideoOverlay later = shown;
    later.start = 8;
    window->project.video_overlays = {shown, later};
    window->preview_canvas_override = QSize(1000, 500);
    window->selection.overlay = 1; // not visible at the playhead
    window->playhead = 1.0;
    const int before = window->preview_results;
    window->refresh_preview();
    ASSERT_TRUE(wait_result(before));
    ASSERT_EQ(window->canvas_picture.overlay_rects.size(), 2u);
    // Project frame 889 x 500 at 55; the overlay 445 wide (half of it), 445 x 250 at the right.
    EXPECT_EQ(window->canvas_picture.overlay_rects[0], QRect(499, 0, 445, 250));
    // An overlay outside its time keeps its place in the list with a null rectangle, so the
    // indices still match the project's overlays.
    EXPECT_TRUE(window->canvas_picture.overlay_rects[1].isNull());
    EXPECT_EQ(window->canvas_picture.overlay_index, -1);
    EXPECT_TRUE(window->canvas_picture.overlay_rect.isNull());
}

// The decode is held for good, so the window can only go away if its destructor cancels the work.
TEST_F(PreviewWindow, DeletedDuringAHeldDecodeWithoutWaitingOrPosting) {
    bind();
    window->project = project_of({"/media/a.mp4"});
    log->hold = true;
    window->refresh_preview();
    ASSERT_TRUE(pump_until([&] { return log->waiting == 1; }));
    QElapsedTimer clock;
    clock.start();
    window.reset();
    // Set before events are pumped again, so a late result would find no window to be passed to.
    raw = nullptr;
    // The held decode never ends: a destructor that waited for it would not return at all. The
    // bound only leaves room for a busy machine.
    EXPECT_LT(clock.elapsed(), 10000);
    // No decoder is still held, and the count of living ones below shows that none outlived the
    // window either.
    EXPECT_EQ(log->waiting, 0);
    pump_for(30);
    EXPECT_EQ(target.events, 0);
    EXPECT_EQ(log->alive, 0);
}

// RGBA rows become opaque pixels of the same colour, an odd last column included, in an image
// reused while its size stays.
TEST(PreviewImage, CopiesRgbaRowsAsOpaquePixels) {
    // The alphas vary, 0 included, because the colour must be copied as it is: multiplying by
    // alpha would turn the first pixel black.
    const std::vector<std::uint8_t> rgba = {10,  20, 30, 0, 200, 100, 50, 128, 1, 2, 3,   255,
                                            255, 0,  0,  7, 0,   255, 0,  0,   0, 0, 255, 9};
    QImage image;
    ASSERT_TRUE(copy_into_preview_image(image, rgba.data(), 3, 2));
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.format(), kPreviewImageFormat);
    for (int i = 0; i < 6; ++i) {
        const std::uint8_t* px = rgba.data() + 4 * i;
        EXPECT_EQ(image.pixel(i % 3, i / 3), qRgba(px[0], px[1], px[2], 255)) << i;
    }
    const qint64 key = image.cacheKey();
    const std::vector<std::uint8_t> grey(3 * 2 * 4, 90);
    ASSERT_TRUE(copy_into_preview_image(image, grey.data(), 3, 2));
    // The upper half of Qt's cache key identifies the image data and the lower half counts changes
    // to it. Writing changes the lower half, so only the upper one can show that no new image was
    // made.
    EXPECT_EQ(image.cacheKey() >> 32, key >> 32); // the same image, written over
    EXPECT_EQ(image.pixel(2, 1), qRgb(90, 90, 90));
}

TEST_F(PreviewWindow, RealFrameFromMediaMadeHere) {
    bind();
    // Replaces the fake decoders from SetUp, and has to come before the request that uses them.
    window->worker_services = default_worker_services(true);
    window->project = project_of({vemo::testing::clip_mp4()}, 2.0);
    window->preview_canvas_override = QSize(640, 360);
    window->playhead = 1.0;
    const int before = window->preview_results;
    window->refresh_preview();
    ASSERT_TRUE(wait_result(before));
    EXPECT_TRUE(window->canvas_picture.message.isEmpty())
        << window->canvas_picture.message.toStdString();
    EXPECT_EQ(window->canvas_picture.size, QSize(640, 360));
    EXPECT_NEAR(window->canvas_picture.source_aspect, 4.0 / 3.0, 0.01);
    // 320 x 240 fitted into the 16:9 frame: black bars at the sides, picture in the middle.
    const QRgb side = window->canvas_picture.bitmap.pixel(2, 180);
    // A sum of 0 means that each channel is 0. At 360 high a 4:3 picture is 480 wide, which leaves
    // bars of 80 on both sides; column 2 is in the left one.
    EXPECT_EQ(qRed(side) + qGreen(side) + qBlue(side), 0);
    EXPECT_EQ(qAlpha(window->canvas_picture.bitmap.pixel(320, 180)), 255);
}

} // namespace
} // namespace vemo::gui
