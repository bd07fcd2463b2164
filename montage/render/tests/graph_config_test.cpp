/*
 * Checks how a montage graph text is parsed, joined to sinks made beforehand and configured, and
 * which message each kind of fault gives. The configure helper makes the sinks in a fresh graph,
 * runs the configuration and turns an exception into its message, so a test compares strings and
 * reads an empty one as success. The sinks must exist before the text is parsed, since
 * configure_montage_graph receives them as arguments.
 */
#include "montage/render/graph_config.h"

#include "engine/ff/holders.h"
#include "engine/ff/media_error.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/log.h>
}

namespace vemo::montage {
namespace {

// The graph owns both sinks, so the two plain pointers are valid only as long as it lives. The
// audio pointer stays null when a test asks for no sound, and is passed on that way.
struct Configured {
    ff::FilterGraphPtr graph{avfilter_graph_alloc()};
    AVFilterContext* video = nullptr;
    AVFilterContext* audio = nullptr;
};

// The message of whatever configure_montage_graph throws, or "" when it succeeds.
std::string configure(Configured& c, const std::string& text, bool with_audio) {
    av_log_set_level(AV_LOG_QUIET); // the failures below are expected
    c.video = create_graph_sink(c.graph.get(), "buffersink", "vemo_video_sink");
    if (with_audio)
        c.audio = create_graph_sink(c.graph.get(), "abuffersink", "vemo_audio_sink");
    try {
        EXPECT_GE(configure_montage_graph(c.graph.get(), text, c.video, c.audio), 0);
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(ConfigureMontageGraph, LinksBothOutputsAndRuns) {
    Configured c;
    ASSERT_EQ(configure(c,
                        "color=black:s=32x24:r=5:d=1,format=yuv420p[vout];\n"
                        "anullsrc=r=48000:cl=stereo,atrim=duration=1[aout]",
                        true),
              "");
    // One frame serves every pull, so it is unreferenced after each picture. The loop ends at the
    // first negative code, which is the end of the stream here: 5 frames a second for 1 second
    // makes 5 pictures.
    ff::FramePtr frame = ff::alloc_frame();
    int video_frames = 0;
    while (av_buffersink_get_frame(c.video, frame.get()) >= 0) {
        ++video_frames;
        av_frame_unref(frame.get());
    }
    EXPECT_EQ(video_frames, 5);
    EXPECT_GE(av_buffersink_get_frame(c.audio, frame.get()), 0);
}

// Each case breaks one thing: an unknown filter, an input label nothing feeds, or an output label
// that isn't the expected one. With both outputs to find, a missing [vout] is reported even where
// [aout] is missing too, as in the fourth case. The parse message names the filter without its [a]
// and [vout] labels.
TEST(ConfigureMontageGraph, ReportsEachFault) {
    const std::string bad_text = "color=s=32x24[a];\n[a]nosuchfilter[vout]";
    const struct {
        std::string text;
        bool with_audio;
        std::string message;
    } cases[] = {
        {bad_text, false,
         "parse the montage filter graph at nosuchfilter: Invalid argument (code " +
             std::to_string(AVERROR(EINVAL)) + ")"},
        {"color=s=32x24[a];[b]null[vout]", false,
         "the montage filter graph has an input that is not fed by a movie source"},
        {"color=s=32x24[v];anullsrc[aout]", true,
         "the montage filter graph has no [vout] video output"},
        {"color=s=32x24[v]", true, "the montage filter graph has no [vout] video output"},
        {"color=s=32x24[vout];anullsrc[a]", true,
         "the montage filter graph has no [aout] audio output"},
    };
    // Each case gets a new graph, because a failed attempt can leave filters and sinks behind in
    // the old one.
    for (const auto& c : cases) {
        Configured configured;
        EXPECT_EQ(configure(configured, c.text, c.with_audio), c.message);
    }
}

// A project of a thousand clips makes a graph of megabytes: the message quotes only the filter
// at fault, quotes and escapes inside its values kept whole, and at most a few hundred bytes.
TEST(ConfigureMontageGraph, AParseFaultNamesOnlyItsFilter) {
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "color=c=red:s=32x24,setpts='PTS+0*between(1,0,2)',trim=duration=1[c" +
                std::to_string(i) + "];\n";
    // The comma and semicolon in this file name would end the filter if they stood outside the
    // quotes, so the message must track quotes to find where the filter stops. The parse fails
    // here since movie opens its file while the text is being parsed.
    const std::string bad = "movie=filename='/nowhere/a\\:b=c, d;e.mp4':s=v";
    Configured c;
    const std::string message = configure(c, text + bad + ",null[vout]", false);
    // A search backwards from position 0 can match only at the start, so this is a prefix test.
    // FFmpeg's own words after the colon are left open.
    EXPECT_EQ(message.rfind("parse the montage filter graph at " + bad + ": ", 0), 0u) << message;
    Configured long_one;
    // The value alone is 5000 characters long, so the message can stay under 400 bytes only if the
    // filter text is cut.
    const std::string long_filter = "color=c=red:s=32x24:nosuch='" + std::string(5000, 'x') + "'";
    const std::string cut = configure(long_one, text + long_filter + "[vout]", false);
    EXPECT_EQ(cut.rfind("parse the montage filter graph at color=c=red:s=32x24:nosuch='xx", 0), 0u)
        << cut;
    EXPECT_LT(cut.size(), 400u);
}

// Without an audio sink nobody looks for [aout], so its pad stays unconnected and the fault
// surfaces one step later, when FFmpeg checks the links. That is why the message starts with
// configure and not with a missing output.
TEST(ConfigureMontageGraph, AnUnlinkedAudioOutputFailsTheConfiguration) {
    Configured c;
    const std::string message = configure(c, "color=s=32x24[vout];anullsrc[aout]", false);
    EXPECT_EQ(message.rfind("configure the montage filter graph: ", 0), 0u) << message;
}

TEST(CreateGraphSink, NamesTheSinkInItsError) {
    ff::FilterGraphPtr graph(avfilter_graph_alloc());
    try {
        create_graph_sink(graph.get(), "nosuchsink", "vemo_video_sink");
        FAIL() << "no throw";
    } catch (const ff::MediaError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("create the vemo_video_sink filter graph sink: ", 0),
                  0u)
            << e.what();
    }
}

} // namespace
} // namespace vemo::montage
