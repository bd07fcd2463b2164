/*
 * Shows modal messages and folds a project's media uses into one entry per path, then judges a
 * file against an entry. Each use goes through the merge first, because an entry's lengths are
 * complete only after the last one. Picture and sound are tracked apart throughout.
 */
#include "montage/ui/window/files.h"

#include "shell/ui_text.h"

#include <QMessageBox>

#include <algorithm>

namespace vemo::gui {

Teller default_teller() {
    return [](QWidget* owner, const QString& caption, const QString& text, bool error) {
        QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Warning, caption, text,
                        QMessageBox::Ok, owner);
        // Plain text keeps markup characters in a message, such as "<", from being rendered as
        // rich text.
        box.setTextFormat(Qt::PlainText);
        box.setLayoutDirection(ui_is_rtl() ? Qt::RightToLeft : Qt::LeftToRight);
        box.exec();
    };
}

void add_media_requirement(std::vector<MediaRequirement>& list, const std::filesystem::path& path,
                           bool needs_video, bool needs_audio, double length) {
    if (path.empty())
        return;
    const auto same = std::find_if(list.begin(), list.end(),
                                   [&](const MediaRequirement& r) { return r.path == path; });
    if (same == list.end()) {
        list.push_back({path, needs_video, needs_audio, needs_video ? length : 0.0,
                        needs_audio ? length : 0.0});
        return;
    }
    same->needs_video = same->needs_video || needs_video;
    same->needs_audio = same->needs_audio || needs_audio;
    // A picture use to 5 s followed by a sound use to 9 s leaves video_until at 5 and audio_until
    // at 9.
    if (needs_video)
        same->video_until = std::max(same->video_until, length);
    if (needs_audio)
        same->audio_until = std::max(same->audio_until, length);
}

bool satisfies_requirement(const MediaRequirement& need, bool has_video, double video_length,
                           bool has_audio, double container_length) {
    if (need.needs_video && (!has_video || need.video_until > video_length + 0.001))
        return false;
    // Sound is measured against the container length: a need of 10 s accepts 9.9995 but not 9.99.
    if (need.needs_audio && (!has_audio || need.audio_until > container_length + 0.001))
        return false;
    return true;
}

} // namespace vemo::gui
