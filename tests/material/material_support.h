// Helpers of the real-material tests: running the built programs in a folder, and projects.
#pragma once

#include "montage/model/montage_project.h"
#include "montage/model/project_file.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vemo::material {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program with the arguments in `folder` as its working folder, so that names given
// relative to it reach the program as they are ("a:b.mp4", not "/tmp/…/a:b.mp4").
inline ToolRun run_in(const std::filesystem::path& folder, const std::vector<std::string>& argv) {
    std::vector<std::string> full = {"env", "-C", folder.string()};
    full.insert(full.end(), argv.begin(), argv.end());
    ToolRun run;
    run.status = testing::run_program(full, &run.out, &run.err);
    return run;
}

// A 640x360 25 fps project of the clips, each whole (out 0 = to its end).
inline MontageProject project_of(const std::vector<std::filesystem::path>& sources,
                                 double clip_out = 0) {
    MontageProject project;
    project.width = 640;
    project.height = 360;
    project.fps = 25;
    project.export_settings.hardware = 1; // software
    project.export_settings.preset = 0;
    for (const std::filesystem::path& source : sources) {
        Clip clip;
        clip.source = source;
        clip.out = clip_out;
        project.clips.push_back(clip);
    }
    return project;
}

inline std::filesystem::path saved(const MontageProject& project,
                                   const std::filesystem::path& file) {
    std::string error;
    EXPECT_TRUE(save_project(project, file, error)) << error;
    return file;
}

// The duration ffprobe reads from the file's container, or -1.
inline double probed_seconds(const std::filesystem::path& file) {
    const std::string text = testing::ffprobe_value(file, "format=duration");
    try {
        return std::stod(text);
    } catch (...) {
        return -1;
    }
}

} // namespace vemo::material
