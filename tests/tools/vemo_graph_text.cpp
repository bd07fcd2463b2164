// Prints the graph texts that the montage renderer writes, for checking them by hand or in
// scripts against ffmpeg itself.
// Usage:
//   vemo_graph_text path <file>
//   vemo_graph_text linear|step <fallback> <time-text> [<t>=<v> ...]
//   vemo_graph_text eq low|mid|high <length> <gain> [<t>=<gain> ...]
//   vemo_graph_text ease <0-4> <progress>
//   vemo_graph_text motion x|y <duration> <speed> <aspect> <time-text> <x>,<y> ... ("/" starts a
//                   stroke)
//   vemo_graph_text look [<key>=<value> ...]   (keys as after "grade." in a project file)
// Exit status 0 with the text on standard output; 2 and the usage on bad use.
#include "montage/model/project_values.h"
#include "montage/render/eq_bands.h"
#include "montage/render/filter_quote.h"
#include "montage/render/keyframe_expression.h"
#include "montage/render/look_filters.h"
#include "montage/render/title_motion.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Maps each subcommand to one of the renderer's text builders and prints what it returns. main
// passes the arguments to run, which picks a branch by command word and argument count, parses the
// numbers and builds the keyframes, points or grade that the builder takes. Bad text anywhere
// throws UsageError back to main. Nothing is printed until run has returned, so a usage error
// leaves standard output empty.
constexpr const char* kUsage =
    "usage: vemo_graph_text path <file>\n"
    "       vemo_graph_text linear|step <fallback> <time-text> [<t>=<v> ...]\n"
    "       vemo_graph_text eq low|mid|high <length> <gain> [<t>=<gain> ...]\n"
    "       vemo_graph_text ease <0-4> <progress>\n"
    "       vemo_graph_text motion x|y <duration> <speed> <aspect> <time-text> <x>,<y> ... "
    "(\"/\" starts a stroke)\n"
    "       vemo_graph_text look [<key>=<value> ...]\n";

// An empty type is enough, since main answers each usage error in the same way.
struct UsageError {};

// The whole argument as a finite number, whatever the locale.
double number(std::string_view text) {
    double value = 0;
    // from_chars may stop early without an error, as it does at the x of "2x", so the end position
    // has to be compared too.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        throw UsageError{};
    return value;
}

// Cuts at the first separator; a second one stays in the right half and makes number throw, as in
// "1=2=3".
std::pair<double, double> pair_of(std::string_view text, char separator) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos)
        throw UsageError{};
    return {number(text.substr(0, at)), number(text.substr(at + 1))};
}

// <key>=<value> arguments as a grade: the number keys take reals, the switches 0 or 1.
vemo::Grade grade_of(const std::vector<std::string_view>& arguments) {
    // These keys need a finite number. Any other key must be grayscale or the name of a look, or
    // it is refused below.
    static constexpr std::string_view kNumbers[] = {"brightness", "contrast", "saturation",
                                                    "grain"};
    vemo::KeyMap keys;
    for (const std::string_view argument : arguments) {
        const std::size_t at = argument.find('=');
        if (at == std::string_view::npos)
            throw UsageError{};
        const std::string_view key = argument.substr(0, at);
        const std::string_view value = argument.substr(at + 1);
        bool is_number = false;
        for (const std::string_view name : kNumbers)
            is_number = is_number || key == name;
        bool is_switch = key == "grayscale";
        for (const vemo::GradeLook& look : vemo::grade_looks())
            is_switch = is_switch || key == look.name;
        // The result is ignored because the call serves only as a check; the text itself goes into
        // the map for read_grade.
        if (is_number)
            number(value);
        else if (!is_switch || (value != "0" && value != "1"))
            throw UsageError{};
        // The last of several equal keys wins.
        keys.insert_or_assign(std::string(key), std::string(value));
    }
    vemo::Grade grade;
    vemo::read_grade(keys, "", grade);
    return grade;
}

// Builds one keyframe per "<t>=<v>" argument, in the order given and without sorting. The set
// callback decides which field receives the value, so one parser serves both the clip and the
// volume keyframes; other fields keep their defaults.
template <typename Keyframe, typename Set>
std::vector<Keyframe> keyframes_of(const std::vector<std::string_view>& arguments, Set set) {
    std::vector<Keyframe> keyframes;
    for (const std::string_view argument : arguments) {
        const auto [time, value] = pair_of(argument, '=');
        Keyframe keyframe;
        keyframe.time = time;
        set(keyframe, value);
        keyframes.push_back(keyframe);
    }
    return keyframes;
}

// Each branch tests the argument count together with the command word. A known command with too
// few arguments therefore matches no branch and reaches the throw at the end, which also handles
// unknown words. The counts are checked before any indexing into rest.
std::string run(const std::vector<std::string_view>& a) {
    using vemo::ClipKeyframe;
    using vemo::VolumeKeyframe;
    if (a.empty())
        throw UsageError{};
    const std::string_view command = a[0];
    const std::vector<std::string_view> rest(a.begin() + 1, a.end());

    if (command == "path" && rest.size() == 1)
        return vemo::montage::escape_filter_path(std::string(rest[0]));

    // The time text is passed on unparsed, so it can be an expression and not just a number.
    if ((command == "linear" || command == "step") && rest.size() >= 2) {
        const double fallback = number(rest[0]);
        const std::string time_text(rest[1]);
        const std::vector<std::string_view> pairs(rest.begin() + 2, rest.end());
        // Fills both fields from one value so that the same list suits either command: linear
        // reads zoom, step reads mute. For step, any nonzero value counts as on, so "2=0.5" sets
        // mute to true.
        const auto keyframes = keyframes_of<ClipKeyframe>(pairs, [](ClipKeyframe& k, double v) {
            k.zoom = v;
            k.mute = v != 0;
        });
        if (command == "linear")
            return vemo::montage::keyframe_expression(keyframes, &ClipKeyframe::zoom, fallback,
                                                      time_text);
        return vemo::montage::keyframe_step_expression(keyframes, &ClipKeyframe::mute, fallback,
                                                       time_text);
    }

    if (command == "eq" && rest.size() >= 3) {
        // The band name selects a member pointer once. The keyframe parser, the variation test and
        // the filter chain all use it, which keeps them on the same band.
        double VolumeKeyframe::*field = nullptr;
        const char* frequency = nullptr;
        if (rest[0] == "low") {
            field = &VolumeKeyframe::eq_low_db;
            frequency = "100";
        } else if (rest[0] == "mid") {
            field = &VolumeKeyframe::eq_mid_db;
            frequency = "1000";
        } else if (rest[0] == "high") {
            field = &VolumeKeyframe::eq_high_db;
            frequency = "8000";
        } else {
            throw UsageError{};
        }
        const double length = number(rest[1]);
        const double gain = number(rest[2]);
        const std::vector<std::string_view> pairs(rest.begin() + 3, rest.end());
        const auto keyframes = keyframes_of<VolumeKeyframe>(
            pairs, [field](VolumeKeyframe& k, double v) { k.*field = v; });
        const bool varies = vemo::montage::keyframes_vary(keyframes, field);
        std::string chain;
        // With keyframes present, the first one's gain replaces the gain argument: "eq low 10 3
        // 0=6 5=0" passes 6, not 3. The argument must still be a valid number.
        vemo::montage::eq_band_filter_chain(chain, keyframes, field, length, varies,
                                            keyframes.empty() ? gain : keyframes.front().*field,
                                            frequency);
        return chain;
    }

    if (command == "ease" && rest.size() == 2) {
        const double ease = number(rest[0]);
        // Comparing with each whole code refuses values such as 1.5, so the cast below loses
        // nothing.
        if (ease != 0 && ease != 1 && ease != 2 && ease != 3 && ease != 4)
            throw UsageError{};
        return vemo::montage::easing_expression(static_cast<std::int32_t>(ease),
                                                std::string(rest[1]));
    }

    if (command == "motion" && rest.size() >= 6 && (rest[0] == "x" || rest[0] == "y")) {
        const double duration = number(rest[1]);
        const double speed = number(rest[2]);
        const double aspect = number(rest[3]);
        const std::string time_text(rest[4]);
        std::vector<vemo::Point> points;
        std::vector<std::uint64_t> strokes;
        // Points start at index 5, after the axis, three numbers and the time text. A "/" stores
        // the count of points so far, which is the index of the next point: "0,0 1,1 / 2,2" gives
        // three points and strokes {2}.
        for (std::size_t i = 5; i < rest.size(); ++i) {
            if (rest[i] == "/") {
                strokes.push_back(points.size());
                continue;
            }
            const auto [x, y] = pair_of(rest[i], ',');
            points.push_back({x, y});
        }
        // The axis word becomes a flag: true asks for the x expression, and false can only mean y
        // because the branch admits nothing else.
        return vemo::montage::path_motion_expression(points, duration, speed, strokes,
                                                     rest[0] == "x", time_text, aspect);
    }

    if (command == "look") {
        std::ostringstream graph;
        // With no words after the command, grade_of receives an empty list and the graph is built
        // from the grade that results.
        vemo::montage::clip_look_filters(graph, grade_of(rest), {}, {}, {});
        return graph.str();
    }
    throw UsageError{};
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    try {
        const std::string text = run(arguments);
        // Writes by length instead of as a C string, then ends the text with a newline.
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        return 0;
    } catch (const UsageError&) {
        std::fputs(kUsage, stderr);
        return 2;
    }
}
