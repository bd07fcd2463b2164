// The editor's layout over client sizes, the nine pages and both reading directions: frame
// regions, rail rows, toolbar, timeline height, page forms (mirrored once in Arabic), the Shapes
// and images scroll bar with the wheel, the Filters panel's place and move_control's rules.
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/fitted_text.h"
#include "montage/ui/layout/frame.h"
#include "montage/ui/layout/move.h"
#include "montage/ui/layout/pages.h"
#include "montage/ui/timeline/geometry.h"
#include "montage/ui/window/montage_window.h"
#include "shell/ui_text.h"
#include "testing/gui/scratch_data.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QRegion>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace vemo::gui {
namespace {

constexpr int kArabic = 1;
const QSize kSizes[] = {{1920, 1080}, {1280, 800}, {900, 720}, {500, 720}};

class LayoutFixture : public ::testing::Test {
protected:
    void open(int language) {
        set_ui_language(language);
        editor = std::make_unique<MontageWindow>(nullptr);
        editor->suppress_recovery_offer = true;
        editor->work_area_override = QRect(0, 0, 1920, 1080);
        ASSERT_TRUE(editor->create());
        frame = editor->window();
        frame->setMinimumSize(0, 0);
        editor->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        editor.reset();
        set_ui_language(0);
    }
    // Lays the editor out at `size` on `page`, as a resize does.
    void lay_out(QSize size, int page) {
        editor->page = page;
        frame->resize(size);
        QApplication::processEvents();
        editor->relayout();
    }
    std::map<int, QRect> page_rects(int page) const {
        std::map<int, QRect> out;
        for (const auto& c : editor->child_controls)
            if (c.page == page && c.id != 0 && c.widget && c.widget->parentWidget() == frame)
                out[c.id] = c.widget->geometry();
        return out;
    }

    testing::ScratchData data;
    std::unique_ptr<MontageWindow> editor;
    QWidget* frame = nullptr;
};

struct Expected {
    QRect nav, canvas, timeline, panel;
    int work_left, work_width;
};

// The frame regions as the design gives them, left to right.
Expected expected_regions(QSize size, int page, int natural) {
    const int w = size.width(), h = size.height();
    Expected e;
    e.nav = QRect(14, 14, 212, h - 28);
    e.work_left = 14 + 212 + 10;
    e.work_width = std::max(360, w - 14 - e.work_left);
    const int canvas_h = std::min(h / 3, std::clamp(e.work_width * 9 / 16, 170, 360));
    e.canvas = QRect(e.work_left, 14, e.work_width, canvas_h);
    const int top = 14 + canvas_h + 8 + 32 + 8;
    const int a = h - top - 10 - 14;
    int th = page == 3 || page == 4 ? std::max(96, a - 320)
             : page == 8            ? std::max(96, a - 470)
                                    : std::max(266, a - 150);
    th = std::min(th, natural);
    e.timeline = QRect(e.work_left, top, e.work_width, th);
    const int panel_top = top + th + 10;
    e.panel = QRect(e.work_left, panel_top, e.work_width, h - 14 - panel_top);
    return e;
}

QRect mirrored(const QRect& r, int width) {
    return QRect(width - r.x() - r.width(), r.y(), r.width(), r.height());
}

TEST_F(LayoutFixture, FrameRegionsRailAndToolbarOverSizesPagesAndDirections) {
    for (const int language : {0, kArabic}) {
        open(language);
        const bool rtl = language == kArabic;
        for (const QSize size : kSizes)
            for (int page = 0; page < 9; ++page) {
                SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height()
                                                  << " page " << page << " rtl " << rtl);
                lay_out(size, page);
                const int w = frame->width();
                ASSERT_EQ(w, size.width());
                // A page taller than its panel takes the scroll bar's width from the client
                // area, at the trailing side.
                const bool bar = editor->side_scroll_bar && editor->side_scroll_bar->isVisible();
                const int bar_w = bar ? editor->side_scroll_bar->width() : 0;
                const Expected e =
                    expected_regions(QSize(size.width() - bar_w, size.height()), page, 266);
                const auto place = [&](const QRect& r) {
                    return rtl ? mirrored(r, w - bar_w).translated(bar_w, 0) : r;
                };
                EXPECT_EQ(editor->nav_rect, place(e.nav));
                EXPECT_EQ(editor->canvas_rect, place(e.canvas));
                EXPECT_EQ(editor->timeline_rect, place(e.timeline));
                EXPECT_EQ(editor->page_panel_rect, place(e.panel));
                EXPECT_EQ(editor->canvas->geometry(), editor->canvas_rect);
                EXPECT_EQ(editor->timeline->geometry(), editor->timeline_rect);
                const QRect inner(e.panel.x() + 18, e.panel.y() + 46, e.panel.width() - 36,
                                  std::max(0, e.panel.height() - 60));
                EXPECT_EQ(editor->page_inner_rect, place(inner));

                ASSERT_EQ(editor->nav_rows.size(), 13u);
                int y = 14 + 78;
                for (std::size_t i = 0; i < 13; ++i) {
                    const auto& row = editor->nav_rows[i];
                    const int hgt = i < 4 ? 32 : 38;
                    EXPECT_EQ(row.row, place(QRect(22, y, 196, hgt))) << "row " << i;
                    EXPECT_EQ(row.kind, i < 4 ? static_cast<int>(i) : kNavPageRow);
                    if (i >= 4)
                        EXPECT_EQ(row.page, static_cast<int>(i) - 4);
                    y += hgt + (i == 3 ? 14 : 0);
                }

                // Undo 76, Set In 102, Play 74, Set Out 102, Redo 76, 6 apart, centred.
                const int widths[5] = {76, 102, 74, 102, 76};
                const int ids[5] = {kUndoButton, kSetInButton, kPlayButton, kSetOutButton,
                                    kRedoButton};
                const int total = 430 + 24;
                int x =
                    total <= e.work_width ? e.work_left + (e.work_width - total) / 2 : e.work_left;
                const int bar_y = e.canvas.bottom() + 1 + 8;
                for (int i = 0; i < 5; ++i) {
                    EXPECT_EQ(editor->control(ids[i])->geometry(),
                              place(QRect(x, bar_y, widths[i], 32)))
                        << ids[i];
                    x += widths[i] + 6;
                }
                const int label = std::clamp(e.work_width / 5, 100, 230);
                EXPECT_EQ(editor->control(kTimeLabel)->geometry(),
                          place(QRect(e.work_left + e.work_width - label, bar_y, label, 32)));
            }
        if (rtl) {
            // Arabic: rail at the right, Redo left of Undo, the time label at the left.
            lay_out({1280, 800}, 0);
            EXPECT_EQ(editor->nav_rect.right(), 1280 - 14 - 1);
            EXPECT_LT(editor->control(kRedoButton)->x(), editor->control(kUndoButton)->x());
            EXPECT_LT(editor->control(kTimeLabel)->x(), editor->control(kRedoButton)->x());
        }
        editor.reset();
    }
}

TEST_F(LayoutFixture, TimelineLeavesRoomForThePageAndKeepsItsNaturalHeight) {
    open(0);
    // A resize of the shown frame lays it out by itself.
    frame->resize(1280, 800);
    QApplication::processEvents();
    // The Project page scrolls there: the bar's width comes off the client area.
    const int bar = editor->side_scroll_bar && editor->side_scroll_bar->isVisible()
                        ? editor->side_scroll_bar->width()
                        : 0;
    EXPECT_EQ(editor->canvas_rect, expected_regions({1280 - bar, 800}, 0, 266).canvas);
    EXPECT_EQ(editor->timeline->geometry(), expected_regions({1280 - bar, 800}, 0, 266).timeline);
    // The natural height (266 DIP with rows of their own size) caps every page's rule.
    lay_out({1920, 1080}, 0);
    EXPECT_EQ(editor->timeline_rect.height(), 266);
    lay_out({1920, 1080}, 3);
    const Expected titles = expected_regions({1920, 1080}, 3, 266);
    EXPECT_EQ(editor->timeline_rect.height(), titles.timeline.height());
    lay_out({1280, 800}, 3); // 320 DIP left for the page: timeline, gap and panel
    EXPECT_EQ(800 - 14 - (editor->timeline_rect.bottom() + 1), 320 + 10);
    lay_out({900, 720}, 3); // no room for that: the timeline keeps 96 DIP
    EXPECT_EQ(editor->timeline_rect.height(), 96);
    lay_out({1920, 1080}, 8);
    EXPECT_GE(1080 - 14 - editor->timeline_rect.bottom() - 1, 470);
    lay_out({900, 720}, 8);
    EXPECT_EQ(editor->timeline_rect.height(), 96);
}

// Every page control with a place: Arabic is the English layout mirrored once, the form fields
// and their labels 4 DIP narrower.
TEST_F(LayoutFixture, PageFormsMirrorInArabic) {
    std::map<std::pair<int, int>, std::map<int, QRect>> english;
    for (const int language : {0, kArabic}) {
        open(language);
        for (const QSize size : {QSize(1920, 1080), QSize(1280, 800), QSize(900, 720)})
            for (int page = 0; page < 9; ++page) {
                if (page == kShapesPage)
                    continue;
                lay_out(size, page);
                auto rects = page_rects(page);
                if (language == 0) {
                    english[{size.width(), page}] = rects;
                    continue;
                }
                for (const auto& [id, r] : rects) {
                    SCOPED_TRACE(::testing::Message()
                                 << size.width() << " page " << page << " id " << id);
                    const QRect ltr = english[{size.width(), page}][id];
                    if (ltr == QRect(0, 0, 10, 10)) // never placed (another tab, not shown)
                        continue;
                    const QRect back = mirrored(r, size.width());
                    // The Timeline, Audio and Titles pages' button rows wrap where each language's
                    // texts need it, moving the rows below them.
                    const bool wraps =
                        page == kTimelinePage || page == kAudioPage || page == kTitlesPage;
                    if (!wraps)
                        EXPECT_EQ(back.y(), ltr.y());
                    if (!wraps || (id != 445 && id != 413))
                        EXPECT_EQ(back.height(), ltr.height());
                    // Label columns and buttons widen to each language's texts: where a width
                    // differs for that reason, only its row and height compare.
                    // Those pages' button rows follow their widened buttons.
                    const bool same_width =
                        back.width() == ltr.width() || back.width() == ltr.width() - 4;
                    if (same_width && !wraps)
                        EXPECT_EQ(back.x(), ltr.x());
                }
            }
        editor.reset();
    }
}

TEST_F(LayoutFixture, PageFormsFollowTheirConstants) {
    open(0);
    const QSize size(1920, 1080);
    const auto inner = [&] { return editor->page_inner_rect; };
    const auto g = [&](int id) { return editor->control(id)->geometry(); };
    const auto label = [&](int id) { return editor->child_control(id)->label->geometry(); };

    lay_out(size, kProjectPage);
    EXPECT_EQ(label(kProjectNameEdit), QRect(inner().x(), inner().y(), 170, 30));
    EXPECT_EQ(g(kProjectNameEdit), QRect(inner().x() + 170, inner().y(), 660 - 170, 30));
    EXPECT_EQ(g(kProjectDurationLabel).y(), inner().y() + 5 * 42);

    lay_out(size, kTimelinePage);
    const int clips = std::max(200, inner().width() * 32 / 100);
    EXPECT_EQ(g(kClipList), QRect(inner().x(), inner().y(), clips, inner().height() - 40));
    EXPECT_EQ(g(kImportMediaButton), QRect(inner().x(), inner().bottom() + 1 - 32, 118, 32));
    EXPECT_EQ(g(kAddSlideButton).x(), inner().x() + 118 + 6);
    EXPECT_EQ(g(kDeleteSelectionButton).width(), 128);
    EXPECT_EQ(label(kClipSpeedEdit).x(), inner().x() + clips + 12);
    EXPECT_EQ(g(kClipAddKeyframeButton).bottom(), g(kClipList).bottom());
    EXPECT_EQ(g(kClipAddKeyframeButton).width(), g(kClipRemoveKeyframeButton).width());

    lay_out(size, kTransitionsPage);
    EXPECT_EQ(g(kTransitionList),
              QRect(inner().x(), inner().y(), std::max(260, inner().width() * 46 / 100),
                    inner().height()));
    EXPECT_EQ(g(kTransitionDurationEdit).y(), inner().y() + 42);

    lay_out(size, kTitlesPage);
    EXPECT_EQ(g(kTitleList).width(), std::max(220, inner().width() * 32 / 100));
    EXPECT_EQ(g(kTitleTextTab).height(), 30);
    EXPECT_EQ(g(kTitleTimingTab).x(), g(kTitleTextTab).x() + g(kTitleTextTab).width() + 6);

    lay_out(size, kFiltersPage);
    EXPECT_EQ(g(kGradeSelectedClipCheck), QRect(inner().x(), inner().y(), 300, 26));
    EXPECT_EQ(g(kGradeRemoveKeyframeButton).right(), inner().right());
    EXPECT_EQ(g(kGradeAddKeyframeButton).right() + 1 + 6, g(kGradeRemoveKeyframeButton).x());
    EXPECT_EQ(g(kFiltersButton).size(), QSize(360, 34));
    EXPECT_EQ(g(kFiltersButton).x(), inner().x());
    EXPECT_GT(g(kFiltersButton).y(), g(kMusicFadeOutEdit).bottom());

    lay_out(size, kAudioPage);
    // The list is a quarter of the page or wider, so that its buttons read whole.
    EXPECT_GE(g(kAudioList).width(), std::max(210, inner().width() / 4));
    for (const int id : {kSplitAudioButton, kAudioAddKeyframeButton, kAudioRemoveKeyframeButton}) {
        auto* b = qobject_cast<QAbstractButton*>(editor->control(id));
        EXPECT_GE(b->width(), QFontMetricsF(b->font()).horizontalAdvance(b->text())) << id;
    }
    EXPECT_EQ(g(kAddAudioButton).size(), QSize(120, 32));
    EXPECT_EQ(g(kSplitAudioButton).y(), g(kAddAudioButton).y() + 38);

    lay_out(size, kOverlaysPage);
    EXPECT_EQ(g(kOverlayList).width(), std::max(240, inner().width() * 45 / 100));
    EXPECT_EQ(label(kOverlayStartEdit).width(), 150);
    EXPECT_EQ(g(kOverlayInEdit).y(), g(kOverlayStartEdit).y() + 24);

    lay_out(size, kExportPage);
    EXPECT_EQ(label(kContainerCombo), QRect(inner().x(), inner().y(), 120, 28));
    EXPECT_EQ(g(kVideoCodecCombo).y(), g(kContainerCombo).y());
    EXPECT_EQ(g(kQualityModeCombo).y(), g(kContainerCombo).y() + 34);
    EXPECT_EQ(g(kExportBrowseButton).right(), g(kOutputFileEdit).right() + 6 + 90);
    EXPECT_EQ(g(kCancelExportButton).x(), g(kStartExportButton).x() + 158);
    // 1920x1080 leaves 96 DIP or more below the form: the log fills the width under it.
    EXPECT_EQ(g(kExportLogEdit).x(), inner().x());
    EXPECT_EQ(g(kExportLogEdit).width(), inner().width());
    EXPECT_EQ(g(kExportLogEdit).y(), g(kStatusLabel).y() + 26);
    EXPECT_EQ(g(kExportLogEdit).bottom(), inner().bottom());
    // 1280x800 leaves less on a page wider than 760: the log stands at the trailing side.
    lay_out({1280, 800}, kExportPage);
    const int log_width = std::max(260, inner().width() * 36 / 100);
    EXPECT_EQ(g(kExportLogEdit), QRect(inner().right() + 1 - log_width, inner().y(), log_width,
                                       std::max(40, inner().height())));
    EXPECT_EQ(g(kStatusLabel).right() + 1 + 16, g(kExportLogEdit).x());
    lay_out({900, 720}, kExportPage); // narrower than 760: full width, under the form
    EXPECT_EQ(g(kExportLogEdit).x(), inner().x());
    EXPECT_GT(g(kExportLogEdit).y(), g(kStatusLabel).y());
}

// The Timeline page at 1366x768 in every language: each row at least as tall as a control needs,
// labels wide enough for their texts and apart from each other, every control inside the panel,
// and the rows below the panel reached by scrolling. The Project page scrolls at 1280x800.
TEST_F(LayoutFixture, TimelineRowsReadableAndScrolledIntoViewInEveryLanguage) {
    constexpr int kRowIds[] = {421, 422, 423, 424, 426, 427, 428,
                               434, 429, 430, 431, 432, 433, 435};
    constexpr int kButtonIds[] = {414, 420, 439, 440, 415, 416, 417, 418, 419, 425, 438, 436, 437};
    for (int language = 0; language < 10; ++language) {
        SCOPED_TRACE(::testing::Message() << "language " << language);
        open(language);
        // Through the page switch, which shows the page's controls.
        const auto show_at = [&](QSize size, int page) {
            frame->resize(size);
            QApplication::processEvents();
            editor->panels_room.show_page(page);
        };
        show_at({1366, 768}, kTimelinePage);
        auto* bar = qobject_cast<QScrollBar*>(editor->side_scroll_bar.data());
        ASSERT_NE(bar, nullptr);
        ASSERT_FALSE(bar->isHidden()) << "the page is taller than its panel at 768";
        ASSERT_GT(editor->form_scroll_max, 0);
        const QRect panel = editor->page_panel_rect;
        const QRect inner = editor->page_inner_rect;

        std::vector<QRect> labels;
        for (const int id : kRowIds) {
            SCOPED_TRACE(id);
            QWidget* c = editor->control(id);
            EXPECT_GE(c->height(), 24);
            EXPECT_GE(c->height(), c->minimumSizeHint().height());
            EXPECT_GE(c->x(), panel.x());
            EXPECT_LE(c->geometry().right(), panel.right());
            if (auto* label = qobject_cast<QLabel*>(editor->child_control(id)->label.data())) {
                EXPECT_GE(label->width(),
                          QFontMetricsF(label->font()).horizontalAdvance(label->text()));
                labels.push_back(label->geometry());
            }
        }
        for (std::size_t i = 0; i < labels.size(); ++i)
            for (std::size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(labels[i].intersects(labels[j])) << i << " " << j;
        for (const int id : kButtonIds) {
            auto* b = qobject_cast<QAbstractButton*>(editor->control(id));
            EXPECT_GE(b->height(), 24) << id;
            EXPECT_GE(b->x(), panel.x()) << id;
            EXPECT_LE(b->geometry().right(), panel.right()) << id;
            EXPECT_GE(b->width(), QFontMetricsF(b->font()).horizontalAdvance(b->text())) << id;
        }

        // At the top the first row is in sight and the button row below the panel is not; at
        // the bottom the other way round. Whatever is in sight lies inside the panel or is
        // clipped to it.
        const auto in_sight = [&](int id) { return !editor->control(id)->isHidden(); };
        EXPECT_TRUE(in_sight(421));
        EXPECT_FALSE(in_sight(419));
        bar->setValue(bar->maximum());
        EXPECT_EQ(editor->panels_room.form_scroll_pos, editor->form_scroll_max);
        EXPECT_TRUE(in_sight(419));
        EXPECT_TRUE(in_sight(437));
        EXPECT_FALSE(in_sight(421));
        EXPECT_LE(editor->control(kDeleteSelectionButton)->geometry().bottom(), inner.bottom());
        for (const auto& c : editor->child_controls) {
            if (c.page != kTimelinePage || !c.widget || c.widget->isHidden() ||
                c.widget->parentWidget() != frame)
                continue;
            const QRect g = c.widget->geometry();
            const QRect drawn = c.widget->mask().isEmpty()
                                    ? g
                                    : c.widget->mask().boundingRect().translated(g.topLeft());
            EXPECT_GE(drawn.top(), inner.top()) << c.id;
            EXPECT_LE(drawn.bottom(), inner.bottom()) << c.id;
        }

        // The Shapes and images page's labels hold their texts on every sub-tab too.
        show_at({1366, 768}, kShapesPage);
        for (int tab = 0; tab < 4; ++tab) {
            editor->panels_room.set_graphic_tab(tab);
            for (const auto& c : editor->child_controls) {
                auto* label = qobject_cast<QLabel*>(c.label.data());
                if (c.page != kShapesPage || !label || label->isHidden())
                    continue;
                EXPECT_GE(label->width(),
                          QFontMetricsF(label->font()).horizontalAdvance(label->text()))
                    << "tab " << tab << " id " << c.id;
            }
        }

        // The Titles page's buttons read whole: the row under the list wraps, the colour
        // button leaves its swatch room beside its text.
        show_at({1366, 768}, kTitlesPage);
        for (const int id : {kAddTitleButton, kSpeechToTextButton, kImportSrtButton,
                             kExportSrtButton, kRemoveTitleButton, kTitleAddKeyframeButton,
                             kTitleRemoveKeyframeButton, kTitleColourButton,
                             kTitleFontBrowseButton}) {
            auto* b = qobject_cast<QAbstractButton*>(editor->control(id));
            const int swatch = id == kTitleColourButton ? 24 : 0;
            EXPECT_GE(b->width(), QFontMetricsF(b->font()).horizontalAdvance(b->text()) + swatch)
                << id;
            EXPECT_LE(b->geometry().right(), editor->page_panel_rect.right()) << id;
        }
        EXPECT_LT(editor->control(kTitleList)->geometry().bottom(),
                  editor->control(kAddTitleButton)->y());
        // So do the Filters page's keyframe buttons and the Video overlays page's row.
        const std::pair<int, std::vector<int>> whole_buttons[] = {
            {kFiltersPage, {kGradeAddKeyframeButton, kGradeRemoveKeyframeButton}},
            {kOverlaysPage,
             {kAddOverlayButton, kRemoveOverlayButton, kOverlayAddKeyframeButton,
              kOverlayRemoveKeyframeButton}}};
        for (const auto& [page, ids] : whole_buttons) {
            show_at({1366, 768}, page);
            for (const int id : ids) {
                auto* b = qobject_cast<QAbstractButton*>(editor->control(id));
                EXPECT_GE(b->width(), QFontMetricsF(b->font()).horizontalAdvance(b->text()))
                    << id;
            }
        }
        EXPECT_GE(editor->control(kOverlayList)->height(), 64);

        // Another page starts at its top; the Project page at 1280x800 scrolls to its last row.
        show_at({1280, 800}, kProjectPage);
        EXPECT_EQ(editor->panels_room.form_scroll_pos, 0);
        if (language == 0) {
            ASSERT_GT(editor->form_scroll_max, 0);
            EXPECT_TRUE(editor->control(kProjectDurationLabel)->isHidden());
            const QPoint at = editor->page_panel_rect.center();
            QWheelEvent wheel(at, frame->mapToGlobal(at), QPoint(), QPoint(0, -1200), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(frame, &wheel);
            EXPECT_EQ(editor->panels_room.form_scroll_pos, editor->form_scroll_max);
            EXPECT_FALSE(editor->control(kProjectDurationLabel)->isHidden());
            EXPECT_LE(editor->control(kProjectDurationLabel)->geometry().bottom(),
                      editor->page_inner_rect.bottom());
        }
        editor.reset();
    }
}

// The rail's title and page names read whole in every language: on one line, or broken onto a
// second where the box is tall enough, in a smaller font where one word is too long, each line
// within the box.
TEST_F(LayoutFixture, RailTextsFitTheirBoxesInEveryLanguage) {
    const QRect title_box(0, 0, 212 - 2 * 18, 62 - 14);
    const QRect row_box(0, 0, 196 - 4 - 30 - 2 - 10, 38);
    for (int language = 0; language < 10; ++language) {
        SCOPED_TRACE(::testing::Message() << "language " << language);
        open(language);
        const auto fits = [](const QFont& font, const QRect& box, int id) {
            const QFontMetricsF metrics(fitted_font(font, box, ui_text(id)));
            const QStringList lines = fitted_lines(metrics, box, ui_text(id));
            EXPECT_EQ(lines.join(QLatin1Char(' ')), ui_text(id)) << id;
            EXPECT_LE(lines.size() * metrics.lineSpacing(), box.height()) << id;
            for (const QString& line : lines)
                EXPECT_LE(metrics.horizontalAdvance(line), box.width())
                    << id << " " << line.toStdString();
        };
        fits(editor->font_semibold, title_box, 131);
        for (const auto& row : editor->nav_rows) {
            fits(editor->font_normal, row_box, text_id_number(row.label_text_id));
            fits(editor->font_semibold, row_box, text_id_number(row.label_text_id)); // selected row
        }
        editor.reset();
    }
    // A name without a space that lets the first line fit stays one line (and is elided).
    const QFontMetricsF metrics(QApplication::font());
    EXPECT_EQ(fitted_lines(metrics, QRect(0, 0, 20, 100), QStringLiteral("Unbreakable")).size(), 1);
    EXPECT_EQ(fitted_lines(metrics, QRect(0, 0, 2000, 10), QStringLiteral("a b")).size(), 1);
}

// The timeline's row names read whole in the header column in every language, in a smaller
// font where the column is too narrow for one ("Shapes and images").
TEST_F(LayoutFixture, TimelineRowNamesFitTheHeaderColumnInEveryLanguage) {
    const TimelineMetrics m;
    const QRect header(0, 0, m.header_width - 8 - 5, 16);
    for (int language = 0; language < 10; ++language) {
        SCOPED_TRACE(::testing::Message() << "language " << language);
        open(language);
        for (int row = kClipRow; row <= kGraphicRow; ++row) {
            const QString name = ui_text(track_row_info(row).header_text_id);
            const QFontMetricsF metrics(
                fitted_font(editor->font_small, header, name, kFittedHeaderSmallestShare));
            EXPECT_LE(metrics.horizontalAdvance(name), header.width()) << name.toStdString();
        }
        editor.reset();
    }
}

TEST_F(LayoutFixture, TitlesShowOnlyTheChosenTab) {
    open(0);
    for (int tab = 0; tab < 3; ++tab) {
        editor->panels_room.title_tab = tab;
        lay_out({1920, 1080}, kTitlesPage);
        for (int t = 0; t < 3; ++t)
            for (const int* id = title_tab_controls(t); *id != -1; ++id) {
                if (*id == kMotionPathTrailButton)
                    continue;
                EXPECT_EQ(!editor->control(*id)->isHidden(), t == tab) << *id << " tab " << tab;
            }
    }
    // The trail button only where the form has room for it.
    editor->panels_room.title_tab = 2;
    lay_out({1920, 1080}, kTitlesPage);
    const bool roomy = !editor->control(kMotionPathTrailButton)->isHidden();
    lay_out({900, 720}, kTitlesPage);
    EXPECT_TRUE(editor->control(kMotionPathTrailButton)->isHidden());
    EXPECT_FALSE(editor->control(kTextAsPathButton)->isHidden());
    (void)roomy;
}

TEST_F(LayoutFixture, ShapesPageScrollBarAndWheel) {
    open(0);
    lay_out({1280, 800}, kShapesPage);
    auto* bar = qobject_cast<QScrollBar*>(editor->side_scroll_bar.data());
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isHidden()); // the seam measures nothing
    EXPECT_EQ(editor->side_scroll_max, 0);

    const int visible = editor->page_inner_rect.height();
    editor->side_panel_height_seam = visible; // exactly as tall: still no bar
    editor->relayout();
    EXPECT_TRUE(bar->isHidden());

    editor->side_panel_height_seam = visible + 300;
    editor->relayout();
    ASSERT_FALSE(bar->isHidden());
    EXPECT_EQ(editor->side_scroll_max, 300);
    EXPECT_EQ(bar->maximum(), 300);
    EXPECT_EQ(bar->pageStep(), visible);
    // The bar takes its width from the client area at the trailing edge.
    EXPECT_EQ(bar->geometry().right(), 1279);
    EXPECT_EQ(editor->canvas_rect.right(), 1280 - bar->width() - 14 - 1);

    const auto wheel = [&](int delta) {
        const QPoint at = editor->page_panel_rect.center();
        QWheelEvent event(at, frame->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(frame, &event);
    };
    wheel(60);
    EXPECT_EQ(editor->panels_room.side_scroll_pos, 0);
    wheel(-240);
    EXPECT_EQ(editor->panels_room.side_scroll_pos, 96);
    EXPECT_EQ(bar->value(), 96);
    wheel(-1200);
    EXPECT_EQ(editor->panels_room.side_scroll_pos, 300);
    bar->setValue(120); // the bar scrolls the page too
    EXPECT_EQ(editor->panels_room.side_scroll_pos, 120);

    // Shorter content pulls the position back; another page hides the bar.
    editor->side_panel_height_seam = visible + 50;
    editor->relayout();
    EXPECT_EQ(editor->panels_room.side_scroll_pos, 50);
    lay_out({1280, 800}, kTransitionsPage); // a page that fits its panel
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(editor->canvas_rect.right(), 1280 - 14 - 1);
    editor.reset();

    open(kArabic);
    editor->side_panel_height_seam = 5000;
    lay_out({1280, 800}, kShapesPage);
    bar = qobject_cast<QScrollBar*>(editor->side_scroll_bar.data());
    ASSERT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->x(), 0);
    EXPECT_EQ(editor->nav_rect.right(), 1280 - 14 - 1);
    EXPECT_EQ(editor->canvas_rect.x(), bar->width() + 14);
}

TEST(LayoutFiltersPanel, BelowTheButtonAboveNearTheBottomInsideTheWorkArea) {
    const QRect work(0, 0, 1920, 1040);
    struct Case {
        QRect button;
        bool rtl;
        QRect expected;
    };
    const Case cases[] = {
        {{300, 500, 360, 34}, false, {300, 536, 360, 320}},
        {{300, 800, 200, 34}, false, {300, 478, 300, 320}},   // no room below: above, 2 apart
        {{300, 500, 200, 34}, true, {200, 536, 300, 320}},    // leading edge is the right
        {{1800, 500, 200, 34}, false, {1620, 536, 300, 320}}, // kept inside
        {{10, 100, 200, 34}, true, {0, 136, 300, 320}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout_filters_panel_rect(c.button, work, 320, 96, c.rtl), c.expected)
            << c.button.x() << "," << c.button.y();
    // Never wider than a narrow work area; short content stays short.
    EXPECT_EQ(layout_filters_panel_rect({0, 0, 200, 34}, {0, 0, 250, 1000}, 100, 96, false),
              QRect(0, 36, 250, 100));
    EXPECT_EQ(layout_filters_panel_rect({0, 0, 200, 34}, work, 900, 96, false).height(), 320);
}

TEST_F(LayoutFixture, FiltersPanelFollowsItsButtonWhileOpen) {
    open(0);
    lay_out({1280, 800}, kFiltersPage);
    editor->panels_room.filters_open = true;
    editor->panels_room.filters_panel->show();
    editor->place_filters_panel();
    const QRect button(editor->filters_button->mapToGlobal(QPoint(0, 0)),
                       editor->filters_button->size());
    const QRect panel = editor->panels_room.filters_panel->geometry();
    EXPECT_EQ(panel.x(), button.x());
    EXPECT_TRUE(panel.y() == button.bottom() + 1 + 2 || panel.bottom() + 1 + 2 == button.y());
    EXPECT_EQ(panel.width(), 360);
    editor->panels_room.filters_panel->hide();
}

TEST_F(LayoutFixture, MoveControlRules) {
    open(0);
    move_control(nullptr, 1, 2, 3, 4); // nothing
    QWidget* edit = editor->control(kProjectNameEdit);
    move_control(edit, 5, 6, 0, -3);
    EXPECT_EQ(edit->geometry(), QRect(5, 6, 1, 1));
    auto* rotation = qobject_cast<QComboBox*>(editor->control(kClipRotationCombo)); // 4 entries
    move_control(rotation, 0, 0, 100, 24);
    EXPECT_EQ(rotation->maxVisibleItems(), 4);
    auto* transitions = qobject_cast<QComboBox*>(editor->control(kTransitionCombo)); // 59 entries
    move_control(transitions, 0, 0, 100, 24);
    EXPECT_EQ(transitions->maxVisibleItems(), 8);
    auto* templates = qobject_cast<QComboBox*>(editor->control(kTemplateList)); // made with 16 rows
    move_control(templates, 0, 0, 100, 24);
    EXPECT_EQ(templates->maxVisibleItems(), 16);
}

TEST_F(LayoutFixture, RailClickShowsThePageAndLayoutFollows) {
    open(0);
    lay_out({1280, 800}, kProjectPage);
    const auto& row = editor->nav_rows[4 + kExportPage];
    const QPoint at = row.row.center();
    QMouseEvent press(QEvent::MouseButtonPress, at, frame->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &press);
    EXPECT_EQ(editor->page, kExportPage); // the page switch lays the frame out again
    EXPECT_EQ(editor->timeline_rect.height(),
              expected_regions({1280, 800}, kExportPage, 266).timeline.height());
}

} // namespace
} // namespace vemo::gui
