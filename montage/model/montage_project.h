// MontageProject, the document of the montage editor: project settings, grade, sound, the main
// track with its per-boundary data, the free tracks and the export settings, as one plain value.
// Undo, autosave and every worker keep their own copies; a value is never shared between threads.
#pragma once

#include "montage/model/grade.h"
#include "montage/model/title_records.h"
#include "montage/model/track_records.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vemo {

inline constexpr std::string_view kDefaultProjectName = "Untitled Montage";

struct ProjectAudio {
    bool mute = false; // leave the main-track clips' own sound out of the mix
    double fade_in = 0.5;
    double fade_out = 0.5;
    std::filesystem::path music; // empty = none
    double music_volume = 0.25;
    bool duck = true;
    double duck_ratio = 8;       // compressor ratio, 1..20
    std::int32_t duck_speed = 1; // DuckSpeed

    bool operator==(const ProjectAudio&) const = default;
};

struct ExportSettings {
    std::int32_t container = 0;  // ExportContainer
    std::int32_t codec = 0;      // ExportCodec
    std::int32_t quality = 0;    // ExportQuality
    std::int32_t crf = 23;       // 0..51
    std::int32_t bitrate = 8000; // kbit/s, 100..200000
    std::int32_t hardware = 0;   // HardwareEncoder
    std::int32_t preset = 5;     // 0..8
    std::int32_t profile = 0;    // ExportProfile

    bool operator==(const ExportSettings&) const = default;
};

struct MontageProject {
    std::string name = std::string(kDefaultProjectName);
    std::int32_t width = 1920;
    std::int32_t height = 1080;
    double fps = 30;
    Grade grade;
    std::vector<GradeKeyframe> grade_keyframes; // times in timeline seconds
    ProjectAudio audio;
    std::vector<Clip> clips;
    // One entry per clip boundary after normalisation: entry i sits between clip i and i + 1.
    std::vector<std::vector<Transition>> transitions;
    std::vector<double> timeline_gap;
    std::vector<bool> timeline_transition_suppressed;
    double timeline_leading_gap = 0;
    std::vector<AudioClip> audio_clips;
    std::vector<VideoOverlay> video_overlays;
    std::vector<Title> titles;
    std::vector<Graphic> graphics;
    ExportSettings export_settings;
    std::filesystem::path export_output;
    std::filesystem::path document_path; // runtime only: the file opened from or saved to

    // Every field except document_path, so saving under another name alone changes nothing.
    // Numbers compare as IEEE values (a not-a-number differs from everything), text byte-wise,
    // paths as std::filesystem::path does on this system.
    bool operator==(const MontageProject& other) const;
};

} // namespace vemo
