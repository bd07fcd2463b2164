/*
 * Compares a planned output path with the project's own document first, then with the source paths
 * gathered from the project, and returns the sentence for the first match or an empty string. A
 * match normally means that the file system sees one existing file behind both names. Only the
 * document check goes on to compare resolved paths. No state is kept between calls.
 */
#include "montage/model/output_target.h"

#include <system_error>
#include <vector>

namespace vemo {

namespace fs = std::filesystem;

namespace {

bool is_project_file(const fs::path& output, const fs::path& document) {
    if (document.empty())
        return false;
    if (names_same_file(output, document))
        return true;
    // equivalent cannot match a document that has not been saved yet, so both paths are made
    // absolute and resolved as far as they exist: "/a/./b.vemo" then equals "/a/b.vemo".
    std::error_code error;
    const fs::path a = fs::weakly_canonical(fs::absolute(output, error), error);
    if (error)
        return false;
    const fs::path b = fs::weakly_canonical(fs::absolute(document, error), error);
    return !error && a == b;
}

} // namespace

bool names_same_file(const fs::path& a, const fs::path& b) {
    if (a.empty() || b.empty())
        return false;
    std::error_code error;
    const bool same = fs::equivalent(a, b, error);
    return !error && same;
}

std::string output_target_error(const MontageProject& project, const fs::path& output) {
    if (is_project_file(output, project.document_path))
        return "the output file is the project file itself; choose another name";
    std::vector<const fs::path*> sources{&project.audio.music};
    for (const Clip& clip : project.clips) {
        sources.push_back(&clip.source);
        sources.push_back(&clip.slide.picture);
    }
    for (const AudioClip& clip : project.audio_clips)
        sources.push_back(&clip.source);
    for (const VideoOverlay& overlay : project.video_overlays)
        sources.push_back(&overlay.source);
    for (const Graphic& graphic : project.graphics)
        sources.push_back(&graphic.image);
    // Fields that were never set are in the list as empty paths; names_same_file answers false for
    // those.
    for (const fs::path* source : sources)
        if (names_same_file(output, *source))
            return "the output file is one of the project's source files; choose another name";
    return {};
}

} // namespace vemo
