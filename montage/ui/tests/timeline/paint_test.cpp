// The timeline's painting on a live editor, probed in grab()'s pixels against the model's x:
// ruler, selected clip's end marker, playhead, range, zoom buttons, overview thumb, thumbnails
// of a clip that plays to its end, both reading directions; plus the texts and steps it shows.
#include "montage/model/normalise.h"
#include "montage/model/timeline.h"
#include "montage/ui/tests/support/timeline_projects.h"
#include "montage/ui/tests/support/workers_fakes.h"
#include "montage/ui/timeline/paint.h"
#include "montage/ui/window/montage_window.h"
#include "montage/ui/window/playback.h"
#include "shell/bidi_text.h"
#include "shell/ui_text.h"
#include "testing/gui/scratch_data.h"

#include <QImage>
#include <QPainter>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace vemo::gui {
namespace {

using timeline_test::LanguageScope;
using timeline_test::project_of;

// "r,g,b" of a pixel, so a failed probe prints the colour it found.
std::string rgb_at(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," +
           std::to_string(c.blue());
}

class TimelinePaint : public ::testing::Test {
protected:
    void SetUp() override {
        editor = std::make_unique<MontageWindow>(nullptr);
        editor->suppress_recovery_offer = true;
        ASSERT_TRUE(editor->create());
        ASSERT_TRUE(editor->timeline);
        editor->install_project(project_of({4, 6})); // 10 s
        // A hidden frame lays itself out at its first grab: let that happen before the probes
        // size the timeline.
        editor->window()->grab();
        editor->timeline->grab();
        timeline_test::size_timeline(*editor, 1000, 260);
    }
    QImage shot() {
        timeline_test::size_timeline(*editor, 1000, 260);
        return editor->timeline->grab().toImage();
    }
    int x_of(double t) const {
        return editor->timeline_room.timeline_x_of_time(
            t, editor->timeline_room.timeline_track_area());
    }
    // The timeline painted for `dirty` (all of it when empty) on magenta.
    QImage paint_region(QSize size, const QRegion& dirty) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(255, 0, 255));
        QPainter painter(&image);
        paint_timeline(editor->timeline_room, painter, size, dirty);
        return image;
    }
    TimelineRect row(int r) const {
        const TimelineMetrics m = editor->timeline_room.timeline_layout();
        const int top = track_row_top(*editor->timeline_room.timeline_row_state, r, m.tracks_top,
                                      m.row0_height, m.row_height, m.row5_height, m.row_gap);
        return {m.header_width, top, 990, top + (r == 0 ? m.row0_height : m.row_height)};
    }

    testing::ScratchData data;
    std::unique_ptr<MontageWindow> editor;
};

TEST_F(TimelinePaint, RulerMarkerPlayheadAndRangeSitAtTheModelsX) {
    editor->selection.clip = 0;
    editor->playhead = 3.3;
    editor->timeline_room.range.active = true;
    editor->timeline_room.range.start = 6;
    editor->timeline_room.range.end = 8;
    const QImage image = shot();
    ASSERT_EQ(image.width(), 1000);
    const TimelineMetrics m = editor->timeline_room.timeline_layout();
    const int band_bottom = m.ruler_top + m.ruler_height;
    // Between ticks, below the labels and above the base line.
    EXPECT_EQ(rgb_at(image, x_of(1.62), band_bottom - 3), "61,43,88");
    EXPECT_EQ(rgb_at(image, x_of(4), row(0).top + 2), "227,179,65");
    EXPECT_EQ(rgb_at(image, x_of(0) + 1, row(0).top + 1), "46,160,67");
    EXPECT_EQ(rgb_at(image, x_of(3.3), row(3).top + 3), "76,150,255");
    EXPECT_EQ(rgb_at(image, x_of(6) + 2, m.ruler_top + 1), "255,107,107");
    EXPECT_EQ(rgb_at(image, x_of(6), row(4).top + 4), "255,107,107");
    // Outside the range the band keeps its colour.
    EXPECT_EQ(rgb_at(image, x_of(8.6), m.ruler_top + 1), "61,43,88");
    // The header column stays at the left, beside the rows.
    EXPECT_EQ(rgb_at(image, 50, 2), "36,39,43");
}

TEST_F(TimelinePaint, ArabicMirrorsTheTimeAxis) {
    LanguageScope arabic(kArabicLanguage);
    editor->selection.clip = 0;
    editor->playhead = 3.3;
    const QImage image = shot();
    ASSERT_GT(x_of(0), x_of(4)); // right to left
    EXPECT_EQ(rgb_at(image, x_of(4), row(0).top + 2), "227,179,65");
    EXPECT_EQ(rgb_at(image, x_of(3.3), row(3).top + 3), "76,150,255");
    EXPECT_EQ(rgb_at(image, x_of(3.3), 20), "76,150,255");
    EXPECT_EQ(rgb_at(image, x_of(1.62), 24), "61,43,88");
}

TEST_F(TimelinePaint, ZoomButtonsAndOverviewFollowTheZoom) {
    EXPECT_EQ(zoom_button_label(0, 1), QString(QChar(0x2212)));
    EXPECT_EQ(zoom_button_label(1, 1), QStringLiteral("+"));
    EXPECT_EQ(zoom_button_label(2, 1), QStringLiteral("100%"));
    EXPECT_EQ(zoom_button_label(2, 2.5), QStringLiteral("250%"));

    const TimelineRect out = editor->timeline_room.timeline_button_rect(0);
    const TimelineRect in = editor->timeline_room.timeline_button_rect(1);
    const TimelineRect overview = editor->timeline_room.timeline_overview_rect();
    const int overview_y = (overview.top + overview.bottom) / 2;
    QImage image = shot();
    // Inactive faces at zoom 1 (the zoom-in button is active: 10 s allow zooming in).
    EXPECT_EQ(rgb_at(image, out.left + 3, out.top + 4), "43,47,53");
    EXPECT_EQ(rgb_at(image, in.left + 3, in.top + 4), "74,54,106");
    EXPECT_EQ(rgb_at(image, (overview.left + overview.right) / 2, overview_y), "36,39,43");
    // The inactive "−" is drawn in the header grey (anti-aliased), never in the active white.
    const auto brightest_red = [&](const TimelineRect& r) {
        int red = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                red = std::max(red, image.pixelColor(x, y).red());
        return red;
    };
    EXPECT_GT(brightest_red(out), 100);
    EXPECT_LE(brightest_red(out), 160);
    EXPECT_GT(brightest_red(in), 200);

    editor->timeline_room.set_timeline_zoom(4, 0, 0);
    image = shot();
    EXPECT_EQ(rgb_at(image, out.left + 3, out.top + 4), "74,54,106");
    EXPECT_EQ(rgb_at(image, overview.left + 3, overview_y), "139,112,176");
    // The thumb covers a quarter of the bar; beyond it the bar's own fill.
    EXPECT_EQ(rgb_at(image, overview.left + overview.width() * 3 / 4, overview_y), "43,47,53");
}

TEST_F(TimelinePaint, ThumbnailsOfAClipPlayingToItsEndWalkThroughTheSource) {
    MontageProject project;
    Clip clip = timeline_test::clip_of("long", 60);
    clip.out = 0; // to the end of its 60 s source
    project.clips.push_back(clip);
    normalise_project(project);
    editor->install_project(project);
    const std::filesystem::path source = editor->project.clips[0].source;
    // One colour per part of the source; each tile shows the nearest cached picture.
    const std::array<std::pair<std::int64_t, QColor>, 3> pictures = {
        std::pair{0LL, QColor(200, 30, 30)},
        {30000LL, QColor(30, 200, 30)},
        {59000LL, QColor(30, 30, 200)}};
    for (const auto& [ms, colour] : pictures) {
        CachedThumbnail t;
        t.bitmap = QImage(192, 108, QImage::Format_RGBX8888);
        t.bitmap.fill(colour);
        t.width = 192;
        t.height = 108;
        editor->thumbnail_cache[source][ms] = t;
    }
    const QImage image = shot();
    const int y = row(0).top + 6;
    const QColor first = image.pixelColor(x_of(1) + 2, y);
    const QColor middle = image.pixelColor(x_of(30) + 2, y);
    const QColor last = image.pixelColor(x_of(58.5), y);
    EXPECT_GT(first.red(), 150);
    EXPECT_GT(middle.green(), 150);
    EXPECT_GT(last.blue(), 150);
}

TEST_F(TimelinePaint, ADraggedTransitionGreysItsChipAndShowsItsGhostAtTheDrop) {
    MontageProject project = project_of({4, 4, 4, 4, 4, 4});
    project.transitions[2].push_back(timeline_test::transition_of(1, 0.5));
    normalise_project(project);
    editor->install_project(project);
    editor->selection.transition_boundary = 2;
    editor->selection.transition_index = 0;
    editor->timeline_room.timeline_drag.mode = 7; // moving a transition
    editor->timeline_room.drag_item = 2;
    editor->timeline_room.timeline_drag.transition_drop_boundary = 4;
    const QImage image = shot();
    const TimelineRect r = row(1);
    const auto spans = clip_start_times(editor->project);
    const double overlap = transition_overlap(editor->project, 2);
    const int chip_centre = x_of(spans[2].end - overlap / 2);
    EXPECT_EQ(rgb_at(image, chip_centre - 60, r.top + 1), "59,62,71");
    const int ghost_centre = x_of(spans[4].end - transition_overlap(editor->project, 4) / 2);
    EXPECT_EQ(rgb_at(image, ghost_centre - 85, r.top + 1), "39,107,208");
    // Without the drag the chip is the selected one's blue and no ghost is drawn.
    editor->timeline_room.timeline_drag.mode = 0;
    const QImage still = shot();
    EXPECT_EQ(rgb_at(still, chip_centre - 60, r.top + 1), "47,98,158");
    EXPECT_EQ(rgb_at(still, ghost_centre - 85, r.top + 1), "84,61,112");
}

TEST_F(TimelinePaint, MultiSelectedAudioOverlaysAndGraphicsAreDrawnSelected) {
    MontageProject project = project_of({4, 6});
    for (double start : {1.0, 6.0}) {
        AudioClip a;
        a.source = "/nowhere/sound.wav";
        a.start = start;
        a.out = 2;
        a.fade_in = 0.5; // gives row 6 a caption
        project.audio_clips.push_back(a);
        VideoOverlay o;
        o.source = "/nowhere/picture.mp4";
        o.start = start;
        o.out = 2;
        o.volume = 0;
        project.video_overlays.push_back(o);
        Graphic g;
        g.start = start;
        g.end = start + 2;
        project.graphics.push_back(g);
    }
    normalise_project(project);
    editor->install_project(project);
    editor->selection.audio = 0;
    editor->selection.overlay = 0;
    editor->selection.graphic = 0;
    editor->selection.multi_audio = {0, 1};
    editor->selection.multi_overlays = {0, 1};
    editor->selection.multi_graphics = {0, 1};
    const QImage image = shot();
    const std::string selected = "47,98,158", marker = "245,215,110";
    for (int r : {6, 7, 9}) {
        SCOPED_TRACE(r);
        const int y = row(r).top + 3;
        EXPECT_EQ(rgb_at(image, x_of(1.5), y), selected); // the primary
        EXPECT_EQ(rgb_at(image, x_of(6.5), y), selected); // the other one of the selection
    }
    // Row 5 marks a selected audio clip's ends over its label chip.
    EXPECT_EQ(rgb_at(image, x_of(1), row(5).top + 3), marker);
    EXPECT_EQ(rgb_at(image, x_of(6), row(5).top + 3), marker);
    // Out of the multi-selection the second is drawn in its own colour again.
    editor->selection.multi_audio.clear();
    editor->selection.multi_overlays.clear();
    editor->selection.multi_graphics.clear();
    const QImage single = shot();
    for (int r : {6, 7, 9}) {
        SCOPED_TRACE(r);
        EXPECT_NE(rgb_at(single, x_of(6.5), row(r).top + 3), selected);
    }
    EXPECT_NE(rgb_at(single, x_of(6), row(5).top + 3), marker);
}

TEST_F(TimelinePaint, ClampsTheRowScrollAndATinyViewShowsOnlyTheBackground) {
    editor->timeline_room.timeline_row_state->vertical_scroll = 5000;
    shot();
    const TimelineMetrics m = editor->timeline_room.timeline_layout();
    EXPECT_EQ(editor->timeline_room.timeline_row_state->vertical_scroll,
              timeline_max_vertical_scroll(*editor->timeline_room.timeline_row_state, m.tracks_top,
                                           260 - 22, m.row0_height, m.row_height, m.row5_height,
                                           m.row_gap));
    editor->timeline_room.timeline_row_state->vertical_scroll = -4;
    shot();
    EXPECT_EQ(editor->timeline_room.timeline_row_state->vertical_scroll, 0);

    editor->timeline->resize(300, 40); // too low for one row
    const QImage tiny = editor->timeline->grab().toImage();
    for (int y = 0; y < tiny.height(); y += 5)
        for (int x = 0; x < tiny.width(); x += 7)
            ASSERT_EQ(rgb_at(tiny, x, y), "36,39,43") << x << "," << y;
}

// A playback frame repaints only a few strips: inside them every pixel is that of a whole
// paint, whatever was culled outside, and the thumbnails asked for are the whole paint's.
TEST_F(TimelinePaint, APartialPaintDrawsItsRegionAsAWholePaintAndAsksForTheSameThumbnails) {
    // The thumbnail worker holds its first decode, so the waiting requests stay to be read; the
    // fixture's editor has started its worker already, so this one gets its own.
    auto log = std::make_shared<testing_workers::DecoderLog>();
    log->hold = true;
    editor = std::make_unique<MontageWindow>(nullptr);
    editor->suppress_recovery_offer = true;
    editor->worker_services.open_decoder = testing_workers::fake_decoders(log);
    ASSERT_TRUE(editor->create());
    MontageProject project = project_of({4, 6});
    project.clips[1].keyframes.push_back(ClipKeyframe{});
    project.clips[1].keyframes.back().time = 1.5;
    project.titles.push_back(Title{});
    project.titles.back().text = "Partial";
    project.titles.back().start = 2;
    project.titles.back().end = 7;
    normalise_project(project);
    editor->install_project(project);
    editor->window()->grab();
    timeline_test::size_timeline(*editor, 1000, 260);
    for (const Clip& clip : editor->project.clips) {
        Waveform wave;
        wave.duration_s = 10;
        for (int i = 0; i < 400; ++i)
            wave.peaks.push_back(0.2f + 0.7f * static_cast<float>(i % 13) / 13.0f);
        editor->waveform_cache[clip.source] = wave;
    }
    // The first clip's thumbnails are cached at other times than the tiles', so each tile both
    // draws a neighbour and asks for its own; the second clip has none.
    CachedThumbnail t;
    t.bitmap = QImage(192, 108, QImage::Format_RGBX8888);
    t.bitmap.fill(QColor(200, 60, 30));
    t.width = 192;
    t.height = 108;
    editor->thumbnail_cache[editor->project.clips[0].source][1] = t;
    editor->selection.clip = 1;
    editor->playhead = 4.7;
    editor->playing = true;
    editor->meter.has_audio = true;
    editor->meter.level = 0.5;
    for (int i = 0; i < 40; ++i)
        editor->meter.envelope.push_back(LevelPoint{3.0 + i * 0.04, -0.3f, 0.3f});
    const auto waiting = [&] {
        std::vector<ThumbnailRequest> requests;
        if (editor->thumbnail_shared) {
            std::lock_guard lock(editor->thumbnail_shared->mutex);
            requests.assign(editor->thumbnail_shared->requests.begin(),
                            editor->thumbnail_shared->requests.end());
            if (editor->thumbnail_shared->in_progress)
                requests.insert(requests.begin(), *editor->thumbnail_shared->in_progress);
        }
        return requests;
    };
    const QSize size(1000, 260);
    const auto paint = [&](const QRegion& dirty) { return paint_region(size, dirty); };
    // Stopped, a paint asks for the missing thumbnails.
    editor->playing = false;
    paint(QRegion());
    // The preview worker's decode is held too; the thumbnail worker's is the one to wait for.
    const auto decoding = [&] {
        std::lock_guard lock(editor->thumbnail_shared->mutex);
        return editor->thumbnail_shared->in_progress.has_value();
    };
    ASSERT_TRUE(editor->thumbnail_shared);
    for (int i = 0; i < 2000 && !decoding(); ++i)
        QThread::msleep(5);
    ASSERT_TRUE(decoding());
    const std::vector<ThumbnailRequest> asked = waiting();
    ASSERT_GE(asked.size(), 2u);
    editor->playing = true;
    const QImage whole = paint(QRegion());

    const TimelineRect wave = row(kWaveformRow);
    const int px = x_of(4.7);
    QRegion strips(wave.left, wave.top, wave.width(), wave.height());
    strips += QRect(px - 8, 0, 17, size.height());
    strips += QRect(x_of(2.2), row(0).top, 30, row(0).height()); // inside the first clip's tiles
    // Edges of what reaches beyond its block: the first clip's end handle, a keyframe diamond.
    strips += QRect(x_of(4) + 5, 0, 6, size.height());
    strips += QRect(x_of(5.5) + 3, row(0).top, 5, row(0).height());
    const QImage partial = paint(strips);
    int compared = 0;
    for (const QRect& r : strips)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x, ++compared)
                ASSERT_EQ(partial.pixel(x, y), whole.pixel(x, y)) << "at " << x << "," << y;
    EXPECT_GT(compared, 5000);
    // Playing, the paints showed the nearest thumbnails and dropped the waiting requests; once
    // stopped, a paint that meets no clip at all asks for every missing thumbnail again.
    EXPECT_EQ(waiting(), std::vector<ThumbnailRequest>{asked.front()});
    editor->playing = false;
    paint(QRegion(wave.left, wave.top, wave.width(), wave.height()));
    EXPECT_EQ(waiting(), asked);
    log->hold = false;
}

// Playback repaints only the region a frame changes: painting that region of the new state over
// a whole paint of the old one gives the whole paint of the new state, for a step within a
// clip, a step into an audio clip whose caption follows the playhead, and a jump back.
TEST_F(TimelinePaint, APlaybackFramesRegionHoldsEverythingTheFrameChanges) {
    MontageProject project = project_of({4, 6});
    AudioClip music;
    music.source = "/media/voice.wav";
    music.start = 5;
    music.out = 3;
    music.volume_keyframes = {VolumeKeyframe{0, 0.2}, VolumeKeyframe{3, 1.6}};
    project.audio_clips.push_back(music);
    normalise_project(project);
    editor->install_project(project);
    timeline_test::size_timeline(*editor, 1000, 260);
    for (const auto& source : {editor->project.clips[0].source, editor->project.clips[1].source,
                               editor->project.audio_clips[0].source}) {
        Waveform wave;
        wave.duration_s = 10;
        for (int i = 0; i < 400; ++i)
            wave.peaks.push_back(0.2f + 0.7f * static_cast<float>(i % 13) / 13.0f);
        editor->waveform_cache[source] = wave;
    }
    editor->playing = true;
    editor->meter.has_audio = true;
    const QSize size(1000, 260);
    const auto play_to = [&](double t) {
        editor->playhead = t;
        editor->meter.level = 0.3 + 0.05 * std::fmod(t * 7, 5);
        editor->meter.envelope.clear();
        for (double p = std::max(t - kLevelEnvelopeSeconds, 0.0); p <= t; p += 1.0 / 60)
            editor->meter.envelope.push_back(
                LevelPoint{p, static_cast<float>(-0.1 - 0.2 * std::sin(p * 9)), 0.35f});
    };
    const auto paint = [&](const QRegion& dirty) { return paint_region(size, dirty); };
    const struct {
        double from, to;
        bool narrow; // a frame's step outside the audio clip: a band about the playhead
    } steps[] = {{2.5, 2.5 + 1.0 / 30, true}, {4.98, 5.03, false}, {6.2, 4.1, false}};
    for (const auto& step : steps) {
        play_to(step.from);
        const QImage before = paint(QRegion());
        play_to(step.to);
        const QImage after = paint(QRegion());
        const QRegion dirty = playback_timeline_dirty(*editor, step.from);
        if (step.narrow)
            EXPECT_LT(dirty.boundingRect().width(), size.width() / 3) << step.from;
        // The widget shows the partial paint only inside the region.
        const QImage partial = paint(dirty);
        int wrong = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QImage& shown = dirty.contains(QPoint(x, y)) ? partial : before;
                wrong += shown.pixel(x, y) != after.pixel(x, y);
            }
        EXPECT_EQ(wrong, 0) << step.from << " -> " << step.to;
    }
    editor->playing = false;
}

TEST(TimelinePaintText, RulerTimesAndSteps) {
    struct Case {
        double t;
        bool tenths;
        const char* text;
    };
    for (const Case& c :
         {Case{12.5, true, "0:12.5"}, Case{3725, false, "1:02:05"}, Case{0, false, "0:00"},
          Case{-3, false, "0:00"}, Case{59.25, true, "0:59.3"}, Case{600, false, "10:00"}})
        EXPECT_EQ(format_ruler_time(c.t, c.tenths), QString::fromUtf8(c.text)) << c.t;
    EXPECT_EQ(ruler_major_step(10, 1000, 96), 1);     // 72 px stand for 0.72 s
    EXPECT_EQ(ruler_major_step(7200, 1000, 96), 600); // 518 s
    EXPECT_EQ(ruler_major_step(0.5, 1000, 96), 0.1);
    EXPECT_EQ(ruler_major_step(1e7, 1000, 96), 14400);
    EXPECT_EQ(ruler_major_step(10, 0, 96), 900); // a width of 0 counts as 1 px
}

TEST(TimelinePaintText, ThumbnailTimesStayInTheClipsSourceSpan) {
    Clip to_end;
    to_end.in = 2;
    to_end.out = 0;
    to_end.source_duration = 60;
    // Tiles along a clip that plays to its end read different source times.
    EXPECT_EQ(thumbnail_tile_time_ms(to_end, 0, 58, 0, 2, 1), 3000);
    EXPECT_EQ(thumbnail_tile_time_ms(to_end, 0, 58, 30, 2, 1), 33000);
    // The last tile stops 50 ms before the source ends, then rounds to the quantum.
    EXPECT_EQ(thumbnail_tile_time_ms(to_end, 0, 58, 57.9, 2, 0.04), 59960);
    Clip cut = to_end;
    cut.out = 10;
    cut.speed = 2;
    EXPECT_EQ(thumbnail_tile_time_ms(cut, 5, 9, 8, 2, 0.5), 9000);
    // A span running past the out point shows the out point.
    EXPECT_EQ(thumbnail_tile_time_ms(cut, 5, 12, 10, 2, 0.5), 10000);
    EXPECT_EQ(thumbnail_quantum(0.03), 0.04);
    EXPECT_EQ(thumbnail_quantum(7), 10);
    EXPECT_EQ(thumbnail_quantum(1e6), 600);
}

TEST(TimelinePaintText, CaptionsOfTheSummaryRowsAndChips) {
    MontageProject project = project_of({4});
    project.audio.fade_in = 0;
    project.audio.fade_out = 0;
    EXPECT_EQ(music_row_caption(project), QStringLiteral("Clip audio"));
    project.audio.fade_out = 2;
    EXPECT_EQ(music_row_caption(project), QStringLiteral("Clip audio · Fade in 0.0s / out 2.0s"));
    project.audio.music = "/music/song.mp3";
    project.audio.duck = true;
    project.audio.music_volume = 0.25;
    const QString music = music_row_caption(project);
    EXPECT_TRUE(music.startsWith(ui_text(171) + QStringLiteral(": song.mp3")))
        << music.toStdString();
    EXPECT_TRUE(music.contains(QStringLiteral(" · Duck · "))) << music.toStdString();
    EXPECT_TRUE(music.endsWith(QStringLiteral(" 25%"))) << music.toStdString();
    EXPECT_EQ(music_row_caption(MontageProject{}), QString());

    // Right to left a name keeps its own order after its number, and the English title literal
    // reads as one left-to-right run.
    EXPECT_EQ(numbered_caption(2, QStringLiteral("a.mp4")), QStringLiteral("2: a.mp4"));
    EXPECT_EQ(title_caption(1, QStringLiteral("Hi")), QStringLiteral("Text 1: Hi"));
    {
        timeline_test::LanguageScope arabic(kArabicLanguage);
        EXPECT_EQ(numbered_caption(2, QStringLiteral("a.mp4")),
                  QStringLiteral("2: ") + isolated(QStringLiteral("a.mp4")));
        EXPECT_EQ(title_caption(1, QStringLiteral("Hi")),
                  isolated_ltr(QStringLiteral("Text 1: ") + isolated(QStringLiteral("Hi"))));
        EXPECT_EQ(music_row_caption(project).left(ui_text(171).size() + 3),
                  ui_text(171) + QStringLiteral(": ") + kFirstStrongIsolate);
    }

    EXPECT_TRUE(
        transition_chip_text(4, QStringLiteral("Fade")).startsWith(QStringLiteral("5 → 6: ")));
    EXPECT_EQ(transition_chip_text(0, QString(40, QLatin1Char('x'))),
              QStringLiteral("1 → 2: ") + QString(32, QLatin1Char('x')) + QChar(0x2026));
    {
        // Right to left clip 5 stands left of clip 4: the arrow points that way and the chip
        // reads right to left.
        timeline_test::LanguageScope arabic(kArabicLanguage);
        EXPECT_EQ(
            transition_chip_text(3, QStringLiteral("Fade")),
            isolated_rtl(isolated_rtl(QStringLiteral("4 \u2190 5")) + QStringLiteral(": Fade")));
    }
    EXPECT_EQ(sanitize_list_text(QStringLiteral("a\r\nb"), 10), QStringLiteral("a  b"));

    AudioClip a;
    a.source = "/a.wav";
    a.out = 10;
    a.volume = 0.5;
    a.eq_low_db = -3;
    a.fade_in = 1.5;
    EXPECT_EQ(audio_effects_caption(a, 100), ui_text(215) + QStringLiteral(" 50% · ") +
                                                 ui_text(251) + QStringLiteral(" -3.0 dB · ") +
                                                 ui_text(213) + QStringLiteral(" 1.5s"));
    EXPECT_EQ(audio_effects_caption(AudioClip{}, 0), QString());
}

} // namespace
} // namespace vemo::gui
