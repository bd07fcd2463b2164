// Each colour dialog keeps its own custom colours although Qt holds one table for the program.
#include "montage/ui/dialogs/dialog_memory.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QTimer>

namespace vemo::gui {
namespace {

int table_entry(int i) { return static_cast<int>(QColorDialog::customColor(i).rgb() & 0xFFFFFF); }

TEST(DialogMemory, ColourDialogSeesOnlyItsOwnCustomColoursAndKeepsWhatTheUserAdded) {
    // Qt reads and writes its table in the user's settings: start from known entries.
    QColorDialog::setCustomColor(0, QColor(0x11, 0x22, 0x33));
    QColorDialog::setCustomColor(1, QColor(0x01, 0x02, 0x03));
    CustomColours mine{};
    mine[0] = 0x123456;
    int seen_first = -1;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen_first = table_entry(0);
        // What "Add to Custom Colors" does inside the dialog.
        QColorDialog::setCustomColor(1, QColor(0xAB, 0xCD, 0xEF));
        dialog->reject();
    });
    int chosen = 7;
    EXPECT_FALSE(pick_colour_with_custom_list(nullptr, 0xFF0000, chosen, mine));
    EXPECT_EQ(chosen, 7);
    EXPECT_EQ(seen_first, 0x123456);
    EXPECT_EQ(mine[1], 0xABCDEF);
    // The program's table is as it was before the dialog.
    EXPECT_EQ(table_entry(0), 0x112233);
    EXPECT_EQ(table_entry(1), 0x010203);

    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->setCurrentColor(QColor(0x20, 0x40, 0x60));
        dialog->accept();
    });
    EXPECT_TRUE(pick_colour_with_custom_list(nullptr, 0xFF0000, chosen, mine));
    EXPECT_EQ(chosen, 0x204060);
}

} // namespace
} // namespace vemo::gui
