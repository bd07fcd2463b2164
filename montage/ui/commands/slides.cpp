// The clips the editor makes itself: slides (add, edit) and artist drawings, rendered on the
// user-interface thread behind the progress popup into the data folder's "slides" folder and
// put on the main track at the playhead.
#include "artist/artist_video.h"
#include "montage/graphics/slide_drawing.h"
#include "montage/graphics/slide_video.h"
#include "montage/model/normalise.h"
#include "montage/model/timeline.h"
#include "montage/ui/window/progress_window.h"
#include "montage/ui/dialogs/artist_dialog.h"
#include "montage/ui/window/montage_window.h"
#include "shell/ui_text.h"
#include "shell/utf8_text.h"

#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace vemo::gui {
namespace {

// Milliseconds since the system clock's epoch, as decimal digits. The render commands put this in
// their file names, so a later render gets a name of its own instead of overwriting the file a
// clip already uses.
std::string now_ms() {
    using namespace std::chrono;
    return std::to_string(
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Clamps the index instead of rejecting it: -1 gives the first theme and a number past the end
// gives the last. It needs at least one theme, since an empty list would make the upper bound -1.
const montage::SlideTheme& theme_at(int index) {
    const auto themes = montage::slide_themes();
    return themes[static_cast<std::size_t>(
        std::clamp<int>(index, 0, static_cast<int>(themes.size()) - 1))];
}

// Uses the error-code overload so that a missing or locked file throws nothing. It runs while
// another failure is being handled, and a second exception would hide the first.
void remove_quietly(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::remove(p, ec);
}

// Turns "a\nb" into "a\r\nb" for the dialog's text fields. The input should hold no "\r" yet,
// because "\r\n" would become "\r\r\n". The slide commands strip "\r" again before they make
// titles.
QString with_dialog_line_ends(const std::string& utf8) {
    QString text = from_utf8(utf8);
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

} // namespace

// While a popup pumps events, a close of the editor only cancels the render; the close itself
// runs from the event loop once the command has unwound.
struct RenderScope {
    // Counts instead of setting a flag, so with nested scopes only the outermost one acts on a
    // waiting close.
    explicit RenderScope(MontageWindow& w) : window(w) { ++window.modal_renders; }
    ~RenderScope() {
        if (--window.modal_renders == 0 && window.close_after_render) {
            // Cleared before the close is posted, so one request leads to one close and a later
            // render does not repeat it.
            window.close_after_render = false;
            if (QWidget* frame = window.window())
                window.post_to_frame([frame] { frame->close(); });
        }
    }
    MontageWindow& window;
};

// True when the file was written, false when the user cancelled; the writer's error otherwise.
bool render_slide_with_progress(MontageWindow& w, const montage::SlideTheme& theme,
                                const montage::SlideDialogState& state, int width, int height,
                                double fps, const std::filesystem::path& output) {
    // Declared before the popup, so it is destroyed after it: a waiting close is posted only once
    // the popup is gone.
    RenderScope scope(w);
    ProgressWindow popup(w.window(), 31, 45);
    // Points at a local object, so both ways out below must reset it to null before the popup is
    // destroyed.
    w.active_progress = &popup;
    if (w.progress_hook)
        w.progress_hook(popup);
    try {
        // The callback hands the popup's answer to the writer. The false result for a cancel comes
        // only from the catch block, so a cancelled writer has to leave by throwing.
        montage::write_slide_video(
            theme, state.picture, width, height, fps, state.duration, output, state.motions,
            [&](std::int64_t done, std::int64_t total) { return popup.update(done, total); });
    } catch (...) {
        w.active_progress = nullptr;
        remove_quietly(output);
        // Tells a cancel from a real failure: the popup answers false after a cancel, and the
        // exception is then swallowed. Otherwise it goes on to the caller once the partial file is
        // removed and the popup closed.
        const bool going_on = popup.update(0, 1);
        popup.close();
        if (going_on)
            throw;
        return false;
    }
    w.active_progress = nullptr;
    popup.close();
    return true;
}

// Writes the slide into the slides folder under a new name; nullopt when the user cancelled or
// the writer failed (that is logged and told in the status line).
static std::optional<std::filesystem::path>
render_slide_file(MontageWindow& w, const montage::SlideDialogState& state) {
    const montage::SlideTheme& theme = theme_at(state.theme);
    std::error_code ec;
    std::filesystem::create_directories(w.slides_dir, ec);
    // The "slide_" + key + "_" prefix is also read back by on_edit_slide to find the theme of a
    // clip without slide data, so the two must change together.
    std::filesystem::path output = w.slides_dir / ("slide_" + theme.key + "_" + now_ms() + ".mp4");
    try {
        if (!render_slide_with_progress(w, theme, state, w.project.width, w.project.height,
                                        w.project.fps, output))
            return std::nullopt;
    } catch (const std::exception& e) {
        w.append_log(QStringLiteral("Slide: ") + from_utf8(e.what()));
        w.set_status(TextId::could_not_create_slide, true);
        return std::nullopt;
    }
    return output;
}

// Makes the text of a rendered slide as ordinary project titles laid over the clip. The clip index
// must be valid, and the clip must already be in the project, because its start and length set the
// titles' times.
void MontageWindow::add_slide_titles(const montage::SlideDialogState& state, std::size_t clip) {
    const montage::SlideTheme& theme = theme_at(state.theme);
    const double start = clip_timeline_start(project, clip);
    // Ends the titles half a frame before the clip does, so they do not reach into the next clip.
    // At 25 fps, a clip from 10 s to 14 s gives titles ending at 13.98 s. The floor of 1 fps
    // avoids a division by zero.
    const double end = start + clip_length_at(project, clip) - 0.5 / std::max(project.fps, 1.0);
    QString title = state.title, body = state.body;
    title.remove(QChar(u'\r'));
    body.remove(QChar(u'\r'));
    std::vector<Title> made;
    montage::make_slide_titles(made, theme, state.layout, to_utf8(title), to_utf8(body),
                               project.height, start, end);
    if (made.empty())
        return;
    project.titles.insert(project.titles.end(), made.begin(), made.end());
    on_project_changed();
    panels_room.refresh_after_change();
    canvas_picture.time = -1;
    request_preview_frame();
}

void MontageWindow::on_add_slide() {
    note_seam("on_add_slide");
    montage::SlideDialogState state = dialog_memory->slide_settings;
    state.title.clear();
    state.body.clear();
    // An unset dialog hook counts as a cancel.
    if (!slide_dialog || !slide_dialog(window(), state))
        return;
    {
        // Remembered before the render, so the choices survive a cancelled or failed one. The text
        // is left out because it belongs to a single slide.
        montage::SlideDialogState remembered = state;
        remembered.title.clear();
        remembered.body.clear();
        dialog_memory->slide_settings = remembered;
    }
    const std::optional<std::filesystem::path> output = render_slide_file(*this, state);
    // The popup pumped events during the render, so the frame may be gone by now even though the
    // file was written.
    if (!output || !window())
        return;
    // The insertion's outcome is read from the project: only if the clip count grew and a valid
    // clip is selected is that clip taken as the new slide.
    const std::size_t before = project.clips.size();
    insert_media_at_playhead({*output});
    if (project.clips.size() > before && selection.clip >= 0 &&
        selection.clip < static_cast<int>(project.clips.size())) {
        project.clips[static_cast<std::size_t>(selection.clip)].slide = make_clip_slide(state);
        add_slide_titles(state, static_cast<std::size_t>(selection.clip));
        set_status(TextId::slide_added, false);
    }
}

// Reopens the dialog with the selected slide's settings, renders a new file, then points the same
// clip at it and replaces its titles. The project is not touched until the render has succeeded,
// so a cancel or failure leaves the slide as it was.
void MontageWindow::on_edit_slide() {
    note_seam("on_edit_slide");
    if (selection.clip < 0 || selection.clip >= static_cast<int>(project.clips.size()) ||
        !is_generated_slide_clip(project, static_cast<std::size_t>(selection.clip)))
        return;
    stop_playback();
    const std::size_t index = static_cast<std::size_t>(selection.clip);
    const Clip& clip = project.clips[index];
    montage::SlideDialogState state;
    if (clip.slide.present) {
        state.theme = clip.slide.theme;
        state.layout = clip.slide.layout;
        state.picture = clip.slide.picture;
        state.motions = clip.slide.motions;
        state.motions.ids.clear();
        // Keeps only motion ids from 0 to 30, so a stored list of 3, 31, -1 reaches the dialog as
        // just 3.
        for (const std::int32_t id : clip.slide.motions.ids)
            if (id >= 0 && id <= 30)
                state.motions.ids.push_back(id);
    } else {
        const std::string stem = clip.source.stem().string();
        const auto themes = montage::slide_themes();
        // Without slide data the theme is guessed from the file name. The closing underscore stops
        // a key from matching a longer key that begins with it; if none matches, the state's
        // default theme stays.
        for (std::size_t i = 0; i < themes.size(); ++i)
            if (stem.rfind("slide_" + themes[i].key + "_", 0) == 0)
                state.theme = static_cast<int>(i);
    }
    const double length = clip_length_at(project, index);
    state.duration = length > 0.5 ? length : 0.5;
    // The theme before the dialog. The old titles must be looked up by its font and colour, since
    // the user may pick another theme.
    const montage::SlideTheme& found_theme = theme_at(state.theme);
    const double start = clip_timeline_start(project, index);
    std::vector<std::size_t> found;
    // Collects this slide's titles by kind, font and a start within 0.05 s of the clip's. The
    // indices come out in ascending order, which the erasing below relies on.
    for (std::size_t i = 0; i < project.titles.size(); ++i) {
        const Title& t = project.titles[i];
        if (t.kind == TitleKind::opening && t.font_face == found_theme.font_face &&
            std::abs(t.start - start) < 0.05)
            found.push_back(i);
    }
    if (clip.slide.present) {
        state.title = with_dialog_line_ends(clip.slide.title);
        state.body = with_dialog_line_ends(clip.slide.body);
    } else {
        bool layout_set = false;
        for (const std::size_t i : found) {
            const Title& t = project.titles[i];
            // Colour tells the two texts apart: the first match in the theme's title colour is the
            // heading, and the first in another colour is the body. A heading above 0.3 of the
            // height means layout 3.
            if (static_cast<std::uint32_t>(t.color) == found_theme.title_color) {
                if (state.title.isEmpty()) {
                    state.title = with_dialog_line_ends(t.text);
                    if (t.pos_y < 0.3) {
                        state.layout = 3;
                        layout_set = true;
                    }
                }
            } else if (state.body.isEmpty()) {
                state.body = with_dialog_line_ends(t.text);
            }
        }
        // Otherwise the layout follows from the text found: 2 with a body, 1 with only a heading,
        // 0 with neither.
        if (!layout_set)
            state.layout = !state.body.isEmpty() ? 2 : !state.title.isEmpty() ? 1 : 0;
    }
    if (!slide_dialog || !slide_dialog(window(), state))
        return;
    const montage::SlideTheme& theme = theme_at(state.theme);
    const std::optional<std::filesystem::path> output = render_slide_file(*this, state);
    // The index is checked again because events ran during the dialog and the render.
    if (!output || !window() || index >= project.clips.size())
        return;
    // Erases from the back so the remaining indices stay right: with 2 and 5, removing 2 first
    // would move title 5 to 4.
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        if (*it < project.titles.size())
            project.titles.erase(project.titles.begin() + static_cast<std::ptrdiff_t>(*it));
    Clip& edited = project.clips[index];
    edited.source = *output;
    edited.in = 0;
    edited.out = state.duration;
    edited.source_duration = state.duration;
    edited.slide = make_clip_slide(state);
    {
        // The length is asked for again because the new duration may differ from the old one.
        const double end =
            start + clip_length_at(project, index) - 0.5 / std::max(project.fps, 1.0);
        QString title = state.title, body = state.body;
        title.remove(QChar(u'\r'));
        body.remove(QChar(u'\r'));
        std::vector<Title> made;
        montage::make_slide_titles(made, theme, state.layout, to_utf8(title), to_utf8(body),
                                   project.height, start, end);
        project.titles.insert(project.titles.end(), made.begin(), made.end());
    }
    // Titles were erased and appended, so an old title index could now name a different title.
    selection.title = -1;
    on_project_changed();
    canvas_picture.time = -1;
    panels_room.refresh_after_change();
    request_preview_frame();
    if (timeline)
        timeline->update();
}

void MontageWindow::on_add_artist_drawing() {
    note_seam("on_add_artist_drawing");
    const QString filter = ui_is_rtl()
                               ? QStringLiteral("ملفات الصور|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.webp|"
                                                "جميع الملفات (*.*)|*.*")
                               : QStringLiteral("Image files|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.webp|"
                                                "All files (*.*)|*.*");
    std::filesystem::path picture;
    if (!open_file_dialog(filter, effect_text(49), {}, picture))
        return;
    if (!artist_dialog || !artist_dialog(window(), dialog_memory->artist_settings))
        return;
    stop_playback();
    std::error_code ec;
    std::filesystem::create_directories(slides_dir, ec);
    const std::filesystem::path output = slides_dir / ("artist_" + now_ms() + ".mp4");
    // Kept apart from the failure flag because a cancelled writer may also end in an exception,
    // which must then not be reported as an error.
    bool cancelled = false;
    bool failed = false;
    std::string message;
    {
        // This block ends the popup and the render scope before any message box or insertion
        // follows.
        RenderScope scope(*this);
        ProgressWindow popup(window(), 49, 55);
        active_progress = &popup;
        if (progress_hook)
            progress_hook(popup);
        try {
            montage::write_artist_video(picture, project.width, project.height, project.fps,
                                        dialog_memory->artist_settings, output,
                                        [&](std::int64_t done, std::int64_t total) {
                                            const bool going_on = popup.update(done, total);
                                            if (!going_on)
                                                cancelled = true;
                                            return going_on;
                                        });
        } catch (const std::exception& e) {
            failed = true;
            message = e.what();
        }
        active_progress = nullptr;
        popup.close();
    }
    if (failed) {
        // The partial file goes in both cases, but only a real failure is logged and told to the
        // user.
        remove_quietly(output);
        if (cancelled)
            return;
        append_log(QStringLiteral("Artist drawing: ") + from_utf8(message));
        if (teller)
            teller(window(), ui_text(TextId::vemo_montage_studio), effect_text(56), false);
        return;
    }
    if (!window())
        return;
    insert_media_at_playhead({output});
    append_log(effect_text(57));
}

} // namespace vemo::gui
