// The speech-to-text model picker on a real editor: its layout (the panel's floor and ceiling,
// row heights, right to left), its labels, keys, presses and releases, clicks while downloads
// run, Esc, and what survives reopening.
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/tests/captions/fixture.h"

#include "montage/ui/captions/picker.h"

#include <QComboBox>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace vemo::gui {
namespace {

using namespace caption_test;

// Opens the model picker over an editor with a small made-up catalogue and drives it by mouse and
// keyboard at the rectangles the picker itself computed. A test calls open(), then use_catalogue,
// then shows the picker, since the models folder is set in open() and the list is built from the
// catalogue. Download flags are raised by hand to see how input is treated meanwhile, without a
// download taking place. Choices are read back from the room's picker fields, and one test follows
// a start through to the finished job.
class CaptionPicker : public CaptionFixture {
protected:
    // A catalogue of five small models; `installed` of them are present in the models folder.
    void use_catalogue(std::vector<std::string> installed = {}) {
        // Starting from an empty catalogue lets a test call this again after opening another
        // window. The order of the names fixes the row numbers used below: tiny is row 0,
        // large-v3-turbo is row 4.
        catalogue = ModelCatalogue();
        for (const char* name : {"tiny", "base", "small", "medium", "large-v3-turbo"})
            catalogue.add_speech({name, std::string("ggml-") + name + ".bin", 10, "", "t/w"});
        catalogue.add_translation("shared", "", TranslationModelKind::shared, "t/shared", 3);
        catalogue.add_translation_file("shared", "model.bin", 5, "");
        catalogue.add_translation("opus-mt-en-de", "de", TranslationModelKind::dedicated,
                                  "t/opus-mt-en-de", 3);
        catalogue.add_translation_file("opus-mt-en-de", "model.bin", 74000000, "");
        // The service holds a pointer, so later edits of the member can reach the picker. TearDown
        // destroys the editor before the catalogue goes, so the pointer does not outlive its
        // target.
        editor->captions_room.caption_services.catalogue = &catalogue;
        for (const std::string& name : installed) {
            // Ten bytes, the size the catalogue gives for these models. The temporary stream
            // closes at the end of the statement, so the file is complete before the picker looks
            // for it.
            std::ofstream(models / ("ggml-" + name + ".bin")) << "0123456789";
        }
    }
    QPoint centre(const QRect& r) const { return r.center(); }
    void click(const QRect& r) {
        QTest::mouseClick(editor->captions_room.model_picker, Qt::LeftButton, {}, r.center());
    }
    void key(int k) {
        QTest::keyClick(editor->captions_room.model_picker, static_cast<Qt::Key>(k));
    }

    ModelCatalogue catalogue;
};

TEST_F(CaptionPicker, LayoutFollowsTheTableAndMirrorsRightToLeft) {
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl);
        // The language is set before open() and outlives the editor.reset() at the end of the
        // pass, so the window spends its whole life in one language.
        timeline_test::LanguageScope language(rtl ? kArabicLanguage : 0);
        MontageWindow& w = open({1100, 800});
        use_catalogue();
        w.captions_room.show_model_picker();
        ASSERT_TRUE(w.captions_room.model_picker_shown);
        EXPECT_EQ(w.captions_room.model_picker->geometry(), QRect(0, 0, 1100, 800));
        const QRect p = w.captions_room.picker_panel_rect;
        // In a window of 1100 x 800 the panel is QRect(210, 88, 680, 624), with equal margins on
        // opposite sides.
        EXPECT_EQ(p, QRect((1100 - 680) / 2, (800 - 624) / 2, 680, 624));
        // Text 456 has no wording: no empty band between the title and the first row.
        ASSERT_TRUE(ui_text(456).isEmpty());
        EXPECT_EQ(w.captions_room.picker_intro_height, 0);
        EXPECT_EQ(w.captions_room.picker_translate_rect.top(), p.top() + 76);
        if (!rtl) {
            // QRect::right() is left + width - 1, hence the + 1 for the true edge: 890 - 48 = 842,
            // so the close button, 24 wide, ends 24 short of that edge.
            EXPECT_EQ(w.captions_room.picker_close_rect,
                      QRect(p.right() + 1 - 48, p.top() + 16, 24, 24));
            EXPECT_EQ(w.captions_room.picker_start_rect,
                      QRect(p.right() + 1 - 24 - 212, p.bottom() + 1 - 58, 212, 34));
            EXPECT_EQ(w.captions_room.picker_cancel_rect.right() + 1,
                      w.captions_room.picker_start_rect.left() - 10);
            EXPECT_EQ(w.captions_room.picker_folder_rect.left(), p.left() + 24);
            // The label column is 150 wide, or wider where its texts need it.
            const int label =
                w.captions_room.picker_translate_combo->geometry().left() - 8 - (p.left() + 24);
            // The combo's left edge, less the gap of 8 and the panel's margin of 24, gives the
            // label column; texts 469 and 490 must fit into it.
            EXPECT_GE(label, 150);
            const QFontMetricsF metrics(w.font_normal);
            for (int id : {469, 490})
                EXPECT_GE(label, metrics.horizontalAdvance(ui_text(id))) << id;
        } else {
            // Mirrored, the distances count from the other edge: close and start sit 24 from the
            // left, and cancel follows 10 to the right of start.
            EXPECT_EQ(w.captions_room.picker_close_rect,
                      QRect(p.left() + 24, p.top() + 16, 24, 24));
            EXPECT_EQ(w.captions_room.picker_start_rect,
                      QRect(p.left() + 24, p.bottom() + 1 - 58, 212, 34));
            EXPECT_EQ(w.captions_room.picker_cancel_rect.left(),
                      w.captions_room.picker_start_rect.right() + 1 + 10);
            EXPECT_EQ(w.captions_room.picker_folder_rect.right() + 1, p.right() + 1 - 24);
            const int label = p.right() + 1 - 24 - 8 -
                              (w.captions_room.picker_translate_combo->geometry().right() + 1);
            EXPECT_GE(label, 150);
            const QFontMetricsF metrics(w.font_normal);
            for (int id : {469, 490})
                EXPECT_GE(label, metrics.horizontalAdvance(ui_text(id))) << id;
        }
        ASSERT_EQ(w.captions_room.picker_row_rects.size(), 5u);
        for (const QRect& r : w.captions_room.picker_row_rects) {
            // The row height varies between 44 and 62 with the space there is; the width is the
            // panel's 680 less 24 on each side.
            EXPECT_GE(r.height(), 44);
            EXPECT_LE(r.height(), 62);
            EXPECT_EQ(r.left(), p.left() + 24);
            EXPECT_EQ(r.width(), 680 - 48);
        }
        // Every other child of the editor is hidden meanwhile and comes back after.
        std::vector<QWidget*> shown;
        // The list pairs a child with whether it was visible before. Children that were hidden
        // already are left out, as closing need not show them.
        for (const auto& [child, visible] : w.captions_room.picker_hidden_windows) {
            EXPECT_FALSE(child->isVisible());
            if (visible)
                shown.push_back(child);
        }
        EXPECT_FALSE(shown.empty());
        w.captions_room.close_model_picker();
        for (QWidget* child : shown)
            EXPECT_TRUE(child->isVisible());
        editor.reset();
    }
}

TEST_F(CaptionPicker, SmallestPanelKeepsItsFloorAndClampsRows) {
    MontageWindow& w = open({400, 300});
    use_catalogue();
    w.captions_room.show_model_picker();
    const QRect p = w.captions_room.picker_panel_rect;
    EXPECT_EQ(p.width(), 420);
    EXPECT_EQ(p.height(), 400);
    // The floor of 420 is wider than the window, so centring gives -10.
    EXPECT_EQ(p.left(), (400 - 420) / 2); // beyond both sides
    for (const QRect& r : w.captions_room.picker_row_rects)
        EXPECT_EQ(r.height(), 44);
    w.window()->resize(2000, 1400);
    QApplication::processEvents();
    const QRect big = w.captions_room.picker_panel_rect;
    EXPECT_EQ(big.width(), 680);
    EXPECT_EQ(big.height(), 624);
    const int first_top = w.captions_room.picker_device_rect.bottom() + 1 + 10;
    EXPECT_EQ(w.captions_room.picker_row_rects[0].top(), first_top);
    // The rows share what lies between the device box and the 90 kept free at the bottom, less
    // four gaps of 6; the quotient is then held between 44 and 62.
    const int expected = std::clamp((big.bottom() + 1 - 90 - first_top - 4 * 6) / 5, 44, 62);
    for (const QRect& r : w.captions_room.picker_row_rects)
        EXPECT_EQ(r.height(), expected);
    // Three rows get the ceiling.
    catalogue.speech.resize(3);
    w.captions_room.rebuild_model_list();
    w.captions_room.layout_model_picker();
    for (const QRect& r : w.captions_room.picker_row_rects)
        EXPECT_EQ(r.height(), 62);
}

TEST_F(CaptionPicker, SizesAndDeviceLabels) {
    EXPECT_EQ(model_size_text(74000000), QStringLiteral("74 MB"));
    EXPECT_EQ(model_size_text(1620000000), QStringLiteral("1.6 GB"));
    // One byte below a gigabyte still counts in megabytes, and 999.999999 rounds up to 1000.
    EXPECT_EQ(model_size_text(999999999), QStringLiteral("1000 MB"));
    EXPECT_EQ(gpu_item_text({0, "Radeon", 8ull << 30, false}),
              QStringLiteral("GPU: Radeon (8 GB)"));
    // One byte short of 1 << 30 leaves the size out rather than showing 0 GB.
    EXPECT_EQ(gpu_item_text({0, "Tiny", (1ull << 30) - 1, true}), QStringLiteral("GPU: Tiny"));
    SpeechModelInfo turbo{"large-v3-turbo", "", 0, "", ""}, odd{"custom-x", "", 0, "", ""};
    EXPECT_EQ(model_display_name(turbo), QStringLiteral("Large v3 Turbo"));
    EXPECT_EQ(model_display_name(odd), QStringLiteral("custom-x"));

    // The fake list_gpus reads this when it is called, so it is filled before the picker opens.
    // The device box then holds both devices and the processor last, three items.
    gpus = {{0, "Intel", 2ull << 30, true}, {1, "Radeon", 8ull << 30, false}};
    MontageWindow& w = open();
    use_catalogue();
    w.captions_room.show_model_picker();
    QComboBox* device = w.captions_room.picker_device_combo;
    ASSERT_EQ(device->count(), 3);
    EXPECT_EQ(device->itemText(1), QStringLiteral("GPU: Radeon (8 GB)"));
    EXPECT_EQ(device->itemText(2), ui_text(491));
    EXPECT_EQ(w.captions_room.picker_device_choice, 1); // the discrete one
    EXPECT_EQ(device->currentIndex(), 1);
    EXPECT_EQ(w.captions_room.picker_translate_combo->itemText(0), ui_text(470));
}

// The device box over the real device list: Mesa's software device, named as the tests name it
// (ggml reads that once per process, hence a process of its own), beside the processor.
TEST_F(CaptionPicker, OffersTheSoftwareDeviceBesideTheProcessor) {
#ifndef VEMO_HAVE_SPEECH_VULKAN
    GTEST_SKIP() << "this build has no Vulkan back end for speech recognition";
#else
    std::string out;
    if (testing::run_program({"vulkaninfo", "--summary"}, &out) != 0 ||
        out.find("deviceType") == std::string::npos)
        GTEST_SKIP() << "vulkaninfo finds no Vulkan device";
    // The threadsafe style runs the test program afresh for the child, so setenv comes before ggml
    // first reads the variable in that process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto child = [this] {
        setenv("GGML_VK_VISIBLE_DEVICES", "0", 1);
        gpus = list_gpus();
        MontageWindow& w = open();
        use_catalogue();
        w.captions_room.show_model_picker();
        QComboBox* device = w.captions_room.picker_device_combo;
        // The child reports through its exit code, because expectations failing inside it would
        // not count in the parent.
        const bool ok = gpus.size() == 1 && device->count() == 2 &&
                        device->itemText(0) == gpu_item_text(gpus[0]) &&
                        device->itemText(1) == ui_text(491) &&
                        w.captions_room.picker_device_choice == 0 && device->currentIndex() == 0;
        if (!ok)
            std::fprintf(stderr, "device box: %d items, first \"%s\"\n", device->count(),
                         device->itemText(0).toStdString().c_str());
        // _Exit skips the usual flushing of streams, so the message is pushed out first.
        std::fflush(stderr);
        std::_Exit(ok ? 0 : 1); // no teardown of the editor in the child
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
#endif
}

TEST_F(CaptionPicker, SelectionKeysAndTheStartLabel) {
    MontageWindow& w = open();
    use_catalogue({"medium"});
    w.on_command(kSpeechToTextButton, MontageWindow::kClicked); // "Speech to text"
    ASSERT_TRUE(w.captions_room.model_picker_shown);
    EXPECT_EQ(w.captions_room.picker_selected_model, 3); // the first installed
    EXPECT_TRUE(w.captions_room.picker_installed[3]);
    // From row 3 the first Down gives 4 and the second goes round to 0; the Up after them goes
    // back round to 4.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(w.captions_room.picker_selected_model, 0); // wraps
    key(Qt::Key_Up);
    EXPECT_EQ(w.captions_room.picker_selected_model, 4);
    // No language is chosen, so the text is the model name alone; with one it takes the form
    // "base|de".
    EXPECT_EQ(w.captions_room.model_picker_text(), QStringLiteral("large-v3-turbo"));

    // A press on the start button released elsewhere runs nothing.
    QTest::mousePress(w.captions_room.model_picker, Qt::LeftButton, {},
                      w.captions_room.picker_start_rect.center());
    // The press is remembered by part number, 1 for the start button, and a release over Cancel
    // runs neither button.
    EXPECT_EQ(w.captions_room.picker_pressed_part, 1);
    QTest::mouseRelease(w.captions_room.model_picker, Qt::LeftButton, {},
                        w.captions_room.picker_cancel_rect.center());
    EXPECT_TRUE(w.captions_room.model_picker_shown);
    EXPECT_FALSE(w.captions_room.model_download_running);
    EXPECT_FALSE(w.captions_room.caption.running);

    key(Qt::Key_Escape);
    EXPECT_FALSE(w.captions_room.model_picker_shown);
}

TEST_F(CaptionPicker, NothingInstalledSelectsSmall) {
    MontageWindow& w = open();
    use_catalogue();
    w.captions_room.show_model_picker();
    // With no installed file to prefer, the choice falls on small, row 2 of the catalogue, rather
    // than on row 0.
    EXPECT_EQ(w.captions_room.picker_selected_model, 2);
    EXPECT_EQ(w.captions_room.model_picker_text(), QStringLiteral("small"));
}

TEST_F(CaptionPicker, ClicksWhileDownloadsRun) {
    MontageWindow& w = open();
    use_catalogue({"tiny"});
    w.captions_room.show_model_picker();
    w.captions_room.model_download_running = true; // a speech model download: rows stay as they are
    click(w.captions_room.picker_row_rects[2]);
    EXPECT_EQ(w.captions_room.picker_selected_model, 0);
    key(Qt::Key_Down);
    EXPECT_EQ(w.captions_room.picker_selected_model, 0);
    click(w.captions_room.picker_start_rect); // ignored while it runs
    key(Qt::Key_Escape);        // cancels the download, the picker stays
    EXPECT_TRUE(w.captions_room.model_download_cancel.is_cancelled());
    EXPECT_TRUE(w.captions_room.model_picker_shown);
    // No download is there to lower the flag or renew the token, so the test does both before
    // trying the other kind of download.
    w.captions_room.model_download_running = false;
    w.captions_room.model_download_cancel.reset();

    w.captions_room.translation_download_running =
        true; // a translation download: rows still choose
    click(w.captions_room.picker_row_rects[2]);
    EXPECT_EQ(w.captions_room.picker_selected_model, 2);
    click(w.captions_room.picker_cancel_rect);
    EXPECT_TRUE(w.captions_room.translation_download_cancel.is_cancelled());
    EXPECT_TRUE(w.captions_room.model_picker_shown);
    w.captions_room.translation_download_running = false;
    w.captions_room.translation_download_cancel.reset();

    click(w.captions_room.picker_close_rect);
    EXPECT_FALSE(w.captions_room.model_picker_shown);
}

TEST_F(CaptionPicker, ReopeningKeepsTheChoicesButNotTheRow) {
    gpus = {{0, "Radeon", 8ull << 30, false}};
    MontageWindow& w = open();
    use_catalogue({"base"});
    w.captions_room.show_model_picker();
    const int german = w.captions_room.picker_translate_combo->findText(QStringLiteral("Deutsch"));
    ASSERT_GT(german, 0);
    w.captions_room.picker_translate_combo->setCurrentIndex(german);
    // QComboBox sends activated for a user's choice, not for setCurrentIndex, so the signal is
    // emitted by hand.
    emit w.captions_room.picker_translate_combo->activated(german);
    EXPECT_EQ(w.captions_room.picker_target_language, "de");
    EXPECT_EQ(w.captions_room.model_picker_text(), QStringLiteral("base|de"));
    // The 74000000 bytes of the German model's file appear as 74 in the note.
    EXPECT_EQ(w.captions_room.picker_note_text,
              ui_text(471).replace(QStringLiteral("{size}"), QStringLiteral("74")));
    w.captions_room.picker_device_combo->setCurrentIndex(1);
    emit w.captions_room.picker_device_combo->activated(1);
    // Index 1 is the processor, behind the one GPU, and is stored as -1.
    EXPECT_EQ(w.captions_room.picker_device_choice, -1);
    key(Qt::Key_Down);
    EXPECT_EQ(w.captions_room.picker_selected_model, 2);
    key(Qt::Key_Escape);

    w.captions_room.show_model_picker();
    // The row had moved to 2 before Escape, yet reopening returns to 1, the first installed model;
    // language and device stay as chosen.
    EXPECT_EQ(w.captions_room.picker_selected_model, 1);
    EXPECT_EQ(w.captions_room.picker_target_language, "de");
    EXPECT_EQ(w.captions_room.picker_translate_combo->currentIndex(), german);
    EXPECT_EQ(w.captions_room.picker_device_choice, -1);
    EXPECT_EQ(w.captions_room.picker_device_combo->currentIndex(), 1);

    click(w.captions_room.picker_folder_rect);
    ASSERT_EQ(opened_folders.size(), 1u);
    EXPECT_EQ(opened_folders[0], models);
    EXPECT_TRUE(boxes.empty());

    // No program takes the folder: a warning box says so with the folder's path.
    folder_opens = false;
    click(w.captions_room.picker_folder_rect);
    ASSERT_EQ(opened_folders.size(), 2u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, BoxIcon::warning);
    EXPECT_TRUE(boxes[0].text.contains(QString::fromStdString(models.string())))
        << boxes[0].text.toStdString();
    // The wording up to its first brace is compared, since what follows is a placeholder to be
    // filled in.
    EXPECT_TRUE(boxes[0].text.startsWith(ui_text(574).left(ui_text(574).indexOf('{'))));
}

TEST_F(CaptionPicker, StartWithAnInstalledModelClosesAndRuns) {
    MontageWindow& w = open();
    use_catalogue({"tiny"});
    w.captions_room.show_model_picker();
    // With tiny installed, Return starts the job straight away, with no download in between.
    key(Qt::Key_Return);
    EXPECT_FALSE(w.captions_room.model_picker_shown);
    EXPECT_TRUE(w.captions_room.caption.running);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(recognised_with, models / "ggml-tiny.bin");
    // gpus is empty here, so the device choice falls to the processor, -1.
    EXPECT_EQ(w.captions_room.caption_gpu_index, -1);
}

} // namespace
} // namespace vemo::gui
