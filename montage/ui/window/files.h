// Helpers of the project commands: the message box they tell through, and the list of the source
// files a project being opened needs, with how far into each the picture and the sound must
// reach. Pure functions; user-interface thread callers.
#pragma once

#include "montage/ui/dialogs/file_dialogs.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <vector>

class QWidget;

namespace vemo::gui {

// Shows a message with an OK button: the error icon when `error`, else the warning icon. Tests
// install their own to read the text without a modal box.
using Teller =
    std::function<void(QWidget* owner, const QString& caption, const QString& text, bool error)>;
Teller default_teller();

struct MediaRequirement {
    std::filesystem::path path;
    bool needs_video = false;
    bool needs_audio = false;
    double video_until = 0; // seconds into the source the picture must reach
    double audio_until = 0;
};

// Merges one use of `path` into the list (paths compared component by component); an empty path
// is ignored. The lengths only ever grow.
void add_media_requirement(std::vector<MediaRequirement>& list, const std::filesystem::path& path,
                           bool needs_video, bool needs_audio, double length);

// Whether a file with these streams and lengths can stand in for the requirement (1 ms slack).
bool satisfies_requirement(const MediaRequirement& need, bool has_video, double video_length,
                           bool has_audio, double container_length);

} // namespace vemo::gui
