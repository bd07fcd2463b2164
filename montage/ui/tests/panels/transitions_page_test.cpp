// The Transitions page through its real controls: rows per boundary and per entry, Add effect,
// the cut chosen in the combo, removing several entries of one boundary, suppressed boundaries,
// and the Arabic names.
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/tests/panels/typing_fixture.h"
#include "montage/ui/tests/support/timeline_projects.h"
#include "shell/bidi_text.h"

namespace vemo::gui {
namespace {

using timeline_test::LanguageScope;
using timeline_test::project_of;
using timeline_test::transition_of;

// Edits transitions through clicks and keys, then checks both the row texts and the project behind
// them. A test hands a project to open(), which installs it before showing the page; the inherited
// helpers act on controls by id, and rows() reads the list back. Transitions are nested: the outer
// index is the boundary between two clips, the inner one the entry within it. The selection
// carries over between steps, so the order of clicks within a test matters.
class PanelsTransitionsPage : public page_typing_test::PageFixture {
protected:
    void open(MontageProject project) {
        load(std::move(project));
        click_page(kTransitionsPage);
    }
    QStringList rows() const {
        QStringList out;
        for (int i = 0; i < list(kTransitionList)->count(); ++i)
            out << list(kTransitionList)->item(i)->text();
        return out;
    }
};

// A boundary needs two neighbouring clips, so a single clip leaves the list empty and the add,
// type and remove controls disabled.
TEST_F(PanelsTransitionsPage, OneClipHasNoRowAndNothingToAdd) {
    open(project_of({4}));
    EXPECT_EQ(list(kTransitionList)->count(), 0);
    EXPECT_FALSE(enabled(kAddTransitionButton));
    EXPECT_FALSE(enabled(kTransitionCombo));
    EXPECT_FALSE(enabled(kRemoveTransitionButton));
}

TEST_F(PanelsTransitionsPage, AddingTwiceNumbersTheFadesAndTheCutChoiceRemovesOne) {
    open(project_of({4, 4, 4}));
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("1 \u2192 2   Cut (no transition)"),
                                   QStringLiteral("2 \u2192 3   Cut (no transition)")}));
    // No row is clicked first, yet both additions land on the boundary of clips 1 and 2, and the
    // newest entry ends up selected.
    click(kAddTransitionButton);
    click(kAddTransitionButton);
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("1 \u2192 2   1. Fade   0.40 s"),
                                   QStringLiteral("1 \u2192 2   2. Fade   0.40 s"),
                                   QStringLiteral("2 \u2192 3   Cut (no transition)")}));
    EXPECT_EQ(editor->selection.transition_index, 1);
    EXPECT_EQ(list(kTransitionList)->currentRow(), 1);
    EXPECT_EQ(qobject_cast<QComboBox*>(editor->control(kTransitionCombo))->currentIndex(), 1);
    EXPECT_EQ(text(kTransitionDurationEdit), QStringLiteral("0.40"));
    EXPECT_TRUE(enabled(kRemoveTransitionButton));

    // type() applies its text by moving the focus to leave_to, so the target has to be set before
    // the call.
    leave_to = kTransitionList;
    // The duration is clamped rather than refused: 9 is stored as 5 and shown as 5.00 s.
    type(kTransitionDurationEdit, QStringLiteral("9"));
    EXPECT_DOUBLE_EQ(editor->project.transitions[0][1].duration, 5);
    choose(kTransitionCombo, 2);
    EXPECT_EQ(editor->project.transitions[0][1].type, 2);
    EXPECT_EQ(rows()[1], QStringLiteral("1 \u2192 2   2. Dissolve   5.00 s"));

    // From index 2, choose() presses Up through 1 to 0. The cut removes the entry, resets the
    // selection to -1 and disables the combo.
    choose(kTransitionCombo, 0);
    EXPECT_EQ(editor->project.transitions[0].size(), 1u);
    EXPECT_EQ(editor->selection.transition_index, -1);
    EXPECT_FALSE(enabled(kTransitionCombo));
    // choose() asserts an enabled combo, so a row must be selected again before the remaining fade
    // can be cut.
    click_row(kTransitionList, 0);
    choose(kTransitionCombo, 0);
    EXPECT_EQ(rows()[0], QStringLiteral("1 \u2192 2   Cut (no transition)"));
}

TEST_F(PanelsTransitionsPage, RemovingEntriesOneAndThreeOfABoundaryRemovesExactlyThose) {
    MontageProject project = project_of({4, 4});
    project.transitions = {{transition_of(1, 0.5), transition_of(2, 0.6), transition_of(3, 0.7)}};
    open(project);
    click_row(kTransitionList, 0);
    click_row(kTransitionList, 2, Qt::ControlModifier);
    // Indexes shift during removal: once entry 0 is gone, the old entry 2 sits at 1. Type 2 must
    // be the survivor, and both removals share one undo step.
    click(kRemoveTransitionButton);
    ASSERT_EQ(editor->project.transitions[0].size(), 1u);
    EXPECT_EQ(editor->project.transitions[0][0].type, 2);
    EXPECT_EQ(list(kTransitionList)->count(), 1);
    EXPECT_EQ(editor->undo_stack.size(), 1u);
}

TEST_F(PanelsTransitionsPage, AddingToASuppressedBoundaryMakesItActiveAgain) {
    MontageProject project = project_of({4, 4});
    project.transitions = {{transition_of(1, 0.5)}};
    project.timeline_transition_suppressed = {true};
    open(project);
    click(kAddTransitionButton);
    // The existing fade stays and the new entry joins it, while the flag of boundary 0 is cleared.
    ASSERT_EQ(editor->project.transitions[0].size(), 2u);
    ASSERT_FALSE(editor->project.timeline_transition_suppressed.empty());
    EXPECT_FALSE(editor->project.timeline_transition_suppressed[0]);
}

TEST_F(PanelsTransitionsPage, ArabicRowsUseArabicNamesAndGermanTheEnglishOnes) {
    MontageProject project = project_of({4, 4});
    project.transitions = {{transition_of(1, 0.5)}};
    {
        LanguageScope arabic(1);
        open(project);
        ASSERT_EQ(list(kTransitionList)->count(), 1);
        // Clip 2 stands left of clip 1: the arrow points that way.
        EXPECT_EQ(list(kTransitionList)->item(0)->text(),
                  isolated_rtl(QStringLiteral("1 \u2190 2")) + QStringLiteral("   1. ") +
                      QString::fromUtf8("تلاشي") + QStringLiteral("   0.50 s"));
    }
    for (int language = 0; language < 10; ++language) {
        if (language == 1 || ui_language_code(language) != std::string("de"))
            continue;
        LanguageScope german(language);
        // The rows still hold texts built under Arabic, so they are rebuilt before the check.
        editor->panels_room.refresh_transition_list();
        EXPECT_EQ(list(kTransitionList)->item(0)->text(),
                  QStringLiteral("1 \u2192 2   1. Fade   0.50 s"));
    }
}

} // namespace
} // namespace vemo::gui
