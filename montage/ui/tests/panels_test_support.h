// What the side-panel tests share: an editor made and shown on the offscreen platform, real
// clicks on rail rows and list rows, and a decimal-comma LC_NUMERIC for the locale checks.
#pragma once

#include "app/tests/gui_test_support.h"
#include "montage/ui/montage_window.h"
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

// LC_NUMERIC de_DE for the scope (built into a private folder when the system has none);
// ok() is false when neither works, and the locale stays as it was.
class CommaNumbers {
public:
    CommaNumbers() : before_(std::setlocale(LC_NUMERIC, nullptr)) {
        if (set())
            return;
        const std::string path = folder_.path().string();
        std::string out, err;
        if (vemo::testing::run_program(
                {"localedef", "-i", "de_DE", "-f", "UTF-8", path + "/de_DE.UTF-8"}, &out, &err) !=
            0)
            return;
        if (const char* old = std::getenv("LOCPATH"))
            old_locpath_ = old;
        ::setenv("LOCPATH", path.c_str(), 1);
        set();
    }
    ~CommaNumbers() {
        std::setlocale(LC_NUMERIC, before_.c_str());
        if (old_locpath_)
            ::setenv("LOCPATH", old_locpath_->c_str(), 1);
        else
            ::unsetenv("LOCPATH");
    }
    CommaNumbers(const CommaNumbers&) = delete;
    CommaNumbers& operator=(const CommaNumbers&) = delete;
    bool ok() const { return ok_; }

private:
    bool set() {
        ok_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        return ok_;
    }
    std::string before_;
    std::optional<std::string> old_locpath_;
    platform::TempFolder folder_{"vemo-locale-"};
    bool ok_ = false;
};

class PanelsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        editor = std::make_unique<MontageWindow>(nullptr);
        editor->suppress_recovery_offer = true;
        editor->work_area_override = QRect(0, 0, 1600, 1000);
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
            if (r.kind == 4 && r.page == page) {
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
