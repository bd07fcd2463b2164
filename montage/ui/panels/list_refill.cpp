// Refilling the six side-panel lists from the project: one row per item, then the kept
// selection put back and the page's inspector refreshed. Never changes the project.
#include "montage/model/timeline.h"
#include "montage/model/vocabulary.h"
#include "montage/ui/controls/names.h"
#include "montage/ui/panels/page_lists.h"
#include "montage/ui/panels/room.h"
#include "shell/bidi_text.h"
#include "shell/ui_text.h"
#include "shell/utf8_text.h"

#include <QListWidget>
#include <QSignalBlocker>
#include <QStringList>

#include <cmath>

namespace vemo::gui {
namespace {

constexpr QStringView kDot = u"  \u00B7  ";

QString file_name_of(const std::filesystem::path& path) {
    return sanitize_list_text(path_file_name(from_utf8(path.string())), 28);
}

QString timecode(double seconds) {
    return QString::fromStdString(format_timecode(seconds, true));
}

// Replaces a list's rows; the window ignores the list's selection signals meanwhile.
void fill_rows(PanelsRoom& w, QWidget* widget, const QStringList& rows) {
    auto* list = qobject_cast<QListWidget*>(widget);
    if (!list)
        return;
    // A counter rather than a flag, so that a refill started inside another does not end the outer
    // one early. The blocker silences the list widget, but its selection model is a separate
    // object that the blocker does not cover.
    ++w.lists_refilling;
    {
        const QSignalBlocker quiet(list);
        // Clearing also drops the list's selection and current row, which is why the refresh
        // methods call sync_list_selection after this.
        list->clear();
        list->addItems(rows);
    }
    --w.lists_refilling;
}

// Keeps one item selected as long as there are items: with three items, a primary of -1 or 3
// becomes 0, while 2 stays. An empty list gives -1. It changes the stored selection, so it runs
// before the list and the inspector read it.
template <typename Items> void clamp_primary(int& primary, const Items& items) {
    if (items.empty())
        primary = -1;
    else if (primary < 0 || static_cast<std::size_t>(primary) >= items.size())
        primary = 0;
}

} // namespace

void PanelsRoom::refresh_clip_list() {
    QStringList rows;
    rows.reserve(static_cast<qsizetype>(editor.project.clips.size()));
    // The values go to one arg call, which fills the placeholders in a single pass. With chained
    // calls, a file name containing "%2" would be taken for a placeholder.
    for (std::size_t i = 0; i < editor.project.clips.size(); ++i)
        rows << QStringLiteral("%1. %2%3%4%5%6x")
                    .arg(QString::number(i + 1), file_name_of(editor.project.clips[i].source), kDot,
                         timecode(clip_length_at(editor.project, i)), kDot,
                         QString::number(editor.project.clips[i].speed, 'f', 2));
    fill_rows(*this, editor.clip_list, rows);
    // Must follow fill_rows, since the rows have to exist before they can be selected. The
    // inspector comes after both.
    sync_list_selection(editor.clip_list, editor.selection.multi_clips, editor.selection.clip,
                        editor.project.clips.size());
    refresh_clip_inspector();
    refresh_grade_controls();
}

// Writes one row per transition, or a single row for a boundary that has none, and fills
// transition_rows in the same order. Entry r there describes list row r, and on_list_selection
// depends on that. With three clips, two transitions at the first cut and none at the second, the
// entries are {0, 0}, {0, 1} and {1, -1}.
void PanelsRoom::refresh_transition_list() {
    QStringList rows;
    editor.transition_rows.clear();
    // The empty case is separate because size() is unsigned: 0 - 1 would wrap to a huge count.
    const std::size_t boundaries =
        editor.project.clips.empty() ? 0 : editor.project.clips.size() - 1;
    for (std::size_t b = 0; b < boundaries; ++b) {
        // Boundary b lies between clips b and b + 1 counted from 0, so boundary 0 is shown as
        // clips 1 and 2.
        const QString pair = clip_pair_text(static_cast<int>(b + 1), static_cast<int>(b + 2)) +
                             QStringLiteral("   ");
        // The transitions vector may be shorter than the number of boundaries; a boundary beyond
        // its end is treated as one without transitions.
        const std::vector<Transition>* list =
            b < editor.project.transitions.size() ? &editor.project.transitions[b] : nullptr;
        if (!list || list->empty()) {
            rows << pair + transition_name_text(0);
            editor.transition_rows.push_back({static_cast<int>(b), -1});
            continue;
        }
        for (std::size_t j = 0; j < list->size(); ++j) {
            const Transition& t = (*list)[j];
            rows << pair + QStringLiteral("%1. %2   %3 s")
                               .arg(QString::number(j + 1), transition_name_text(t.type),
                                    QString::number(t.duration, 'f', 2));
            editor.transition_rows.push_back({static_cast<int>(b), static_cast<int>(j)});
        }
    }
    fill_rows(*this, editor.transition_list, rows);
    // The selection is kept as boundary and index, so the row has to be searched for after each
    // rebuild. If the pair is gone, or is -1 and -1, no row matches and the primary stays -1. The
    // stored pair itself is not changed here.
    int primary = -1;
    for (std::size_t r = 0; r < editor.transition_rows.size(); ++r)
        if (editor.transition_rows[r].boundary == editor.selection.transition_boundary &&
            editor.transition_rows[r].index == editor.selection.transition_index)
            primary = static_cast<int>(r);
    sync_list_selection(editor.transition_list, editor.selection.multi_transitions, primary,
                        editor.transition_rows.size());
    refresh_transition_inspector();
}

void PanelsRoom::refresh_title_list() {
    // Without the list widget the method stops here, so the inspector is not refreshed either.
    if (!editor.title_list)
        return;
    QStringList rows;
    rows.reserve(static_cast<qsizetype>(editor.project.titles.size()));
    for (std::size_t i = 0; i < editor.project.titles.size(); ++i) {
        const Title& t = editor.project.titles[i];
        // Subtitles take their label from the interface texts; other kinds use the model's display
        // name, which is converted from UTF-8.
        const QString kind = t.kind == TitleKind::subtitle
                                 ? ui_text(TextId::subtitle_cue)
                                 : from_utf8(title_kind_display_name(t.kind));
        rows << QStringLiteral("%1. %2  %3")
                    .arg(QString::number(i + 1), kind, sanitize_list_text(from_utf8(t.text), 26));
    }
    fill_rows(*this, editor.title_list, rows);
    sync_list_selection(editor.title_list, editor.selection.multi_titles, editor.selection.title,
                        editor.project.titles.size());
    refresh_title_inspector();
}

void PanelsRoom::refresh_audio_clip_list() {
    clamp_primary(editor.selection.audio, editor.project.audio_clips);
    QStringList rows;
    for (std::size_t i = 0; i < editor.project.audio_clips.size(); ++i) {
        const AudioClip& a = editor.project.audio_clips[i];
        // Shows the clip's own volume, so 0.8 reads 80%. Volume keyframes do not affect this row,
        // whereas refresh_keyframe_controls shows the volume at the playhead.
        rows << QStringLiteral("%1. %2%3%4%5%6%")
                    .arg(QString::number(i + 1), file_name_of(a.source), kDot, timecode(a.start),
                         kDot, QString::number(std::lround(a.volume * 100)));
    }
    fill_rows(*this, editor.audio_list, rows);
    sync_list_selection(editor.audio_list, editor.selection.multi_audio, editor.selection.audio,
                        editor.project.audio_clips.size());
    refresh_audio_clip_inspector();
}

void PanelsRoom::refresh_overlay_list() {
    clamp_primary(editor.selection.overlay, editor.project.video_overlays);
    QStringList rows;
    for (std::size_t i = 0; i < editor.project.video_overlays.size(); ++i) {
        const VideoOverlay& o = editor.project.video_overlays[i];
        // The time is where the overlay starts on the timeline, not its length as in the clip
        // list. The percentage is the overlay's own width, without its keyframes.
        rows << QStringLiteral("%1. %2%3%4%5%6%")
                    .arg(QString::number(i + 1), file_name_of(o.source), kDot, timecode(o.start),
                         kDot, QString::number(o.width * 100, 'f', 0));
    }
    fill_rows(*this, editor.overlay_list, rows);
    sync_list_selection(editor.overlay_list, editor.selection.multi_overlays,
                        editor.selection.overlay, editor.project.video_overlays.size());
    refresh_overlay_inspector();
}

void PanelsRoom::refresh_graphic_list() {
    if (!editor.graphic_list)
        return;
    clamp_primary(editor.selection.graphic, editor.project.graphics);
    QStringList rows;
    for (std::size_t i = 0; i < editor.project.graphics.size(); ++i) {
        const Graphic& g = editor.project.graphics[i];
        const bool image = g.kind == GraphicKind::picture;
        // The shape number is used as an offset from TextId::rectangle, so the shape names must
        // follow that id in shape order. Shape 0 gives the rectangle itself, and a number outside
        // 0..42 is shown as a rectangle too. For a picture the result is not used.
        const TextId shape_text =
            text_id_after(TextId::rectangle, g.shape >= 0 && g.shape <= 42 ? g.shape : 0);
        const QString name = image ? file_name_of(g.image) : ui_text(shape_text);
        rows << QStringLiteral("%1. %2%3%4%5%6%")
                    .arg(QString::number(i + 1),
                         ui_text(image ? TextId::image : TextId::shape_entry), kDot, name, kDot,
                         QString::number(g.opacity * 100, 'f', 0));
    }
    fill_rows(*this, editor.graphic_list, rows);
    sync_list_selection(editor.graphic_list, editor.selection.multi_graphics,
                        editor.selection.graphic, editor.project.graphics.size());
    refresh_graphic_inspector();
    // The gallery follows the selected graphic, which clamp_primary may have changed, so it is
    // refreshed here as in on_list_selection.
    refresh_shape_gallery();
}

} // namespace vemo::gui
