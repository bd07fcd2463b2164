/*
 * Tests for drawing titles, at three depths: the filter text that build_title_drawtext writes for
 * one piece, the whole graph that build_montage_graph makes from a project, and the pictures that
 * come out when that graph runs. Most projects lay titles over a black clip, so lit pixels can be
 * counted as title text. A built graph reads text files from temporary folders, so a test runs the
 * graph first and calls clean last. Prerender writers are passed in, which lets a test replace
 * them with recorders or turn on drawing in stages.
 */
#include "montage/render/graph_config.h"
#include "montage/render/tests/graph_runner.h"
#include "montage/render/tests/montage_output.h"
#include "montage/render/title_drawtext.h"
#include "montage/render/video_stages.h"

#include "montage/graphics/title_font.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace vemo::montage {
namespace {

namespace fs = std::filesystem;

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The search moves on by one character, so overlapping matches would count too; the filter names
// searched for here cannot overlap themselves.
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Runs the builder for one piece with fixed surroundings. Size and text colour come from the
// arguments, not from the title, and the enable window stays 0 to 4 s whatever the title's own
// times are.
std::string drawtext(const Title& title, std::int32_t size = 64, std::uint32_t colour = 0xFFFFFF) {
    TitleDrawtext call;
    call.piece = &title;
    call.animations = title_animation_list(title);
    call.effects = title_effect_list(title);
    call.length = title.end - title.start;
    // The fade length is worked out here and handed to the builder: a third of the piece, at most
    // half a second.
    call.fade = std::min(call.length / 3, 0.5);
    call.width = 1920;
    call.height = 1080;
    // The quote and the colon are there to exercise the escaping of paths.
    call.font_file = "/fonts/a'b:c.ttf";
    call.text_file = "/tmp/t.txt";
    call.number = 7;
    call.size = size;
    call.color = colour;
    call.enable = "gte(t,0.000000)*lt(t,4.000000)";
    std::ostringstream out;
    std::string current = "[in]";
    build_title_drawtext(out, current, call);
    // The builder replaces the input label with its own output label, made from the number, so
    // that the next filter can be chained to it.
    EXPECT_EQ(current, "[vt7]");
    return out.str();
}

TEST(BuildTitleDrawtext, DefaultTitleAndKinds) {
    Title title;
    std::string text = drawtext(title);
    // The path is escaped for two parsers. The graph parser turns a'\\\''b\:c into a\'b\:c, and
    // the option parser turns that into a'b:c. With one level missing, the quote or the colon
    // would end the value early.
    EXPECT_EQ(text, "[in]drawtext=fontfile='/fonts/a'\\\\\\''b\\:c.ttf':textfile='/tmp/t.txt':"
                    "expansion=none:fontcolor=0xFFFFFF:fontsize=64:x='(w-text_w)/2':"
                    "y='(h-text_h)/2':enable='gte(t,0.000000)*lt(t,4.000000)':shadowcolor="
                    "black@0.65:shadowx=3:shadowy=3[vt7];\n");
    // A lower third gets a box in place of the default shadow, and a subtitle gets neither.
    title.kind = TitleKind::lower_third;
    text = drawtext(title);
    EXPECT_TRUE(has(text, ":box=1:boxcolor=black@0.55:boxborderw=18")) << text;
    EXPECT_FALSE(has(text, "shadow"));
    title.kind = TitleKind::subtitle;
    text = drawtext(title);
    EXPECT_FALSE(has(text, "box") || has(text, "shadow")) << text;
    // Colour bits above 24 are dropped; position offsets only off the centre.
    title.kind = TitleKind::opening;
    // The title's colour differs from the one passed to the helper, which shows where each goes:
    // the text takes the argument, the box and outline take title.color.
    title.color = 0x7F123456;
    title.effects = {9};
    // 0.6 is 0.1 to the right of the centre at 0.5, hence W*0.100000 below.
    title.pos_x = 0.6;
    text = drawtext(title, 64, 0xFF00FF00u);
    EXPECT_TRUE(has(text, "fontcolor=0x00FF00")) << text;
    EXPECT_TRUE(has(text, ":box=1:boxcolor=0x123456@0.35")) << text;
    EXPECT_TRUE(has(text, ":x='((w-text_w)/2)+W*0.100000'")) << text;
    // Two effects at once have to end up in the same drawtext call, as a border and a shadow.
    title.effects = {4, 6};
    text = drawtext(title);
    EXPECT_TRUE(has(text, ":borderw=4:bordercolor=0x123456@0.95:shadowcolor=0x123456@0.85:"
                          "shadowx=0:shadowy=0"))
        << text;
}

TEST(BuildTitleDrawtext, FadeAndMovementLengths) {
    Title title;
    // 0.9 s / 3 = 0.3 s, below the cap; the 6 s title further down would give 2 s and is held at
    // 0.5 s.
    title.end = 0.9;
    title.animations = {1};
    EXPECT_TRUE(has(drawtext(title), ":alpha='if(lt(t,0.300000),max(0,(t-0.000000)/0.300000)"));
    title.end = 6;
    EXPECT_TRUE(has(drawtext(title), ":alpha='if(lt(t,0.500000),"));
    title.animations.clear();
    title.entrance = 1;
    // The movement lasts its duration divided by the speed: 2 s / 4 = 0.5 s.
    title.entrance_duration = 2;
    title.animation_speed = 4;
    EXPECT_TRUE(has(drawtext(title), "clip((t-0.000000)/0.500000,0,1)"));
    // The same division would give 0.2 s, but the movement gets no shorter than at speed 4.
    title.animation_speed = 10;
    EXPECT_TRUE(has(drawtext(title), "clip((t-0.000000)/0.500000,0,1)"));
    // Here 2 s / 1 would outlast the title, so the movement is cut to its 0.3 s.
    title.end = 0.3;
    title.animation_speed = 1;
    EXPECT_TRUE(has(drawtext(title), "clip((t-0.000000)/0.300000,0,1)"));
}

// Titles through the builder, with the real text-file writer and font lookup.
struct Built {
    // Its text names files in its temporary folders, so those must stay until the graph has been
    // run.
    MontageGraph graph;
    std::vector<std::string> texts; // the text files' contents, in order
};

// 2 s at 25 fps, which is 50 frames. A black picture leaves the title as the only source of bright
// pixels.
fs::path black_clip() {
    return testing::ffmpeg_fixture("title_black.mp4",
                                   {"-f", "lavfi", "-i", "color=c=black:s=320x180:r=25:d=2", "-c:v",
                                    "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

MontageProject titled(std::vector<Title> titles, double fps = 25) {
    MontageProject project;
    project.width = 320;
    project.height = 180;
    project.fps = fps;
    Clip clip;
    clip.source = black_clip();
    project.clips.push_back(clip);
    project.titles = std::move(titles);
    return project;
}

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads the text files back at once, so texts stays usable after clean has removed the folders.
Built build(const MontageProject& project, bool prerender = true,
            const PrerenderWriters& writers = default_prerender_writers()) {
    Built b;
    b.graph =
        build_montage_graph(project, {test::whole_source(black_clip(), 2, project.fps, false)}, {},
                            {}, 2, 26, 3, false, prerender, true, 0, writers);
    for (const fs::path& file : b.graph.temp_files)
        b.texts.push_back(read(file));
    return b;
}

// Removing the folders takes the text files inside them along; the graph cannot be configured from
// its text after this.
void clean(const Built& b) {
    for (const fs::path& folder : b.graph.temp_folders)
        fs::remove_all(folder);
}

// Many short titles are drawn in time segments of the picture, each only with the titles that
// meet it (those across a cut in both); titles that all span the picture stay one chain.
TEST(MontageTitles, ManyTitlesAreDrawnInTimeSegments) {
    struct Case {
        double length; // of each title, seconds
        bool segmented;
    };
    for (const Case c : {Case{0.2, true}, Case{2.0, false}}) {
        SCOPED_TRACE(c.length);
        std::vector<Title> titles(60);
        for (std::size_t i = 0; i < titles.size(); ++i) {
            titles[i].text = "T" + std::to_string(i);
            // The last short title starts at 1.77 s and ends at 1.97 s, still inside the 2 s
            // picture.
            titles[i].start = c.segmented ? static_cast<double>(i) * 0.03 : 0;
            titles[i].end = titles[i].start + c.length;
        }
        Built b = build(titled(titles));
        const std::string& text = b.graph.graph;
        EXPECT_EQ(b.texts.size(), 60u);
        if (c.segmented) {
            // One cut at the 48th start (1.44 s): the 24th comes sooner than a second in.
            EXPECT_TRUE(has(text, "segment=timestamps=1.440000[tseg1_0][tseg1_1];")) << text;
            // Both parts are drawn apart and joined in order. The margin at the cut is a frame,
            // 0.04 s: title 40 ends at 1.40 s and title 49 starts at 1.47 s, so both count as
            // meeting 1.44 s.
            EXPECT_TRUE(has(text, "[tsegp1_0][tsegp1_1]concat=n=2:v=1:a=0[tsegc1];")) << text;
            // Titles 40..49 (1.20 s..1.47 s) meet the cut within a frame: they are in both.
            EXPECT_EQ(count(text, "drawtext="), 60u + 10u) << text;
            EXPECT_TRUE(has(text, "[tsegc1]format=")) << text;
        } else {
            EXPECT_FALSE(has(text, "segment=")) << text;
            EXPECT_EQ(count(text, "drawtext="), 60u);
        }
        const test::GraphRun run = test::run_graph(text);
        EXPECT_TRUE(run.ok) << run.error;
        // Splitting and joining may neither lose nor repeat a frame: 2 s at 25 fps stay 50.
        EXPECT_EQ(run.frames, 50);
        clean(b);
    }
}

TEST(MontageTitles, PiecesStepsAndNumbers) {
    // A title without text makes no piece and no text file.
    Title empty;
    empty.text.clear();
    Title keyed;
    keyed.text = "one";
    keyed.end = 2;
    TitleKeyframe k0;
    k0.time = 0;
    k0.text = "one";
    TitleKeyframe k1 = k0;
    k1.time = 1;
    k1.text = "two";
    // Every keyframe with a text of its own becomes a piece with its own text file and number.
    keyed.keyframes = {k0, k1};
    Built b = build(titled({empty, keyed}));
    EXPECT_EQ(b.texts, (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(has(b.graph.graph, "[vt1]")) << b.graph.graph; // the empty title took no number
    EXPECT_TRUE(has(b.graph.graph, "[vt2]"));
    ASSERT_EQ(b.graph.temp_folders.size(), 1u);
    EXPECT_EQ(b.graph.temp_files[0].parent_path(), b.graph.temp_folders[0]);
    // The folder holds the titles' texts, so only its owner may enter it. The mask leaves out the
    // special bits, such as set-group-id, which a parent folder may pass on.
    EXPECT_EQ(fs::status(b.graph.temp_folders[0]).permissions() & fs::perms::all,
              fs::perms::owner_all);
    clean(b);

    // Typewriter, five characters at 30 fps in 4 s: 0.625 s in five steps, the last lte.
    Title typed;
    // Of the five steps the first two show only spaces, which leaves three to draw.
    typed.text = "  abc";
    typed.end = 4;
    typed.animations = {12};
    b = build(titled({typed}, 30));
    EXPECT_EQ(count(b.graph.graph, "drawtext="), 3u) << b.graph.graph; // spaces-only steps drop
    // Characters not yet shown are written as spaces, so that every step has the same number of
    // characters.
    EXPECT_EQ(b.texts, (std::vector<std::string>{"  a  ", "  ab ", "  abc"}));
    // The last step includes its end time, so the full text is still drawn at exactly 4 s.
    EXPECT_TRUE(has(b.graph.graph, "*lte(t,4.000000)"));
    clean(b);
}

TEST(MontageTitles, RandomTileOrderFollowsTheText) {
    // Offsets count bytes: the characters take 1, 2 and 3 of them. The last entry is the text's
    // size, so three characters give four offsets.
    EXPECT_EQ(utf8_character_offsets("aé中"), (std::vector<std::size_t>{0, 1, 3, 6}));
    // The order is drawn from the text alone, so building the same title again gives the same
    // order, and one changed letter gives another.
    EXPECT_EQ(random_tile_order("hello world", 11), random_tile_order("hello world", 11));
    EXPECT_NE(random_tile_order("hello world", 11), random_tile_order("hello worle", 11));
    // Sorted, the order must be 0 to 10, so no tile is left out or shown twice.
    std::vector<std::size_t> sorted = random_tile_order("hello world", 11);
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < sorted.size(); ++i)
        EXPECT_EQ(sorted[i], i);
    Title tiled;
    // Either character may come first, so both half-shown texts are accepted. A hidden character
    // leaves one space, not one for each of its bytes.
    tiled.text = "é中";
    tiled.animations = {14};
    const Built b = build(titled({tiled}));
    for (const std::string& text : b.texts)
        EXPECT_TRUE(text == "é " || text == " 中" || text == "é中") << text;
    clean(b);
}

TEST(MontageTitles, SpinAndTraceRatesAndThePreview) {
    // The replaced writers note which kind was asked for and at what frame rate, and return an
    // empty path in place of a sequence.
    std::vector<std::pair<std::string, double>> calls;
    PrerenderWriters writers = default_prerender_writers();
    writers.title_spin_sequence = [&calls](const fs::path&, const Title&, int, int, double fps, int,
                                           double*, const SequenceLimits&) {
        calls.emplace_back("spin", fps);
        return fs::path();
    };
    writers.title_trace_sequence = [&calls](const fs::path&, const Title&, int, int, double fps,
                                            int, double, double, bool free, double*,
                                            const SequenceLimits&) {
        calls.emplace_back(free ? "free" : "centred", fps);
        return fs::path();
    };
    Title spin;
    spin.emphasis = 4;
    Title centred;
    centred.path_trace = centred.path_centered = true;
    centred.path = {{0, 0}, {1, 1}};
    Title free = centred;
    free.path_centered = false;
    Built b = build(titled({spin}, 60), true, writers);
    // An empty sequence falls back to drawtext.
    EXPECT_EQ(count(b.graph.graph, "drawtext="), 1u);
    // Cleaned before b is assigned again, which would lose the names of its folders.
    clean(b);
    b = build(titled({centred, free}, 24), true, writers);
    clean(b);
    // A spin in a 60 fps project is painted at 30, a centred trace in a 24 fps project at 20,
    // while a free trace keeps the project's 24.
    EXPECT_EQ(calls, (std::vector<std::pair<std::string, double>>{
                         {"spin", 30}, {"centred", 20}, {"free", 24}}));
    calls.clear();
    // With prerendering off no writer is asked, and these titles are left out of the graph: there
    // is no drawtext fallback, unlike for an empty sequence.
    b = build(titled({spin, centred}, 24), false, writers);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(count(b.graph.graph, "drawtext="), 0u);
    clean(b);
}

// Steps by four bytes and looks only at red, which is enough for white text on black; a black
// title box does not count.
long lit_pixels(const RgbaFrame& frame) {
    long n = 0;
    for (std::size_t i = 0; i < frame.pixels.size(); i += 4)
        n += frame.pixels[i] > 128;
    return n;
}

// The text is drawn as the ffmpeg tool draws it from the same file, font, size, place and box,
// with nothing expanded, inside its window only.
TEST(MontageTitles, LowerThirdDrawsItsTextVerbatim) {
    Title lower;
    lower.kind = TitleKind::lower_third;
    // A percent sign, a backslash and a sequence that drawtext would expand to the time, all of
    // which must appear as typed.
    lower.text = "50% off \\ %{localtime}";
    lower.size = 24;
    // At 25 fps the window covers frames 10 to 29: frame 20 lies inside, frames 5 and 40 outside.
    lower.start = 0.4;
    lower.end = 1.2;
    const Built b = build(titled({lower}));
    ASSERT_EQ(b.texts, std::vector<std::string>{lower.text});
    const auto out = test::pull_montage(b.graph, {5, 20, 40});
    ASSERT_EQ(out.error, "") << b.graph.graph;
    EXPECT_EQ(lit_pixels(out.pictures.at(5)), 0);
    EXPECT_EQ(lit_pixels(out.pictures.at(40)), 0);

    const fs::path raw = testing::scratch_folder("lower") / "tool.rgba";
    // The tool reads the text file that the builder wrote, so this has to run before clean. It has
    // no enable window, so its first frame already shows the title.
    const std::string filter =
        "format=yuv420p,drawtext=fontfile='" + find_title_font_file(lower).native() +
        "':textfile='" + b.graph.temp_files[0].native() +
        "':expansion=none:fontcolor=0xFFFFFF:fontsize=24:x=w*0.05:y=h-text_h-h*0.12:box=1:"
        "boxcolor=black@0.55:boxborderw=18,format=rgba";
    ASSERT_EQ(testing::run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                    "color=c=black:s=320x180:r=25:d=1", "-vf", filter, "-frames:v",
                                    "1", "-f", "rawvideo", raw.native()}),
              0);
    const std::string tool = read(raw);
    const RgbaFrame& ours = out.pictures.at(20);
    ASSERT_EQ(tool.size(), ours.pixels.size());
    // Counts bytes that are off by more than 24 and allows fewer than one for every 50 lit pixels:
    // 1000 lit pixels allow 19.
    long differ = 0;
    for (std::size_t i = 0; i < tool.size(); ++i)
        differ +=
            std::abs(static_cast<int>(static_cast<unsigned char>(tool[i])) - ours.pixels[i]) > 24;
    const long lit = lit_pixels(ours);
    EXPECT_GT(lit, 200); // the whole text, "%{localtime}" included, not an empty draw
    EXPECT_LT(differ, lit / 50) << lit;
    clean(b);
}

// A lower third or a subtitle moved towards an edge by its position stays inside the frame,
// drawn by drawtext or, turned, painted beforehand; its lowest text rests near the bottom.
TEST(MontageTitles, PositionsNearAnEdgeKeepTheTitleInsideTheFrame) {
    struct Case {
        TitleKind kind;
        double pos_x, pos_y, rotation;
    };
    constexpr TitleKind lower = TitleKind::lower_third;
    for (const Case c : {Case{lower, 0.5, 0.85, 0}, Case{lower, 0.0, 0.5, 0},
                         Case{TitleKind::subtitle, 0.5, 1.0, 0}, Case{lower, 0.5, 0.85, 20}}) {
        SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(c.kind) << " at "
                                          << c.pos_x << "," << c.pos_y << " turned " << c.rotation);
        Title title;
        title.kind = c.kind;
        title.text = "EDGE";
        title.size = 28;
        title.pos_x = c.pos_x;
        title.pos_y = c.pos_y;
        title.rotation = c.rotation;
        title.end = 2;
        const Built b = build(titled({title}));
        const auto out = test::pull_montage(b.graph, {25});
        ASSERT_EQ(out.error, "") << b.graph.graph;
        const RgbaFrame& frame = out.pictures.at(25);
        // A title pushed out of the frame would leave few or no lit pixels.
        EXPECT_GT(lit_pixels(frame), 100);
        // Pixels are stored row by row, so the last lit one gives the lowest row; i / 4 is the
        // pixel's index, and dividing by the width gives its row.
        long lowest = -1;
        for (std::size_t i = 0; i < frame.pixels.size(); i += 4)
            if (frame.pixels[i] > 128)
                lowest = static_cast<long>(i / 4 / frame.width);
        // Only for titles moved down: of 180 rows, the lowest lit one must lie below row 135.
        if (c.pos_y > 0.5)
            EXPECT_GT(lowest, frame.height * 3 / 4);
        clean(b);
    }
}

// Many titles drawn by drawtext may go into stage graphs of a few dozen each after [vout], with
// the same pictures as one graph draws: FFmpeg looks over every filter of a graph at each step,
// so one graph of N titles costs N x N a frame.
TEST(MontageTitles, ManyTitlesInStagesDrawTheSamePictures) {
    std::vector<Title> titles;
    for (int i = 0; i < 150; ++i) {
        Title t;
        t.kind = i % 3 == 0 ? TitleKind::lower_third : TitleKind::subtitle;
        t.text = "T" + std::to_string(i);
        t.size = 12 + i % 10;
        // Starts are spread up to about 1.69 s, so several titles overlap at a time and the last
        // one ends just before 2 s.
        t.start = 1.7 * i / 150;
        t.end = t.start + 0.3;
        t.pos_x = 0.05 + 0.9 * (i % 17) / 17.0;
        t.animations = i % 5 == 0 ? std::vector<std::int32_t>{12} : std::vector<std::int32_t>{};
        titles.push_back(t);
    }
    Title spin;
    spin.text = "turned";
    spin.rotation = 15;
    spin.start = 0.5;
    spin.end = 1.5;
    // Placed amid the others, so a title that is not drawn by drawtext has others both below and
    // above it, and the stages must keep that order.
    titles.insert(titles.begin() + 100, spin);
    const MontageProject project = titled(titles, 30);
    const Built one = build(project);
    PrerenderWriters staging = default_prerender_writers();
    staging.stage_titles = true;
    const Built staged = build(project, true, staging);
    EXPECT_TRUE(one.graph.video_stages.empty());
    ASSERT_GT(staged.graph.video_stages.size(), 4u);
    // With staging on, the main graph draws no text itself; that is left to the stages.
    EXPECT_EQ(staged.graph.graph.find("drawtext"), std::string::npos);
    for (const std::string& stage : staged.graph.video_stages) {
        // Each chain but perhaps the last ends in a semicolon and a line break, so counting those
        // measures the size of a stage.
        std::size_t chains = 0;
        for (std::size_t at = stage.find(";\n"); at != std::string::npos;
             at = stage.find(";\n", at + 1))
            ++chains;
        EXPECT_LE(chains, 40u) << "a stage stays small";
    }
    {
        // The stages start no thread pools of their own: there may be hundreds of them.
        const auto threads = [] {
            // On Linux this folder has one entry for each thread of the process.
            return std::distance(fs::directory_iterator("/proc/self/task"),
                                 fs::directory_iterator{});
        };
        ff::FilterGraphPtr graph(avfilter_graph_alloc());
        ASSERT_TRUE(graph);
        // Keeps the main graph from starting a pool of its own. The count is taken after it is
        // configured, so that the difference is down to the stages.
        graph->nb_threads = 1;
        AVFilterContext* sink = create_graph_sink(graph.get(), "buffersink", "vemo_video_sink");
        configure_montage_graph(graph.get(), staged.graph.graph, sink, nullptr);
        const auto before = threads();
        VideoStages stages;
        stages.configure(staged.graph.video_stages, sink);
        EXPECT_LE(threads() - before, 1);
    }
    // At 30 fps these are 0.1 s to 1.73 s; frames 15, 27 and 40 fall within the turned title's
    // time as well.
    const std::vector<long> wanted{3, 15, 27, 40, 52};
    const auto a = test::pull_montage(one.graph, wanted);
    const auto b = test::pull_montage(staged.graph, wanted);
    ASSERT_EQ(a.error, "");
    ASSERT_EQ(b.error, "");
    EXPECT_EQ(a.frames, b.frames);
    for (const long k : wanted) {
        EXPECT_GT(lit_pixels(a.pictures.at(k)), 100) << k;
        // Byte for byte, with no tolerance: both ways use the same drawing, so even a difference
        // in blending order or format conversion would show.
        EXPECT_TRUE(a.pictures.at(k).pixels == b.pictures.at(k).pixels) << "frame " << k;
    }
    clean(one);
    clean(staged);
}

TEST(MontageTitles, TypewriterLightsMoreAcrossItsReveal) {
    Title typed;
    typed.text = "ABCDEFGHIJ";
    typed.size = 28;
    typed.animations = {12};
    typed.end = 2;
    const Built b = build(titled({typed}));
    // 1.25 s for ten letters is 0.125 s each, so these frames, at 0.12, 0.48, 0.96 and 1.6 s, show
    // about one, four, eight and all ten letters.
    const auto out = test::pull_montage(b.graph, {3, 12, 24, 40});
    ASSERT_EQ(out.error, "");
    const long a = lit_pixels(out.pictures.at(3));
    const long c = lit_pixels(out.pictures.at(12));
    const long d = lit_pixels(out.pictures.at(24));
    EXPECT_GT(a, 0);
    EXPECT_LT(a, c);
    EXPECT_LT(c, d);
    EXPECT_LT(d, lit_pixels(out.pictures.at(40))); // all ten shown after 1.25 s
    clean(b);
}

} // namespace
} // namespace vemo::montage
