// The page switch through real rail clicks (each page shows exactly its own controls and
// refills its list), what leaving a page ends, the sub-tabs, the status line with its log line,
// the time label, and the painted rail and header in both reading directions.
#include "engine/runtime/logger.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/layout/frame.h"
#include "montage/ui/layout/pages.h"
#include "montage/ui/tests/support/panels_fixture.h"
#include "montage/ui/tests/support/timeline_projects.h"
#include "montage/ui/window/montage_window.h"
#include "shell/ui_text.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

#include <fstream>
#include <sstream>

namespace vemo::gui {
namespace {

using panels_test::PanelsFixture;
using timeline_test::project_of;

class PanelsPages : public PanelsFixture {};

bool is_header(const MontageWindow::ChildControl& c) {
    return c.page < 0;
}

TEST_F(PanelsPages, EachRailRowShowsExactlyItsPageAndRefillsItsList) {
    MontageProject project = project_of({5, 5, 5});
    Title title;
    project.titles = {title, title};
    project.graphics.resize(1);
    AudioClip audio;
    audio.source = "/media/voice.wav";
    audio.out = 2;
    project.audio_clips = {audio};
    load(project);
    QWidget* frame = editor->window();
    const std::pair<int, int> lists[] = {
        {1, kClipList}, {2, kTransitionList}, {3, kTitleList}, {4, kGraphicList}, {6, kAudioList}};
    const int expected_rows[] = {3, 2, 2, 1, 1};
    for (int p : {8, 1, 2, 3, 4, 5, 6, 7, 0}) {
        click_page(p);
        ASSERT_EQ(editor->page, p);
        for (const auto& c : editor->child_controls) {
            if (!c.widget || c.widget->parentWidget() != frame || c.widget->isWindow())
                continue; // the Filters panel, what is inside it, and what is on the canvas
            // A control the page's scroll keeps out of sight counts as shown.
            const bool visible =
                c.widget->isVisible() || c.widget->property(kScrolledOutProperty).toBool();
            if (is_header(c)) {
                EXPECT_TRUE(visible) << "header " << c.id << " on page " << p;
            } else if (c.page != p) {
                EXPECT_FALSE(visible) << c.id << " of page " << c.page << " on page " << p;
            } else if (c.id == kClipSetInButton || c.id == kClipSetOutButton ||
                       c.widget == editor->clip_info_label) {
                EXPECT_FALSE(visible) << c.id << " is never shown";
            } else if (p != kTitlesPage && p != kShapesPage) {
                // The Titles and Shapes and images layouts reduce their pages to the chosen tab.
                EXPECT_TRUE(visible) << c.id << " on its page " << p;
            }
        }
        EXPECT_FALSE(editor->panels_room.filters_panel->isVisible())
            << "the dropdown waits for its button";
        for (std::size_t i = 0; i < std::size(lists); ++i)
            if (lists[i].first == p)
                EXPECT_EQ(list(lists[i].second)->count(), expected_rows[i]) << p;
    }
    // The status line belongs to the Export page.
    EXPECT_FALSE(editor->status_label->isVisible());
    click_page(8);
    EXPECT_TRUE(editor->status_label->isVisible());
}

TEST_F(PanelsPages, AStatusSetOnAnotherPageIsThereOnTheExportPageAndInTheLog) {
    const std::filesystem::path log = data.path() / "gui.log";
    ASSERT_TRUE(Logger::instance().open_file(log.string()));
    click_page(1);
    // "Speech to text" without clips: the refusal is a warning of the status line.
    auto* speech = qobject_cast<QAbstractButton*>(editor->control(kSpeechToTextButton));
    ASSERT_NE(speech, nullptr);
    speech->click();
    EXPECT_EQ(editor->status_text_id, TextId::add_clip_first);
    EXPECT_TRUE(editor->status_is_warning);
    click_page(8);
    EXPECT_TRUE(editor->status_label->isVisible());
    EXPECT_EQ(editor->status_label->text(),
              QStringLiteral("Add at least one clip to the timeline."));
    Logger::instance().flush();
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("montage: ui: Add at least one clip to the timeline."),
              std::string::npos)
        << text.str();
}

TEST_F(PanelsPages, LeavingTheFiltersPageClosesTheDropdownAndTakesBackTheFocus) {
    click_page(5);
    ASSERT_TRUE(editor->panels_room.filters_panel);
    for (bool focus_inside : {true, false}) {
        editor->panels_room.filters_open = true;
        editor->panels_room.filters_panel->show();
        if (focus_inside) {
            editor->panels_room.filters_panel->activateWindow();
            editor->panels_room.filter_search->setFocus(Qt::OtherFocusReason);
            QApplication::processEvents();
        }
        const bool had_focus = editor->panels_room.filter_search->hasFocus();
        editor->panels_room.show_page(kTimelinePage);
        EXPECT_FALSE(editor->panels_room.filters_open);
        EXPECT_FALSE(editor->panels_room.filters_panel->isVisible());
        if (had_focus) {
            EXPECT_FALSE(editor->panels_room.filter_search->hasFocus());
        }
        editor->panels_room.show_page(kFiltersPage);
    }
}

TEST_F(PanelsPages, SubTabsClampAndMarkTheChosenButton) {
    editor->panels_room.set_title_tab(5);
    EXPECT_EQ(editor->panels_room.title_tab, 2);
    EXPECT_EQ(editor->control(kTitleAnimationTab)->property("vemo-style").toInt(), 1);
    EXPECT_EQ(editor->control(kTitleTextTab)->property("vemo-style").toInt(), 0);
    editor->panels_room.side_scroll_pos = 40;
    editor->panels_room.set_graphic_tab(-1);
    EXPECT_EQ(editor->panels_room.graphic_tab, 0);
    EXPECT_EQ(editor->panels_room.side_scroll_pos, 0);
    EXPECT_EQ(editor->control(kGraphicTimingTab)->property("vemo-style").toInt(), 1);
    for (int id : {kGraphicStyleTab, kGraphicTextTab, kGraphicAnimationTab})
        EXPECT_EQ(editor->control(id)->property("vemo-style").toInt(), 0) << id;
    // The buttons reach them.
    qobject_cast<QAbstractButton*>(editor->control(kGraphicTextTab))->click();
    EXPECT_EQ(editor->panels_room.graphic_tab, 2);
}

TEST_F(PanelsPages, TheTimeLabelAndThePlayButtonFollowThePlayhead) {
    load(project_of({12.5}));
    editor->timeline_room.set_playhead(2.25);
    editor->panels_room.update_time_label();
    EXPECT_EQ(editor->time_label->text(), QStringLiteral("00:00:02.250  /  00:00:12.500"));
    auto* play = qobject_cast<QAbstractButton*>(editor->control(kPlayButton));
    EXPECT_EQ(play->text(), QStringLiteral("Play"));
    editor->playing = true;
    editor->panels_room.update_time_label();
    EXPECT_EQ(play->text(), QStringLiteral("Pause"));
    editor->playing = false;
    editor->panels_room.update_time_label();
    EXPECT_EQ(play->text(), QStringLiteral("Play"));
}

// The rail is painted: its fill, the selected row and the accent bar at the leading edge.
void expect_painted_rail(MontageWindow& editor, bool rtl) {
    editor.panels_room.show_page(kTitlesPage);
    QApplication::processEvents();
    const QImage shot = editor.window()->grab().toImage();
    const MontageWindow::NavRow* selected = nullptr;
    for (const auto& r : editor.nav_rows)
        if (r.kind == kNavPageRow && r.page == kTitlesPage)
            selected = &r;
    ASSERT_NE(selected, nullptr);
    const QRect rail = editor.nav_rect;
    // Between the title and the first row nothing is drawn on the rail.
    const QPoint plain(rail.center().x(), rail.top() + editor.dip(70));
    EXPECT_EQ(shot.pixelColor(plain).name(), QStringLiteral("#222428")) << rtl;
    const QRect row = selected->row;
    const int mid_y = row.center().y();
    // The row's inside, away from glyph and label.
    const QPoint inside(rtl ? row.left() + editor.dip(4) : row.right() - editor.dip(4), mid_y);
    EXPECT_EQ(shot.pixelColor(inside).name(), QStringLiteral("#2b3b52")) << rtl;
    const QPoint bar(rtl ? row.right() - editor.dip(1) : row.left() + editor.dip(1), mid_y);
    EXPECT_EQ(shot.pixelColor(bar).name(), QStringLiteral("#2f81f7")) << rtl;
    const QPoint trailing(rtl ? row.left() + editor.dip(1) : row.right() - editor.dip(1), mid_y);
    EXPECT_NE(shot.pixelColor(trailing).name(), QStringLiteral("#2f81f7")) << rtl;
    // The page header's panel.
    const QPoint header(editor.page_panel_rect.left() + editor.dip(6),
                        editor.page_panel_rect.top() + editor.dip(44) + 4);
    EXPECT_EQ(shot.pixelColor(header).name(), QStringLiteral("#24272b")) << rtl;
    // Texts start at the leading edge: the header's title and the label beside its glyph. The
    // frame's painter is right to left in Arabic, where a plain alignment would be swapped again.
    const auto text_span = [&](const QRect& band) {
        int first = -1, last = -1;
        for (int x = band.left(); x <= band.right(); ++x)
            for (int y = band.top(); y <= band.bottom(); ++y)
                if (qGray(shot.pixel(x, y)) > 170) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
        return std::pair{first, last};
    };
    const QRect panel = editor.page_panel_rect;
    const auto [title_first, title_last] = text_span(
        QRect(panel.left() + 1, panel.top() + editor.dip(14), panel.width() - 2, editor.dip(22)));
    ASSERT_GE(title_first, 0) << rtl;
    if (rtl)
        EXPECT_GT(title_last, panel.right() - editor.dip(30)) << rtl;
    else
        EXPECT_LT(title_first, panel.left() + editor.dip(30)) << rtl;
    const auto [label_first, label_last] =
        text_span(QRect(row.left() + editor.dip(40), row.top() + 2, row.width() - editor.dip(80),
                        row.height() - 4));
    ASSERT_GE(label_first, 0) << rtl;
    if (rtl)
        EXPECT_GT(label_last, row.right() - editor.dip(80)) << rtl;
    else
        EXPECT_LT(label_first, row.left() + editor.dip(80)) << rtl;
}

TEST_F(PanelsPages, TheRailIsPaintedWithItsSelectedRowAndAccentBar) {
    expect_painted_rail(*editor, false);
}

TEST(PanelsPagesArabic, TheRailMirrorsItselfOnce) {
    testing::ScratchData data;
    timeline_test::LanguageScope arabic(1);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    {
        MontageWindow editor(nullptr);
        editor.suppress_recovery_offer = true;
        editor.work_area_override = QRect(0, 0, 1600, 1000);
        ASSERT_TRUE(editor.create());
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.window()));
        editor.relayout();
        // The rail sits at the right edge in Arabic.
        EXPECT_GT(editor.nav_rect.left(), editor.window()->width() / 2);
        expect_painted_rail(editor, true);
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace
} // namespace vemo::gui
