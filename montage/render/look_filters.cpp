/*
 * Turns a colour grade into FFmpeg filter text, written straight into the caller's graph stream. A
 * single grade becomes one run of comma-led filters: eq first, then grayscale, grain and the look
 * table in its order. A keyframed grade is cut at its keyframe times, and that same chain writer
 * runs once per segment. Switches and grain are sampled once for a segment, while brightness,
 * contrast and saturation travel as expressions over t that all segments share. A row of overlays,
 * each feeding the next, then shows every copy in its own window.
 */
#include "montage/render/look_filters.h"

#include "montage/model/keyframes.h"
#include "montage/render/graph_number.h"
#include "montage/render/keyframe_members.h"

#include <algorithm>
#include <cmath>

namespace vemo::montage {

namespace {

// Goes over the model's list, not kLookFilters, so a look has to stand in both. One found only in
// the table would leave the grade neutral, and with nothing else set its filter would not be
// written.
bool any_look(const Grade& grade) {
    for (const GradeLook& look : grade_looks())
        if (grade.*look.field)
            return true;
    return false;
}

// One look with the filter text it appends, in the order the chain applies them.
struct LookFilter {
    // A pointer to member, so one loop can test each switch on whichever Grade it is given.
    bool Grade::*field;
    const char* text;
};

// Chromatic aberration comes before blur, and glitch (with its noise) last.
constexpr LookFilter kLookFilters[] = {
    {&Grade::vhs, ",rgbashift=rh=4:bh=-4"},
    {&Grade::chromatic_aberration, ",rgbashift=rh=6:bh=-6"},
    {&Grade::blur, ",boxblur=2:1"},
    {&Grade::flash, ",eq=brightness='if(lt(mod(t,0.6),0.08),0.6,0)':eval=frame"},
    {&Grade::color_shift, ",hue=h='45*sin(2*PI*t/1.5)':s=1"},
    {&Grade::filmic,
     ",eq=contrast=1.12:saturation=0.82:gamma=1.02,colorbalance=rs=0.025:gs=0.008:bs=-0.012"},
    {&Grade::vignette, ",vignette=angle=PI/4"},
    {&Grade::sepia, ",colorchannelmixer=.393:.769:.189:0:.349:.686:.168:0:.272:.534:.131:0"},
    // negate takes YUV as readily as RGB and then has no r, g, b to invert: FFmpeg 5.1 refuses
    // the graph after eq or noise. The explicit format keeps it on RGB.
    {&Grade::invert, ",format=rgba,negate=components=r+g+b"},
    {&Grade::sharpen, ",unsharp=5:5:0.8:5:5:0"},
    {&Grade::pixelate, ",pixelize=width=16:height=16:mode=avg"},
    {&Grade::posterize, ",lutrgb=r='round(val/51)*51':g='round(val/51)*51':b='round(val/51)*51'"},
    {&Grade::duotone, ",hue=s=0,lutrgb=r='23+221*val/255':g='50+144*val/255':b='77+45*val/255'"},
    {&Grade::emboss, ",convolution=0m='-2 -1 0 -1 1 1 0 1 2':1m='-2 -1 0 -1 1 1 0 1 2':"
                     "2m='-2 -1 0 -1 1 1 0 1 2':0bias=0.5:1bias=0.5:2bias=0.5"},
    {&Grade::solarize, ",lutrgb=r='if(lt(val,128),2*val,2*(255-val))':"
                       "g='if(lt(val,128),2*val,2*(255-val))':"
                       "b='if(lt(val,128),2*val,2*(255-val))'"},
    {&Grade::threshold, ",colorchannelmixer=.3:.4:.3:0:.3:.4:.3:0:.3:.4:.3:0,"
                        "lutrgb=r='if(gte(val,128),255,0)':g='if(gte(val,128),255,0)':"
                        "b='if(gte(val,128),255,0)'"},
    {&Grade::mirror, ",hflip"},
    {&Grade::vertical_flip, ",vflip"},
    {&Grade::warm, ",colorbalance=rs=0.12:gs=0.04:bs=-0.12:rm=0.08:gm=0.02:bm=-0.08"},
    {&Grade::cool, ",colorbalance=rs=-0.10:gs=0.02:bs=0.12:rm=-0.06:gm=0.01:bm=0.08"},
    {&Grade::teal_orange, ",colorbalance=rs=-0.08:gs=0.02:bs=0.10:rh=0.12:gh=0.035:bh=-0.11"},
    {&Grade::faded_film, ",eq=brightness=0.06:contrast=0.88:saturation=0.78,"
                         "colorbalance=rs=0.025:gs=0.008:bs=-0.018"},
    {&Grade::glitch, ",rgbashift=rh=10:bh=-10,noise=alls=18:allf=t+u,"
                     "eq=brightness='if(lt(mod(t,1.3),0.08),0.35,0)':eval=frame"},
};
// Adding or dropping a row stops the build until this count is changed too.
static_assert(std::size(kLookFilters) == 23);

// The result refers either to the expression or to the buffer, so both must outlive its use.
// Callers that share one buffer must write each result out before the next call overwrites it, as
// the three eq options do.
const std::string& or_constant(const std::string& expression, double value, std::string& buffer) {
    if (!expression.empty())
        return expression;
    buffer = format_graph_number(value);
    return buffer;
}

} // namespace

bool grade_is_neutral(const Grade& grade) {
    // A NaN or negative grain counts as none here, which matches the test that decides whether the
    // noise filter is written.
    return grade.brightness == 0 && grade.contrast == 1 && grade.saturation == 1 &&
           !grade.grayscale && !(grade.grain > 0) && !any_look(grade);
}

void clip_look_filters(std::ostream& graph, const Grade& grade,
                       const std::string& brightness_expression,
                       const std::string& contrast_expression,
                       const std::string& saturation_expression) {
    // One non-empty expression is enough to write the whole eq filter, even over a neutral grade;
    // the other two options then take the grade's constants.
    const bool expressions = !brightness_expression.empty() || !contrast_expression.empty() ||
                             !saturation_expression.empty();
    if (!expressions && grade_is_neutral(grade))
        return;
    graph << ",format=rgba";
    // The single quotes keep commas inside an expression from being read as the end of the filter.
    if (expressions || grade.brightness != 0 || grade.contrast != 1 || grade.saturation != 1) {
        std::string buffer;
        graph << ",eq=brightness='" << or_constant(brightness_expression, grade.brightness, buffer);
        graph << "':contrast='" << or_constant(contrast_expression, grade.contrast, buffer);
        graph << "':saturation='" << or_constant(saturation_expression, grade.saturation, buffer)
              << '\'';
        // By default eq works its expressions out once at the start, so without this a value
        // depending on t would stay frozen.
        if (expressions)
            graph << ":eval=frame";
    }
    // All three output rows carry the same weights, so red, green and blue come out equal: pure
    // red (255, 0, 0) gives about 76 in each.
    if (grade.grayscale)
        graph << ",colorchannelmixer=.3:.4:.3:0:.3:.4:.3:0:.3:.4:.3:0";
    // Grain is rounded to a whole strength, 12.6 becoming 13; the flags make the noise uniform and
    // different from frame to frame.
    if (grade.grain > 0)
        graph << ",noise=alls=" << std::to_string(std::lround(grade.grain)) << ":allf=t+u";
    for (const LookFilter& look : kLookFilters)
        if (grade.*look.field)
            graph << look.text;
}

std::string& grade_segment_filters(std::string& out_label, std::ostream& graph,
                                   const std::string& in_label, const Grade& base,
                                   const std::vector<GradeKeyframe>& keyframes, double duration,
                                   const std::string& prefix) {
    // Written as a negated comparison so that a NaN duration also takes this path, where the
    // keyframes are ignored and the base grade holds throughout.
    if (keyframes.empty() || !(duration > 0.001)) {
        out_label = "[" + prefix + "out]";
        // The chain needs a first filter before the comma-led ones, and null is also all that
        // stands there when the base is neutral.
        graph << in_label << "null";
        clip_look_filters(graph, base, {}, {}, {});
        graph << ",format=yuv420p" << out_label << ";\n";
        return out_label;
    }

    // With duration 10 and keyframes at 0, 4, 4 and 7 the cuts become 0, 4, 7, 10: three segments,
    // and a split into four with the base.
    std::vector<double> candidates{0.0, duration};
    // A keyframe within a millisecond of either end makes no cut, which avoids sliver segments,
    // but it still counts in the expressions and in grade_at. A NaN time fails the test, so the
    // sort sees none.
    for (const GradeKeyframe& keyframe : keyframes)
        if (keyframe.time > 0.001 && keyframe.time < duration - 0.001)
            candidates.push_back(keyframe.time);
    std::sort(candidates.begin(), candidates.end());
    std::vector<double> cuts;
    // Drops keyframes at the same time. Both 0 and the duration survive, so there is at least one
    // segment.
    for (const double time : candidates)
        if (cuts.empty() || time - cuts.back() > 1e-6)
            cuts.push_back(time);
    const std::size_t segments = cuts.size() - 1;

    // Integers go through to_string: a stream may carry a locale that groups digits.
    graph << in_label << "split=" << std::to_string(segments + 1) << "[" << prefix << "base]";
    for (std::size_t i = 0; i < segments; ++i)
        graph << "[" << prefix << "src" << std::to_string(i) << "]";
    graph << ";\n";

    // Built once from the whole keyframe list, so the values run on smoothly across a cut instead
    // of restarting in each copy.
    const std::string brightness = grade_brightness_expression(keyframes, base.brightness, "t");
    const std::string contrast = grade_contrast_expression(keyframes, base.contrast, "t");
    const std::string saturation = grade_saturation_expression(keyframes, base.saturation, "t");
    for (std::size_t i = 0; i < segments; ++i) {
        // The middle lies clear of both cuts, so a switch that changes at a cut is read
        // unambiguously.
        const Grade middle = grade_at(base, keyframes, (cuts[i] + cuts[i + 1]) / 2);
        graph << "[" << prefix << "src" << std::to_string(i) << "]null";
        clip_look_filters(graph, middle, brightness, contrast, saturation);
        graph << ",format=yuv420p[" << prefix << "graded" << std::to_string(i) << "];\n";
    }

    std::string current = "[" + prefix + "base]";
    // Windows are half-open except the last: for cuts 0, 4, 7, 10 the frame at t=4 belongs to the
    // second copy alone, and the one at t=10 is still graded. Outside its window an overlay passes
    // its main input through.
    for (std::size_t i = 0; i < segments; ++i) {
        const std::string join = "[" + prefix + "join" + std::to_string(i) + "]";
        graph << current << "[" << prefix << "graded" << std::to_string(i)
              << "]overlay=shortest=1:eof_action=pass:enable='gte(t,"
              << format_graph_number(cuts[i]) << ")*" << (i + 1 == segments ? "lte" : "lt") << "(t,"
              << format_graph_number(cuts[i + 1]) << ")'" << join << ";\n";
        current = join;
    }
    out_label = current;
    return out_label;
}

} // namespace vemo::montage
