/*
 * Binds the real painters into one shared record, manages a build's temporary run folder and
 * writes the FFmpeg source text for a painted sequence. The five drawing functions are wrapped in
 * a check for the GUI application; the folder, text-file and font functions are called directly.
 */
#include "montage/render/prerender_seam.h"

#include "montage/graphics/prerender.h"
#include "montage/graphics/title_font.h"
#include "montage/render/filter_quote.h"
#include "montage/render/graph_number.h"

#include <QGuiApplication>

#include <stdexcept>
#include <system_error>
#include <utility>

namespace vemo::montage {

namespace fs = std::filesystem;

namespace {

// Painting text and pictures needs Qt's GUI application; without one Qt would abort the process.
void require_gui_application() {
    if (!QGuiApplication::instance())
        throw std::runtime_error("the montage painters need a Qt GUI application in this process");
}

// The check runs at each call, not when the record is built, so the record may be fetched before
// the application exists.
template <typename Writer> auto guarded(Writer writer) {
    return [writer](auto&&... arguments) {
        require_gui_application();
        return writer(std::forward<decltype(arguments)>(arguments)...);
    };
}

} // namespace

const PrerenderWriters& default_prerender_writers() {
    static const PrerenderWriters writers{
        .make_run_folder = [] { return make_prerender_run_folder(); },
        .clipfx_sequence = guarded(write_clipfx_sequence),
        .graphic_sequence = guarded(write_graphic_sequence),
        .graphic_frame = guarded(write_graphic_frame),
        .title_spin_sequence = guarded(write_title_spin_sequence),
        .title_trace_sequence = guarded(write_title_trace_sequence),
        .title_text_file = write_title_text_file,
        .title_font_file = find_title_font_file,
    };
    return writers;
}

PrerenderRun::~PrerenderRun() {
    if (folder_.empty())
        return;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

const fs::path& PrerenderRun::folder() {
    // If making the folder throws, the member stays empty and the next call tries again.
    if (folder_.empty())
        folder_ = writers_.make_run_folder();
    return folder_;
}

fs::path PrerenderRun::release() {
    // Emptying the member makes the destructor skip removal.
    return std::exchange(folder_, {});
}

std::string sequence_source_chain(const fs::path& folder, double rate, double start) {
    std::string pattern;
    // Doubled before the file pattern is added, whose own '%' must stay single: "/a%b" gives
    // "/a%%b/%06d.png".
    for (const char c : folder.native()) {
        pattern += c;
        if (c == '%')
            pattern += '%';
    }
    const fs::path file = fs::path(pattern) / "%06d.png";
    // N counts frames from 0, and dividing by TB turns seconds into timestamp units. At rate 25
    // and start 2, frame 50 shows at 50/25 + 2 = 4 seconds.
    return movie_source("movie", file) + ":f=image2,setpts=N/(" + format_graph_number(rate) +
           "*TB)+" + format_graph_number(start) + "/TB";
}

} // namespace vemo::montage
