// The Video overlays page: typed times clamped and fitted to the source, the neutral controls
// without an overlay, the selection after removal, and the link check.
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/tests/panels/media_pages_fixture.h"

#include <QListWidget>

namespace vemo::gui {
namespace {

using media_pages_test::MediaPagesFixture;

class PanelsOverlaysPage : public MediaPagesFixture {
protected:
    // Reads the live project on each call, so a check sees the state after the latest edit. The
    // index is not range-checked: the overlay must exist, and the reference must not be kept
    // across a removal or a load.
    const VideoOverlay& overlay(std::size_t i = 0) const {
        return editor->project.video_overlays[i];
    }
};

// The edits build on each other: the out point set here limits the in point typed after it, and
// the start typed first appears in the list row at the end.
TEST_F(PanelsOverlaysPage, TypedTimesAreClampedAndFitted) {
    load(media_project());
    click_page(kOverlaysPage);
    ASSERT_EQ(editor->selection.overlay, 0);
    // Read as minutes and seconds, this is 60 s, far past the two 5 s clips.
    type_and_leave(kOverlayStartEdit, QStringLiteral("1:00"));
    EXPECT_DOUBLE_EQ(overlay().start, 10); // the end of the clip track
    // A zero out point falls back to the full 6 s of the source rather than leaving an empty
    // range.
    type_and_leave(kOverlayOutEdit, QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(overlay().out, 6);
    EXPECT_EQ(text(kOverlayOutEdit), QStringLiteral("00:00:06.000"));
    // 7 s lies past the out point at 6, so the in point stops 0.05 s before it and a short piece
    // stays playable.
    type_and_leave(kOverlayInEdit, QStringLiteral("7"));
    EXPECT_DOUBLE_EQ(overlay().in, 5.95);
    type_and_leave(kOverlayInEdit, QStringLiteral("0:00.5"));
    EXPECT_DOUBLE_EQ(overlay().in, 0.5);
    EXPECT_EQ(list(kOverlayList)->item(0)->text(),
              QString::fromUtf8("1. o.mp4  \u00B7  00:00:10.000  \u00B7  35%"));
}

TEST_F(PanelsOverlaysPage, WithoutOverlayTheControlsRestNeutral) {
    MontageProject project = media_project();
    // All three values differ from the neutral ones checked below (80 against 35, 40 against 100,
    // 150 against 100), so a control left stale after the removal would show.
    project.video_overlays[0].width = 0.8;
    project.video_overlays[0].opacity = 0.4;
    project.video_overlays[0].volume = 1.5;
    load(project);
    click_page(kOverlaysPage);
    EXPECT_EQ(slider(kOverlaySizeSlider)->value(), 80);
    EXPECT_EQ(caption_text(kOverlayOpacitySlider), QStringLiteral("Opacity - 40%"));
    EXPECT_EQ(caption_text(kOverlayVolumeSlider), QStringLiteral("Volume - 150%"));

    click_row(kOverlayList, 0);
    QTest::keyClick(list(kOverlayList), Qt::Key_Delete);
    QApplication::processEvents();
    ASSERT_TRUE(editor->project.video_overlays.empty());
    EXPECT_EQ(editor->selection.overlay, -1);
    const std::pair<int, int> neutral[] = {{kOverlaySizeSlider, 35},
                                           {kOverlayXSlider, 65},
                                           {kOverlayYSlider, 65},
                                           {kOverlayOpacitySlider, 100},
                                           {kOverlayVolumeSlider, 100}};
    for (const auto& [id, value] : neutral)
        EXPECT_EQ(slider(id)->value(), value) << id;
    EXPECT_EQ(caption_text(kOverlayOpacitySlider), QStringLiteral("Opacity - 100%"));
    EXPECT_EQ(caption_text(kOverlayVolumeSlider), QStringLiteral("Volume - 100%"));
    EXPECT_EQ(text(kOverlayStartEdit), QString());
    EXPECT_FALSE(editor->control(kRemoveOverlayButton)->isEnabled());
    EXPECT_FALSE(editor->control(kOverlaySizeSlider)->isEnabled());
}

TEST_F(PanelsOverlaysPage, RemovalKeepsTheOverlayNowAtTheLowestRemovedRow) {
    MontageProject project = media_project();
    // The copies at rows 1, 2 and 3 get widths 0.2, 0.3 and 0.4, which tells them apart once rows
    // have moved.
    for (int i = 1; i < 4; ++i) {
        VideoOverlay o = project.video_overlays[0];
        o.start = i;
        o.width = 0.1 * (i + 1);
        project.video_overlays.push_back(o);
    }
    load(project);
    click_page(kOverlaysPage);
    click_row(kOverlayList, 1);
    click_row(kOverlayList, 2, Qt::ControlModifier);
    button(kRemoveOverlayButton)->click();
    QApplication::processEvents();
    EXPECT_TRUE(questions.empty());
    ASSERT_EQ(editor->project.video_overlays.size(), 2u);
    // Rows 1 and 2 are gone, so the former row 3 moves up to row 1; its width of 0.4 proves that
    // it is the one selected.
    EXPECT_EQ(editor->selection.overlay, 1);
    EXPECT_DOUBLE_EQ(overlay(1).width, 0.4);
    EXPECT_EQ(list(kOverlayList)->currentRow(), 1);
}

TEST_F(PanelsOverlaysPage, UnlinkingClearsTheLinkedClip) {
    load(media_project());
    click_page(kOverlaysPage);
    // Unlinking resets the clip id to 0, so the linked clip needs another id for that check to
    // mean anything.
    ASSERT_NE(editor->project.clips[0].id, 0u);
    editor->project.video_overlays[0].link.link_mode = LinkMode::linked;
    editor->project.video_overlays[0].link.link_clip = editor->project.clips[0].id;
    // The link was written straight into the project, so the page is refreshed before its check
    // box is read.
    editor->panels_room.refresh_overlay_list();
    ASSERT_TRUE(button(kOverlayLinkedCheck)->isChecked());
    button(kOverlayLinkedCheck)->click();
    QApplication::processEvents();
    EXPECT_EQ(overlay().link.link_mode, LinkMode::never);
    EXPECT_EQ(overlay().link.link_clip, 0u);
    EXPECT_FALSE(button(kOverlayLinkedCheck)->isChecked());
}

} // namespace
} // namespace vemo::gui
