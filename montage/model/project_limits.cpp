/*
 * Counts what a project holds and words the refusal when a count passes its limit. The per-kind
 * counts are checked first, then transitions summed over the boundaries, then keyframes of all
 * kinds pooled into one total. The first excess decides the sentence, and an empty string means
 * the project fits.
 */
#include "montage/model/project_limits.h"

namespace vemo {

std::string project_file_size_sentence() {
    // Shifting right by 20 turns bytes into units of 1048576, so the limit of 256 << 20 prints as
    // 256.
    return "the project file is larger than " + std::to_string(kProjectFileSizeLimit >> 20) +
           " MB, more than a project file can be";
}

std::string project_limit_sentence(std::string_view what) {
    return "the project holds more than " + std::to_string(kProjectItemLimit) + " " +
           std::string(what) + ", more than a project can have";
}

std::string project_limit_error(const MontageProject& project, const std::vector<Title>& added) {
    const struct {
        std::size_t count;
        std::string_view what;
    } counts[] = {
        {project.clips.size(), "clips"},
        {project.audio_clips.size(), "audio clips"},
        {project.video_overlays.size(), "video overlays"},
        {project.titles.size() + added.size(), "titles"},
        {project.graphics.size(), "graphics"},
    };
    // The limit itself is allowed: 100000 clips pass and 100001 are refused. The order of the
    // table decides which kind is reported when several are over.
    for (const auto& c : counts)
        if (c.count > kProjectItemLimit)
            return project_limit_sentence(c.what);

    std::size_t transitions = 0;
    for (const std::vector<Transition>& boundary : project.transitions)
        transitions += boundary.size();
    if (transitions > kProjectItemLimit)
        return project_limit_sentence("transitions");

    std::size_t keyframes = project.grade_keyframes.size();
    for (const Clip& clip : project.clips)
        keyframes += clip.keyframes.size() + clip.grade_keyframes.size();
    for (const AudioClip& clip : project.audio_clips)
        keyframes += clip.volume_keyframes.size();
    for (const VideoOverlay& overlay : project.video_overlays)
        keyframes += overlay.keyframes.size();
    for (const Title& title : project.titles)
        keyframes += title.keyframes.size();
    // Titles about to be appended bring their keyframes with them, so these count towards the
    // shared total as well.
    for (const Title& title : added)
        keyframes += title.keyframes.size();
    for (const Graphic& graphic : project.graphics)
        keyframes += graphic.keyframes.size();
    if (keyframes > kProjectItemLimit)
        return project_limit_sentence("keyframes");
    return {};
}

} // namespace vemo
