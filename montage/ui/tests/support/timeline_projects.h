// Small montage projects for the timeline tests: clips with known lengths, transitions, free
// items. Clips have their source lengths filled, as a project stands after Open has probed it.
#pragma once

#include "montage/model/montage_project.h"
#include "montage/model/normalise.h"
#include "montage/ui/window/montage_window.h"
#include "shell/ui_text.h"

#include <QWidget>

#include <string>
#include <vector>

namespace vemo::gui::timeline_test {

// A clip of `length` timeline seconds from source second `in` of a 60 s source.
inline Clip clip_of(const std::string& name, double length, double in = 0, double speed = 1) {
    Clip clip;
    clip.source = "/media/" + name + ".mp4";
    clip.in = in;
    clip.out = in + length * speed;
    clip.speed = speed;
    clip.source_duration = 60;
    return clip;
}

// Clips of the given lengths one after another, no transitions, normalised.
inline MontageProject project_of(const std::vector<double>& lengths) {
    MontageProject project;
    const char* names = "ABCDEFGH";
    for (std::size_t i = 0; i < lengths.size(); ++i)
        project.clips.push_back(clip_of(std::string(1, names[i % 8]), lengths[i]));
    normalise_project(project);
    return project;
}

inline Transition transition_of(int type, double duration) {
    Transition t;
    t.type = type;
    t.duration = duration;
    return t;
}

// Gives the editor's timeline a client size: its rectangle in the frame and, once the timeline
// window exists, that window's size.
inline void size_timeline(MontageWindow& editor, int width, int height) {
    editor.timeline_rect = QRect(0, 0, width, height);
    if (editor.timeline)
        editor.timeline->resize(width, height);
}

// Switches the interface language for a test's lifetime (Arabic reads right to left).
class LanguageScope {
public:
    explicit LanguageScope(int language) : previous_(ui_language()) { set_ui_language(language); }
    ~LanguageScope() { set_ui_language(previous_); }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

private:
    int previous_;
};

} // namespace vemo::gui::timeline_test
