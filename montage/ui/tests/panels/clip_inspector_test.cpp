// The Timeline page's clip inspector through its real controls: clamped numbers, In and Out as
// typed times (also on a clip whose source length is unknown), the keyframe written at the
// playhead, Remove clip with linked items, and the Live effects button.
#include "montage/model/timeline.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/tests/panels/typing_fixture.h"
#include "montage/ui/tests/support/timeline_projects.h"

namespace vemo::gui {
namespace {

using timeline_test::clip_of;
using timeline_test::project_of;

// Drives the clip inspector's fields and buttons and checks what reaches the project, the labels,
// the selection, the playhead and the undo stack. Each test calls open first, which loads a
// project, shows the page and selects a clip, since the fields act on the selected clip. Typed
// values then go through the controls into editor->project, where clip() reads them. Dialogs are
// replaced by callbacks on the panels room, so a test decides the answer before it clicks.
class PanelsClipInspector : public page_typing_test::PageFixture {
protected:
    // The row must exist in the project, or the selection check fails. That ASSERT ends only this
    // helper, not the test that called it.
    void open(MontageProject project, int row = 0) {
        load(std::move(project));
        click_page(kTimelinePage);
        click_row(kClipList, row);
        ASSERT_EQ(editor->selection.clip, row);
    }
    const Clip& clip(std::size_t i = 0) const { return editor->project.clips[i]; }
};

TEST_F(PanelsClipInspector, NumbersAreClampedAndNonsenseKeepsTheOldValue) {
    open(project_of({4}));
    // The rows run in order on one clip without a reload, so each starts from what the last one
    // left: "abc" shows 0.25 because the "0" before it was raised to 0.25. "2.25" shows as 2.3, as
    // that field has one decimal.
    struct Case {
        int id;
        QString typed;
        QString shown;
    } cases[] = {
        {421, "5", "4.00"},  {421, "0", "0.25"},   {421, "abc", "0.25"},  {421, "1.5", "1.50"},
        {424, "9", "4.00"},  {424, "0.2", "1.00"}, {428, "3", "2.00"},    {429, "45", "30.00"},
        {430, "-1", "0.00"}, {431, "20", "12.0"},  {432, "-20", "-12.0"}, {433, "2.25", "2.3"},
    };
    for (const Case& c : cases) {
        type(c.id, c.typed);
        EXPECT_EQ(text(c.id), c.shown) << c.id << " " << c.typed.toStdString();
    }
    // These read the stored values left by the last row for each field, such as 1.5 after 5, 0 and
    // "abc".
    EXPECT_DOUBLE_EQ(clip().speed, 1.5);
    EXPECT_DOUBLE_EQ(clip().zoom, 1);
    EXPECT_DOUBLE_EQ(clip().audio_volume, 2);
    EXPECT_DOUBLE_EQ(clip().audio_eq_mid_db, -12);
    // The list row follows the speed.
    EXPECT_TRUE(list(kClipList)->item(0)->text().endsWith(QStringLiteral("1.50x")));
}

TEST_F(PanelsClipInspector, InAndOutAreTypedTimesWithinTheSource) {
    MontageProject project;
    Clip c = clip_of("A", 10, 0);
    c.out = 0; // to the end of the 60 s source
    project.clips = {c, clip_of("B", 4)};
    open(project);
    // Out is stored as 0, yet the field shows the real end, 60 s.
    EXPECT_EQ(text(kClipOutEdit), QStringLiteral("00:01:00.000"));
    type(kClipInEdit, QStringLiteral("0:30"));
    EXPECT_DOUBLE_EQ(clip().in, 30);
    EXPECT_EQ(text(kClipInEdit), QStringLiteral("00:00:30.000"));
    // Beyond the out point In stops 0.05 s before it.
    type(kClipOutEdit, QStringLiteral("40"));
    EXPECT_DOUBLE_EQ(clip().out, 40);
    // 1:30 is 90 s, past Out at 40, so In becomes 40 - 0.05 = 39.95.
    type(kClipInEdit, QStringLiteral("1:30"));
    EXPECT_NEAR(clip().in, 39.95, 1e-9);
    // Out cannot pass the probed source length, nor come before In.
    type(kClipOutEdit, QStringLiteral("2:00"));
    EXPECT_DOUBLE_EQ(clip().out, 60);
    // 10 lies before In at 39.95, so Out becomes 39.95 + 0.05 = 40. The unreadable text after it
    // leaves that value alone.
    type(kClipOutEdit, QStringLiteral("10"));
    EXPECT_NEAR(clip().out, 40, 1e-9);
    type(kClipOutEdit, QStringLiteral("never"));
    EXPECT_NEAR(clip().out, 40, 1e-9);
    // The label gives In, Out and the length between them, here the smallest allowed, 0.05 s.
    EXPECT_EQ(editor->clip_info_label->text(),
              QStringLiteral("00:00:39.950  \u2192  00:00:40.000   \u00B7   00:00:00.050"));
}

TEST_F(PanelsClipInspector, AnUnknownSourceLengthKeepsOutAtTheEnd) {
    MontageProject project;
    Clip c = clip_of("A", 10, 0);
    c.out = 0;
    c.source_duration = 0;
    project.clips = {c};
    open(project);
    EXPECT_EQ(text(kClipOutEdit), QStringLiteral("00:00:00.000"));
    // Any apply, with Out showing 0, must not cut the clip to 0.05 s.
    type(kClipSpeedEdit, QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(clip().out, 0);
    // Out 0 means the end, not a time before In, so it must not hold In back.
    type(kClipInEdit, QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(clip().in, 5);
    EXPECT_DOUBLE_EQ(clip().out, 0);
    // A typed Out that isn't 0 does get fitted: 3 is before In at 5, so it becomes 5.05 even
    // without a known length.
    type(kClipOutEdit, QStringLiteral("3"));
    EXPECT_NEAR(clip().out, 5.05, 1e-9);
}

TEST_F(PanelsClipInspector, AKeyframedClipTakesTheFieldsAtThePlayheadWithinHalfAFrame) {
    MontageProject project = project_of({4, 4});
    project.fps = 30;
    ClipKeyframe k;
    k.time = 1;
    k.zoom = 1.5;
    project.clips[0].keyframes = {k};
    open(project);
    // Half a frame at 30 fps is about 0.0167 s. 4.01 is 0.01 s past the 4 s clip, so the edit
    // still counts as inside and writes a new keyframe at the clip's end, 4, leaving the clip's
    // own zoom at 1.
    editor->playhead = 4.01; // past the end, inside 1/60 s
    type(kClipZoomEdit, QStringLiteral("2"));
    ASSERT_EQ(clip().keyframes.size(), 2u);
    EXPECT_NEAR(clip().keyframes[1].time, 4, 1e-9);
    EXPECT_DOUBLE_EQ(clip().keyframes[1].zoom, 2);
    EXPECT_DOUBLE_EQ(clip().zoom, 1);
    // 0.05 s past the end is more than half a frame, so the zoom goes to the clip itself and the
    // keyframes stay two.
    editor->playhead = 4.05;
    type(kClipZoomEdit, QStringLiteral("3"));
    EXPECT_EQ(clip().keyframes.size(), 2u);
    EXPECT_DOUBLE_EQ(clip().zoom, 3);
}

// Answers the linked items question with reply and records its text in questions. The callback
// reads reply when it is asked, so a test can change it between clicks.
class PanelsRemoveClip : public PanelsClipInspector {
protected:
    void SetUp() override {
        // The base SetUp has to run first, as the next line already uses the editor.
        PanelsClipInspector::SetUp();
        editor->panels_room.three_way_asker = [this](QWidget*, const QString&,
                                                     const QString& text) {
            questions.push_back(text);
            return reply;
        };
    }
    MontageProject linked_project() {
        MontageProject project = project_of({4, 4, 4});
        // Titles 0 and 1 run from 1 to 2 s and link to the first clip; title 2 runs from 5 to 6 s
        // and links to the second. The third clip has no links.
        for (int i = 0; i < 3; ++i) {
            Title t;
            t.text = "t" + std::to_string(i);
            t.start = i == 2 ? 5 : 1;
            t.end = t.start + 1;
            t.link.link_mode = LinkMode::linked;
            t.link.link_clip = project.clips[i == 2 ? 1 : 0].id;
            project.titles.push_back(t);
        }
        return project;
    }
    // 0 is Yes, 1 is No and 2 is Cancel, so a test that sets nothing cancels.
    int reply = 2;
};

TEST_F(PanelsRemoveClip, TwoClipsWithThreeLinkedTitlesAskOnce) {
    open(linked_project());
    // Ctrl adds row 1 to the selection, so both clips with links go in one removal.
    click_row(kClipList, 1, Qt::ControlModifier);
    ASSERT_EQ(editor->selection.multi_clips, (std::set<int>{0, 1}));
    const MontageProject before = editor->project;

    reply = 2; // Cancel
    click(kRemoveClipButton);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].startsWith(QStringLiteral("The removed clips have 3 linked items")));
    EXPECT_TRUE(editor->project == before);
    EXPECT_TRUE(editor->undo_stack.empty());

    reply = 1; // No: the titles stay, unlinked
    click(kRemoveClipButton);
    EXPECT_EQ(questions.size(), 2u);
    ASSERT_EQ(editor->project.clips.size(), 1u);
    ASSERT_EQ(editor->project.titles.size(), 3u);
    for (const Title& t : editor->project.titles) {
        EXPECT_EQ(t.link.link_mode, LinkMode::never);
        EXPECT_EQ(t.link.link_clip, 0u);
    }
    // The title keeps its time although the clips before it are gone.
    EXPECT_DOUBLE_EQ(editor->project.titles[2].start, 5);
    // Removing two clips and unlinking three titles is a single undo step.
    EXPECT_EQ(editor->undo_stack.size(), 1u);
    EXPECT_EQ(editor->selection.clip, 0);
}

TEST_F(PanelsRemoveClip, YesRemovesTheLinkedItemsAndTheLastClipLeavesNothingSelected) {
    open(linked_project(), 1);
    reply = 0;
    click(kRemoveClipButton);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].startsWith(QStringLiteral("The removed clips have 1 linked items")));
    EXPECT_EQ(editor->project.titles.size(), 2u);
    // The selection stays at index 1, now the former third clip, and the playhead moves to its
    // start.
    EXPECT_EQ(editor->selection.clip, 1);
    EXPECT_DOUBLE_EQ(editor->playhead, editor->timeline_room.clip_start_time(1));
    // The first click removes the clip without links, the second the one with two titles, again
    // with Yes.
    click(kRemoveClipButton);
    click(kRemoveClipButton);
    EXPECT_TRUE(editor->project.clips.empty());
    EXPECT_EQ(editor->selection.clip, -1);
    EXPECT_DOUBLE_EQ(editor->playhead, 0);
    EXPECT_FALSE(enabled(kClipSpeedEdit));
    EXPECT_EQ(editor->clip_info_label->text(), ui_text(194));
}

TEST_F(PanelsClipInspector, LiveEffectsRecordAStepOnlyWhenTheChoiceChanged) {
    open(project_of({4}));
    // Starts with no effects, the same as the clip has, so accepting it must record nothing.
    LiveEffectsChoice answer;
    editor->panels_room.live_effects_runner = [&answer](QWidget*, LiveEffectsChoice& choice,
                                                        const LiveEffectsColourPicker&) {
        choice = answer;
        return true;
    };
    click(kLiveEffectsButton);
    EXPECT_TRUE(editor->undo_stack.empty());
    answer.ids = {3, 1};
    click(kLiveEffectsButton);
    EXPECT_EQ(editor->undo_stack.size(), 1u);
    EXPECT_EQ(clip().effects.ids, (std::vector<std::int32_t>{3, 1}));
    EXPECT_EQ(text(kLiveEffectsButton), effect_text(31) + QStringLiteral(" (2)"));
    // Cancel after changes changes nothing.
    editor->panels_room.live_effects_runner = [](QWidget*, LiveEffectsChoice& choice,
                                                 const LiveEffectsColourPicker&) {
        // The runner changes the choice but returns false, so the clip must keep its two effects.
        choice.ids.clear();
        return false;
    };
    click(kLiveEffectsButton);
    EXPECT_EQ(clip().effects.ids.size(), 2u);
}

} // namespace
} // namespace vemo::gui
