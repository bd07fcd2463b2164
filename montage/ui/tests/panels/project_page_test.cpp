// The Project and Export pages through their real controls: the typed size and rate within the
// page's and then the project's limits, the template that matches the project, and the export
// settings shown with the edits of the other quality mode disabled.
#include "montage/model/timeline.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/tests/panels/typing_fixture.h"
#include "montage/ui/tests/support/timeline_projects.h"

namespace vemo::gui {
namespace {

using timeline_test::project_of;

class PanelsProjectPage : public page_typing_test::PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        leave_to = kTemplateList;
        load(project_of({4, 2.5}));
        click_page(kProjectPage);
    }
    int template_row() const {
        return qobject_cast<QComboBox*>(editor->control(kTemplateList))->currentIndex();
    }
};

TEST_F(PanelsProjectPage, TypedSizeAndRateAreBoundedByThePageThenTheProject) {
    struct Case {
        int id;
        QString typed;
        QString shown;
    } cases[] = {
        {kProjectWidthEdit, "10", "64"},           // the page's 16, then the project's minimum
        {kProjectWidthEdit, "1920px", "64"},       // not a whole number: kept
        {kProjectWidthEdit, " 1280", "1280"},      // leading blanks allowed
        {kProjectHeightEdit, "99999", "7680"},     // the page's 8192, then the project's maximum
        {kProjectHeightEdit, "719", "718"},        // made even
        {kProjectFrameRateEdit, "240", "120.00"},  // passes the page, limited by the project
        {kProjectFrameRateEdit, "fast", "120.00"}, // kept
        {kProjectFrameRateEdit, "0", "1.00"},      {kProjectFrameRateEdit, "29.97", "29.97"},
    };
    for (const Case& c : cases) {
        type(c.id, c.typed);
        EXPECT_EQ(text(c.id), c.shown) << c.id << " " << c.typed.toStdString();
    }
    EXPECT_EQ(editor->project.width, 1280);
    EXPECT_EQ(editor->project.height, 718);
    EXPECT_EQ(editor->undo_stack.size(), 7u);
}

TEST_F(PanelsProjectPage, TheNameKeepsItsOldValueWhenEmptied) {
    type(kProjectNameEdit, QStringLiteral("Holiday"));
    EXPECT_EQ(editor->project.name, "Holiday");
    type(kProjectNameEdit, QString());
    EXPECT_EQ(editor->project.name, "Holiday");
    EXPECT_EQ(text(kProjectNameEdit), QStringLiteral("Holiday"));
    EXPECT_EQ(text(kProjectDurationLabel), QStringLiteral("00:00:06.500"));
}

TEST_F(PanelsProjectPage, TheTemplateFollowsTheExactSizeAndRate) {
    type(kProjectWidthEdit, QStringLiteral("1920"));
    type(kProjectHeightEdit, QStringLiteral("1080"));
    type(kProjectFrameRateEdit, QStringLiteral("29.97"));
    EXPECT_EQ(template_row(), 0);
    type(kProjectFrameRateEdit, QStringLiteral("30"));
    EXPECT_EQ(template_row(), 16);
    EXPECT_TRUE(qobject_cast<QComboBox*>(editor->control(kTemplateList))
                    ->currentText()
                    .contains(QStringLiteral("1920 \u00D7 1080  30 fps")));
    // Choosing a template sets the project; "Custom" only shows the match again.
    choose(kTemplateList, 19);
    EXPECT_EQ(editor->project.width, 1280);
    EXPECT_EQ(editor->project.height, 720);
    EXPECT_DOUBLE_EQ(editor->project.fps, 60);
    EXPECT_EQ(text(kProjectWidthEdit), QStringLiteral("1280"));
    auto* combo = qobject_cast<QComboBox*>(editor->control(kTemplateList));
    combo->setCurrentIndex(0);
    emit combo->activated(0); // what picking "Custom" in the open list raises
    QApplication::processEvents();
    EXPECT_EQ(template_row(), 19);
    // Opening the list leaves its 16 rows alone, unlike the other combos' 8.
    editor->on_command(kTemplateList, MontageWindow::kDropDown);
    EXPECT_EQ(combo->maxVisibleItems(), 16);
}

TEST_F(PanelsProjectPage, TheExportPageShowsTheSettings) {
    MontageProject project = project_of({4});
    project.export_settings.container = 1;
    project.export_settings.codec = 1;
    project.export_settings.quality = 1;
    project.export_settings.crf = 30;
    project.export_settings.bitrate = 12000;
    project.export_settings.preset = 12;
    project.export_settings.profile = 2;
    project.export_output = "/tmp/out film.mkv";
    load(project);
    click_page(kExportPage);
    const auto row = [this](int id) {
        return qobject_cast<QComboBox*>(editor->control(id))->currentIndex();
    };
    EXPECT_EQ(row(kContainerCombo), 1);
    EXPECT_EQ(row(kVideoCodecCombo), 1);
    EXPECT_EQ(row(kQualityModeCombo), 1);
    EXPECT_EQ(row(kPresetCombo),
              std::min(8, qobject_cast<QComboBox*>(editor->control(kPresetCombo))->count() - 1));
    EXPECT_EQ(row(kExportProfileCombo), 2);
    EXPECT_EQ(text(kCrfEdit), QStringLiteral("30"));
    EXPECT_EQ(text(kBitrateEdit), QStringLiteral("12000"));
    EXPECT_EQ(text(kOutputFileEdit), QStringLiteral("/tmp/out film.mkv"));
    EXPECT_FALSE(enabled(kCrfEdit));
    EXPECT_TRUE(enabled(kBitrateEdit));
    // Back to constant quality through the combo: the edits swap.
    choose(kQualityModeCombo, 0);
    EXPECT_EQ(editor->project.export_settings.quality, 0);
    EXPECT_TRUE(enabled(kCrfEdit));
    EXPECT_FALSE(enabled(kBitrateEdit));
}

} // namespace
} // namespace vemo::gui
