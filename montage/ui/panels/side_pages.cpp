// The side panel's page switch, the sub-tabs of the Titles and Shapes and images forms, the
// status line and the time label.
#include "montage/model/timeline.h"
#include "montage/ui/controls/colours.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/panels/room.h"
#include "shell/ui_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include <algorithm>

namespace vemo::gui {
namespace {

// The Timeline page's spare Set In / Set Out buttons and its clip information text.
bool never_shown(const PanelsRoom& w, const ChildControl& c) {
    // The clip information label is recognised by its widget, not by an id as the two buttons are.
    return c.id == kClipSetInButton || c.id == kClipSetOutButton ||
           c.widget == w.editor.clip_info_label.data();
}

} // namespace

// Unfinished work of the page being left is closed first, then the controls are switched, then the
// new page's contents are filled. Layout comes last, when visibility is settled. Calling it with
// the current page is allowed and works as a refresh.
void PanelsRoom::show_page(int p) {
    p = std::clamp(p, 0, 8);
    QWidget* frame = host.window();
    if (p != kFiltersPage && filters_open) {
        filters_open = false;
        if (filters_panel) {
            // Focus is looked up before hiding, since hiding a focused widget makes Qt move the
            // focus elsewhere. The panel is compared separately because isAncestorOf doesn't count
            // a widget as its own ancestor.
            QWidget* focus = QApplication::focusWidget();
            const bool focus_inside =
                focus && (focus == filters_panel || filters_panel->isAncestorOf(focus));
            filters_panel->hide();
            if (focus_inside && frame)
                frame->setFocus(Qt::OtherFocusReason);
        }
    }
    // An inline text edit still open on the canvas is ended while the old page is current, before
    // the page number and the visible controls change.
    if (p != kShapesPage) {
        QWidget* inline_editor = host.control(kCanvasTextEdit);
        if (inline_editor && inline_editor->isVisible())
            canvas_room.commit_inline_edit(false);
    }
    // A path being drawn belongs to the Titles page, so its canvas drag is ended on the way out.
    if (p != kTitlesPage && canvas_room.path_drawing)
        host.end_canvas_drag();
    if (p != editor.page)
        form_scroll_pos = 0; // another page starts at its top
    editor.page = p;
    if (p != kShapesPage && editor.side_scroll_bar && editor.side_scroll_bar->isVisible())
        editor.side_scroll_bar->setVisible(false);

    // These are shared by all pages, so they are only ever shown here, never hidden.
    for (QWidget* common : std::initializer_list<QWidget*>{
             editor.canvas.data(), editor.timeline.data(), editor.time_label.data(),
             host.control(kPlayButton), host.control(kSetInButton), host.control(kSetOutButton),
             host.control(kUndoButton), host.control(kRedoButton)})
        if (common && !common->isVisible())
            common->setVisible(true);
    // What sits in the floating Filters panel or on the canvas is shown by its owner.
    for (int pass = 0; pass <= 8; ++pass) {
        // Only direct children of the window that aren't windows themselves are switched. A
        // control whose page number lies outside 0 to 8 matches no pass, so its visibility is left
        // alone.
        for (const ChildControl& c : editor.child_controls) {
            if (c.page != pass || !c.widget || c.widget->parentWidget() != frame ||
                c.widget->isWindow())
                continue;
            const bool shown = c.page == editor.page && !never_shown(*this, c);
            if (c.widget->isVisible() != shown)
                c.widget->setVisible(shown);
        }
    }

    // Only the page now showing is refilled. The others catch up when they are opened, and a page
    // without a case has nothing to refill here.
    switch (editor.page) {
    case kTimelinePage:
        refresh_clip_list();
        break;
    case kTransitionsPage:
        refresh_transition_list();
        break;
    case kTitlesPage:
        refresh_title_list();
        break;
    case kShapesPage:
        refresh_graphic_list();
        break;
    case kFiltersPage:
        refresh_project_audio();
        break;
    case kAudioPage:
        refresh_audio_clip_list();
        break;
    case kOverlaysPage:
        refresh_overlay_list();
        break;
    case kExportPage:
        refresh_export_page();
        break;
    default:
        break;
    }
    refresh_keyframe_controls();
    host.layout();
    if (frame)
        frame->update();
}

namespace {

// The position is counted even when a button is missing, so the remaining tabs still match their
// numbers. Setting a dynamic property doesn't repaint a widget by itself, hence the update.
void mark_tabs(PanelsRoom& w, std::initializer_list<int> ids, int selected) {
    int i = 0;
    for (const int id : ids) {
        if (QWidget* button = w.host.control(id)) {
            button->setProperty("vemo-style", i == selected ? 1 : 0);
            button->update();
        }
        ++i;
    }
}

} // namespace

void PanelsRoom::set_title_tab(int tab) {
    title_tab = std::clamp(tab, 0, 2);
    mark_tabs(*this, {kTitleTextTab, kTitleTimingTab, kTitleAnimationTab}, title_tab);
    host.layout();
}

void PanelsRoom::set_graphic_tab(int tab) {
    graphic_tab = std::clamp(tab, 0, 3);
    mark_tabs(*this, {kGraphicTimingTab, kGraphicStyleTab, kGraphicTextTab, kGraphicAnimationTab},
              graphic_tab);
    // The tabs share one scroll position, so a new tab starts at its top instead of at the
    // previous tab's offset.
    side_scroll_pos = 0;
    host.layout();
}

void PanelsRoom::update_status_text() {
    if (!editor.status_label)
        return;
    editor.status_label->setText(ui_text(editor.status_text_id));
    apply_status_colour(*editor.status_label, editor.status_is_warning);
}

// Shows the playhead and the project's duration, and names the play button after what a press will
// do. Both texts are set only when they differ, which avoids needless repaints on frequent calls.
void PanelsRoom::update_time_label() {
    if (!editor.time_label)
        return;
    const QString times =
        QString::fromStdString(format_timecode(editor.playhead, true)) + QStringLiteral("  /  ") +
        QString::fromStdString(format_timecode(project_duration(editor.project), true));
    if (editor.time_label->text() != times)
        editor.time_label->setText(times);
    if (auto* play = qobject_cast<QAbstractButton*>(host.control(kPlayButton))) {
        const QString text = ui_text(editor.playing ? TextId::pause : TextId::play);
        if (play->text() != text)
            play->setText(text);
    }
}

} // namespace vemo::gui
