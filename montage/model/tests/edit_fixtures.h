// Small projects for the edit tests and the checks every edit test runs: a changed project must
// equal its own normalised form, a refused edit must leave the project exactly as it was.
#pragma once

#include "montage/model/montage_project.h"
#include "montage/model/normalise.h"
#include "montage/model/timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vemo::edit_test {

// Names the first list in which the two projects differ, so a failure says where to look.
inline std::string first_difference(const MontageProject& a, const MontageProject& b) {
    if (a.clips != b.clips)
        return "clips";
    if (a.transitions != b.transitions)
        return "transitions";
    if (a.timeline_gap != b.timeline_gap)
        return "timeline_gap";
    if (a.timeline_transition_suppressed != b.timeline_transition_suppressed)
        return "timeline_transition_suppressed";
    if (a.timeline_leading_gap != b.timeline_leading_gap)
        return "timeline_leading_gap";
    if (a.audio_clips != b.audio_clips)
        return "audio_clips";
    if (a.video_overlays != b.video_overlays)
        return "video_overlays";
    if (a.titles != b.titles)
        return "titles";
    if (a.graphics != b.graphics)
        return "graphics";
    if (a.grade_keyframes != b.grade_keyframes)
        return "grade_keyframes";
    if (!(a == b))
        return "project settings";
    return {};
}

inline ::testing::AssertionResult is_normalised(const MontageProject& project) {
    MontageProject copy = project;
    normalise_project(copy);
    const std::string difference = first_difference(project, copy);
    if (difference.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "normalisation still changes " << difference;
}

inline ::testing::AssertionResult is_unchanged(const MontageProject& project,
                                               const MontageProject& before) {
    const std::string difference = first_difference(project, before);
    if (difference.empty() && project.document_path == before.document_path)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "a refused edit changed " << (difference.empty() ? "document_path" : difference);
}

// An edit that must succeed: it returned true and left a normalised project.
inline ::testing::AssertionResult edited(bool result, const MontageProject& project) {
    if (!result)
        return ::testing::AssertionFailure() << "the edit was refused";
    return is_normalised(project);
}

// An edit that must be refused: it returned false and left the project as it was.
inline ::testing::AssertionResult refused(bool result, const MontageProject& project,
                                          const MontageProject& before) {
    if (result)
        return ::testing::AssertionFailure() << "the edit was accepted";
    return is_unchanged(project, before);
}

// Both take the edit call on a variable named `project` and accept streamed context.
#define EXPECT_EDIT(call) EXPECT_TRUE(::vemo::edit_test::edited((call), project)) << #call << ": "

#define EXPECT_REFUSED(call)                                                                       \
    if (const ::vemo::MontageProject before_refusal = project; false) {                            \
    } else                                                                                         \
        EXPECT_TRUE(::vemo::edit_test::refused((call), project, before_refusal)) << #call << ": "

inline Clip clip_of(double length, const char* source = "/media/clip.mp4") {
    Clip clip;
    clip.source = source;
    clip.out = length;
    clip.source_duration = length;
    return clip;
}

// A slide video the editor rendered itself, with a source of `length` seconds.
inline Clip slide_of(double length) {
    return clip_of(length, "/data/vemo/slides/slide_1.mp4");
}

inline AudioClip audio_of(double start, double length) {
    AudioClip clip;
    clip.source = "/media/music.wav";
    clip.start = start;
    clip.out = length;
    clip.source_duration = length;
    return clip;
}

inline VideoOverlay overlay_of(double start, double length) {
    VideoOverlay overlay;
    overlay.source = "/media/overlay.mp4";
    overlay.start = start;
    overlay.out = length;
    overlay.source_duration = length;
    return overlay;
}

inline Title title_of(double start, double end, const char* text = "T") {
    Title title;
    title.text = text;
    title.start = start;
    title.end = end;
    return title;
}

inline Graphic graphic_of(double start, double end) {
    Graphic graphic;
    graphic.start = start;
    graphic.end = end;
    return graphic;
}

// Clips of the given lengths placed back to back from 0, normalised (ids 1, 2, ...).
inline MontageProject project_of(const std::vector<double>& lengths) {
    MontageProject project;
    for (double length : lengths)
        project.clips.push_back(clip_of(length));
    normalise_project(project);
    return project;
}

inline std::vector<double> starts_of(const MontageProject& project) {
    return clip_timeline_starts(project);
}

inline std::vector<double> lengths_of(const MontageProject& project) {
    std::vector<double> lengths;
    for (const Clip& clip : project.clips)
        lengths.push_back(clip_length(clip));
    return lengths;
}

inline Transition fade(double duration = 1) {
    return Transition{1, duration};
}

} // namespace vemo::edit_test
