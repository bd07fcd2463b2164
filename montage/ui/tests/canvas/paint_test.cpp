// Pixel probes of the painted canvas: the level meter and trim bar by size, items too faint to
// draw, no boxes during playback, the drawing hint in both reading directions and the message
// shown without a frame.
#include "montage/ui/tests/canvas/fixture.h"

#include "montage/model/vocabulary.h"
#include "shell/ui_text.h"

namespace vemo::gui::canvas_test {
namespace {

constexpr QRgb kAccent = 0x2F81F7; // (47, 129, 247)

class CanvasPaint : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        size_canvas(640, 360);
    }
};

TEST_F(CanvasPaint, MeterOnlyOnACanvasAbove150By70Dip) {
    struct Case {
        int w, h;
        bool shown;
    };
    for (const Case& c :
         {Case{151, 71, true}, Case{150, 200, false}, Case{300, 70, false}, Case{400, 300, true}}) {
        size_canvas(c.w, c.h);
        load(one_clip_project());
        editor->playing = true; // as playback leaves it, without its thread
        editor->meter.has_audio = true;
        editor->meter.level = 0.5;
        editor->meter.peak = 0.6;
        const QImage image = shot();
        editor->playing = false;
        // Inside the panel, left of its label: the panel colour.
        const QRect panel_strip(12, c.h - 10 - 30, 4, 10);
        EXPECT_EQ(count_colour(image, qRgb(24, 27, 32), panel_strip) > 0, c.shown)
            << c.w << "x" << c.h;
    }
}

TEST_F(CanvasPaint, TrimBarFrom160By90DipAndAboveFiftyMilliseconds) {
    struct Case {
        int w, h;
        double duration;
        bool shown;
    };
    for (const Case& c : {Case{160, 90, 1.0, true}, Case{159, 90, 1.0, false},
                          Case{320, 180, 0.05, false}, Case{320, 180, 0.06, true}}) {
        size_canvas(c.w, c.h);
        MontageProject p = one_clip_project();
        p.clips[0].source_duration = c.duration;
        p.clips[0].out = 0; // plays to the end: the kept range is the whole source
        load(p);
        editor->selection.clip = 0;
        const QRect f = frame_rect();
        const QImage image = shot();
        const QRect bar(f.x() + 12, f.y() + f.height() - 16, f.width() - 24, 4);
        // The kept range fills the bar's middle in the accent colour.
        const QRect middle(bar.center().x() - 10, bar.y(), 20, bar.height());
        EXPECT_EQ(count_colour(image, kAccent, middle) > 0, c.shown)
            << c.w << "x" << c.h << " " << c.duration;
    }
}

TEST_F(CanvasPaint, AGraphicAtOpacityTooLowDrawsNothing) {
    MontageProject p = one_clip_project();
    Graphic g = graphic_at(0.25, 0.25, 0.5, 0.5);
    g.fill = 0xFF0000;
    g.outline_width = 0;
    g.opacity = 0.001;
    p.graphics.push_back(g);
    load(p);
    const QRect inner(300, 160, 40, 40);
    EXPECT_EQ(count_colour(shot(), qRgb(128, 128, 128), inner), 40 * 40);
    editor->project.graphics[0].opacity = 1;
    EXPECT_EQ(count_colour(shot(), qRgb(128, 128, 128), inner), 0);
}

TEST_F(CanvasPaint, NoSelectionBoxesWhilePlaying) {
    MontageProject p = one_clip_project();
    p.titles.push_back(title_text("PLAY"));
    p.graphics.push_back(graphic_at(0.1, 0.1, 0.2, 0.2));
    load(p);
    editor->selection.clip = -1; // the selected clip's trim bar is in the accent colour too
    editor->page = kTitlesPage;
    editor->selection.title = 0;
    EXPECT_GT(count_colour(shot(), kAccent), 20);
    editor->playing = true;
    EXPECT_EQ(count_colour(shot(), kAccent), 0);
    editor->page = kShapesPage;
    editor->selection.graphic = 0;
    EXPECT_EQ(count_colour(shot(), kAccent), 0);
    editor->playing = false;
    EXPECT_GT(count_colour(shot(), kAccent), 20);
}

TEST_F(CanvasPaint, DrawingHintInBothReadingDirections) {
    for (const int language : {0, kArabicLanguage}) {
        timeline_test::LanguageScope scope(language);
        MontageProject p = one_clip_project();
        p.titles.push_back(title_text("PATH"));
        load(p);
        editor->page = kTitlesPage;
        editor->selection.title = 0;
        editor->canvas_room.path_drawing = true;
        const QImage image = shot();
        const QRect bar(12, 12, 640 - 24, 32);
        EXPECT_GT(count_colour(image, qRgb(32, 32, 32), bar), 1000) << language;
        // The red text sits at the leading edge of the bar.
        const QRect left(12, 12, 200, 32), right(640 - 12 - 200, 12, 200, 32);
        const int red_left = count_near(image, qRgb(255, 69, 69), 40, left);
        const int red_right = count_near(image, qRgb(255, 69, 69), 40, right);
        if (language == 0) {
            EXPECT_GT(red_left, 20);
            EXPECT_EQ(red_right, 0);
        } else {
            EXPECT_GT(red_right, 20);
            EXPECT_EQ(red_left, 0);
        }
        editor->canvas_room.path_drawing = false;
        EXPECT_EQ(count_colour(shot(), qRgb(32, 32, 32), bar), 0);
    }
}

TEST_F(CanvasPaint, WithoutAFrameTheMessageIsShown) {
    EXPECT_EQ(ui_text(194), QStringLiteral("Select a clip on the timeline."));
    MontageProject p = one_clip_project();
    load(p);
    editor->canvas_picture.bitmap = QImage();
    editor->canvas_picture.size = QSize();
    editor->canvas_picture.message.clear();
    const QImage image = shot();
    const QRect middle(0, 160, 640, 40);
    EXPECT_GT(count_near(image, qRgb(155, 163, 173), 30, middle), 30);
    EXPECT_EQ(count_near(image, qRgb(155, 163, 173), 30, QRect(0, 0, 640, 100)), 0);
    // A blank gap shows nothing at all.
    editor->canvas_picture.blank = true;
    EXPECT_EQ(count_colour(shot(), qRgb(0, 0, 0)), 640 * 360);
}

TEST_F(CanvasPaint, TitlePathBusyBanner) {
    load(one_clip_project());
    editor->canvas_picture.blank = true;
    editor->title_path_busy = true;
    const QImage image = shot();
    EXPECT_GT(count_near(image, qRgb(255, 168, 69), 40, QRect(12, 12, 616, 40)), 20);
    EXPECT_GT(count_colour(image, qRgb(32, 32, 32), QRect(12, 12, 616, 40)), 1000);
}

TEST_F(CanvasPaint, AHugeTitleIsDrawnWithinTheCanvas) {
    MontageProject p = one_clip_project();
    p.titles.push_back(title_text(std::string(400, 'W') + " a long line at the largest size", 400));
    p.titles[0].rotation = 10;
    load(p);
    // The title's off-screen picture covers at most the canvas, so this paints at once.
    const QImage image = shot();
    EXPECT_LT(count_colour(image, qRgb(128, 128, 128)), 640 * 360);
}

TEST_F(CanvasPaint, TitlesWithoutEffectsGetTheirKindsDefault) {
    // Pixels clearly darker than the grey frame around the text: a shadow or a box.
    const auto dark_pixels = [this](TitleKind kind) {
        MontageProject p = one_clip_project();
        Title t = title_text("WWWW", 120);
        t.kind = kind;
        p.titles = {t};
        load(p);
        editor->selection.clip = -1; // the selected clip's trim bar is dark too
        const QImage image = shot();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 90)
                    ++n;
        return n;
    };
    const int opening = dark_pixels(TitleKind::opening);
    const int lower_third = dark_pixels(TitleKind::lower_third);
    EXPECT_GT(opening, 50);          // the shadow
    EXPECT_GT(lower_third, opening); // a whole box
    EXPECT_EQ(dark_pixels(TitleKind::credits), 0);
    EXPECT_EQ(dark_pixels(TitleKind::subtitle), 0);
}

TEST_F(CanvasPaint, AFadedOutTitleShowsNeitherTextNorFrame) {
    MontageProject p = one_clip_project();
    Title t = title_text("FADE", 96);
    t.entrance = TitleAnimation::fade; // fully transparent at its first instant
    p.titles = {t};
    load(p);
    editor->selection.clip = -1; // the selected clip's trim bar would cover the grey
    editor->page = kTitlesPage;
    editor->selection.title = 0;
    editor->playhead = 0;
    const QImage faded = shot();
    EXPECT_EQ(count_colour(faded, qRgb(128, 128, 128)), 640 * 360);
    editor->playhead = 5;
    const QImage shown = shot();
    EXPECT_GT(count_colour(shown, kAccent), 20);
    EXPECT_GT(count_near(shown, qRgb(255, 255, 255), 10), 100);
}

} // namespace
} // namespace vemo::gui::canvas_test
