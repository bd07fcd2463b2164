/*
 * Builds projects in memory, turns them into the line-based text form and back, and checks the
 * values, bytes and error sentences that come out. Two builders feed most of the round trips: a
 * small sample that is compared with a hand-written text, and a richer project that starts from a
 * copy of that sample. Tests that compare a hand-built project with a loaded one settle it first,
 * because loading itself normalises values and syncs links. The helpers for loading and saving
 * text record a failure in the running test and still return a value, so calls can be nested. The
 * later tests work on real files in scratch folders, then on very large or extreme input. Tests
 * that change the locale, the file size limit or a signal's handling put these back before they
 * check results.
 */
#include "montage/model/links.h"
#include "montage/model/normalise.h"
#include "montage/model/project_file.h"
#include "montage/model/project_limits.h"
#include "montage/model/project_values.h"
#include "montage/model/vocabulary.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vemo {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte as it is on disk, which the byte comparisons and the search for
// stray carriage returns depend on. A file that cannot be opened gives an empty string and no
// failure, so callers compare the result with content they already know.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Loads the text as a file would be loaded; fails the test when it does not load.
MontageProject load_text(std::string_view text) {
    MontageProject project;
    std::string error;
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot stand in a
    // function that returns one. After a failure the caller goes on with whatever the reader left
    // in the project.
    EXPECT_TRUE(read_project_text(text, "test.vemo", project, error)) << error;
    return project;
}

// The in-memory counterpart of save_project: no target and no temporary are involved, so its
// result can serve as the expected content of a saved file. A failed write is recorded in the
// running test, and the text is returned as it stands.
std::string save_text(const MontageProject& project) {
    std::string text;
    std::string error;
    EXPECT_TRUE(write_project_text(project, text, error)) << error;
    return text;
}

// Brings a hand-built project to the state a load leaves it in. Even a file with nothing but the
// header loads as a normalised default project, so comparing a loaded project with an unsettled
// one could report differences that are no loss in the file. The argument is taken by value, so
// the caller's project stays as it was.
MontageProject settled(MontageProject project) {
    normalise_project(project);
    sync_linked_items(project);
    return project;
}

// The 28 grade lines, with the look names spelled out here so a change of their order shows.
std::string grade_lines(std::string_view prefix, const Grade& grade = {}) {
    // These 23 looks and the five lines for brightness, contrast, saturation, grayscale and grain
    // add up to the 28. The order here is the order expected in the file.
    static const char* const kLooks[] = {"vhs",           "blur",      "chromatic_aberration",
                                         "flash",         "glitch",    "color_shift",
                                         "filmic",        "vignette",  "sepia",
                                         "invert",        "sharpen",   "pixelate",
                                         "posterize",     "duotone",   "emboss",
                                         "solarize",      "threshold", "mirror",
                                         "vertical_flip", "warm",      "cool",
                                         "teal_orange",   "faded_film"};
    std::string text;
    // The prefix lets one helper serve the project's grade, a clip's grade and any grade keyframe,
    // for instance "grade." or "grade_keyframe.0.". It is turned into a std::string each time
    // because a string_view cannot be joined to a literal with +.
    text += std::string(prefix) + "brightness=" + format_real(grade.brightness) + "\n";
    text += std::string(prefix) + "contrast=" + format_real(grade.contrast) + "\n";
    text += std::string(prefix) + "saturation=" + format_real(grade.saturation) + "\n";
    text += std::string(prefix) + "grayscale=" + (grade.grayscale ? "1" : "0") + "\n";
    text += std::string(prefix) + "grain=" + format_real(grade.grain) + "\n";
    for (const char* look : kLooks) {
        // Of the looks, just vhs is taken from the grade passed in; the others are expected as 0.
        // A project with another look switched on needs its expected lines built in some other
        // way. Comparing through string_view compares the letters, not the two pointers.
        const bool on = look == std::string_view("vhs") ? grade.vhs : false;
        text += std::string(prefix) + look + "=" + (on ? "1" : "0") + "\n";
    }
    return text;
}

// One element of every kind, every value exactly representable in six decimals.
MontageProject sample_project() {
    MontageProject project;
    project.name = "Sample";
    project.width = 1280;
    project.height = 720;
    project.fps = 25;
    project.timeline_leading_gap = 0.5;
    project.grade.brightness = 0.1;
    project.grade.vhs = true;
    // A keyframe with a default grade still writes its time and all 28 grade lines, which
    // sample_text expects in full.
    project.grade_keyframes.push_back({2, Grade{}});
    project.audio.music = "/media/music.mp3";

    Clip first;
    // The graphic further down links to this clip by this id, so the two numbers have to change
    // together.
    first.id = 1;
    first.source = "/media/a.mp4";
    first.in = 1;
    first.out = 3;
    // Tilt is written when it differs from 0. This clip therefore has a tilt line in the expected
    // text while the slide after it has none.
    first.tilt = 5;
    first.effects.ids = {3, 5};
    first.effects.strength = 2;
    ClipKeyframe zoom;
    zoom.time = 0.5;
    zoom.zoom = 1.5;
    first.keyframes.push_back(zoom);
    first.grade_keyframes.push_back({1, Grade{}});
    project.clips.push_back(first);

    // The slide has no live effects, so its block holds slide lines where the first clip's block
    // has effects lines. The expected text covers both forms that way.
    Clip slide;
    slide.id = 2;
    slide.source = "/media/slide_1.mp4";
    slide.slide.present = true;
    slide.slide.theme = 1;
    slide.slide.title = "T";
    slide.slide.body = "B";
    slide.slide.picture = "/media/p.png";
    project.clips.push_back(slide);
    // Two clips have one boundary between them, so there is one gap. The suppressed flag for that
    // boundary is not set here, yet the text holds timeline_transition_suppressed.0=0: the writer
    // fills it in.
    project.timeline_gap = {0.25};
    // The outer list goes by boundary and the inner one holds the transitions at that boundary, so
    // this is one fade of one second at boundary 0.
    project.transitions = {{Transition{TransitionType::fade, 1}}};

    AudioClip voice;
    voice.source = "/media/v.wav";
    voice.start = 2;
    VolumeKeyframe quieter;
    quieter.time = 0.5;
    quieter.volume = 0.5;
    voice.volume_keyframes.push_back(quieter);
    project.audio_clips.push_back(voice);

    VideoOverlay overlay;
    // Written as link_mode=2 with no link_clip line; the graphic below, which is linked, has both
    // lines.
    overlay.link.link_mode = LinkMode::never;
    overlay.source = "/media/o.mp4";
    OverlayKeyframe wider;
    wider.time = 1;
    wider.width = 0.5;
    overlay.keyframes.push_back(wider);
    project.video_overlays.push_back(overlay);

    Title title;
    title.kind = TitleKind::subtitle;
    title.text = "Hi";
    title.color = 0x00FF00;
    title.start = 1;
    title.end = 3;
    // A list with one animation comes out twice in the text, as animation=fade and as
    // animations=fade.
    title.animations = {TitleAnimation::fade};
    title.path = {{0.1, 0.2}, {0.3, 0.4}};
    title.path_stroke = {1};
    // This keyframe keeps its own default colour, FFFFFF in the text, although the title is
    // 00FF00. Taking the title's colour is something the reader does for a key whose colour it
    // cannot read, not something that happens in memory.
    TitleKeyframe later;
    later.time = 1;
    later.kind = TitleKind::subtitle;
    later.text = "Ho";
    title.keyframes.push_back(later);
    project.titles.push_back(title);

    Graphic graphic;
    // The 1 is the id of the first clip, not a position in the list; position 1 would be the
    // slide.
    graphic.link = {LinkMode::linked, 1};
    graphic.kind = GraphicKind::picture;
    graphic.image = "/media/i.png";
    graphic.text_effects = {TextEffect::glow};
    graphic.entrance = parse_graphic_animation("fade_in");
    GraphicKeyframe half;
    half.time = 1;
    half.opacity = 0.5;
    graphic.keyframes.push_back(half);
    project.graphics.push_back(graphic);
    return project;
}

// The complete text expected for sample_project: top-level keys first, then the blocks for clips,
// audio clips, overlays, transitions, titles and graphics. All of it is literal except the grade
// lines, whose numbers go through format_real; that function is checked against literals of its
// own further down. A change to the sample or to a default value has to be repeated here.
std::string sample_text() {
    // Repeats the two grade values that sample_project sets, so that a change there shows as a
    // difference instead of being carried over.
    Grade project_grade;
    project_grade.brightness = 0.1;
    project_grade.vhs = true;
    // The first piece is made a std::string so that + can join the literals and the grade_lines
    // results. Four backslashes in the source are two in the file, which stand for a single one in
    // memory, as in the font paths.
    return std::string("VEMO-MONTAGE 1\n"
                       "name=Sample\n"
                       "width=1280\n"
                       "height=720\n"
                       "fps=25.000000\n"
                       "timeline_leading_gap=0.500000\n") +
           grade_lines("grade.", project_grade) + "grade_keyframe.0.time=2.000000\n" +
           grade_lines("grade_keyframe.0.") +
           "audio.mute=0\n"
           "audio.fade_in=0.500000\n"
           "audio.fade_out=0.500000\n"
           "audio.music=/media/music.mp3\n"
           "audio.music_volume=0.250000\n"
           "audio.duck=1\n"
           "audio.duck_ratio=8.000000\n"
           "audio.duck_speed=normal\n"
           "timeline_gap.0=0.250000\n"
           "timeline_transition_suppressed.0=0\n"
           "export.container=mp4\n"
           "export.codec=h264\n"
           "export.quality=crf\n"
           "export.crf=23\n"
           "export.bitrate=8000\n"
           "export.hardware=auto\n"
           "export.preset=5\n"
           "export.profile=project\n"
           "export.output=\n"
           "clip.begin\n"
           "id=1\n"
           "source=/media/a.mp4\n"
           "in=1.000000\n"
           "out=3.000000\n"
           "speed=1.000000\n"
           "rotation=0\n"
           "tilt=5.000000\n"
           "fill_frame=0\n"
           "zoom=1.000000\n"
           "pan_x=0.000000\n"
           "pan_y=0.000000\n"
           "mute=0\n"
           "audio_volume=1.000000\n"
           "audio_fade_in=0.000000\n"
           "audio_fade_out=0.000000\n"
           "audio_eq_low_db=0.000000\n"
           "audio_eq_mid_db=0.000000\n"
           "audio_eq_high_db=0.000000\n"
           "audio_noise_reduction=0\n"
           "effects=3,5\n"
           "effects.strength=2\n"
           "effects.speed=1\n"
           "effects.custom_color=0\n"
           "effects.color=16777215\n" +
           grade_lines("grade.") +
           "keyframe.0.time=0.500000\n"
           "keyframe.0.zoom=1.500000\n"
           "keyframe.0.pan_x=0.000000\n"
           "keyframe.0.pan_y=0.000000\n"
           "keyframe.0.audio_volume=1.000000\n"
           "keyframe.0.mute=0\n"
           "grade_keyframe.0.time=1.000000\n" +
           grade_lines("grade_keyframe.0.") +
           "clip.end\n"
           "clip.begin\n"
           "id=2\n"
           "source=/media/slide_1.mp4\n"
           "in=0.000000\n"
           "out=0.000000\n"
           "speed=1.000000\n"
           "rotation=0\n"
           "fill_frame=0\n"
           "zoom=1.000000\n"
           "pan_x=0.000000\n"
           "pan_y=0.000000\n"
           "mute=0\n"
           "audio_volume=1.000000\n"
           "audio_fade_in=0.000000\n"
           "audio_fade_out=0.000000\n"
           "audio_eq_low_db=0.000000\n"
           "audio_eq_mid_db=0.000000\n"
           "audio_eq_high_db=0.000000\n"
           "audio_noise_reduction=0\n"
           "slide.theme=1\n"
           "slide.layout=2\n"
           "slide.title=T\n"
           "slide.body=B\n"
           "slide.picture=/media/p.png\n"
           "slide.motions=\n"
           "slide.strength=1\n"
           "slide.speed=1\n"
           "slide.custom_color=0\n"
           "slide.color=16777215\n" +
           grade_lines("grade.") +
           "clip.end\n"
           "audio_clip.begin\n"
           "source=/media/v.wav\n"
           "start=2.000000\n"
           "in=0.000000\n"
           "out=0.000000\n"
           "volume=1.000000\n"
           "fade_in=0.000000\n"
           "fade_out=0.000000\n"
           "eq_low_db=0.000000\n"
           "eq_mid_db=0.000000\n"
           "eq_high_db=0.000000\n"
           "pan=0.000000\n"
           "noise_reduction=0\n"
           "volume_keyframe.0.time=0.500000\n"
           "volume_keyframe.0.volume=0.500000\n"
           "volume_keyframe.0.eq_low_db=0.000000\n"
           "volume_keyframe.0.eq_mid_db=0.000000\n"
           "volume_keyframe.0.eq_high_db=0.000000\n"
           "volume_keyframe.0.pan=0.000000\n"
           "volume_keyframe.0.fade_in=0.000000\n"
           "volume_keyframe.0.fade_out=0.000000\n"
           "volume_keyframe.0.noise_reduction=0\n"
           "audio_clip.end\n"
           "video_overlay.begin\n"
           "link_mode=2\n"
           "source=/media/o.mp4\n"
           "start=0.000000\n"
           "in=0.000000\n"
           "out=0.000000\n"
           "width=0.350000\n"
           "x=0.650000\n"
           "y=0.650000\n"
           "opacity=1.000000\n"
           "volume=1.000000\n"
           "keyframe.0.time=1.000000\n"
           "keyframe.0.width=0.500000\n"
           "keyframe.0.x=0.650000\n"
           "keyframe.0.y=0.650000\n"
           "keyframe.0.opacity=1.000000\n"
           "video_overlay.end\n"
           "transition.begin\n"
           "boundary=0\n"
           "type=fade\n"
           "duration=1.000000\n"
           "transition.end\n"
           "title.begin\n"
           "kind=subtitle\n"
           "text=Hi\n"
           "font_face=Segoe UI\n"
           "font_file=C:\\\\Windows\\\\Fonts\\\\segoeui.ttf\n"
           "size=64\n"
           "color=00FF00\n"
           "start=1.000000\n"
           "end=3.000000\n"
           "pos_x=0.500000\n"
           "pos_y=0.500000\n"
           "animation=fade\n"
           "animations=fade\n"
           "entrance=none\n"
           "exit=none\n"
           "entrance_duration=0.500000\n"
           "exit_duration=0.500000\n"
           "animation_speed=1.000000\n"
           "ease=smooth\n"
           "emphasis=none\n"
           "emphasis_duration=0.500000\n"
           "effect=none\n"
           "effects=\n"
           "path.0.x=0.100000\n"
           "path.0.y=0.200000\n"
           "path.1.x=0.300000\n"
           "path.1.y=0.400000\n"
           "path_stroke.0.start=1\n"
           "path_speed=1.000000\n"
           "path_trace=0\n"
           "path_centered=0\n"
           "keyframe.0.time=1.000000\n"
           "keyframe.0.kind=subtitle\n"
           "keyframe.0.text=Ho\n"
           "keyframe.0.font_face=Segoe UI\n"
           "keyframe.0.font_file=C:\\\\Windows\\\\Fonts\\\\segoeui.ttf\n"
           "keyframe.0.size=64\n"
           "keyframe.0.color=FFFFFF\n"
           "keyframe.0.pos_x=0.500000\n"
           "keyframe.0.pos_y=0.500000\n"
           "keyframe.0.animations=\n"
           "keyframe.0.effects=\n"
           "keyframe.0.path_speed=1.000000\n"
           "keyframe.0.path_trace=0\n"
           "keyframe.0.path_centered=0\n"
           "title.end\n"
           "graphic.begin\n"
           "link_mode=1\n"
           "link_clip=1\n"
           "kind=image\n"
           "shape=rectangle\n"
           "image=/media/i.png\n"
           "start=0.000000\n"
           "end=4.000000\n"
           "x=0.300000\n"
           "y=0.300000\n"
           "width=0.400000\n"
           "height=0.300000\n"
           "opacity=1.000000\n"
           "rotation=0.000000\n"
           "fill=4472C4\n"
           "outline=2F528F\n"
           "outline_width=2.000000\n"
           "shadow=0\n"
           "filled=1\n"
           "ease=smooth\n"
           "masked=0\n"
           "mask_shape=ellipse\n"
           "text=\n"
           "font_face=Segoe UI\n"
           "size=32\n"
           "text_color=FFFFFF\n"
           "text_effects=glow\n"
           "entrance=fade_in\n"
           "emphasis=none\n"
           "exit=none\n"
           "animation_speed=1.000000\n"
           "entrance_duration=0.500000\n"
           "emphasis_duration=0.500000\n"
           "exit_duration=0.500000\n"
           "keyframe.0.time=1.000000\n"
           "keyframe.0.x=0.300000\n"
           "keyframe.0.y=0.300000\n"
           "keyframe.0.width=0.400000\n"
           "keyframe.0.height=0.300000\n"
           "keyframe.0.opacity=0.500000\n"
           "keyframe.0.rotation=0.000000\n"
           "keyframe.0.fill=4472C4\n"
           "keyframe.0.outline=2F528F\n"
           "keyframe.0.outline_width=2.000000\n"
           "keyframe.0.shadow=0\n"
           "keyframe.0.text=\n"
           "keyframe.0.font_face=Segoe UI\n"
           "keyframe.0.size=32\n"
           "keyframe.0.text_color=FFFFFF\n"
           "graphic.end\n";
}

// Pins the file format itself: key names, key order, number formats and which keys are left out.
// The round-trip tests would not notice a change made in the writer and the reader together, but
// this comparison does.
TEST(ProjectFileWrite, WritesEveryKeyInItsOrder) {
    const std::string text = save_text(sample_project());
    const std::string expected = sample_text();
    EXPECT_EQ(text, expected);
    // Pinpoints the first differing line when the whole-text comparison fails.
    std::size_t line = 1;
    // Stops at the end of the shorter text. When one text is just the beginning of the other, no
    // line is named here and the comparison above is the only failure.
    for (std::size_t i = 0; i < std::min(text.size(), expected.size()); ++i) {
        if (text[i] != expected[i]) {
            ADD_FAILURE() << "first difference on line " << line;
            break;
        }
        // Counted after the comparison, so a difference in the line feed itself belongs to the
        // line it ends. Counting in one text is enough, since both are equal up to this point.
        line += text[i] == '\n';
    }
}

// The document path is checked apart from the project: it comes from the name given to the reader
// and is not in the text. The project built in memory was given no path, so the equality above it
// holds without regard to the path.
TEST(ProjectFileWrite, ReadsBackWhatItWrote) {
    const MontageProject original = settled(sample_project());
    MontageProject loaded = load_text(save_text(original));
    EXPECT_EQ(loaded, original);
    EXPECT_EQ(loaded.document_path, fs::path("test.vemo"));
}

// Every element kind with keyframes, links, several transitions at a boundary, slides, grades
// with looks, and texts holding every escape.
MontageProject rich_project() {
    MontageProject project = sample_project();
    // Holds real tabs and line breaks next to a backslash followed by the letter n, plus an
    // unknown escape and a backslash at the very end. If the writer did not double backslashes,
    // the two characters \n would come back as a line break.
    project.name = "Rich \\ film\twith\nlines\r and = # signs, caf\xC3\xA9 \\n \\q\\";
    // Not exact in binary, but its six-decimal form 29.970000 reads back as the very same double,
    // so the equality check holds.
    project.fps = 29.97;
    project.grade.contrast = 1.25;
    project.grade.grayscale = true;
    // Goes through the library's own table and sets each flag through its pointer to member. Names
    // with an even number of letters turn on and the rest off, which gives a mix, so two looks
    // swapped in writer or reader are likely to show.
    for (const GradeLook& look : grade_looks())
        project.grade.*look.field = look.name.size() % 2 == 0;
    // The time has six decimals, as many as the file keeps; a plain 16.0 / 3 would come back
    // changed and break the comparison. The keyframe takes a copy of the grade as it is now, after
    // the looks are set.
    project.grade_keyframes.push_back({5.333333, project.grade});
    // Filled by position, so the values follow the order in which the struct declares its members.
    // The music path holds the bytes FF and FE, which are not valid UTF-8: paths have to come
    // through as raw bytes, without any conversion.
    project.audio = {true, 1.5, 2.5, "/music/\xFF\xFEraw bytes.flac", 0.75, false, 4, 2};
    // Also filled by position. A member added in the middle of the struct would shift the values
    // after it.
    project.export_settings = {2, 2, 1, 30, 12000, 3, 7, 5};
    project.export_output = "/out/film\nwith newline.webm";

    Clip third;
    third.source = "/media/c d.mkv";
    third.in = 0.123457;
    third.out = 7.654321;
    third.speed = 1.5;
    third.rotation = 270;
    third.fill_frame = true;
    third.zoom = 2;
    third.pan_x = -0.5;
    third.pan_y = 0.25;
    third.tilt = -12.5;
    third.mute = true;
    third.audio_volume = 1.75;
    third.audio_fade_in = 1;
    third.audio_fade_out = 2;
    third.audio_eq_low_db = -3;
    third.audio_eq_mid_db = 4.5;
    third.audio_eq_high_db = 12;
    third.audio_noise_reduction = true;
    third.grade.sepia = true;
    third.grade.saturation = 2;
    // Effect id 0 is a real entry, and strength 0 is a set value. Neither may be taken for a
    // missing one on the way through the file.
    third.effects = {{0, 7, 30}, 0, 2, true, 0x123456};
    // The positions are time, zoom, pan_x, pan_y, audio_volume and mute. The second key turns mute
    // off while the clip has it on, so a reader that fell back to the clip for a false value would
    // be caught.
    third.keyframes = {{0, 1, 0, 0, 1.75, true}, {1, 2, 0.5, -0.5, 0.5, false}};
    Grade keyed;
    keyed.invert = true;
    third.grade_keyframes = {{0.5, keyed}, {2, Grade{}}};
    third.slide.present = true;
    third.slide.theme = 4;
    third.slide.layout = 0;
    third.slide.title = "Line one\nLine two";
    third.slide.body = "Tab\there";
    // Motion 27 stands here twice on purpose. The reader drops repeats from a clip's effects but
    // keeps them in a slide's motions.
    third.slide.motions = {{27, 27, 0}, 2, 0, true, 0xABCDEF};
    project.clips.push_back(third);
    // Three clips have two boundaries, so the gaps, the suppressed flags and the transitions below
    // each have two entries.
    project.timeline_gap = {0.25, 0};
    project.timeline_transition_suppressed = {false, true};
    // Boundary 0 carries two transitions and boundary 1 has an empty list, so the round trip
    // covers several blocks with one boundary number as well as a boundary with none.
    project.transitions = {
        {Transition{TransitionType::fade, 1}, Transition{TransitionType::last, 0.5}}, {}};

    // A copy and not a reference: the push_back below may move the list's storage. The copy brings
    // along the keyframe at 0.5, and the one added at 1 comes after it in time.
    AudioClip music = project.audio_clips.front();
    music.source = "/media/m.mp3";
    music.start = 0;
    music.in = 1;
    music.out = 9;
    music.pan = -1;
    music.noise_reduction = true;
    music.volume_keyframes.push_back({1, 2, 1, 2, 3, 0.5, 1, 1, true});
    project.audio_clips.push_back(music);

    VideoOverlay overlay = project.video_overlays.front();
    overlay.link = {LinkMode::automatic, 0};
    // The sample's overlay has no rotation line in its text because its rotation is 0; this one
    // makes the writer produce the key.
    overlay.rotation = 90;
    overlay.volume = 0;
    overlay.keyframes.push_back({2, 0.25, 0.1, 0.9, 0.5});
    project.video_overlays.push_back(overlay);

    Title caption = project.titles.front();
    caption.kind = TitleKind::lower_third;
    // Mixes real control characters with backslash sequences that only look like escapes, and ends
    // in a single backslash, where a reader looking for the next character would find none.
    caption.text = "Every escape: \\ \\\\ \n \r \t = # \\n \\q end\\";
    caption.font_face = "Noto Sans";
    caption.font_file = "/usr/share/fonts/noto\\sans.ttf";
    caption.size = 120;
    caption.animations = {TitleAnimation::slide_up, TitleAnimation::motion_path};
    caption.effects = {TextEffect::shadow, TextEffect::highlight};
    caption.entrance = TitleAnimation::typewriter;
    caption.exit = TitleAnimation::zoom_out;
    caption.entrance_duration = 1.25;
    caption.exit_duration = 0.75;
    caption.animation_speed = 2;
    caption.ease = Ease::back_out;
    caption.emphasis = Emphasis::spin;
    caption.emphasis_duration = 3;
    // A title's rotation is written when it differs from 0, so this value is needed to bring the
    // key into the file.
    caption.rotation = -45;
    caption.path = {{-0.5, 1.5}, {0.25, 0.75}, {2, -2}};
    caption.path_centered = true;
    caption.path_trace = true;
    caption.path_speed = 2.5;
    caption.path_stroke = {1, 2};
    // Differs from the caption in its text, font, colour, position, path and effects. Values that
    // fell back to the title's own on reading would therefore show as a difference.
    TitleKeyframe step;
    step.time = 0.5;
    step.kind = TitleKind::credits;
    step.text = "kf\ttext\\";
    step.font_face = "Mono";
    step.font_file = "/f.ttf";
    step.size = 40;
    step.color = 0x0000FF;
    step.pos_x = 0.25;
    step.pos_y = 0.75;
    step.animations = {TitleAnimation::pulse};
    step.effects = {TextEffect::neon};
    step.path = {{0.5, 0.5}, {0.75, 0.25}};
    step.path_stroke = {1};
    step.path_speed = 0.5;
    step.path_trace = true;
    caption.keyframes = {step};
    project.titles.push_back(caption);

    Graphic shape;
    // The last shape of the enumeration, so a name table that is one entry short shows here.
    shape.shape = ShapeKind::last;
    shape.start = 2;
    shape.end = 10;
    shape.x = 0.1;
    shape.y = 0.2;
    shape.width = 0.5;
    shape.height = 0.25;
    shape.opacity = 0.75;
    shape.rotation = 30;
    shape.fill = 0x010203;
    shape.outline = 0xFFFFFF;
    shape.outline_width = 5;
    shape.shadow = true;
    shape.filled = false;
    shape.ease = Ease::linear;
    shape.masked = true;
    shape.mask_shape = 3;
    shape.text = "Shape text\nsecond";
    shape.font_face = "Serif";
    shape.size = 64;
    shape.text_color = 0x00FF00;
    shape.text_effects = {TextEffect::outline, TextEffect::glow};
    shape.text_animations = {TitleAnimation::fade, TitleAnimation::bounce};
    // The names are taken from the catalogue and parsed back, which ties the test to the table and
    // not to numbers of its own. The index needs a catalogue of at least 21 entries.
    shape.emphasis = parse_graphic_animation(graphic_animation_catalogue()[20].name);
    shape.exit = parse_graphic_animation(graphic_animation_catalogue().back().name);
    shape.animation_speed = 3;
    shape.entrance_duration = 1;
    shape.emphasis_duration = 2;
    shape.exit_duration = 3;
    // The second key holds zeros for its colours and outline width and false for its shadow, while
    // the shape has other values. A zero must come back as a zero and not as the shape's value.
    // The text "b\\n" is a backslash and an n, which must not turn into a line break.
    shape.keyframes = {
        {0, 0.1, 0.2, 0.5, 0.25, 1, 0, 0x112233, 0x445566, 1, true, "a", "F", 20, 0x778899},
        {4, 0.2, 0.3, 0.4, 0.5, 0.5, 90, 0, 0, 0, false, "b\\n", "G", 30, 0}};
    project.graphics.push_back(shape);
    return project;
}

// Saves, loads and saves again. Equal projects show that the file lost nothing the comparison
// looks at; equal bytes show that loading settles nothing further and that a second save leaves
// the file as it was.
TEST(ProjectFileRoundTrip, RichProjectSavesLoadsAndSavesByteForByte) {
    const fs::path folder = testing::scratch_folder("rich");
    const MontageProject original = settled(rich_project());
    // These two make sure that normalising has left the third clip and both transitions at
    // boundary 0 in place. Otherwise the round trip could pass on a project with less in it.
    ASSERT_EQ(original.clips.size(), 3u);
    ASSERT_EQ(original.transitions.front().size(), 2u);

    std::string error;
    ASSERT_TRUE(save_project(original, folder / "first.vemo", error)) << error;
    MontageProject loaded;
    ASSERT_TRUE(load_project(folder / "first.vemo", loaded, error)) << error;
    ASSERT_TRUE(save_project(loaded, folder / "second.vemo", error)) << error;

    const std::string first = read_bytes(folder / "first.vemo");
    EXPECT_EQ(first, read_bytes(folder / "second.vemo"));
    EXPECT_EQ(loaded, original);
    EXPECT_EQ(loaded.document_path, folder / "first.vemo");
    EXPECT_EQ(loaded.name, original.name);
    EXPECT_EQ(loaded.titles.back().text, original.titles.back().text);
    EXPECT_EQ(loaded.audio.music.native(), "/music/\xFF\xFEraw bytes.flac");
    EXPECT_EQ(loaded.export_output, original.export_output);
    // The project holds carriage returns and tabs in several texts, so finding none in the file
    // means that each was written as an escape.
    EXPECT_EQ(first.find('\r'), std::string::npos);
    EXPECT_EQ(first.find('\t'), std::string::npos);
    // The text goes to a temporary named after the target with .saving added, and it must be gone
    // once the save is done.
    EXPECT_FALSE(fs::exists(folder / "first.vemo.saving"));
}

TEST(ProjectFileRoundTrip, UnknownSourceLengthsLeaveLateItemsAlone) {
    // As the editor holds it before saving: media lengths known, items late in the timeline.
    MontageProject project;
    Clip clip;
    clip.source = "/media/long.mp4";
    // The length of the source is not kept in the file, so after loading it is 0, which means
    // unknown. A reader that took the 0 literally would see almost no timeline and could pull the
    // items below forward or cut them short.
    clip.source_duration = 600;
    project.clips = {clip, clip};
    AudioClip late;
    late.source = "/media/late.wav";
    late.start = 500;
    project.audio_clips.push_back(late);
    Graphic graphic;
    // The graphic lasts 40 seconds, from 550 to 590, so an entrance of 35 seconds fits within it
    // and has to come back unchanged.
    graphic.start = 550;
    graphic.end = 590;
    graphic.entrance_duration = 35;
    project.graphics.push_back(graphic);
    Title title;
    // All these items lie between 500 and 1100 seconds, within the 1200 that two sources of 600
    // seconds add up to.
    title.start = 1000;
    title.end = 1100;
    project.titles.push_back(title);
    project = settled(project);

    MontageProject loaded = load_text(save_text(project));
    ASSERT_EQ(loaded.clips.size(), 2u);
    for (Clip& clip : loaded.clips) {
        // Shows first that the length is unknown after loading, then puts it back, because the
        // project comparison below includes it.
        EXPECT_EQ(clip.source_duration, 0);
        clip.source_duration = 600; // the probe's job once the editor has the file
    }
    EXPECT_EQ(loaded, project);
    // These two values are also part of the comparison above; checking them alone names the
    // culprit when it fails.
    EXPECT_EQ(loaded.audio_clips.front().start, 500);
    EXPECT_EQ(loaded.graphics.front().entrance_duration, 35);
}

// The header has to be the very first line: neither a blank line nor a comment may come before it.
// One byte order mark is skipped, a second one is not. Blanks or a carriage return after the
// header are accepted, while a second blank inside it, lower case or another number are not.
TEST(ProjectFileHeader, RefusesAnythingButTheHeaderFirst) {
    const std::string kHeaderMessage =
        "this is not a Vemo Video Montage project (missing VEMO-MONTAGE header)";
    struct Case {
        std::string text;
        bool loads;
    };
    const Case cases[] = {
        {"", false},
        {"\n", false},
        {"\nVEMO-MONTAGE 1\n", false},
        {"# comment\nVEMO-MONTAGE 1\n", false},
        {"VEMO-MONTAGE 2\n", false},
        {"VEMO-MONTAGE  1\n", false},
        {"vemo-montage 1\n", false},
        {"\xEF\xBB\xBF\xEF\xBB\xBFVEMO-MONTAGE 1\n", false},
        {"\xEF\xBB\xBF\nVEMO-MONTAGE 1\n", false},
        {"\xEF\xBB\xBFVEMO-MONTAGE 1\n", true}, // as editors that add the mark save it
        {"VEMO-MONTAGE 1", true},
        {"VEMO-MONTAGE 1\n", true},
        {"VEMO-MONTAGE 1  \t\n", true},
        {"VEMO-MONTAGE 1\r\n", true},
    };
    for (const Case& c : cases) {
        MontageProject project;
        // Both variables start with a marker. A refused text must leave the project's name alone,
        // and an accepted one must clear the old error.
        project.name = "untouched";
        std::string error = "stale";
        EXPECT_EQ(read_project_text(c.text, "x.vemo", project, error), c.loads) << c.text;
        if (c.loads) {
            EXPECT_EQ(error, "");
            // A file with just the header gives a normalised default project. The loaded one
            // therefore replaces what the caller had, instead of being merged into it.
            MontageProject expected;
            normalise_project(expected);
            EXPECT_EQ(project, expected) << c.text;
        } else {
            EXPECT_EQ(error, kHeaderMessage) << c.text;
            EXPECT_EQ(project.name, "untouched");
        }
    }
}

TEST(ProjectFileDamage, FileCutOffInsideABlockIsRefusedWithItsLine) {
    // The writer closes every block, so a file that ends inside one was cut off. Without a final
    // line feed the open block's length once went negative and the reader crashed.
    const struct {
        std::string text;
        int line;
    } cases[] = {
        {"VEMO-MONTAGE 1\ntitle.begin\ntext=x", 3},
        {"VEMO-MONTAGE 1\ntitle.begin\ntext=x\n", 3},
        {"VEMO-MONTAGE 1\ntitle.begin", 2},
        {"VEMO-MONTAGE 1\r\nname=a\r\nclip.begin\r\nsource=/a.mp4\r\n\r\n# end\r\n", 6},
        {"VEMO-MONTAGE 1\nclip.begin\nsource=/a.mp4\nclip.end\ngraphic.begin\nte", 6},
    };
    for (const auto& c : cases) {
        MontageProject project;
        project.name = "untouched";
        std::string error;
        EXPECT_FALSE(read_project_text(c.text, "cut.vemo", project, error)) << c.text;
        // The whole sentence is compared, so the line number is checked as well as the wording.
        EXPECT_EQ(error, "the project file is damaged at line " + std::to_string(c.line));
        EXPECT_EQ(project.name, "untouched");
    }
    // Closed by any end line, or by the file's last line without its line feed, it loads.
    EXPECT_EQ(load_text("VEMO-MONTAGE 1\ntitle.begin\ntext=x\ngraphic.end").titles.size(), 1u);
    // The closing title.end returns the reader to the top level, so the name on the last line
    // belongs to the project, even without a line feed after it.
    EXPECT_EQ(load_text("VEMO-MONTAGE 1\ntitle.begin\ntitle.end\nname=x").name, "x");

    // Every cut of a whole file is refused or loads; none crashes.
    const std::string whole = save_text(settled(rich_project()));
    // Tries each length from 0 up to one byte less than the whole, so cuts fall inside the header,
    // keys, numbers, escapes and block marks.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        MontageProject project;
        std::string error;
        if (!read_project_text(std::string_view(whole).substr(0, length), "cut.vemo", project,
                               error)) {
            // A cut may load when it ends between two blocks. When it is refused there has to be a
            // sentence to show to the user.
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(ProjectFileDamage, FilesPastTheSizeLimitAreRefusedUnread) {
    const fs::path folder = testing::scratch_folder("huge");
    const fs::path huge = folder / "huge.vemo";
    {
        // The inner scope closes the stream, which flushes the header to disk before the file is
        // resized.
        std::ofstream out(huge, std::ios::binary);
        out << "VEMO-MONTAGE 1\n";
    }
    // A sparse file: its size is past the limit, its blocks are not on the disk.
    fs::resize_file(huge, kProjectFileSizeLimit + 1);
    // One byte past the limit is enough to be refused. The valid header at the start rules out
    // that the file is turned down for not being a project.
    MontageProject project;
    project.name = "untouched";
    std::string error;
    EXPECT_FALSE(load_project(huge, project, error));
    EXPECT_EQ(error, "the project file is larger than 256 MB, more than a project file can be");
    EXPECT_EQ(project.name, "untouched");
}

// A missing file and a folder give the same sentence, and in both cases the caller's project keeps
// its name.
TEST(ProjectFileHeader, MissingOrUnreadableFileCannotBeOpened) {
    const fs::path folder = testing::scratch_folder("open");
    MontageProject project;
    project.name = "untouched";
    std::string error;
    EXPECT_FALSE(load_project(folder / "missing.vemo", project, error));
    EXPECT_EQ(error, "cannot open the project file");
    EXPECT_FALSE(load_project(folder, project, error)); // a folder opens but does not read
    EXPECT_EQ(error, "cannot open the project file");
    EXPECT_EQ(project.name, "untouched");
}

TEST(ProjectFileSyntax, CrLfLinesLoadAsLfLines) {
    const std::string lf = save_text(settled(rich_project()));
    std::string crlf;
    // Only the line ends change: line breaks inside values are stored as escapes, so each line
    // feed in the text is the end of a line.
    for (const char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(load_text(crlf), load_text(lf));
}

// Blanks around key and value are dropped, a line without = is skipped, and the last of two equal
// keys wins, so width is 640. The unknown foo.begin opens no block, which leaves height at the top
// level. Any end line closes the open block: title.end closes the clip, so fps=50 belongs to the
// project.
TEST(ProjectFileSyntax, LinesKeysAndBlocks) {
    const MontageProject project = load_text("VEMO-MONTAGE 1\n"
                                             "  name = My film  \n"
                                             "x\n"
                                             "width=800\n"
                                             "width=640\n"
                                             "# height=100\n"
                                             "foo.begin\n"
                                             "height=480\n"
                                             "clip.begin\n"
                                             "source=/a.mp4\n"
                                             "title.end\n"
                                             "fps=50\n"
                                             "title.begin\n"
                                             "text=a=b\n"
                                             "text=c=d\n"
                                             "graphic.end\n"
                                             "title.begin\n"
                                             "text=\\q and \\\\n end\\\n"
                                             "title.end\n");
    EXPECT_EQ(project.name, "My film");
    EXPECT_EQ(project.width, 640);
    EXPECT_EQ(project.height, 480);
    EXPECT_EQ(project.fps, 50);
    ASSERT_EQ(project.clips.size(), 1u);
    ASSERT_EQ(project.titles.size(), 2u);
    // A line is split at its first =, so "text=c=d" has the value "c=d", and it replaces the "a=b"
    // read before it.
    EXPECT_EQ(project.titles[0].text, "c=d");
    // In the file this is \q, then a doubled backslash with an n, then one backslash at the end.
    // The unknown escape and the lone backslash stay as they are; the doubled one becomes a single
    // backslash.
    EXPECT_EQ(project.titles[1].text, "\\q and \\n end\\");
}

// Blanks at the start of a value are written as they are, and the reader's trimming then takes
// them away, so the two leading spaces are lost. Tabs and line breaks are written as escapes, and
// escapes are resolved after trimming, so these are kept.
TEST(ProjectFileSyntax, TextEscapesAndTrimming) {
    MontageProject project;
    Title title;
    title.text = "  padded\t \\ tab\there\r\nand a lone \\";
    project.titles.push_back(title);
    const std::string text = save_text(project);
    EXPECT_NE(text.find("text=  padded\\t \\\\ tab\\there\\r\\nand a lone \\\\\n"),
              std::string::npos);
    EXPECT_EQ(load_text(text).titles.front().text, "padded\t \\ tab\there\r\nand a lone \\");
}

TEST(ProjectFileSyntax, IndexedKeysGroupInIndexOrder) {
    // The keys with x, with nothing, or with 5time in place of an index are skipped. 007 counts as
    // 7, and the number of twenty nines does not fit 64 bits, so it is skipped too. What is left
    // is 0, 2 and 7 in that order, whatever the order in the file, with times 1, 3 and 7.
    const MontageProject project = load_text("VEMO-MONTAGE 1\n"
                                             "graphic.begin\n"
                                             "end=10\n"
                                             "keyframe.2.time=3\n"
                                             "keyframe.0.time=1\n"
                                             "keyframe.x.time=2\n"
                                             "keyframe..time=2.5\n"
                                             "keyframe.5time=4\n"
                                             "keyframe.007.time=7\n"
                                             "keyframe.99999999999999999999.time=8\n"
                                             "graphic.end\n");
    ASSERT_EQ(project.graphics.size(), 1u);
    std::vector<double> times;
    for (const GraphicKeyframe& keyframe : project.graphics[0].keyframes)
        times.push_back(keyframe.time);
    EXPECT_EQ(times, (std::vector<double>{1, 3, 7}));

    // Calls the grouping directly. The prefix and the index are cut off and the rest is kept
    // whole, so k.0.b.c becomes "b.c" in group 0. "k." has no index and kx.1.a does not begin with
    // the prefix, so neither makes a group. Index 1 is missing and gets no empty group.
    KeyMap map{{"k.2.a", "x"}, {"k.0.b.c", "y"}, {"k.0.a", "z"}, {"k.", "w"}, {"kx.1.a", "v"}};
    const IndexedKeyMaps groups = group_indexed_keys(map, "k.");
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups.begin()->first, 0u);
    EXPECT_EQ(groups.at(0), (KeyMap{{"a", "z"}, {"b.c", "y"}}));
    EXPECT_EQ(groups.at(2), (KeyMap{{"a", "x"}}));
}

TEST(ProjectFileValues, NumbersConvertInTheCLocale) {
    // A number at the start is enough; what follows it is ignored. Leading zeros do not count
    // towards overflow, as the long 42 shows.
    EXPECT_EQ(parse_int_value("12px"), 12);
    EXPECT_EQ(parse_int_value("-7"), -7);
    EXPECT_EQ(parse_int_value("+7"), 7);
    EXPECT_EQ(parse_int_value(" 5"), 5);
    EXPECT_EQ(parse_int_value("2147483647"), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so the lowest value cannot
    // be spelled as one negated int literal.
    EXPECT_EQ(parse_int_value("-2147483648"), -2147483647 - 1);
    EXPECT_EQ(parse_int_value("0000000000000000000000042"), 42);
    // A value out of range is refused and not cut to the nearest int, and a sign has to be
    // followed directly by a digit.
    for (const char* bad :
         {"", "-", "+", "x1", "2147483648", "-2147483649", "99999999999999999999", "+-1", "- 1"})
        EXPECT_EQ(parse_int_value(bad), std::nullopt) << bad;

    EXPECT_EQ(parse_real_value("1.5s"), 1.5);
    EXPECT_EQ(parse_real_value("-0.25"), -0.25);
    EXPECT_EQ(parse_real_value("+.5"), 0.5);
    EXPECT_EQ(parse_real_value("2e3"), 2000);
    // The comma ends the number, so this is 1 and not 1.5. In the line below, reading stops at the
    // x and gives 0, where the C library's strtod would accept hexadecimal and give 16.
    EXPECT_EQ(parse_real_value("1,5"), 1);
    EXPECT_EQ(parse_real_value("0x10"), 0);
    // Infinity and not-a-number are refused in every spelling tried here, and so is a number too
    // large for a double. No such value gets from a file into later arithmetic.
    for (const char* bad :
         {"", "inf", "-inf", "nan", "NaN", "infinity", "1e999", "-1e999", "abc", ".", "+-1", "e5"})
        EXPECT_EQ(parse_real_value(bad), std::nullopt) << bad;

    // Ids use the full range of 64 bits. A text that is no id gives 0, the value that stands for
    // no clip; a sign, a leading blank and one more than the largest value are all in that group.
    EXPECT_EQ(parse_id_value("18446744073709551615"), 18446744073709551615u);
    EXPECT_EQ(parse_id_value("12abc"), 12u);
    for (const char* bad : {"", "abc", "-1", "+1", " 1", "18446744073709551616"})
        EXPECT_EQ(parse_id_value(bad), 0u) << bad;

    EXPECT_EQ(parse_hex_value("4472C4"), 0x4472C4u);
    // The 0x in front is optional. In "0x" alone the 0 still counts as a digit, hence 0 and not a
    // refusal. Nine digits, as in 100000000, no longer fit 32 bits.
    EXPECT_EQ(parse_hex_value("0xff"), 0xFFu);
    EXPECT_EQ(parse_hex_value("FFFFFFFF"), 0xFFFFFFFFu);
    EXPECT_EQ(parse_hex_value("12zz"), 0x12u);
    EXPECT_EQ(parse_hex_value("0x"), 0u);
    for (const char* bad : {"", "zz", "100000000", "-1", "x12"})
        EXPECT_EQ(parse_hex_value(bad), std::nullopt) << bad;

    EXPECT_EQ(format_real(30), "30.000000");
    EXPECT_EQ(format_real(-0.25), "-0.250000");
    // Six decimals in each case: a third is rounded, and 1e7 is written out without an exponent.
    EXPECT_EQ(format_real(1.0 / 3), "0.333333");
    EXPECT_EQ(format_real(1e7), "10000000.000000");
    EXPECT_EQ(format_hex_colour(0x00FF00), "00FF00");
    // Only the lower 24 bits are used, so -1, with all its bits set, becomes six digits of F.
    EXPECT_EQ(format_hex_colour(-1), "FFFFFF");
}

// A value with no usable number gives the default: height 1080, fps 30, gap 0, contrast 1. Text
// after a number does no harm, so width stays 1280. For a switch any number but 0 means on, so 7
// turns vhs on, while x leaves blur off.
TEST(ProjectFileValues, RejectedNumbersFallBack) {
    const MontageProject project = load_text("VEMO-MONTAGE 1\n"
                                             "width=1280abc\n"
                                             "height=huge\n"
                                             "fps=inf\n"
                                             "timeline_leading_gap=nan\n"
                                             "grade.contrast=1e999\n"
                                             "grade.vhs=7\n"
                                             "grade.blur=x\n"
                                             "grade_keyframe.0.time=0.333333333\n");
    EXPECT_EQ(project.width, 1280);
    EXPECT_EQ(project.height, 1080);
    EXPECT_EQ(project.fps, 30);
    EXPECT_EQ(project.timeline_leading_gap, 0);
    EXPECT_EQ(project.grade.contrast, 1);
    EXPECT_TRUE(project.grade.vhs);
    EXPECT_FALSE(project.grade.blur);
    ASSERT_EQ(project.grade_keyframes.size(), 1u);
    // 0.333333333 is rounded to six decimals when it is saved. From then on the value is the same
    // after each load and save.
    EXPECT_NE(save_text(project).find("grade_keyframe.0.time=0.333333\n"), std::string::npos);
    EXPECT_EQ(load_text(save_text(project)).grade_keyframes[0].time, 0.333333);
}

// Child locales are compiled at test time when the system has none, so the test really runs.
// Sets the C and the C++ global locale; false when the C library has no such locale.
bool set_locales(const char* name) {
#if defined(__SANITIZE_ADDRESS__)
    // glibc's setlocale keeps its own copy of the LOCPATH list for good.
    __lsan::ScopedDisabler keep_locale_path;
#endif
    // On failure the C library returns null and leaves its locale as it was. Checking it first
    // matters because the std::locale constructor below throws for a name it does not know.
    if (!std::setlocale(LC_ALL, name))
        return false;
    std::locale::global(std::locale(name)); // for any stream formatting on the way
    return true;
}

// Prefers a German locale that the system already has. If there is none, it compiles one into the
// scratch folder with localedef and points the C library there. False means that neither way
// worked, and the caller then skips its test.
bool use_comma_locale(const fs::path& folder) {
    if (set_locales("de_DE.UTF-8"))
        return true;
    const fs::path locales = folder / "locales";
    fs::create_directories(locales);
    if (testing::run_program(
            {"localedef", "-i", "de_DE", "-f", "UTF-8", (locales / "de_DE.utf8").string()}) != 0)
        return false;
    // Has to be set before the second try, since this variable tells the C library where to look.
    // It stays set for the rest of the process.
    setenv("LOCPATH", locales.c_str(), 1);
    return set_locales("de_DE.UTF-8");
}

TEST(ProjectFileValues, CommaDecimalLocaleChangesNothing) {
    const fs::path folder = testing::scratch_folder("locale");
    const MontageProject project = settled(rich_project());
    // Written before the locale changes, as the text that the later one must equal.
    const std::string before = save_text(project);
    if (!use_comma_locale(folder))
        GTEST_SKIP() << "no comma-decimal locale available";
    char probe[16];
    // printf follows the C locale, so this gives "0,5" when the switch has worked. Without this
    // proof the test could pass under a locale that still uses a point.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    const std::string c_library_form = probe;

    // Between here and the return to the C locale there is just work and no fatal check. An early
    // exit would leave the comma locale in force for the tests that follow.
    const std::string during = save_text(project);
    const MontageProject reloaded = load_text(during);
    double seconds = 0;
    const bool parsed = parse_number_wide("1:02:03.5", seconds);

    set_locales("C");
    EXPECT_EQ(c_library_form, "0,5"); // the locale really was in force
    EXPECT_EQ(during, before);
    EXPECT_NE(during.find("fps=29.970000\n"), std::string::npos);
    EXPECT_EQ(reloaded, project);
    EXPECT_TRUE(parsed);
    // One hour, two minutes and 3.5 seconds: 3600 + 120 + 3.5.
    EXPECT_EQ(seconds, 3723.5);
}

TEST(ProjectFileKeys, TopLevelAndTransitions) {
    // Three clips have boundaries 0 and 1; any other number in the transition blocks below names a
    // boundary that does not exist.
    const std::string three_clips = "clip.begin\nsource=/a\nclip.end\n"
                                    "clip.begin\nsource=/b\nclip.end\n"
                                    "clip.begin\nsource=/c\nclip.end\n";
    {
        // Without "boundary" each block takes the next boundary.
        const MontageProject project =
            load_text("VEMO-MONTAGE 1\n" + three_clips +
                      "transition.begin\ntype=fade\ntransition.end\n"
                      "transition.begin\ntype=wipeleft\nduration=2\ntransition.end\n");
        ASSERT_EQ(project.transitions.size(), 2u);
        // The block gives no duration, so the default of 0.75 seconds is used.
        EXPECT_EQ(project.transitions[0], (std::vector<Transition>{{TransitionType::fade, 0.75}}));
        EXPECT_EQ(project.transitions[1],
                  (std::vector<Transition>{{parse_transition_type("wipeleft"), 2}}));
    }
    {
        // Boundary 0 collects blocks in file order: two that name it, the one with boundary=x and
        // the one without the key. An empty type makes no transition, so boundary 1 stays empty.
        // The numbers -1, 2 and 2147483647 lie outside the two boundaries and are dropped. Blocks
        // with a valid number do not move the counter, which is why it is still 0 when it is used.
        const MontageProject project =
            load_text("VEMO-MONTAGE 1\n" + three_clips +
                      "transition.begin\nboundary=0\ntype=fade\ntransition.end\n"
                      "transition.begin\nboundary=0\ntype=wipeleft\ntransition.end\n"
                      "transition.begin\nboundary=1\ntype=\ntransition.end\n"
                      "transition.begin\nboundary=-1\ntype=fade\ntransition.end\n"
                      "transition.begin\nboundary=x\ntype=dissolve\ntransition.end\n"
                      "transition.begin\ntype=fade\nduration=3\ntransition.end\n"
                      "transition.begin\nboundary=2147483647\ntype=fade\ntransition.end\n"
                      "transition.begin\nboundary=2\ntype=fade\ntransition.end\n");
        ASSERT_EQ(project.transitions.size(), 2u);
        // boundary=x takes the counter (0) without moving it; the block after it gets 0 too.
        EXPECT_EQ(project.transitions[0],
                  (std::vector<Transition>{{TransitionType::fade, 0.75},
                                           {parse_transition_type("wipeleft"), 0.75},
                                           {parse_transition_type("dissolve"), 0.75},
                                           {TransitionType::fade, 3}}));
        EXPECT_TRUE(project.transitions[1].empty()); // the cut is removed
    }
    {
        // A dropped clip: per-boundary keys apply by index to the clips kept.
        const MontageProject project =
            load_text("VEMO-MONTAGE 1\n"
                      "timeline_gap.0=1\ntimeline_gap.1=2\ntimeline_gap.5=9\n"
                      "timeline_transition_suppressed.1=1\n"
                      "clip.begin\nsource=/a\nclip.end\nclip.begin\nclip.end\n" +
                      three_clips);
        // Five clip blocks, one of them without a source, give four clips and so three boundaries.
        // The gap for index 5 is dropped, and index 2, which the file does not name, is filled
        // with 0 and false.
        ASSERT_EQ(project.clips.size(), 4u);
        EXPECT_EQ(project.timeline_gap, (std::vector<double>{1, 2, 0}));
        EXPECT_EQ(project.timeline_transition_suppressed, (std::vector<bool>{false, true, false}));
    }
    {
        // A word the reader does not know leaves the default in place: VBR gives crf, and quick
        // gives the normal speed. A word it knows, such as webm, is taken. Keys that are missing,
        // like the name and the ducking switch, give the defaults as well.
        const MontageProject project = load_text("VEMO-MONTAGE 1\n"
                                                 "export.quality=VBR\n"
                                                 "export.container=webm\n"
                                                 "export.codec=H264\n"
                                                 "audio.duck_speed=quick\n"
                                                 "export.crf=30x\n");
        EXPECT_EQ(project.name, kDefaultProjectName);
        EXPECT_TRUE(project.audio.duck);
        EXPECT_EQ(project.export_settings.quality, ExportQuality::crf);
        EXPECT_EQ(project.export_settings.container, ExportContainer::webm);
        EXPECT_EQ(project.export_settings.codec, ExportCodec::h264);
        EXPECT_EQ(project.audio.duck_speed, DuckSpeed::normal);
        EXPECT_EQ(project.export_settings.crf, 30);
        EXPECT_EQ(load_text("VEMO-MONTAGE 1\naudio.duck_speed=slow\n").audio.duck_speed,
                  DuckSpeed::slow);
        EXPECT_EQ(load_text("VEMO-MONTAGE 1\naudio.duck=0\n").audio.duck, false);
    }
}

TEST(ProjectFileKeys, ClipsAudioClipsAndOverlays) {
    const MontageProject project = load_text("VEMO-MONTAGE 1\n"
                                             "clip.begin\n"
                                             "source=/a\ntilt=250\neffects=3,3,70,x,,5\n"
                                             "effects.strength=7\naudio_volume=1.5\nmute=1\n"
                                             "keyframe.0.time=1\nkeyframe.0.zoom=2\n"
                                             "keyframe.1.time=2\nkeyframe.1.mute=0\n"
                                             "clip.end\n"
                                             "clip.begin\n"
                                             "source=/b\ntilt=-400\neffects=0\n"
                                             "slide.theme=\nslide.motions=2,2,64,-1\n"
                                             "slide.strength=7\n"
                                             "clip.end\n"
                                             "clip.begin\n"
                                             "source=/c\nslide.title=ignored\n"
                                             "effects.strength=2\neffects.color=1193046\n"
                                             "clip.end\n"
                                             "audio_clip.begin\n"
                                             "source=/m\npan=0.5\nvolume=0.5\n"
                                             "volume_keyframe.0.time=1\n"
                                             "volume_keyframe.0.volume=1\n"
                                             "audio_clip.end\n"
                                             "audio_clip.begin\nstart=1\naudio_clip.end\n"
                                             "video_overlay.begin\n"
                                             "source=/o\nwidth=0.8\nlink_mode=3\nlink_clip=abc\n"
                                             "keyframe.0.time=1\n"
                                             "video_overlay.end\n"
                                             "video_overlay.begin\n"
                                             "source=/p\nvolume=5\nlink_mode=1\nlink_clip=77\n"
                                             "video_overlay.end\n"
                                             "video_overlay.begin\nvolume=1\nvideo_overlay.end\n");
    ASSERT_EQ(project.clips.size(), 3u);
    const Clip& first = project.clips[0];
    // A tilt is held within -180 to 180, so 250 becomes 180 here and -400 becomes -180 on the
    // second clip.
    EXPECT_EQ(first.tilt, 180);
    // From "3,3,70,x,,5" the repeat, the id out of range, the word and the empty entry are
    // dropped, which leaves 3 and 5. The strength of 7 is held to 2.
    EXPECT_EQ(first.effects.ids, (std::vector<std::int32_t>{3, 5}));
    EXPECT_EQ(first.effects.strength, 2);
    ASSERT_EQ(first.keyframes.size(), 2u);
    // What a clip keyframe does not name comes from the clip: both keys get the volume 1.5, and
    // the first is muted as the clip is. The second key states mute=0, which wins over the clip.
    EXPECT_EQ(first.keyframes[0], (ClipKeyframe{1, 2, 0, 0, 1.5, true}));
    EXPECT_EQ(first.keyframes[1], (ClipKeyframe{2, 1, 0, 0, 1.5, false}));
    EXPECT_FALSE(first.slide.present);

    const Clip& second = project.clips[1];
    EXPECT_EQ(second.tilt, -180);
    EXPECT_EQ(second.effects.ids, (std::vector<std::int32_t>{0}));
    // The presence of the theme key is what makes a clip a slide, even with an empty value, which
    // reads as theme 0. The third clip has a slide title but no theme, so it is no slide and its
    // title is dropped.
    EXPECT_TRUE(second.slide.present);
    EXPECT_EQ(second.slide.theme, 0);
    // Motions follow other rules than effects: repeats stay, and only 64 and -1 are dropped as out
    // of range. The strength of 7 is kept as well.
    EXPECT_EQ(second.slide.motions.ids, (std::vector<std::int32_t>{2, 2}));
    EXPECT_EQ(second.slide.motions.strength, 7);

    const Clip& third = project.clips[2];
    EXPECT_FALSE(third.slide.present);
    EXPECT_TRUE(third.slide.title.empty());
    EXPECT_EQ(third.effects.strength, 2);
    // Effect colours are stored in decimal, and 1193046 is 0x123456. Title and graphic colours are
    // stored as hexadecimal digits.
    EXPECT_EQ(third.effects.color, 0x123456);

    // The second audio clip has no source and is dropped, in the same way as the third overlay
    // below.
    ASSERT_EQ(project.audio_clips.size(), 1u);
    ASSERT_EQ(project.audio_clips[0].volume_keyframes.size(), 1u);
    // The key names no pan and takes the clip's 0.5, while its own volume of 1 replaces the clip's
    // 0.5.
    EXPECT_EQ(project.audio_clips[0].volume_keyframes[0].pan, 0.5);
    EXPECT_EQ(project.audio_clips[0].volume_keyframes[0].volume, 1);

    ASSERT_EQ(project.video_overlays.size(), 2u);
    const VideoOverlay& overlay = project.video_overlays[0];
    // A missing volume reads as 0 for an overlay, although a new overlay starts with 1. The writer
    // states the volume for each overlay, so the difference shows only for files that leave the
    // key out.
    EXPECT_EQ(overlay.volume, 0);
    // Mode 3 does not exist and falls back to automatic; an id that is not a number becomes 0.
    EXPECT_EQ(overlay.link.link_mode, LinkMode::automatic);
    EXPECT_EQ(overlay.link.link_clip, 0u);
    ASSERT_EQ(overlay.keyframes.size(), 1u);
    // Unlike the keyframes of clips and audio clips, this one does not take the overlay's width of
    // 0.8 but uses the default of 0.35.
    EXPECT_EQ(overlay.keyframes[0].width, 0.35);
    EXPECT_EQ(project.video_overlays[1].volume, 2);
    EXPECT_EQ(project.video_overlays[1].link.link_mode, LinkMode::linked);

    // A clip without effects writes none of their keys, so their settings come back as defaults.
    MontageProject plain;
    Clip clip;
    clip.source = "/a";
    clip.effects.strength = 0;
    clip.effects.custom_color = true;
    plain.clips.push_back(clip);
    const std::string text = save_text(plain);
    EXPECT_EQ(text.find("effects"), std::string::npos);
    EXPECT_EQ(text.find("tilt="), std::string::npos);
    EXPECT_EQ(load_text(text).clips[0].effects, LiveEffectsChoice{});
}

TEST(ProjectFileKeys, TitlesAndGraphics) {
    const MontageProject project = load_text("VEMO-MONTAGE 1\n"
                                             "title.begin\n"
                                             "color=zz\nanimations=fade,fade,bogus\n"
                                             "path.0.x=0.1\npath.0.y=0.1\npath.1.x=0.2\n"
                                             "path.2.x=0.3\npath.2.y=0.3\npath.3.x=0.4\n"
                                             "path.3.y=0.4\npath_stroke.0.start=-1\n"
                                             "path_stroke.1.start=1\n"
                                             "keyframe.0.color=zz\nkeyframe.1.time=2\n"
                                             "title.end\n"
                                             "title.begin\ncolor=00FF00\nanimations=\n"
                                             "animation=pulse\nkeyframe.0.color=zz\n"
                                             "title.end\n"
                                             "graphic.begin\n"
                                             "end=20\nfill=zz\nkind=Image\n"
                                             "animation_duration=2\n"
                                             "text_animations=motion-path,fade,fade\n"
                                             "text_effects=glow,glow\n"
                                             "keyframe.0.x=0.5\nkeyframe.1.time=1\n"
                                             "graphic.end\n"
                                             "graphic.begin\n"
                                             "end=20\nkind=image\nanimation_duration=2\n"
                                             "entrance_duration=1\nfilled=0\nshadow=2\n"
                                             "masked=1\nmask_shape=\n"
                                             "graphic.end\n");
    ASSERT_EQ(project.titles.size(), 2u);
    const Title& first = project.titles[0];
    EXPECT_EQ(first.text, "");
    EXPECT_EQ(first.color, 0xFFFFFF);
    // Repeats and unknown names are dropped from a title's animations.
    EXPECT_EQ(first.animations, (std::vector<std::int32_t>{TitleAnimation::fade}));
    // Point 1 has an x but no y and is left out; the other three move together without a hole.
    EXPECT_EQ(first.path, (std::vector<Point>{{0.1, 0.1}, {0.3, 0.3}, {0.4, 0.4}}));
    // The negative start is dropped and the start of 1 stays.
    EXPECT_EQ(first.path_stroke, (std::vector<std::uint64_t>{1}));
    ASSERT_EQ(first.keyframes.size(), 2u);
    // A title keyframe without a time is kept at time 0. A graphic's keyframe without one is
    // dropped, which is why one key is left for the first graphic below.
    EXPECT_EQ(first.keyframes[0].time, 0);
    EXPECT_EQ(first.keyframes[0].color, 0xFFFFFF);
    EXPECT_EQ(first.keyframes[1].color, 0xFFFFFF);
    const Title& second = project.titles[1];
    // The list key is present but empty, so the list stays empty. title_animation_list then falls
    // back to the single animation, pulse.
    EXPECT_TRUE(second.animations.empty());
    EXPECT_EQ(title_animation_list(second), (std::vector<std::int32_t>{TitleAnimation::pulse}));
    // The key's colour cannot be read, so it takes the title's 00FF00. In the first title the same
    // case gives white, because the title's own colour was unreadable too.
    EXPECT_EQ(second.keyframes.at(0).color, 0x00FF00);

    // The single animation is written as a one-entry list too and comes back as that list.
    const MontageProject again = load_text(save_text(project));
    EXPECT_EQ(again.titles[1].animations, (std::vector<std::int32_t>{TitleAnimation::pulse}));
    EXPECT_NE(save_text(project).find("animation=pulse\nanimations=pulse\n"), std::string::npos);

    ASSERT_EQ(project.graphics.size(), 2u);
    const Graphic& shape = project.graphics[0];
    // Names are matched with their case: "Image" is not "image", so the graphic stays a shape.
    EXPECT_EQ(shape.kind, GraphicKind::shape);
    EXPECT_EQ(shape.fill, Graphic{}.fill);
    // animation_duration fills all three durations when none of them is given. The second graphic
    // names its entrance duration, so the shared value is not used there and its emphasis keeps
    // the default of 0.5.
    EXPECT_EQ(shape.entrance_duration, 2);
    EXPECT_EQ(shape.emphasis_duration, 2);
    EXPECT_EQ(shape.exit_duration, 2);
    // The motion path is not kept among a graphic's text animations, and the repeated fade is
    // dropped.
    EXPECT_EQ(shape.text_animations, (std::vector<std::int32_t>{TitleAnimation::fade}));
    EXPECT_EQ(shape.text_effects, (std::vector<std::int32_t>{TextEffect::glow}));
    EXPECT_TRUE(shape.filled);
    EXPECT_FALSE(shape.shadow);
    EXPECT_FALSE(shape.masked);
    ASSERT_EQ(shape.keyframes.size(), 1u);
    EXPECT_EQ(shape.keyframes[0].time, 1);
    const Graphic& picture = project.graphics[1];
    EXPECT_EQ(picture.kind, GraphicKind::picture);
    EXPECT_EQ(picture.entrance_duration, 1);
    EXPECT_EQ(picture.emphasis_duration, 0.5);
    EXPECT_FALSE(picture.filled);
    // Any number but 0 counts as on, here 2. The empty mask shape below reads as the ellipse, the
    // default.
    EXPECT_TRUE(picture.shadow);
    EXPECT_TRUE(picture.masked);
    EXPECT_EQ(picture.mask_shape, ShapeKind::ellipse);

    std::vector<std::int32_t> list;
    // Called directly, the list reader keeps repeats, so removing them is up to its callers. It
    // skips unknown names, none and empty entries, and takes a hyphen for an underscore, as in
    // slide-up.
    read_name_list("fade,fade,bogus,none,,slide-up", parse_title_animation, list);
    EXPECT_EQ(list, (std::vector<std::int32_t>{TitleAnimation::fade, TitleAnimation::fade,
                                               TitleAnimation::slide_up}));

    MontageProject unrotated;
    unrotated.titles.push_back(Title{});
    unrotated.graphics.push_back(Graphic{});
    const std::string text = save_text(unrotated);
    // Titles are written before graphics, so the text up to here belongs to the title. A title
    // leaves out a rotation of 0, while a graphic writes it.
    const std::size_t graphic_at = text.find("graphic.begin");
    EXPECT_EQ(text.substr(0, graphic_at).find("rotation="), std::string::npos);
    EXPECT_NE(text.find("rotation=0.000000", graphic_at), std::string::npos);
}

// Follows the save through success and two failures: the target is replaced as a whole, a target
// that cannot be replaced is left as it was, and a folder that does not exist is not created.
TEST(ProjectFileSave, ReplacesTheTargetWholeThroughItsTemporary) {
    const fs::path folder = testing::scratch_folder("save");
    const fs::path target = folder / "Film.vemo";
    testing::write_file(target, "old content");
    std::string error;
    ASSERT_TRUE(save_project(sample_project(), target, error)) << error;
    EXPECT_EQ(read_bytes(target), save_text(sample_project()));
    EXPECT_FALSE(fs::exists(folder / "Film.vemo.saving"));

    // A folder in the target's place: the rename fails, the folder stays, no temporary is left.
    fs::create_directories(folder / "Busy.vemo" / "inside");
    EXPECT_FALSE(save_project(sample_project(), folder / "Busy.vemo", error));
    // A position of 0 means that the message starts with this sentence. The next check asks for
    // more text after it, the reason for the failure, whose wording depends on the system and is
    // not compared.
    EXPECT_EQ(error.rfind("the project file could not be replaced: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("the project file could not be replaced: ").size());
    EXPECT_TRUE(fs::exists(folder / "Busy.vemo" / "inside"));
    EXPECT_FALSE(fs::exists(folder / "Busy.vemo.saving"));

    EXPECT_FALSE(save_project(sample_project(), folder / "no such folder" / "a.vemo", error));
    EXPECT_EQ(error, "cannot open the project file for writing");
}

TEST(ProjectFileSave, FailedWriteKeepsTheOldFileAndRemovesTheTemporary) {
    const fs::path folder = testing::scratch_folder("full");
    const fs::path target = folder / "Film.vemo";
    testing::write_file(target, "old content");
    // A file size limit makes the write itself fail, as a full disk would.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    // By default the signal sent at the limit ends the process. It is ignored above, so the write
    // returns an error instead, which is the path under test.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Far less than the text of the sample project, so the write fails partway. Only the soft
    // limit is lowered, because a process without special rights could not raise the hard one
    // again.
    small.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool saved_ok = save_project(sample_project(), target, error);
    // Both settings are put back before the first check. A failing check may write output of its
    // own, and the limit would hold for that and for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(error, "the project file could not be written");
    EXPECT_EQ(read_bytes(target), "old content");
    EXPECT_FALSE(fs::exists(folder / "Film.vemo.saving"));
}

// Lists what a folder holds directly, with files, folders and links alike, so a forgotten
// temporary shows as an extra name. The names are sorted because the directory iterator gives no
// fixed order.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ProjectFileSave, LinksStayLinksAndTheirTargetGetsTheProject) {
    const fs::path folder = testing::scratch_folder("links");
    fs::create_directories(folder / "real");
    fs::create_directories(folder / "shortcuts");
    const fs::path real = folder / "real" / "Film.vemo";
    testing::write_file(real, "old content");
    // Narrower than what a new file usually gets, so a save that made a new file in its place
    // without carrying the permissions over would show below.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    // A relative link to a relative link, as a user's shortcut folder might hold.
    fs::create_symlink("../real/Film.vemo", folder / "shortcuts" / "inner.vemo");
    fs::create_symlink("inner.vemo", folder / "shortcuts" / "Film.vemo");
    // A second name for the same file. Moving a new file over the first name would leave this one
    // with the old content.
    fs::create_hard_link(real, folder / "real" / "Second name.vemo");

    std::string error;
    const MontageProject project = sample_project();
    ASSERT_TRUE(save_project(project, folder / "shortcuts" / "Film.vemo", error)) << error;
    EXPECT_TRUE(fs::is_symlink(folder / "shortcuts" / "Film.vemo"));
    EXPECT_TRUE(fs::is_symlink(folder / "shortcuts" / "inner.vemo"));
    EXPECT_EQ(read_bytes(real), save_text(project));
    // The hard link is the same file: it shows the new project too.
    EXPECT_EQ(read_bytes(folder / "real" / "Second name.vemo"), save_text(project));
    // Still two names for one file: the project went into the existing file and was not put in its
    // place.
    EXPECT_EQ(fs::hard_link_count(real), 2u);
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(names_in(folder / "real"),
              (std::vector<std::string>{"Film.vemo", "Second name.vemo"}));
    EXPECT_EQ(names_in(folder / "shortcuts"),
              (std::vector<std::string>{"Film.vemo", "inner.vemo"}));

    // A dangling link gets its target made.
    fs::create_symlink("../real/New.vemo", folder / "shortcuts" / "New.vemo");
    ASSERT_TRUE(save_project(project, folder / "shortcuts" / "New.vemo", error)) << error;
    EXPECT_TRUE(fs::is_symlink(folder / "shortcuts" / "New.vemo"));
    EXPECT_EQ(read_bytes(folder / "real" / "New.vemo"), save_text(project));
}

TEST(ProjectFileSave, AKilledSavesLeftoverGoesAtTheNextSave) {
    const fs::path folder = testing::scratch_folder("stale");
    const fs::path target = folder / "Film.vemo";
    testing::write_file(target, "old content");
    testing::write_file(folder / "Film.vemo.saving", "half a proj");
    // A link of that name is nobody's temporary: neither followed nor removed.
    testing::write_file(folder / "other.txt", "keep");
    // Takes the very name that saving Other.vemo would use for its temporary. The save has to
    // succeed all the same, with the link still there and other.txt unchanged.
    fs::create_symlink("other.txt", folder / "Other.vemo.saving");
    std::string error;
    ASSERT_TRUE(save_project(sample_project(), target, error)) << error;
    ASSERT_TRUE(save_project(sample_project(), folder / "Other.vemo", error)) << error;
    // The order is by byte, so capital letters come first. Film.vemo.saving is missing from the
    // list because the save has taken the leftover away.
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"Film.vemo", "Other.vemo",
                                                          "Other.vemo.saving", "other.txt"}));
    EXPECT_EQ(read_bytes(folder / "other.txt"), "keep");
}

TEST(ProjectFileSave, ProjectsTheReaderWouldRefuseAreNotWritten) {
    const fs::path folder = testing::scratch_folder("too-many");
    const fs::path target = folder / "Film.vemo";
    testing::write_file(target, "old content");
    MontageProject project;
    // One title more than the reader accepts. The writer applies the same limit, so a save cannot
    // replace a good file with one that will not open again.
    project.titles.resize(kProjectItemLimit + 1);
    std::string error;
    EXPECT_FALSE(save_project(project, target, error));
    EXPECT_EQ(error, "the project holds more than 100000 titles, more than a project can have");
    EXPECT_EQ(read_bytes(target), "old content");
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"Film.vemo"}));
}

TEST(ProjectFileSave, RefusesPathsTheFileCannotCarry) {
    const fs::path folder = testing::scratch_folder("refuse");
    const fs::path target = folder / "Film.vemo";
    testing::write_file(target, "old content");
    // The reader trims blanks from both ends of a value, so these paths would come back changed
    // and name other files. They are refused instead of being stored. A title's text is treated
    // differently: there the leading spaces are simply lost.
    for (const char* path : {"/media/trailing.mp4 ", " /media/leading.mp4", "/media/ff\f"}) {
        MontageProject project = sample_project();
        project.clips[0].source = path;
        std::string error;
        EXPECT_FALSE(save_project(project, target, error)) << path;
        EXPECT_NE(error.find("cannot be stored in a project file"), std::string::npos) << error;
        EXPECT_EQ(read_bytes(target), "old content");
        EXPECT_FALSE(fs::exists(folder / "Film.vemo.saving"));
    }
    // Blanks inside a path, line breaks and tabs anywhere survive through the escapes.
    MontageProject project = sample_project();
    // The tab in front and the carriage return at the end are blanks too, but they are written as
    // escapes and so are not trimmed away.
    project.clips[0].source = "\t/media/a b\n.mp4\r";
    EXPECT_EQ(load_text(save_text(project)).clips[0].source, project.clips[0].source);
}

TEST(ProjectFileTime, ParsesInspectorTimes) {
    // Each part to the left counts sixty times the next: 1:02:03.5 is 3723.5. Parts may pass 59,
    // so 1:75 is 60 + 75 = 135, and may have decimals, so 0.5:0.5 is 30 + 0.5. Point and comma
    // both mark decimals. The wide blanks are given as UTF-8 bytes and split from the digit after
    // them, which would otherwise be read as part of the hexadecimal escape.
    const std::pair<const char*, double> good[] = {{"90", 90},
                                                   {"1:30", 90},
                                                   {"1:02:03.5", 3723.5},
                                                   {"1:02:03,5", 3723.5},
                                                   {"1,5", 1.5},
                                                   {" 1 : 30 ", 90},
                                                   {"1:75", 135},
                                                   {"0.5:0.5", 30.5},
                                                   {"\xC2\xA0"
                                                    "2",
                                                    2},
                                                   {"1\xE2\x80\x89:\xE3\x80\x80"
                                                    "0",
                                                    60}};
    for (const auto& [text, seconds] : good) {
        // No time is negative, so -1 shows whether the function has written to its output. It must
        // be replaced on success and left alone on failure.
        double out = -1;
        EXPECT_TRUE(parse_number_wide(text, out)) << text;
        EXPECT_EQ(out, seconds) << text;
    }
    // Four parts, an empty part, a sign, or letters after the number are each refused. In the last
    // text each part is a finite number, but the sum is too large for a double.
    for (const char* text : {"", "   ", "1::2", "1:2:3:4", "-5", "1:-5", "abc", "1:30x", ":30",
                             "30:", "inf", "nan", "1e308:1e308:1e308"}) {
        double out = -1;
        EXPECT_FALSE(parse_number_wide(text, out)) << text;
        EXPECT_EQ(out, -1) << text;
    }
}

// How many times longer the larger text takes to load than the smaller one. The two load in
// turns, three times each, and the fastest run of each counts: a busy machine only ever adds
// time, and in turns both sizes meet the same spells of load.
double load_time_ratio(const std::string& smaller, const std::string& larger) {
    constexpr int kRounds = 3;
    // Times one load with a clock that cannot be set back. The duration is worked out before the
    // project goes out of scope, so freeing it is not counted.
    const auto load_s = [](const std::string& text) {
        const auto started = std::chrono::steady_clock::now();
        const MontageProject project = load_text(text);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    double small_s = 0, large_s = 0;
    for (int round = 0; round < kRounds; ++round) {
        const double a = load_s(smaller), b = load_s(larger);
        small_s = round == 0 ? a : std::min(small_s, a);
        large_s = round == 0 ? b : std::min(large_s, b);
    }
    // The lower bound keeps the division from meeting a zero when the clock is too coarse for the
    // smaller load.
    return large_s / std::max(small_s, 1e-9);
}

// Growth checks load a file of n and of 8n items in the same run: a linear reader takes eight
// to twelve times as long (the larger file outgrows the caches), one that walks every item per
// item about sixty. The ratio holds on a busy machine and under the sanitizers, where an
// absolute bound does not.
constexpr int kGrowth = 8;
// With a growth of 8 this is 24: twice the twelve that a linear reader may reach, and well under
// the sixty or so of one that walks all items for each item.
constexpr double kLinearRatioAtMost = 3.0 * kGrowth;

TEST(ProjectFileHostile, CraftedValuesStayBounded) {
    // Found by the reader's fuzz target or crafted after its findings; each must load without
    // a huge allocation or a walk as long as the numbers it names.
    std::string clips;
    for (int i = 0; i < 3; ++i)
        clips += "clip.begin\nsource=/a\nclip.end\n";
    // Covers boundaries past the last one, the largest 64-bit index, a name of 8 MB, a line of a
    // million equals signs, a number with a million digits, and times and speeds far beyond
    // anything usable. load_text fails the test if one of them does not load.
    const std::string cases[] = {
        "VEMO-MONTAGE 1\n" + clips +
            "transition.begin\nboundary=2147483647\ntype=fade\ntransition.end\n",
        "VEMO-MONTAGE 1\n" + clips + "transition.begin\nboundary=2\ntype=fade\ntransition.end\n",
        "VEMO-MONTAGE 1\ntitle.begin\npath.18446744073709551615.x=1\n"
        "path.18446744073709551615.y=1\npath_stroke.0.start=2147483647\ntitle.end\n",
        "VEMO-MONTAGE 1\nname=" + std::string(8 << 20, 'n') + "\n",
        "VEMO-MONTAGE 1\n" + std::string(1 << 20, '=') + "\n",
        "VEMO-MONTAGE 1\nwidth=" + std::string(1 << 20, '9') + "\nfps=1" + std::string(4000, '0'),
        "VEMO-MONTAGE 1\nclip.begin\nsource=/a\nspeed=1e-300\nout=1e300\nin=-1e300\nclip.end\n"
        "graphic.begin\nstart=1e300\nend=-1e300\nanimation_speed=1e-300\ngraphic.end\n",
    };
    for (const std::string& text : cases) {
        MontageProject project = load_text(text);
        // Three clips have two boundaries, so a boundary number of 2147483647 must not make the
        // list longer.
        EXPECT_LE(project.transitions.size(), 2u);
        // The text is not used. The call checks that what was loaded can be written again, since
        // save_text fails the test when it cannot.
        save_text(project);
    }
    // Title i names keyframe i and path point i: a reader that made room for every index up to
    // the one named would grow with the square of the count.
    const auto nested = [](int count) {
        // With 40000 titles, making room up to each named index would take about 800 million
        // entries for 40000 keyframes in all.
        std::string text = "VEMO-MONTAGE 1\n";
        for (int i = 0; i < count; ++i)
            text += "title.begin\nkeyframe." + std::to_string(i) + ".path." + std::to_string(i) +
                    ".x=0\ntitle.end\n";
        return text;
    };
    constexpr int kTitles = 40000;
    const std::string large = nested(kTitles);
    EXPECT_EQ(load_text(large).titles.size(), static_cast<std::size_t>(kTitles));
    EXPECT_LT(load_time_ratio(nested(kTitles / kGrowth), large), kLinearRatioAtMost);
}

TEST(ProjectFileHostile, ManyClipsAndItemsLoadInLinearTime) {
    // Each title sits on one of the editor's own slide clips and links to it on load; a walk
    // over every clip per item took minutes for a file of this size (the most a project holds).
    const auto slides = [](int count) {
        // Clip i lasts one second and so fills the time from i to i + 1; title i, from i.5 to
        // i.75, lies inside it. The extra title at the end starts at 1e6, far behind the last
        // clip, and has nothing to link to.
        std::string text = "VEMO-MONTAGE 1\n";
        for (int i = 0; i < count; ++i)
            text += "clip.begin\nsource=/p/slides/slide_" + std::to_string(i) +
                    ".mp4\nout=1\nclip.end\n";
        for (int i = 0; i < count; ++i)
            text += "title.begin\nstart=" + std::to_string(i) + ".5\nend=" + std::to_string(i) +
                    ".75\ntitle.end\n";
        return text + "title.begin\nstart=1e6\nend=2e6\ntitle.end\n";
    };
    // One less than the limit, because the extra title brings the number of titles to exactly the
    // limit, which still loads.
    constexpr int kCount = static_cast<int>(kProjectItemLimit) - 1;
    const std::string large = slides(kCount);
    const MontageProject project = load_text(large);
    ASSERT_EQ(project.titles.size(), static_cast<std::size_t>(kCount) + 1);
    // Looks at the first two, the middle and the last. A link that is off by one, or a search that
    // stops early, shows at one of these.
    for (const int i : {0, 1, kCount / 2, kCount - 1})
        EXPECT_EQ(project.titles[static_cast<std::size_t>(i)].link.link_clip,
                  project.clips[static_cast<std::size_t>(i)].id)
            << i;
    // An id of 0 means that the title is linked to no clip.
    EXPECT_EQ(project.titles.back().link.link_clip, 0u);
    // The growth is timed at a quarter of the limit: a walk per item still shows as eight times
    // the linear ratio there, and the sanitizer build on a loaded machine is not kept for minutes
    // loading the largest file again and again.
    constexpr int kTimed = kCount / 4;
    EXPECT_LT(load_time_ratio(slides(kTimed / kGrowth), slides(kTimed)), kLinearRatioAtMost);
}

TEST(ProjectFileHostile, CountsNoProjectHasAreRefusedWithOneSentence) {
    // Reserves the full length first, so text for a hundred thousand blocks is built without
    // copying it again and again.
    const auto repeated = [](std::string_view block, std::size_t times) {
        std::string text;
        text.reserve(block.size() * times);
        for (std::size_t i = 0; i < times; ++i)
            text += block;
        return text;
    };
    std::string keyframes = "clip.begin\nsource=/m/a.mp4\n";
    // Runs up to and including the limit, which makes one keyframe too many within a single clip.
    // Its number of clips is fine, so the refusal comes from the keyframes alone.
    for (std::size_t i = 0; i <= kProjectItemLimit; ++i)
        keyframes += "keyframe." + std::to_string(i) + ".time=1\n";
    keyframes += "clip.end\n";
    const struct {
        std::string body;
        // The word for the items as it appears in the error sentence.
        std::string what;
    } cases[] = {
        {repeated("clip.begin\nsource=/m/a.mp4\nclip.end\n", kProjectItemLimit + 1), "clips"},
        {repeated("title.begin\ntitle.end\n", kProjectItemLimit + 1), "titles"},
        {repeated("graphic.begin\ngraphic.end\n", kProjectItemLimit + 1), "graphics"},
        {keyframes, "keyframes"},
    };
    for (const auto& c : cases) {
        MontageProject project;
        project.name = "untouched";
        std::string error;
        EXPECT_FALSE(read_project_text("VEMO-MONTAGE 1\n" + c.body, "big.vemo", project, error));
        EXPECT_EQ(error, "the project holds more than 100000 " + c.what +
                             ", more than a project can have");
        // The refusal has to come before the caller's project is touched, however much of the text
        // has been read by then.
        EXPECT_EQ(project.name, "untouched");
    }
    // At the limit itself a project loads.
    EXPECT_EQ(load_text("VEMO-MONTAGE 1\n" +
                        repeated("audio_clip.begin\nsource=/m/a.wav\naudio_clip.end\n",
                                 kProjectItemLimit))
                  .audio_clips.size(),
              kProjectItemLimit);
}

} // namespace
} // namespace vemo
