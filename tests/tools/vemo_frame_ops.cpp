// Runs the editor's pixel operations on a raw RGBA picture: the quarter turn, framing and tilt
// into a canvas, then a colour grade. For comparing the editor's picture with an export by hand.
// Usage: vemo_frame_ops <in.rgba> <w>x<h> <out.rgba> [--turn R] [--fill] [--zoom Z] [--pan X,Y]
//        [--tilt D] [--aspect A] [--size WxH] [--seed N] [--time S] [<grade key>=<value> ...]
// Without --size only the turn and the grade apply; --aspect defaults to the canvas's.
// Prints the output size as <w>x<h>. Exit status 0 on success, 1 for an unreadable or short
// input or an unwritable output, 2 and the usage on bad use.
#include "montage/model/project_values.h"
#include "montage/render/colour_grade.h"
#include "montage/render/frame_transform.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

// Turns command-line text into one in-memory picture job and runs it. Arguments are checked first:
// options_of gathers the geometry options and hands the leftover words to grade_of, and both lean
// on number, pair_of and size_of, which throw UsageError on bad text. Only when all of that has
// succeeded does main open the input. A single frame is then read, transformed, graded and
// written, each step changing it in place, so the order of those calls decides the result.
constexpr const char* kUsage =
    "usage: vemo_frame_ops <in.rgba> <w>x<h> <out.rgba> [--turn R] [--fill] [--zoom Z]\n"
    "       [--pan X,Y] [--tilt D] [--aspect A] [--size WxH] [--seed N] [--time S]\n"
    "       [<grade key>=<value> ...]\n";

// Carries no data: any parsing helper can throw it from any depth, and main answers with the usage
// text and status 2.
struct UsageError {};

// Accepts the text only if the whole of it is one value. "12x" stops at the x and "1.5" read as an
// int stops at the point, so both throw. For floating types, "inf" and "nan" do parse, which is
// why finiteness is tested separately.
template <typename T> T number(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw UsageError{};
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(value))
            throw UsageError{};
    return value;
}

// Splits at the first separator only. "1,2,3" becomes "1" and "2,3", and the second half is then
// refused by number, so extra parts cannot slip through.
template <typename T> std::pair<T, T> pair_of(std::string_view text, char separator) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos)
        throw UsageError{};
    return {number<T>(text.substr(0, at)), number<T>(text.substr(at + 1))};
}

// "640x360" gives {640, 360}; zero and negative sides throw. At the upper limit 16384 * 16384 * 4
// is 1,073,741,824, still below the largest 32-bit int.
std::pair<int, int> size_of(std::string_view text) {
    const auto size = pair_of<int>(text, 'x');
    // Sizes up to 16384 a side keep width * height * 4 well inside memory and an int.
    if (size.first < 1 || size.second < 1 || size.first > 16384 || size.second > 16384)
        throw UsageError{};
    return size;
}

// The defaults stand for options that were not given. An out_height of 0 means no --size, since
// size_of never returns a side below 1.
struct Options {
    int turn = 0;
    bool fill = false;
    double zoom = 1;
    double pan_x = 0;
    double pan_y = 0;
    double tilt = 0;
    double aspect = 0;
    int out_width = 0;
    int out_height = 0;
    std::uint32_t seed = 0;
    double time = 0;
    vemo::Grade grade;
};

// Checks the words strictly before read_grade sees them, so a misspelt key or a value such as
// "grayscale=2" ends in the usage text. Number keys need a finite real; grayscale and the look
// names take exactly "0" or "1".
vemo::Grade grade_of(const std::vector<std::string_view>& arguments) {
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
        // The parsed number is dropped on purpose: this call only validates, and the map keeps the
        // original text for read_grade to interpret.
        if (is_number)
            number<double>(value);
        else if (!is_switch || (value != "0" && value != "1"))
            throw UsageError{};
        // A key given twice keeps its last value.
        keys.insert_or_assign(std::string(key), std::string(value));
    }
    vemo::Grade grade;
    vemo::read_grade(keys, "", grade);
    return grade;
}

// Options may come in any order and mix with grade words, because anything that depends on several
// of them waits until the loop has ended.
Options options_of(const std::vector<std::string_view>& a) {
    Options options;
    std::vector<std::string_view> grade_keys;
    bool aspect_given = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::string_view option = a[i];
        if (option == "--fill") {
            options.fill = true;
            continue;
        }
        // A word without the two dashes is set aside unchecked; grade_of later throws if it is not
        // a valid key and value.
        if (option.substr(0, 2) != "--") {
            grade_keys.push_back(option);
            continue;
        }
        if (i + 1 >= a.size())
            throw UsageError{};
        // Taking the value here moves the index past it, so a negative value such as "-5" after
        // --tilt is not mistaken for a grade word.
        const std::string_view value = a[++i];
        if (option == "--turn") {
            options.turn = number<int>(value);
        } else if (option == "--zoom") {
            options.zoom = number<double>(value);
        } else if (option == "--pan") {
            std::tie(options.pan_x, options.pan_y) = pair_of<double>(value, ',');
        } else if (option == "--tilt") {
            options.tilt = number<double>(value);
        } else if (option == "--aspect") {
            options.aspect = number<double>(value);
            aspect_given = true;
        } else if (option == "--size") {
            std::tie(options.out_width, options.out_height) = size_of(value);
        } else if (option == "--seed") {
            options.seed = number<std::uint32_t>(value);
        } else if (option == "--time") {
            options.time = number<double>(value);
        } else {
            throw UsageError{};
        }
    }
    // Runs after the loop so that --aspect wins whether it stands before or after --size. The cast
    // avoids integer division: 1920x1080 gives about 1.778 instead of 1. The height test also
    // prevents a division by zero.
    if (!aspect_given && options.out_height > 0)
        options.aspect = static_cast<double>(options.out_width) / options.out_height;
    options.grade = grade_of(grade_keys);
    return options;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    vemo::montage::RgbaFrame frame;
    Options options;
    try {
        if (arguments.size() < 3)
            throw UsageError{};
        std::tie(frame.width, frame.height) = size_of(arguments[1]);
        options = options_of({arguments.begin() + 3, arguments.end()});
    } catch (const UsageError&) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    const std::string in_path(arguments[0]);
    std::ifstream in(in_path, std::ios::binary);
    // Widening the first factor makes the whole product a size_t calculation.
    const std::size_t bytes = static_cast<std::size_t>(frame.width) * frame.height * 4;
    frame.pixels.resize(bytes);
    // A file shorter than the stated size makes read fail; bytes beyond that size are left unread.
    if (!in || !in.read(reinterpret_cast<char*>(frame.pixels.data()),
                        static_cast<std::streamsize>(bytes))) {
        std::fprintf(stderr, "vemo_frame_ops: %s: cannot read %zu bytes\n", in_path.c_str(), bytes);
        return 1;
    }

    // The transform can change the frame's dimensions, so the code below takes the byte count and
    // the printed size from the frame, not from the arguments. The grade follows and therefore
    // works on the already framed picture.
    vemo::montage::rotate_and_tilt_frame(frame, options.turn, options.fill, options.zoom,
                                         options.pan_x, options.pan_y, options.aspect,
                                         options.out_width, options.out_height, options.tilt);
    vemo::montage::apply_colour_grade(frame, options.grade, options.seed, options.time);

    const std::string out_path(arguments[2]);
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(frame.pixels.data()),
              static_cast<std::streamsize>(frame.pixels.size()));
    // Closing flushes the buffered bytes, so the test below also catches an error that appears
    // only at the final write.
    out.close();
    if (!out) {
        std::fprintf(stderr, "vemo_frame_ops: %s: cannot write\n", out_path.c_str());
        return 1;
    }
    std::printf("%dx%d\n", frame.width, frame.height);
    return 0;
}
