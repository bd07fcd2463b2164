// The About window: its result for each way out, the link's hover and click, the mirrored
// right-to-left layout, and its painting.
#include "app/about_window.h"
#include "app/help_window.h"
#include "shell/palette.h"
#include "shell/ui_text.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace vemo::gui {
namespace {

// Does nothing unless VEMO_TEST_SHOTS names a folder. The folder must exist already, since saving
// does not create it, and the result of saving is not checked.
void save_shot(QWidget& window, const char* name) {
    const QString folder = qEnvironmentVariable("VEMO_TEST_SHOTS");
    if (!folder.isEmpty())
        window.grab().save(folder + "/" + name + ".png");
}

// show_about with `act` run on the window once it is up.
int run_about(const std::function<void(AboutWindow&)>& act, const UrlOpener& open = {}) {
    // show_about() returns only when the window is finished with, so `act` has to run from a timer
    // inside its event loop. The lambda refers to this function's locals, which outlive that call.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* window = qobject_cast<AboutWindow*>(QApplication::activeModalWidget());
        // Ticks that come before the window is up do nothing, and the next one tries again 5 ms
        // later.
        if (!window || !window->isVisible())
            return;
        // Stopped first, so that events handled during `act` cannot start it a second time.
        timer.stop();
        act(*window);
    });
    timer.start(5);
    return show_about(nullptr, open);
}

TEST(AboutWindow, ResultTellsWhetherAnUpdateCheckWasAsked) {
    // The language is shared by the whole process, so each case that compares texts sets it
    // instead of relying on the case before.
    set_ui_language(0);
    EXPECT_EQ(run_about([](AboutWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }), 0);
    EXPECT_EQ(run_about([](AboutWindow& w) { w.close(); }), 0);
    EXPECT_EQ(run_about([](AboutWindow& w) {
                  QTest::mouseClick(w.button(AboutWindow::kClose), Qt::LeftButton);
              }),
              0);
    // The update button is the one way out that gives 1; Escape, closing, the Close button and
    // hiding all give 0.
    EXPECT_EQ(run_about([](AboutWindow& w) {
                  QTest::mouseClick(w.button(AboutWindow::kCheckForUpdates), Qt::LeftButton);
              }),
              1);
    // A quit hides the modal windows: 0. (Ending the application's loop as well would end every
    // later loop of this test program.)
    EXPECT_EQ(run_about([](AboutWindow& w) { w.hide(); }), 0);
}

TEST(AboutWindow, LinkLightsUpUnderThePointerAndOpensTheSite) {
    set_ui_language(0);
    std::vector<QUrl> opened;
    // The opener only records the address and reports success, so no browser is started.
    AboutWindow window(nullptr, [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("About Vemo Media Studio"));
    // Focus can be checked only where the platform activates the window; elsewhere no widget has
    // it, and that is accepted too.
    EXPECT_TRUE(window.button(AboutWindow::kClose)->hasFocus() ||
                QApplication::focusWidget() == nullptr);
    const QRect link = window.link_rect();
    ASSERT_FALSE(link.isEmpty());
    EXPECT_EQ(link.left(), AboutWindow::kMargin);
    EXPECT_EQ(website_link_text(), website_url().host());

    // Grabs the window afresh on each call, so it sees the repaint a hover caused. One exact pixel
    // is enough, because the smoothed edges of letters have blended colours. Window coordinates
    // index the image directly, which needs a device pixel ratio of 1.
    auto has_colour = [&](const QColor& colour) {
        const QImage image = window.grab().toImage();
        for (int y = link.top(); y <= link.bottom(); ++y)
            for (int x = link.left(); x <= link.right(); ++x)
                if (image.pixelColor(x, y) == colour)
                    return true;
        return false;
    };
    EXPECT_TRUE(has_colour(kAccent));
    QTest::mouseMove(&window, link.center());
    EXPECT_TRUE(window.link_hover());
    EXPECT_EQ(window.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(has_colour(kAccentLight));
    QTest::mouseMove(&window, {5, 5});
    EXPECT_FALSE(window.link_hover());
    EXPECT_NE(window.cursor().shape(), Qt::PointingHandCursor);

    // A click beside the link comes first, to show that the place of the click matters and not
    // just the click.
    QTest::mouseClick(&window, Qt::LeftButton, {}, {5, 5});
    EXPECT_TRUE(opened.empty());
    QTest::mouseClick(&window, Qt::LeftButton, {}, link.center());
    // Asserted, because the next lines read opened[0].
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], website_url());
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("https"));
    save_shot(window, "about");
}

TEST(AboutWindow, LayoutAndPaintingFollowTheDesign) {
    set_ui_language(0);
    AboutWindow window(nullptr);
    window.show();
    EXPECT_EQ(window.width(), AboutWindow::kWidth);
    const QRect close = window.button(AboutWindow::kClose)->geometry();
    const QRect check = window.button(AboutWindow::kCheckForUpdates)->geometry();
    // QRect::right() is left + width - 1, so 1 is added to get the true edge. The same holds for
    // bottom().
    EXPECT_EQ(close.right() + 1, AboutWindow::kWidth - AboutWindow::kMargin);
    // The update button ends 10 pixels before Close begins.
    EXPECT_EQ(check.right() + 1 + 10, close.left());
    EXPECT_EQ(close.bottom() + 1, window.height() - 22);
    EXPECT_GE(close.width(), 110);
    EXPECT_EQ(window.button(AboutWindow::kCheckForUpdates)->text(),
              QStringLiteral("Check for updates…"));

    const QImage image = window.grab().toImage();
    EXPECT_EQ(image.pixelColor(5, 5), kWindowBackground);
    // Sampled 6 pixels inside the button at half its height, away from the corners, to read the
    // plain fill.
    EXPECT_EQ(image.pixelColor(close.left() + 6, close.center().y()), kAccent);
    EXPECT_EQ(image.pixelColor(check.left() + 6, check.center().y()), kButtonFill);
    // Kept to be compared with the icon of the mirrored window below.
    const QImage icon = image.copy(window.icon_rect());

    // Set before the second window is constructed, so that it is built right to left from the
    // start.
    set_ui_language(kArabicLanguage);
    AboutWindow mirrored(nullptr);
    mirrored.show();
    EXPECT_EQ(mirrored.layoutDirection(), Qt::RightToLeft);
    const QRect rtl_close = mirrored.button(AboutWindow::kClose)->geometry();
    const QRect rtl_check = mirrored.button(AboutWindow::kCheckForUpdates)->geometry();
    EXPECT_EQ(rtl_close.left(), AboutWindow::kMargin); // buttons on the left, Close outermost
    EXPECT_GT(rtl_check.left(), rtl_close.right());
    EXPECT_EQ(mirrored.icon_rect().right() + 1, AboutWindow::kWidth - AboutWindow::kMargin);
    EXPECT_EQ(mirrored.link_rect().right() + 1, AboutWindow::kWidth - AboutWindow::kMargin);
    // The icon moves to the right but is not drawn mirrored.
    const QImage rtl = mirrored.grab().toImage();
    EXPECT_EQ(rtl.copy(mirrored.icon_rect()), icon);
    // Guards the check above: if the icon were symmetrical, a mirrored drawing would pass
    // unnoticed.
    EXPECT_NE(icon, icon.mirrored(true, false));
    save_shot(mirrored, "about_arabic");
    // Puts the shared language back for the cases that follow.
    set_ui_language(0);
}

TEST(AboutWindow, TextWithArgFillsTheFirstPlaceholderOnly) {
    set_ui_language(0);
    EXPECT_EQ(ui_text_with_arg(TextId::version_number, "1.0.8"), QStringLiteral("Version 1.0.8"));
    // A text without a placeholder comes back unchanged and the argument is dropped.
    EXPECT_EQ(ui_text_with_arg(TextId::vemo_media_studio, "x"),
              QStringLiteral("Vemo Media Studio"));
    // The second {} is left in place, so a caller with two values has to fill it in another step.
    EXPECT_EQ(ui_text_with_arg(TextId::new_version_available, "2.0"),
              QStringLiteral("Vemo 2.0 is available. You have version {}."));
}

} // namespace
} // namespace vemo::gui
