/*
 * Decides whether two project values hold the same document, field by field, stopping at the first
 * difference.
 */
#include "montage/model/montage_project.h"

namespace vemo {

// Written out because a defaulted comparison would include document_path. A field added to
// MontageProject has to be added here too, or projects differing only in it compare equal.
bool MontageProject::operator==(const MontageProject& other) const {
    return name == other.name && width == other.width && height == other.height &&
           fps == other.fps && grade == other.grade && audio == other.audio &&
           grade_keyframes == other.grade_keyframes && clips == other.clips &&
           transitions == other.transitions && timeline_gap == other.timeline_gap &&
           timeline_transition_suppressed == other.timeline_transition_suppressed &&
           timeline_leading_gap == other.timeline_leading_gap && audio_clips == other.audio_clips &&
           video_overlays == other.video_overlays && titles == other.titles &&
           graphics == other.graphics && export_settings == other.export_settings &&
           export_output == other.export_output;
}

} // namespace vemo
