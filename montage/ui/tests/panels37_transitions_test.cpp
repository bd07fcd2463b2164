// The Transitions page through its real controls: rows per boundary and per entry, Add effect,
// the cut chosen in the combo, removing several entries of one boundary, suppressed boundaries,
// and the Arabic names.
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/tests/panels37_support.h"
#include "montage/ui/tests/timeline_test_projects.h"

namespace vemo::gui {
namespace {

using timeline_test::LanguageScope;
using timeline_test::project_of;
using timeline_test::transition_of;

// Checks transition editing from both ends: what the list shows and what the project and selection
// hold after real input. The tests address controls by number: 475 is the list, 476 the type
// combo, 477 the duration edit, 478 adds an entry and 479 removes the selected ones. open()
// installs the project first and then goes to the page, and rows() collects the row texts in list
// order for whole-list comparisons.
class Panels37Transitions : public panels37_test::PageFixture {
protected:
    void open(MontageProject project) {
        load(std::move(project));
        click_page(kTransitionsPage);
    }
    QStringList rows() const {
        QStringList out;
        for (int i = 0; i < list(475)->count(); ++i)
            out << list(475)->item(i)->text();
        return out;
    }
};

TEST_F(Panels37Transitions, OneClipHasNoRowAndNothingToAdd) {
    open(project_of({4}));
    EXPECT_EQ(list(475)->count(), 0);
    EXPECT_FALSE(enabled(478));
    EXPECT_FALSE(enabled(476));
    EXPECT_FALSE(enabled(479));
}

TEST_F(Panels37Transitions, AddingTwiceNumbersTheFadesAndTheCutChoiceRemovesOne) {
    open(project_of({4, 4, 4}));
    // Three clips make two boundaries, and a boundary without entries still takes one row, shown
    // as a cut.
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("1 \u2192 2   Cut (no transition)"),
                                   QStringLiteral("2 \u2192 3   Cut (no transition)")}));
    click(478);
    click(478);
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("1 \u2192 2   1. Fade   0.40 s"),
                                   QStringLiteral("1 \u2192 2   2. Fade   0.40 s"),
                                   QStringLiteral("2 \u2192 3   Cut (no transition)")}));
    // The selection index counts from 0 within the boundary, so 1 is the entry that its row
    // numbers as 2.
    EXPECT_EQ(editor->sel_transition_index, 1);
    EXPECT_EQ(list(475)->currentRow(), 1);
    EXPECT_EQ(qobject_cast<QComboBox*>(editor->control(kTransitionCombo))->currentIndex(), 1);
    EXPECT_EQ(text(477), QStringLiteral("0.40"));
    EXPECT_TRUE(enabled(479));

    leave_to = 475;
    type(477, QStringLiteral("9"));
    // Typing 9 stores 5, the upper limit, and the row text further down follows the stored value.
    EXPECT_DOUBLE_EQ(editor->project.transitions[0][1].duration, 5);
    choose(476, 2);
    EXPECT_EQ(editor->project.transitions[0][1].type, 2);
    EXPECT_EQ(rows()[1], QStringLiteral("1 \u2192 2   2. Dissolve   5.00 s"));

    // Item 0 of the combo is the cut: choosing it deletes the selected entry instead of storing a
    // type 0, and leaves nothing selected.
    choose(476, 0);
    EXPECT_EQ(editor->project.transitions[0].size(), 1u);
    EXPECT_EQ(editor->sel_transition_index, -1);
    EXPECT_FALSE(enabled(476));
    // With no selection the combo is disabled, so the remaining fade is selected by its row first.
    // Cutting it too brings back the plain cut row.
    click_row(475, 0);
    choose(476, 0);
    EXPECT_EQ(rows()[0], QStringLiteral("1 \u2192 2   Cut (no transition)"));
}

TEST_F(Panels37Transitions, RemovingEntriesOneAndThreeOfABoundaryRemovesExactlyThose) {
    MontageProject project = project_of({4, 4});
    project.transitions = {{transition_of(1, 0.5), transition_of(2, 0.6), transition_of(3, 0.7)}};
    open(project);
    click_row(475, 0);
    // The Ctrl-click adds row 2 to the selection and keeps row 0, so one press of 479 removes
    // types 1 and 3 together as a single undo step.
    click_row(475, 2, Qt::ControlModifier);
    click(479);
    ASSERT_EQ(editor->project.transitions[0].size(), 1u);
    EXPECT_EQ(editor->project.transitions[0][0].type, 2);
    EXPECT_EQ(list(475)->count(), 1);
    EXPECT_EQ(editor->undo_stack.size(), 1u);
}

TEST_F(Panels37Transitions, AddingToASuppressedBoundaryMakesItActiveAgain) {
    MontageProject project = project_of({4, 4});
    project.transitions = {{transition_of(1, 0.5)}};
    project.timeline_transition_suppressed = {true};
    open(project);
    click(478);
    ASSERT_EQ(editor->project.transitions[0].size(), 2u);
    // Stops the test before an empty vector is indexed on the next line.
    ASSERT_FALSE(editor->project.timeline_transition_suppressed.empty());
    EXPECT_FALSE(editor->project.timeline_transition_suppressed[0]);
}

TEST_F(Panels37Transitions, ArabicRowsUseArabicNamesAndGermanTheEnglishOnes) {
    MontageProject project = project_of({4, 4});
    project.transitions = {{transition_of(1, 0.5)}};
    {
        // The scope ends with this block, so Arabic is no longer set when the German check runs.
        LanguageScope arabic(1);
        open(project);
        ASSERT_EQ(list(475)->count(), 1);
        // Only the effect name changes with the language here; the clip numbers, arrow and
        // duration keep their form.
        EXPECT_EQ(list(475)->item(0)->text(), QStringLiteral("1 \u2192 2   1. ") +
                                                  QString::fromUtf8("تلاشي") +
                                                  QStringLiteral("   0.50 s"));
    }
    // German is found by its language code rather than by a fixed index.
    for (int language = 0; language < 10; ++language) {
        if (language == 1 || ui_language_code(language) != std::string("de"))
            continue;
        LanguageScope german(language);
        editor->refresh_transition_list();
        EXPECT_EQ(list(475)->item(0)->text(), QStringLiteral("1 \u2192 2   1. Fade   0.50 s"));
    }
}

} // namespace
} // namespace vemo::gui
