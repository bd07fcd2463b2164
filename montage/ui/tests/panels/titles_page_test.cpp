// The Titles page through its real controls: typed times, sizes and colours, the keyframe rule,
// Add and Remove, and the colour and font commands with their pickers answered.
#include "montage/graphics/title_font.h"
#include "montage/model/normalise.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/frame_helpers.h"
#include "montage/ui/tests/support/panels_fixture.h"
#include "montage/ui/tests/support/timeline_projects.h"
#include "montage/ui/window/montage_window.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace vemo::gui {
namespace {

using panels_test::PanelsFixture;
using timeline_test::project_of;
using W = MontageWindow;

// Edits titles through their page and checks both the stored title and what the fields show
// afterwards. with_titles() builds a normalised project from start and end pairs, open() loads it
// and selects a row, and type() and click() then act as the user would. Text, colour and font go
// into a keyframe at the playhead when the title has keyframes, while start and end belong to the
// title itself. Tests therefore place the playhead before they edit a keyframed title.
class PanelsTitlesPage : public PanelsFixture {
protected:
    // Each pair is a start and an end in seconds. The default length of 100 leaves room for times
    // typed later, such as 65.5.
    MontageProject with_titles(std::initializer_list<std::pair<double, double>> spans,
                               double length = 100) {
        MontageProject project = project_of({length});
        for (const auto& [start, end] : spans) {
            Title t;
            t.start = start;
            t.end = end;
            project.titles.push_back(t);
        }
        normalise_project(project);
        return project;
    }
    // Pass -1 as selected for a project without titles, since there is no row to click.
    void open(MontageProject project, int selected = 0) {
        load(std::move(project));
        click_page(kTitlesPage);
        if (selected >= 0)
            click_row(kTitleList, selected);
    }
    // The title's text sits in a multi-line edit and the other fields in line edits, so both kinds
    // are handled. The value is committed by the focus loss sent at the end, not by setting the
    // text.
    void type(int id, const QString& text) {
        QWidget* w = editor->control(id);
        if (auto* line = qobject_cast<QLineEdit*>(w))
            line->setText(text);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
            plain->setPlainText(text);
        editor->on_command(id, W::kKillFocus);
    }
    // Reads line edits; for another kind of control the result is an empty string.
    QString text_of(int id) const {
        if (auto* line = qobject_cast<QLineEdit*>(editor->control(id)))
            return line->text();
        return {};
    }
    void click(int id) {
        editor->control(id)->setVisible(true);
        QTest::mouseClick(editor->control(id), Qt::LeftButton);
        QApplication::processEvents();
    }
    // A live reference into the project's vector, to be taken again after titles are added,
    // removed or restored.
    Title& title(std::size_t i = 0) { return editor->project.titles[i]; }
};

TEST_F(PanelsTitlesPage, TypedTimesSizesAndColoursFollowTheirRules) {
    open(with_titles({{0, 4}}));
    // Minutes and seconds with a decimal comma: 60 + 5.5 = 65.5.
    type(kTitleStartEdit, QStringLiteral("1:05,5"));
    EXPECT_DOUBLE_EQ(title().start, 65.5);
    EXPECT_NEAR(title().end, 65.6, 1e-9); // the old end lies before start + 0.1
    // Text that is no time leaves the stored start alone.
    type(kTitleStartEdit, QStringLiteral("abc"));
    EXPECT_DOUBLE_EQ(title().start, 65.5);
    // An end of 10 lies before the start, so it is raised to the shortest allowed span, 65.5 +
    // 0.1.
    type(kTitleEndEdit, QStringLiteral("10"));
    EXPECT_NEAR(title().end, 65.6, 1e-9);
    // The page shows the stored times with milliseconds.
    EXPECT_EQ(text_of(kTitleStartEdit), QStringLiteral("00:01:05.500"));

    // Sizes are held between 8 and 400. The cases build on each other: "big" is no number and
    // keeps the 72 from the case before it.
    const struct {
        const char* typed;
        int size;
    } sizes[] = {{"5", 8}, {"1000", 400}, {"72", 72}, {"big", 72}};
    for (const auto& s : sizes) {
        type(kTitleTextSizeEdit, QString::fromUtf8(s.typed));
        EXPECT_EQ(title().size, s.size) << s.typed;
    }
    // Fewer than six digits are filled with zeros on the left, and the field is rewritten in that
    // full form.
    type(kTitleColourEdit, QStringLiteral("12ab"));
    EXPECT_EQ(title().color, 0x0012AB);
    EXPECT_EQ(text_of(kTitleColourEdit), QStringLiteral("0012AB"));
    // One wrong digit rejects the whole entry; the valid part in front of it is not used.
    type(kTitleColourEdit, QStringLiteral("12abz"));
    EXPECT_EQ(title().color, 0x0012AB);
    type(kTitleTextEdit, QStringLiteral("Hello"));
    EXPECT_EQ(title().text, "Hello");
    // The list row follows the text.
    EXPECT_EQ(list(kTitleList)->item(0)->text(), QStringLiteral("1. Opening title card  Hello"));
}

TEST_F(PanelsTitlesPage, TheChoiceCombosWindowTextIsTheirCaption) {
    MontageProject project = with_titles({{0, 4}, {5, 9}});
    // The caption joins the names of the chosen entries with commas. The second title has none
    // chosen, so its captions must change when its row is selected.
    project.titles[0].animations = {1, 6};
    project.titles[0].effects = {2};
    open(project);
    EXPECT_EQ(get_window_text(editor->control(kTitleAnimationCombo)),
              QStringLiteral("Fade in / out, Pulse"));
    EXPECT_EQ(get_window_text(editor->control(kTitleTextEffectCombo)), QStringLiteral("Outline"));
    click_row(kTitleList, 1);
    EXPECT_EQ(get_window_text(editor->control(kTitleAnimationCombo)), ui_text(227)); // "None"
    EXPECT_EQ(get_window_text(editor->control(kTitleTextEffectCombo)), ui_text(235));
}

TEST_F(PanelsTitlesPage, TheFontFieldShowsTheFileInUseAndKeepsTheStoredName) {
    MontageProject project = with_titles({{0, 4}});
    ASSERT_EQ(project.titles[0].font_file, kDefaultFontFile);
    open(project);
    const QString shown = text_of(kTitleFontFileEdit);
    EXPECT_FALSE(shown.startsWith(QStringLiteral("C:\\"))) << shown.toStdString();
    // The field shows the file that the font lookup finds for this title, which can differ from
    // the name stored in the project.
    EXPECT_EQ(shown.toStdString(), montage::find_title_font_file(title()).string());
    EXPECT_TRUE(std::filesystem::is_regular_file(shown.toStdString()));
    // Leaving the field untouched stores nothing new; typing a file stores it.
    type(kTitleFontFileEdit, shown);
    EXPECT_EQ(title().font_file, kDefaultFontFile);
    // A typed path is stored as it stands, even when no such file exists.
    type(kTitleFontFileEdit, QStringLiteral("/no/such/font.ttf"));
    EXPECT_EQ(title().font_file, "/no/such/font.ttf");
}

TEST_F(PanelsTitlesPage, KeyframedTitleTakesTextAtThePlayheadButNeverTimes) {
    MontageProject project = with_titles({{10, 14}});
    project.fps = 25;
    TitleKeyframe k;
    k.time = 2;
    k.text = "at two";
    project.titles[0].keyframes.push_back(k);
    open(project);
    // Half a frame before the start still counts: the edit lands in the keyframe at 0.
    editor->playhead = 10 - 0.5 / 25 + 1e-6;
    // The playhead was set directly, to 9.980001 s, so the page is refreshed by hand. Half a frame
    // at 25 fps is 0.02 s, and the extra 1e-6 keeps the playhead just inside that margin.
    editor->panels_room.refresh_title_inspector();
    type(kTitleTextEdit, QStringLiteral("first"));
    ASSERT_EQ(title().keyframes.size(), 2u);
    EXPECT_DOUBLE_EQ(title().keyframes[0].time, 0);
    EXPECT_EQ(title().keyframes[0].text, "first");
    EXPECT_EQ(title().keyframes[1].text, "at two");
    // A copy and not a reference, so that it still holds the old keyframes after the start is
    // edited.
    const auto keyframes = title().keyframes;
    type(kTitleStartEdit, QStringLiteral("11"));
    // The start moves on the title itself. Keyframe times count from that start, so they stay as
    // they are.
    EXPECT_DOUBLE_EQ(title().start, 11);
    EXPECT_EQ(title().keyframes, keyframes);
}

TEST_F(PanelsTitlesPage, AddTitleSkipsCoveredTimeAndOutrunsAShortProject) {
    open(with_titles({{2, 5}, {5, 6}}));
    editor->timeline_room.set_playhead(3);
    click(kAddTitleButton);
    ASSERT_EQ(editor->project.titles.size(), 3u);
    // The search runs on until it finds free time: 3 is covered by the first title, its end at 5
    // by the second, and 6 is free. The playhead moves along with the new title.
    EXPECT_DOUBLE_EQ(title(2).start, 6);
    EXPECT_DOUBLE_EQ(editor->playhead, 6);
    EXPECT_EQ(editor->selection.title, 2);

    open(with_titles({}, 2), -1);
    editor->timeline_room.set_playhead(1.95);
    click(kAddTitleButton);
    ASSERT_EQ(editor->project.titles.size(), 1u);
    // The new title keeps its 4 s, 1.95 + 4 = 5.95, although the project lasts 2 s.
    EXPECT_NEAR(title().end, 5.95, 1e-9);
    // The title added before the second load no longer counts, as loading starts a fresh history.
    EXPECT_EQ(editor->undo_stack.size(), 1u);
}

TEST_F(PanelsTitlesPage, RemovingSelectedTitlesSelectsTheFirstRowOrTheLast) {
    open(with_titles({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}));
    click_row(kTitleList, 1);
    // Extends the selection from row 1 to row 3, so three titles go at once.
    click_row(kTitleList, 3, Qt::ShiftModifier);
    click(kRemoveTitleButton);
    ASSERT_EQ(editor->project.titles.size(), 2u);
    // The first removed row was 1, and the old fifth title has moved up into that place.
    EXPECT_EQ(editor->selection.title, 1);
    click_row(kTitleList, 0);
    click_row(kTitleList, 1, Qt::ShiftModifier);
    click(kRemoveTitleButton);
    EXPECT_TRUE(editor->project.titles.empty());
    EXPECT_EQ(editor->selection.title, -1);
    // With no title left there is nothing to edit, so the text field is disabled.
    EXPECT_FALSE(editor->control(kTitleTextEdit)->isEnabled());
    // One undo brings back the pair removed last, not the three before them.
    editor->undo();
    EXPECT_EQ(editor->project.titles.size(), 2u);
}

TEST_F(PanelsTitlesPage, ColourAndFontGoIntoTheKeyframeAtThePlayhead) {
    MontageProject project = with_titles({{0, 4}});
    TitleKeyframe k;
    k.time = 1;
    project.titles[0].keyframes.push_back(k);
    open(project);
    // Exactly on the keyframe at 1 s, so the edits change it and need no new one.
    editor->timeline_room.set_playhead(1);
    int offered = -1;
    editor->panels_room.colour_picker = [&](QWidget*, int initial, int& chosen, CustomColours&) {
        offered = initial;
        chosen = 0x123456;
        return true;
    };
    click(kTitleColourButton);
    EXPECT_EQ(offered, 0xFFFFFF);
    EXPECT_EQ(title().keyframes[0].color, 0x123456);
    // The title's own colour stays white, while the field shows the keyframe's colour because the
    // playhead stands there.
    EXPECT_EQ(title().color, 0xFFFFFF);
    EXPECT_EQ(text_of(kTitleColourEdit), QStringLiteral("123456"));

    QString shown;
    editor->panels_room.font_dialog = [&](QWidget*, const QString& current, QString& chosen) {
        shown = current;
        chosen = QStringLiteral("/fonts/a.ttf");
        return true;
    };
    click(kTitleFontBrowseButton);
    // The dialog is given the stored font name, not the resolved path that the field displays.
    EXPECT_EQ(shown, QString::fromUtf8(kDefaultFontFile.data()));
    EXPECT_EQ(title().keyframes[0].font_file, "/fonts/a.ttf");
    EXPECT_EQ(title().font_file, std::string(kDefaultFontFile));
    // Cancel changes nothing.
    const MontageProject before = editor->project;
    // Both stubs now refuse and leave the chosen value unset, so the whole project has to stay
    // equal.
    editor->panels_room.font_dialog = [](QWidget*, const QString&, QString&) { return false; };
    editor->panels_room.colour_picker = [](QWidget*, int, int&, CustomColours&) { return false; };
    click(kTitleFontBrowseButton);
    click(kTitleColourButton);
    EXPECT_TRUE(editor->project == before);
}

} // namespace
} // namespace vemo::gui
