// What the side-panel tests share: an editor made and shown on the offscreen platform, real
// clicks on rail rows and list rows, and a decimal-comma LC_NUMERIC for the locale checks.
#pragma once

#include "montage/ui/layout/frame.h"
#include "testing/gui/scratch_data.h"
#include "montage/ui/window/montage_window.h"
#include "montage/ui/tests/support/comma_locale.h"
#include "platform/folders.h"
#include "testing/fixtures.h"

#include <QApplication>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace vemo::gui::panels_test {

using CommaNumbers = test_locale::CommaLocale;

class PanelsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        editor = std::make_unique<MontageWindow>(nullptr);
        editor->suppress_recovery_offer = true;
        // Tall enough that every page fits its panel without scrolling.
        editor->work_area_override = QRect(0, 0, 1600, 1100);
        editor->asker = [this](QWidget*, const Question& q) {
            questions.push_back(q.text);
            return answer;
        };
        ASSERT_TRUE(editor->create());
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor->window()));
        editor->relayout();
    }
    void load(MontageProject project) {
        editor->install_project(std::move(project));
        QApplication::processEvents();
    }
    // A real click on the rail row of that page.
    void click_page(int page) {
        for (const MontageWindow::NavRow& r : editor->nav_rows)
            if (r.kind == kNavPageRow && r.page == page) {
                QTest::mouseClick(editor->window(), Qt::LeftButton, Qt::NoModifier, r.row.center());
                QApplication::processEvents();
                return;
            }
        ADD_FAILURE() << "no rail row for page " << page;
    }
    QListWidget* list(int id) const { return qobject_cast<QListWidget*>(editor->control(id)); }
    void click_row(int id, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QListWidget* l = list(id);
        ASSERT_NE(l, nullptr);
        ASSERT_LT(row, l->count());
        l->scrollToItem(l->item(row));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, modifiers,
                          l->visualItemRect(l->item(row)).center());
        QApplication::processEvents();
    }

    testing::ScratchData data;
    std::unique_ptr<MontageWindow> editor;
    std::vector<QString> questions;
    bool answer = false;
};

} // namespace vemo::gui::panels_test
