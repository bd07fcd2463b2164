/*
 * Appends to the graph text the layers drawn over the main track: video overlays, clip effects and
 * graphics. The three public writers share one pattern: clamp the layer to the timeline, skip it
 * when nothing remains, build a source whose timestamps start at the layer's timeline start, then
 * overlay it on the picture that `current` names. After each overlay `current` takes the new
 * output label, so the order of calls is the stacking order and the last layer written lies on
 * top. Each writer numbers its labels from 1, so calling the same writer twice on one graph would
 * define labels twice.
 */
#include "montage/render/montage_layers.h"

#include "engine/ff/probe.h"
#include "montage/model/timeline.h"
#include "montage/render/filter_quote.h"
#include "montage/render/graph_number.h"
#include "montage/render/keyframe_expression.h"
#include "montage/render/keyframe_members.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace vemo::montage {

namespace fs = std::filesystem;

namespace {

std::string F(double value) {
    return format_graph_number(value);
}

std::string label(const char* name, std::size_t number) {
    return "[" + std::string(name) + std::to_string(number) + "]";
}

// Both ends are inclusive: a frame falling exactly on t still shows the layer, and so does a
// second layer that starts there.
std::string window(double s, double t) {
    return "between(t," + F(s) + "," + F(t) + ")";
}

// Width over height of the overlay's picture; 16:9 when it cannot be read.
double picture_aspect(const fs::path& source) {
    // A failed probe only costs placement accuracy, so it falls back to a usual shape instead of
    // stopping the build.
    try {
        const ff::MediaInfo info = ff::probe_media(source);
        if (info.width > 0 && info.height > 0)
            return static_cast<double>(info.width) / info.height;
    } catch (const std::exception&) {
    }
    return 16.0 / 9.0;
}

// Builds one overlay in three variants: unturned, turned at a constant size, and turned with a
// keyed width. s and t are its timeline window, e its source out point, and v makes its labels
// unique. Every path must end by moving `current` to the new vov label, or the next layer would be
// drawn on the picture without this one.
void write_overlay(std::ostream& graph, const MontageProject& project, const VideoOverlay& o,
                   double s, double t, double e, std::size_t v, std::string& current) {
    const int W = project.width;
    const int H = project.height;
    const std::string Ws = std::to_string(W);
    const std::string Hs = std::to_string(H);
    // Keyframes count from the overlay's start, while the filters see timeline time because setpts
    // adds s. An overlay starting at 8 reads its keyframes at 1.5 when t is 9.5.
    const std::string local = "(t-" + F(s) + ")";
    const std::string WX = overlay_width_expression(o.keyframes, o.width, local);
    const std::string X = overlay_x_expression(o.keyframes, o.x, local);
    const std::string Y = overlay_y_expression(o.keyframes, o.y, local);
    // geq spells its time variable T, unlike scale and overlay, so opacity needs its own form of
    // the local time.
    const std::string O = overlay_opacity_expression(o.keyframes, o.opacity, "(T-" + F(s) + ")");
    // The picture's in point counts from its first frame, as a main-track clip's does.
    const double first = first_frame_time(o.source, 0);
    // first_frame_time gives -1 when it finds no frame, which counts as no offset. With a first
    // frame at 0.08, an in point of 2 trims from 2.08; the end moves equally, so the length stays
    // the same.
    const double origin = first > 0 ? first : 0;
    const bool resized = keyframes_vary(o.keyframes, &OverlayKeyframe::width);
    const bool turned = std::fabs(o.rotation) > 0.01;

    // The width is rounded up to an even number, then the picture shrinks to fit that box with its
    // shape kept. A width of 0.333 on 1920 gives 639.36, so 640; a 16:9 picture becomes 640x360.
    const std::string scale = ",scale=w='ceil(" + Ws + "*(" + WX + ")/2)*2':h=" + Hs +
                              ":force_original_aspect_ratio=decrease:eval=frame";
    const std::string opacity =
        ",format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='alpha(X,Y)*(" + O + ")'";
    graph << movie_source("movie", o.source) << ":s=v,trim=start=" << F(o.in + origin)
          << ":end=" << F(e + origin) << ",setpts=PTS-STARTPTS+" << F(s)
          << "/TB,fps=" << F(project.fps);
    // geq and pad keep the size of their first frame, so a keyed width is scaled after them;
    // first down to the widest keyed size, so geq does not work on a large source picture.
    if (resized) {
        double widest = 0;
        for (const OverlayKeyframe& k : o.keyframes)
            widest = std::max(widest, k.width);
        graph << ",scale=w='ceil(" << Ws << "*" << F(widest) << "/2)*2':h=" << Hs
              << ":force_original_aspect_ratio=decrease" << opacity << scale;
    } else {
        graph << scale << opacity;
    }

    // With eof_action=pass the main picture goes on unchanged once the overlay's frames run out,
    // rather than keeping its last frame on screen.
    const std::string enable = ":eof_action=pass:shortest=0:enable='" + window(s, t) + "'";
    if (!turned) {
        // X and Y are fractions of the free space, not of the frame: a 480 wide picture on 1920 at
        // X 0.5 starts at 720, and at X 1 it touches the right edge.
        graph << label("vsrc", v) << ";\n"
              << current << label("vsrc", v) << "overlay=x='(W-w)*(" << X << ")':y='(H-h)*(" << Y
              << ")'" << enable << ":format=auto" << label("vov", v) << ";\n";
        current = label("vov", v);
        return;
    }
    // The margin on each side is half the frame's diagonal, plus 2 for rounding, so the corners of
    // a picture no larger than the frame stay inside at any angle. For 1920x1080 that is 1102 + 2
    // = 1104.
    const long long m = static_cast<long long>(std::ceil(std::hypot(W, H) * 0.5)) + 2;
    const long long p = 2 * m;
    const std::string margin = ",pad=w=iw+" + std::to_string(p) + ":h=ih+" + std::to_string(p) +
                               ":x=" + std::to_string(m) + ":y=" + std::to_string(m) +
                               ":color=0x00000000,rotate=a=" + F(o.rotation) + "*PI/180:c=none";
    if (!resized) {
        // Here w and h include the margins, so p is taken off to find the free space and m off to
        // put the picture itself in place. At 480 wide and X 0.5 on 1920, x is 720 - 1104 = -384.
        graph << margin << label("vsrc", v) << ";\n"
              << current << label("vsrc", v) << "overlay=x='(W-(w-" << p << "))*(" << X << ")-" << m
              << "':y='(H-(h-" << p << "))*(" << Y << ")-" << m << "'" << enable << ":format=auto"
              << label("vov", v) << ";\n";
        current = label("vov", v);
        return;
    }
    // A changing size on a fixed W x H canvas, centred, so pad and rotate see one size; the
    // placement computes the scaled picture's size as scale does.
    graph << label("vscaled", v) << ";\n"
          << "color=c=black@0.0:s=" << Ws << "x" << Hs << ":r=" << F(project.fps)
          << ",format=rgba,setpts=PTS+" << F(s) << "/TB" << label("vcanvas", v) << ";\n"
          << label("vcanvas", v) << label("vscaled", v)
          << "overlay=x='(W-w)/2':y='(H-h)/2':eval=frame:shortest=1:format=rgb" << margin
          << label("vsrc", v) << ";\n";
    const double aspect = picture_aspect(o.source);
    // Overlay sees only the padded canvas, so the picture's size is worked out again: the box
    // width, capped by what the height allows. A 9:16 picture in a 640 wide box on a 1080 high
    // frame is 607.5 wide, not 640. Keep this in step with the scale text above.
    const std::string pw = "min(ceil(" + Ws + "*(" + WX + ")/2)*2," + F(H * aspect) + ")";
    const std::string ph = "min(" + Hs + ",(" + pw + ")/" + F(aspect) + ")";
    // The picture is centred on the canvas, so the canvas centre, W/2 + m, is put where the
    // picture's centre belongs. At 480 wide and X 0.5 on 1920 that is 720 + 240 - 2064 = -1104.
    graph << current << label("vsrc", v) << "overlay=x='(" << Ws << "-" << pw << ")*(" << X << ")+("
          << pw << ")/2-" << std::to_string(W / 2 + m) << "':y='(" << Hs << "-" << ph << ")*(" << Y
          << ")+(" << ph << ")/2-" << std::to_string(H / 2 + m) << "'" << enable << ":format=auto"
          << label("vov", v) << ";\n";
    current = label("vov", v);
}

// Draws a full-frame layer at 0,0. The source text must already carry timeline timestamps and end
// without an output label, as the label is added here.
void overlay_sequence(std::ostream& graph, const std::string& source, const char* source_name,
                      const char* out_name, std::size_t n, double s, double t,
                      std::string& current) {
    graph << source << label(source_name, n) << ";\n"
          << current << label(source_name, n)
          << "overlay=x=0:y=0:eof_action=pass:shortest=0:format=auto:enable='" << window(s, t)
          << "'" << label(out_name, n) << ";\n";
    current = label(out_name, n);
}

// The error_code overload keeps exists from throwing; a path that cannot be checked counts as
// absent.
bool file_present(const fs::path& path) {
    std::error_code error;
    return !path.empty() && fs::exists(path, error) && !error;
}

} // namespace

void write_video_overlays(std::ostream& graph, const MontageProject& project, double duration,
                          std::string& current) {
    std::size_t v = 0;
    for (const VideoOverlay& o : project.video_overlays) {
        // An out point not past the in point means the overlay runs to the end of its source.
        const double e = o.out > o.in ? o.out : o.source_duration;
        const double s = std::clamp(o.start, 0.0, std::max(duration, 0.0));
        const double t = std::min(s + std::max(e - o.in, 0.0), duration);
        // Drops layers of a millisecond or less, including those starting at or after the
        // timeline's end, where s and t are both clamped to duration.
        if (o.source.empty() || s + 0.001 >= t)
            continue;
        write_overlay(graph, project, o, s, t, e, ++v, current);
    }
}

void write_clip_live_effects(std::ostream& graph, const MontageProject& project,
                             const std::vector<TimelineClipSource>& sources, double duration,
                             PrerenderRun& run, std::string& current) {
    const std::vector<double> starts = clip_timeline_starts(project);
    std::size_t f = 0;
    for (std::size_t i = 0; i < project.clips.size(); ++i) {
        const Clip& clip = project.clips[i];
        if (clip.effects.ids.empty())
            continue;
        const double s = std::clamp(starts[i], 0.0, std::max(duration, 0.0));
        // The source's duration is preferred, and the project's own length stands in when the clip
        // has no source entry or a zero duration.
        const double len = i < sources.size() && sources[i].duration > 0
                               ? sources[i].duration
                               : clip_length_at(project, i);
        const double t = std::min(s + len, duration);
        if (s + 0.001 >= t)
            continue;
        ++f;
        double rate = 1;
        // The painter gets the clip's full length for the effect, while the limit stops it at the
        // part the timeline shows.
        const SequenceLimits limits{t - s, run.writers().cancel};
        const fs::path folder = run.writers().clipfx_sequence(
            run.folder(), clip.effects, len, project.width, project.height, project.fps,
            static_cast<int>(f), &rate, limits);
        // An empty folder means there is nothing to draw. The number f stays used, which only
        // leaves a gap in the labels.
        if (folder.empty())
            continue;
        overlay_sequence(graph, sequence_source_chain(folder, rate, s), "fxsrc", "vfx", f, s, t,
                         current);
    }
}

void write_graphics(std::ostream& graph, const MontageProject& project, double duration,
                    PrerenderRun& run, std::string& current) {
    std::size_t g = 0;
    for (const Graphic& q : project.graphics) {
        const double s = std::clamp(q.start, 0.0, std::max(duration, 0.0));
        // An end before the start becomes an empty window, which the next check skips.
        const double t = std::min(std::max(q.end, s), duration);
        if (s + 0.001 >= t)
            continue;
        if (q.kind == GraphicKind::picture && !file_present(q.image))
            continue;
        ++g;
        const int n = static_cast<int>(g);
        // Text animations count only when there is text to animate. Anything that moves needs a
        // painted sequence; the rest gets by with a single frame.
        const bool animated = !q.keyframes.empty() || q.entrance != 0 || q.emphasis != 0 ||
                              q.exit != 0 || (!q.text.empty() && !q.text_animations.empty());
        std::string source;
        if (animated) {
            double rate = 1;
            // Only what the timeline shows is painted, however long the graphic lasts.
            const SequenceLimits limits{t - s, run.writers().cancel};
            // The painter may change rate, so it is read only after the call, when the sequence's
            // source is written.
            const fs::path folder = run.writers().graphic_sequence(
                run.folder(), q, project.width, project.height, project.fps, n, &rate, limits);
            if (!folder.empty())
                source = sequence_source_chain(folder, rate, s);
        } else {
            const fs::path folder =
                run.writers().graphic_frame(run.folder(), q, project.width, project.height, n);
            if (!folder.empty())
                source = movie_source("movie", folder / "frame.png") +
                         ":s=v,setpts=PTS-STARTPTS,loop=loop=-1:size=1:start=0,setpts=PTS-"
                         "STARTPTS+" +
                         F(s) + "/TB";
        }
        if (!source.empty())
            overlay_sequence(graph, source, "gsrc", "vg", g, s, t, current);
    }
}

} // namespace vemo::montage
