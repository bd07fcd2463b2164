#include "montage/render/montage_graph.h"

#include "engine/ff/holders.h"
#include "engine/ff/io.h"
#include "engine/runtime/logger.h"
#include "montage/model/keyframes.h"
#include "montage/model/rotation_cover.h"
#include "montage/model/timeline.h"
#include "montage/model/vocabulary.h"
#include "montage/render/filter_quote.h"
#include "montage/render/graph_number.h"
#include "montage/render/key_frame_seek.h"
#include "montage/render/keyframe_expression.h"
#include "montage/render/keyframe_members.h"
#include "montage/render/look_filters.h"
#include "montage/render/montage_encoder.h"
#include "montage/render/montage_layers.h"
#include "montage/render/montage_sound.h"
#include "montage/render/title_drawtext.h"

#include <cmath>
#include <locale>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

extern "C" {
#include <libavutil/opt.h>
}

namespace vemo::montage {

namespace {

std::string F(double value) {
    return format_graph_number(value);
}

std::string label(const char* name, std::size_t number) {
    return "[" + std::string(name) + std::to_string(number) + "]";
}

std::string piece_label(const char* name, std::size_t boundary, std::size_t piece) {
    return "[" + std::string(name) + std::to_string(boundary) + "_" + std::to_string(piece) + "]";
}

std::string settb(double fps) {
    return ",setpts=PTS-STARTPTS,settb=expr=1/" + F(fps);
}

void black_filler(std::ostream& graph, const MontageProject& project, double length,
                  const std::string& out) {
    graph << "color=c=black:s=" << std::to_string(project.width) << "x"
          << std::to_string(project.height) << ":r=" << F(project.fps) << ":d=" << F(length)
          << ",format=yuv420p,settb=expr=1/" << F(project.fps) << ",setpts=PTS-STARTPTS" << out
          << ";\n";
}

// Scale, pad and crop into the W x H frame. A keyframed zoom changes the scaled size from frame
// to frame, which pad and crop do not follow (they keep the first frame's geometry), so then the
// scaled picture is laid on a fixed black canvas at the crop's offsets instead.
void write_framing(std::ostream& graph, const MontageProject& project, const Clip& clip,
                   std::size_t i) {
    const std::string W = std::to_string(project.width);
    const std::string H = std::to_string(project.height);
    const std::string zoom = clip_zoom_expression(clip.keyframes, clip.zoom, "t");
    const std::string pan_x = clip_pan_x_expression(clip.keyframes, clip.pan_x, "t");
    const std::string pan_y = clip_pan_y_expression(clip.keyframes, clip.pan_y, "t");
    graph << ",scale=w='ceil(" << W << "*" << zoom << "/2)*2':h='ceil(" << H << "*" << zoom
          << "/2)*2':eval=frame:force_original_aspect_ratio="
          << (clip.fill_frame ? "increase" : "decrease");
    if (!keyframes_vary(clip.keyframes, &ClipKeyframe::zoom)) {
        graph << ",pad=max(iw\\," << W << "):max(ih\\," << H << "):(ow-iw)/2:(oh-ih)/2";
        graph << ",crop=" << W << ":" << H << ":'(iw-ow)*(0.5-(" << pan_x << ")*0.5)'"
              << ":'(ih-oh)*(0.5-(" << pan_y << ")*0.5)'";
        return;
    }
    graph << label("czoom", i) << ";\n";
    graph << "color=c=black:s=" << W << "x" << H << ":r=" << F(project.fps) << ",format=yuv420p"
          << label("ccanvas", i) << ";\n";
    graph << label("ccanvas", i) << label("czoom", i) << "overlay=x='if(lt(w," << W << "),(" << W
          << "-w)/2,(" << W << "-w)*(0.5-(" << pan_x << ")*0.5))':y='if(lt(h," << H << "),(" << H
          << "-h)/2,(" << H << "-h)*(0.5-(" << pan_y << ")*0.5))':eval=frame:shortest=1";
}

// The filters that show a picture as its orientation says: mirrored first, then turned.
void write_orientation(std::ostream& graph, ff::Orientation orientation) {
    if (orientation.mirror)
        graph << ",hflip";
    if (orientation.turn == 90)
        graph << ",transpose=clock";
    else if (orientation.turn == 180)
        graph << ",hflip,vflip";
    else if (orientation.turn == 270)
        graph << ",transpose=cclock";
}

// Source frames a window's seek keeps before its first frame, besides the output frame the rate
// filter may reach back to.
constexpr double kWindowSeekMarginFrames = 4;

// The source and rate of a window that begins from_frame frames into a clip used from its file's
// first frame: the source seeks to the key frame before the window's first frame, and its frames
// keep the times they have when the clip is decoded from its start (the first one at 0), so the
// rate filter, told the clip starts at 0, lays the same frames on the same grid and fills the
// frames before the seek with copies that the window's trim drops. Every filter after it sees as
// many frames as without the seek. False (nothing written) where that does not hold or does not
// pay.
bool write_window_source(std::ostream& graph, const MontageProject& project,
                         const TimelineClipSource& s, const std::string& stream_option,
                         std::int64_t from_frame) {
    if (from_frame <= 0 || s.in > 1e-9 || !(s.speed > 0) || !(project.fps > 0))
        return false;
    const double source_rate = s.fps > 0 ? s.fps : project.fps;
    const double margin = kWindowSeekMarginFrames / source_rate + s.speed / project.fps;
    const double first_shown = static_cast<double>(from_frame) / project.fps * s.speed;
    const std::optional<KeyFrameSeek> seek = find_key_frame_seek(s.path, first_shown - margin);
    if (!seek)
        return false;
    const std::int64_t first = seek->first_ticks;
    graph << movie_source("movie", s.path) << stream_option << ":sp=" << F(seek->seek_point)
          << ",setpts=PTS" << (first < 0 ? "+" : "-") << std::to_string(first < 0 ? -first : first)
          << ",trim=start=" << F(s.in) << ":end=" << F(s.out) << ",setpts=(PTS-0)/" << F(s.speed)
          << ",fps=" << F(project.fps) << ":start_time=0";
    return true;
}

// from_frame and to_frame (0: to the end) choose the frames of the chain an export window shows.
void write_clip_chain(std::ostream& graph, const MontageProject& project,
                      const TimelineClipSource& s, std::size_t i, std::int64_t from_frame = 0,
                      std::int64_t to_frame = 0) {
    const Clip& clip = project.clips[i];
    const int W = project.width;
    const int H = project.height;
    const std::string stream_option =
        s.decoder_threads > 0 ? ":s=v:dec_threads=" + std::to_string(s.decoder_threads) : ":s=v";
    if (s.still) {
        const double rate = s.fps > 0 ? s.fps : project.fps;
        graph << movie_source("movie", s.path) << stream_option;
        if (const char* demuxer = still_picture_demuxer(s.codec))
            graph << ":f=" << demuxer;
        // Turned before the loop, which then repeats the turned picture.
        write_orientation(graph, s.upright);
        graph << ",loop=loop=-1:size=1:start=0,setpts=N/(" << F(rate)
              << "*TB),trim=end=" << F(s.out);
        graph << ",setpts=(PTS-STARTPTS)/" << F(s.speed) << ",fps=" << F(project.fps);
    } else if (!write_window_source(graph, project, s, stream_option, from_frame)) {
        graph << movie_source_chain("movie", s.path, 0, stream_option.c_str(), s.in, s.out, "trim",
                                    "setpts");
        graph << ",setpts=(PTS-STARTPTS)/" << F(s.speed) << ",fps=" << F(project.fps);
    }
    write_orientation(graph, {clip.rotation, false});
    write_framing(graph, project, clip, i);
    if (std::fabs(clip.tilt) > 0.01) {
        const double k = rotation_cover_scale(clip.tilt, W, H);
        const auto even = [k](int size) {
            return std::to_string(2 * static_cast<long long>(std::ceil(size * k * 0.5)));
        };
        graph << ",scale=" << even(W) << ":" << even(H) << ",rotate=a=" << F(clip.tilt)
              << "*PI/180:ow=" << std::to_string(W) << ":oh=" << std::to_string(H) << ":c=black";
    }
    graph << ",setsar=1" << label("cbase", i) << ";\n";

    std::string graded;
    grade_segment_filters(graded, graph, label("cbase", i), clip.grade, clip.grade_keyframes,
                          s.duration, "clipgrade" + std::to_string(i));

    graph << graded;
    if (project.grade_keyframes.empty()) {
        graph << "null";
        clip_look_filters(graph, project.grade, {}, {}, {});
        graph << ",";
    }
    const double rate = s.fps > 0 ? s.fps : project.fps;
    const double hold = s.speed > 0 && rate > 0 ? 1 / (s.speed * rate) + 0.000001 : 1.0;
    const double pad = (s.speed > 0 ? s.tail / s.speed : s.tail) + hold;
    // Frame n at tick n: a clone tpad adds may repeat the time of the frame before it (after a
    // keyed zoom's canvas), and concat would then lay every later clip a frame late.
    graph << "format=yuv420p,tpad=stop_mode=clone:stop_duration=" << F(pad)
          << ",trim=duration=" << F(s.duration) << ",settb=expr=1/" << F(project.fps)
          << ",setpts=N";
    if (from_frame > 0 || to_frame > 0) {
        graph << ",trim";
        if (from_frame > 0)
            graph << "=start_frame=" << std::to_string(from_frame);
        if (to_frame > 0)
            graph << (from_frame > 0 ? ":" : "=") << "end_frame=" << std::to_string(to_frame);
        graph << ",setpts=PTS-STARTPTS";
    }
    graph << label("v", i) << ";\n";
}

// The filter name for transition `type`, with the fall-back for names 5.1 lacks, logged once
// per name and build.
std::string xfade_name(std::int32_t type, std::set<std::string>& reported) {
    const std::string wanted(transition_filter_name(type));
    const std::string drawn = available_xfade_transition(wanted);
    if (drawn != wanted && reported.insert(wanted).second)
        log_warning("montage", "Transition {} needs a newer FFmpeg; drawn as {}", wanted, drawn);
    return drawn;
}

// The black gap after clip b - 1, when there is one.
void write_gap(std::ostream& graph, const MontageProject& project, std::size_t b,
               std::string& current, double& length) {
    const double gap = timeline_gap_after(project, b - 1);
    if (gap > 0.001) {
        black_filler(graph, project, gap, label("vgap", b));
        const std::string joined = label("vjoin_gap", b);
        graph << current << label("vgap", b) << "concat=n=2:v=1:a=0" << joined << ";\n";
        current = joined;
        length += gap;
    }
}

std::vector<Transition> drawn_transitions(const MontageProject& project, std::size_t boundary) {
    std::vector<Transition> effects;
    if (boundary < project.transitions.size())
        for (const Transition& t : project.transitions[boundary])
            if (t.type != TransitionType::cut)
                effects.push_back(t);
    return effects;
}

double overlap_at(const std::vector<double>& transition_lengths, std::size_t boundary) {
    return boundary < transition_lengths.size() ? transition_lengths[boundary] : 0;
}

void write_boundary(std::ostream& graph, const MontageProject& project,
                    const std::vector<TimelineClipSource>& sources, double overlap, std::size_t b,
                    std::string& current, double& length, std::set<std::string>& reported) {
    write_gap(graph, project, b, current, length);
    const std::vector<Transition> effects = drawn_transitions(project, b - 1);
    const std::string next = label("v", b);
    const std::string joined = label("cv", b);
    if (overlap <= 0.001 || effects.empty()) {
        graph << current << next << "concat=n=2:v=1:a=0" << joined << ";\n";
        current = joined;
        length += sources[b].duration;
        return;
    }

    const std::size_t k = effects.size();
    double total = 0;
    for (const Transition& t : effects)
        total += t.duration;
    std::vector<double> lengths(k);
    double used = 0;
    for (std::size_t m = 0; m < k; ++m) {
        lengths[m] = m + 1 == k ? overlap - used
                                : (total > 0 ? overlap * effects[m].duration / total
                                             : overlap / static_cast<double>(k));
        used += lengths[m];
    }
    const double fps = project.fps;
    graph << current << "split=" << std::to_string(k + 1);
    for (std::size_t m = 0; m <= k; ++m)
        graph << piece_label("tl", b, m);
    graph << ";\n" << next << "split=" << std::to_string(k + 1);
    for (std::size_t m = 0; m <= k; ++m)
        graph << piece_label("tr", b, m);
    graph << ";\n";
    graph << piece_label("tl", b, 0) << "trim=duration=" << F(length - overlap) << settb(fps)
          << label("tp", b) << ";\n";
    double offset = 0;
    for (std::size_t m = 0; m < k; ++m) {
        graph << piece_label("tl", b, m + 1) << "trim=start=" << F(length - overlap + offset)
              << ":duration=" << F(lengths[m]) << settb(fps) << piece_label("tlp", b, m) << ";\n";
        graph << piece_label("tr", b, m) << "trim=start=" << F(offset)
              << ":duration=" << F(lengths[m]) << settb(fps) << piece_label("trp", b, m) << ";\n";
        graph << piece_label("tlp", b, m) << piece_label("trp", b, m)
              << "xfade=transition=" << xfade_name(effects[m].type, reported)
              << ":duration=" << F(lengths[m]) << ":offset=0" << piece_label("tx", b, m) << ";\n";
        offset += lengths[m];
    }
    std::string head = label("tp", b);
    for (std::size_t m = 0; m < k; ++m) {
        graph << head << piece_label("tx", b, m) << "concat=n=2:v=1:a=0" << piece_label("tc", b, m)
              << ";\n";
        head = piece_label("tc", b, m);
    }
    graph << piece_label("tr", b, k) << "trim=start=" << F(overlap) << settb(fps)
          << label("ttail", b) << ";\n";
    graph << head << label("ttail", b) << "concat=n=2:v=1:a=0" << joined << ";\n";
    current = joined;
    length += sources[b].duration - overlap;
}

} // namespace

std::string available_xfade_transition(const std::string& name) {
    const AVFilter* xfade = avfilter_get_by_name("xfade");
    if (!xfade || !xfade->priv_class)
        return name;
    const AVClass* xfade_class = xfade->priv_class;
    if (av_opt_find(&xfade_class, name.c_str(), "transition", 0, AV_OPT_SEARCH_FAKE_OBJ))
        return name;
    static const struct {
        const char* name;
        const char* nearest;
    } kNearest[] = {
        {"hlwind", "smoothleft"},      {"hrwind", "smoothright"},  {"vuwind", "smoothup"},
        {"vdwind", "smoothdown"},      {"coverleft", "slideleft"}, {"coverright", "slideright"},
        {"coverup", "slideup"},        {"coverdown", "slidedown"}, {"revealleft", "slideleft"},
        {"revealright", "slideright"}, {"revealup", "slideup"},    {"revealdown", "slidedown"},
    };
    for (const auto& row : kNearest)
        if (name == row.name)
            return row.nearest;
    return "fade";
}

std::string movie_source_chain(const char* filter, const std::filesystem::path& path,
                               int media_type, const char* stream_option, double in, double out,
                               const char* trim_filter, const char* setpts_filter) {
    const std::string base = movie_source(filter, path) + stream_option;
    // A picture that starts well into its file seeks to the key frame before its in point, which
    // gives the very frames decoding from the start would; the timestamps are then counted from
    // the file's first frame, as the form without a seek counts them.
    if (media_type == 0) {
        if (const std::optional<KeyFrameSeek> seek = find_key_frame_seek(path, in)) {
            const std::int64_t first = seek->first_ticks;
            return base + ":sp=" + F(seek->seek_point) + "," + setpts_filter + "=PTS" +
                   (first < 0 ? "+" : "-") + std::to_string(first < 0 ? -first : first) + "," +
                   trim_filter + "=start=" + F(in) + ":end=" + F(out);
        }
    }
    if (in > 15) {
        const double first = first_frame_time(path, media_type);
        if (first >= 0)
            return base + ":sp=" + F(in - 10) + "," + trim_filter + "=start=" + F(in + first) +
                   ":end=" + F(out + first);
    }
    return base + "," + setpts_filter + "=PTS-STARTPTS," + trim_filter + "=start=" + F(in) +
           ":end=" + F(out);
}

double first_frame_time(const std::filesystem::path& path, int media_type) {
    try {
        ff::InputFormatPtr input = ff::open_input(path);
        const AVMediaType type = media_type == 1 ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
        const int index = av_find_best_stream(input.get(), type, -1, -1, nullptr, 0);
        if (index < 0)
            return -1;
        const std::optional<std::int64_t> ticks = next_frame_ticks(input.get(), index);
        if (!ticks)
            return -1;
        return static_cast<double>(*ticks) * av_q2d(input->streams[index]->time_base);
    } catch (const std::exception&) {
        return -1;
    }
}

const char* still_picture_demuxer(std::string_view video_codec) {
    static constexpr struct {
        std::string_view codec;
        const char* demuxer;
    } kPipes[] = {{"png", "png_pipe"},
                  {"mjpeg", "jpeg_pipe"},
                  {"webp", "webp_pipe"},
                  {"bmp", "bmp_pipe"},
                  {"tiff", "tiff_pipe"}};
    for (const auto& pipe : kPipes)
        if (pipe.codec == video_codec)
            return pipe.demuxer;
    return nullptr;
}

bool is_slide_video_path(const std::filesystem::path& path) {
    return path.stem().native().rfind("slide_", 0) == 0 &&
           path.parent_path().filename().native() == "slides";
}

MontageGraph build_montage_graph(const MontageProject& project,
                                 const std::vector<TimelineClipSource>& sources,
                                 const std::vector<AudioClip>& audio,
                                 const std::vector<double>& transition_lengths, double duration,
                                 int pixel_format, int sample_format, bool with_audio,
                                 bool prerender_titles, bool prerender_effects_graphics,
                                 double time_offset) {
    return build_montage_graph(project, sources, audio, transition_lengths, duration, pixel_format,
                               sample_format, with_audio, prerender_titles,
                               prerender_effects_graphics, time_offset,
                               default_prerender_writers());
}

namespace {

// The main track of clips [first, end) from current on. length is the builder's running
// timeline length in seconds, which the transitions' trims count from; it comes back advanced.
// A window's first and last clip may be pieces of their chains (MontageWindow).
void write_main_track(std::ostream& graph, const MontageProject& project,
                      const std::vector<TimelineClipSource>& sources,
                      const std::vector<double>& transition_lengths, const MontageWindow& window,
                      std::string& current, double& length) {
    const std::size_t first = window.first_clip;
    const std::size_t end = window.end_clip;
    // The track's own lengths: a piece counts only its frames.
    std::vector<TimelineClipSource> pieces;
    const std::vector<TimelineClipSource>* track = &sources;
    if (window.first_from_frame > 0 || window.last_to_frame > 0) {
        pieces = sources;
        TimelineClipSource& head = pieces[first];
        TimelineClipSource& tail = pieces[end - 1];
        const double fps = project.fps;
        if (first + 1 == end) {
            const std::int64_t to =
                window.last_to_frame > 0 ? window.last_to_frame : head.frame_count;
            head.duration = static_cast<double>(to - window.first_from_frame) / fps;
        } else {
            if (window.first_from_frame > 0)
                head.duration =
                    static_cast<double>(head.frame_count - window.first_from_frame) / fps;
            if (window.last_to_frame > 0)
                tail.duration = static_cast<double>(window.last_to_frame) / fps;
        }
        track = &pieces;
    }
    for (std::size_t i = first; i < end; ++i)
        write_clip_chain(graph, project, sources[i], i, i == first ? window.first_from_frame : 0,
                         i + 1 == end ? window.last_to_frame : 0);
    current = label("v", first);
    length += (*track)[first].duration;
    if (first == 0 && window.first_from_frame == 0 && project.timeline_leading_gap > 0.001) {
        black_filler(graph, project, project.timeline_leading_gap, "[vleading]");
        graph << "[vleading][v0]concat=n=2:v=1:a=0[vleading_join];\n";
        current = "[vleading_join]";
        length += project.timeline_leading_gap;
    }
    std::set<std::string> reported;
    for (std::size_t b = first + 1; b < end; ++b)
        write_boundary(graph, project, *track, overlap_at(transition_lengths, b - 1), b, current,
                       length, reported);
}

// Everything drawn over the main track, then [vout].
void write_layers(std::ostream& graph, const MontageProject& project,
                  const std::vector<TimelineClipSource>& sources, double duration, int pixel_format,
                  bool prerender_titles, bool prerender_effects_graphics, PrerenderRun& run,
                  MontageGraph& result, std::string& current) {
    if (!project.grade_keyframes.empty()) {
        std::string graded;
        grade_segment_filters(graded, graph, current, project.grade, project.grade_keyframes,
                              duration, "projectgrade");
        current = graded;
    }
    write_video_overlays(graph, project, duration, current);
    if (prerender_effects_graphics) {
        write_clip_live_effects(graph, project, sources, duration, run, current);
        write_graphics(graph, project, duration, run, current);
    }
    write_montage_titles(graph, project, duration, prerender_titles, run, result, current);
    const std::string output = "format=" + pixel_format_name(pixel_format) + "[vout]";
    if (result.video_stages.empty()) {
        graph << current << output << ";\n";
        return;
    }
    // The titles in stages draw on the pictures as they come, as they would in one graph; the
    // last stage gives the output its format.
    graph << current << "null[vout];\n";
    std::string& last = result.video_stages.back();
    constexpr std::string_view kStageEnd = "null[vout]";
    if (last.ends_with(kStageEnd))
        last.replace(last.size() - kStageEnd.size(), kStageEnd.size(), output);
}

// Hands the run folder over and drops the separator FFmpeg 5.1 refuses at the very end.
void finish_graph(std::ostringstream& graph, PrerenderRun& run, MontageGraph& result) {
    result.graph = graph.str();
    result.temp_folders.reserve(result.temp_folders.size() + 1); // the hand-over cannot throw
    std::filesystem::path folder = run.release();
    if (!folder.empty())
        result.temp_folders.push_back(std::move(folder));
    // FFmpeg 5.1 reads a ";" at the very end as the start of a nameless filter and refuses the
    // graph, so the last chain goes without its separator.
    if (result.graph.ends_with(";\n"))
        result.graph.resize(result.graph.size() - 2);
}

// The project as the layers of one window see it: only the titles that meet the window (with a
// margin). Overlays, graphics and live effects stay, wherever they lie: an overlay filter in the
// chain changes how the pictures under it are converted even where it draws nothing, so leaving
// one out would change the window's frames.
MontageProject window_layers(const MontageProject& project, const MontageWindow& window) {
    constexpr double kMarginSeconds = 0.5;
    const double from = window.start - kMarginSeconds;
    const double to = window.end + kMarginSeconds;
    MontageProject layers = project;
    std::erase_if(layers.titles, [&](const Title& t) { return !(t.end > from && t.start < to); });
    return layers;
}

} // namespace

MontageGraph build_montage_graph(const MontageProject& project,
                                 const std::vector<TimelineClipSource>& sources,
                                 const std::vector<AudioClip>& audio,
                                 const std::vector<double>& transition_lengths, double duration,
                                 int pixel_format, int sample_format, bool with_audio,
                                 bool prerender_titles, bool prerender_effects_graphics,
                                 double time_offset, const PrerenderWriters& writers) {
    if (sources.empty() || sources.size() != project.clips.size())
        throw std::runtime_error("the montage graph needs one source per clip");
    // Everything painted for this build lives in one private folder, removed again when the
    // build throws.
    PrerenderRun run(writers);
    MontageGraph result;

    std::ostringstream graph;
    graph.imbue(std::locale::classic());
    std::string current;
    double length = 0;
    MontageWindow whole;
    whole.end_clip = sources.size();
    write_main_track(graph, project, sources, transition_lengths, whole, current, length);
    write_layers(graph, project, sources, duration, pixel_format, prerender_titles,
                 prerender_effects_graphics, run, result, current);
    if (with_audio)
        result.has_audio = write_montage_sound(graph, project, sources, audio, transition_lengths,
                                               duration, sample_format, time_offset);
    finish_graph(graph, run, result);
    return result;
}

bool joins_plainly(const MontageProject& project, const std::vector<double>& transition_lengths,
                   std::size_t boundary) {
    return overlap_at(transition_lengths, boundary) <= 0.001 ||
           drawn_transitions(project, boundary).empty();
}

std::vector<double> main_track_lengths(const MontageProject& project,
                                       const std::vector<TimelineClipSource>& sources,
                                       const std::vector<double>& transition_lengths) {
    std::vector<double> before;
    before.reserve(sources.size());
    double length = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (i == 0) {
            before.push_back(0);
            length = sources[0].duration;
            if (project.timeline_leading_gap > 0.001)
                length += project.timeline_leading_gap;
            continue;
        }
        const double gap = timeline_gap_after(project, i - 1);
        if (gap > 0.001)
            length += gap;
        before.push_back(length);
        length += joins_plainly(project, transition_lengths, i - 1)
                      ? sources[i].duration
                      : sources[i].duration - overlap_at(transition_lengths, i - 1);
    }
    return before;
}

MontageGraph build_montage_window_graph(const MontageProject& project,
                                        const std::vector<TimelineClipSource>& sources,
                                        const std::vector<double>& transition_lengths,
                                        double duration, int pixel_format,
                                        const MontageWindow& window,
                                        const PrerenderWriters& writers) {
    if (sources.empty() || sources.size() != project.clips.size() ||
        window.first_clip >= window.end_clip || window.end_clip > sources.size())
        throw std::runtime_error("the montage window needs one source per clip");
    PrerenderRun run(writers);
    MontageGraph result;
    std::ostringstream graph;
    graph.imbue(std::locale::classic());
    std::string current;
    double length = window.length_carry;
    write_main_track(graph, project, sources, transition_lengths, window, current, length);
    // The gap after the window's last clip belongs to this window: the next one starts with a
    // clip, so the frames of both add up to the whole track's.
    if (window.end_clip < sources.size() && window.last_to_frame == 0)
        write_gap(graph, project, window.end_clip, current, length);
    if (window.first_frame > 0) {
        // The layers read timeline times: the window's frames continue the frames before it.
        graph << current << "setpts=PTS+round(" << std::to_string(window.first_frame) << "/(TB*"
              << F(project.fps) << "))[vwindow];\n";
        current = "[vwindow]";
    }
    write_layers(graph, window_layers(project, window), sources, duration, pixel_format, true, true,
                 run, result, current);
    finish_graph(graph, run, result);
    return result;
}

MontageGraph build_montage_sound_graph(const MontageProject& project,
                                       const std::vector<TimelineClipSource>& sources,
                                       const std::vector<AudioClip>& audio,
                                       const std::vector<double>& transition_lengths,
                                       double duration, int sample_format) {
    if (sources.empty() || sources.size() != project.clips.size())
        throw std::runtime_error("the montage graph needs one source per clip");
    MontageGraph result;
    std::ostringstream graph;
    graph.imbue(std::locale::classic());
    result.has_audio = write_montage_sound(graph, project, sources, audio, transition_lengths,
                                           duration, sample_format, 0.0);
    result.graph = graph.str();
    if (result.graph.ends_with(";\n"))
        result.graph.resize(result.graph.size() - 2);
    return result;
}

} // namespace vemo::montage
