/*
 * Runs a finished montage graph through libavfilter and gathers what the tests compare: chosen
 * pictures, the number of pictures and the sound samples. Pictures go through the montage's own
 * video stages before they are copied, so tests see the end result. The two helpers below it fill
 * in sources and fixed build settings to keep the tests short.
 */
#include "montage/render/tests/montage_output.h"

#include "engine/ff/holders.h"
#include "engine/ff/media_error.h"
#include "montage/render/graph_config.h"
#include "montage/render/video_stages.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/log.h>
}

namespace vemo::montage::test {

// Exceptions do not leave this function: the message goes into `error`, and whatever was gathered
// before the failure stays in the result. Tests should therefore check `error` first.
MontageOutput pull_montage(const MontageGraph& montage, const std::vector<long>& wanted) {
    MontageOutput out;
    av_log_set_level(AV_LOG_ERROR);
    try {
        ff::FilterGraphPtr graph(avfilter_graph_alloc());
        AVFilterContext* video = create_graph_sink(graph.get(), "buffersink", "vemo_video_sink");
        AVFilterContext* audio =
            montage.has_audio ? create_graph_sink(graph.get(), "abuffersink", "vemo_audio_sink")
                              : nullptr;
        configure_montage_graph(graph.get(), montage.graph, video, audio);
        VideoStages stages;
        // Comes after the graph is configured, since a sink's picture size and format are settled
        // only then.
        stages.configure(montage.video_stages, video);
        ff::FramePtr frame = ff::alloc_frame();
        bool video_end = false;
        // Without an audio sink the sound counts as ended, so the loop waits for the pictures
        // alone.
        bool audio_end = audio == nullptr;
        // Takes one frame from each sink in turn, which keeps frames from piling up in the sink
        // that is not being read.
        while (!video_end || !audio_end) {
            if (!video_end) {
                const int rc = av_buffersink_get_frame(video, frame.get());
                if (rc == AVERROR_EOF) {
                    video_end = true;
                } else if (rc < 0) {
                    throw ff::MediaError(rc, "read the video");
                } else {
                    if (!stages.empty())
                        stages.pass(frame.get());
                    // Numbers count from 0 in output order, so at 25 frames a second number 25 is
                    // the picture at 1 s.
                    if (std::find(wanted.begin(), wanted.end(), out.frames) != wanted.end()) {
                        RgbaFrame& picture = out.pictures[out.frames];
                        picture.width = frame->width;
                        picture.height = frame->height;
                        picture.pixels.resize(static_cast<std::size_t>(frame->width) *
                                              frame->height * 4);
                        // Copied row by row because linesize may be larger than width * 4.
                        for (int y = 0; y < frame->height; ++y)
                            std::memcpy(&picture.pixels[y * frame->width * 4],
                                        frame->data[0] + y * frame->linesize[0], frame->width * 4);
                    }
                    ++out.frames;
                    av_frame_unref(frame.get());
                }
            }
            if (!audio_end) {
                const int rc = av_buffersink_get_frame(audio, frame.get());
                if (rc == AVERROR_EOF) {
                    audio_end = true;
                } else if (rc < 0) {
                    throw ff::MediaError(rc, "read the audio");
                } else {
                    const auto* data = reinterpret_cast<const float*>(frame->data[0]);
                    // nb_samples counts per channel and the data is interleaved stereo: 1024
                    // samples are 2048 floats.
                    out.samples.insert(out.samples.end(), data, data + frame->nb_samples * 2);
                    av_frame_unref(frame.get());
                }
            }
        }
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    return out;
}

MontageGraph build_for_test(const MontageProject& project,
                            const std::vector<TimelineClipSource>& sources,
                            const std::vector<AudioClip>& audio, double duration, bool with_audio,
                            const PrerenderWriters& writers) {
    // One zero overlap per join. The test for an empty list keeps the unsigned size() - 1 from
    // wrapping.
    std::vector<double> overlaps(sources.size() > 0 ? sources.size() - 1 : 0, 0.0);
    return build_montage_graph(project, sources, audio, overlaps, duration, 26, 3, with_audio, true,
                               true, 0, writers);
}

TimelineClipSource whole_source(const std::filesystem::path& path, double seconds, double fps,
                                bool has_audio) {
    TimelineClipSource s;
    s.path = path;
    s.out = seconds;
    s.fps = fps;
    s.frame_count = std::llround(seconds * fps);
    // Taken from whole frames, not from `seconds`: 1.01 s at 25 fps is 25 frames and lasts 1.00 s,
    // while `out` stays 1.01.
    s.duration = static_cast<double>(s.frame_count) / fps;
    s.has_audio = has_audio;
    return s;
}

} // namespace vemo::montage::test
