// Isolated names and numbers laid out by Qt's own bidirectional algorithm, as the windows draw
// them: each reads in its own order inside a line of the other direction.
#include "shell/bidi_text.h"

#include <QApplication>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

// `text` laid out as one line of the given paragraph direction; x(index) is the cursor's x
// before the character at index. (At the edge of a run the cursor may stand on either side, so
// the tests compare characters inside runs.)
struct LaidOut {
    QTextLayout layout;
    QTextLine line;
    LaidOut(const QString& text, Qt::LayoutDirection direction)
        : layout(text, QApplication::font()) {
        QTextOption option;
        option.setTextDirection(direction);
        layout.setTextOption(option);
        layout.beginLayout();
        line = layout.createLine();
        line.setLineWidth(10000);
        layout.endLayout();
    }
    double x(int index) const { return line.cursorToX(index); }
};

TEST(BidiText, IsolatesWrapTextAndLeaveEmptyTextAlone) {
    EXPECT_EQ(isolated(QStringLiteral("a.mp4")), QStringLiteral("\u2068a.mp4\u2069"));
    EXPECT_EQ(isolated_ltr(QStringLiteral("3.1 MB")), QStringLiteral("\u20663.1 MB\u2069"));
    EXPECT_TRUE(isolated({}).isEmpty());
    EXPECT_TRUE(isolated_ltr({}).isEmpty());
}

TEST(BidiText, AnElidedLatinNameEndsOnItsRightInsideArabic) {
    const QFontMetrics metrics(QApplication::font());
    const QString name = QStringLiteral("holiday clip number six.mp4");
    const QString shown = elided_name(metrics, name, metrics.horizontalAdvance(name) / 2);
    ASSERT_TRUE(shown.startsWith(kFirstStrongIsolate));
    ASSERT_TRUE(shown.endsWith(QStringLiteral("\u2026\u2069")));
    const QString prefix = QStringLiteral("\u0627\u0644\u0645\u0644\u0641 "); // "the file "
    const LaidOut line(prefix + shown, Qt::RightToLeft);
    const int ellipsis = prefix.size() + shown.size() - 2;
    EXPECT_GT(line.x(ellipsis), line.x(ellipsis - 1)) << "the ellipsis stands before the name";
    EXPECT_GT(line.x(ellipsis - 1), line.x(ellipsis - 2));
    // The Arabic word stays at the line's right.
    EXPECT_GT(line.x(1), line.x(ellipsis));
}

TEST(BidiText, AnArabicNameInsideAnEnglishLineReadsRightToLeftAndEndsOnItsLeft) {
    const QFontMetrics metrics(QApplication::font());
    const QString name =
        QStringLiteral("\u0645\u0642\u0637\u0639 \u0627\u0644\u0639\u0637\u0644\u0629 "
                       "\u0627\u0644\u0637\u0648\u064A\u0644.mp4");
    const QString shown = elided_name(metrics, name, metrics.horizontalAdvance(name) / 2);
    ASSERT_TRUE(shown.endsWith(QStringLiteral("\u2026\u2069")));
    const QString prefix = QStringLiteral("Open ");
    const LaidOut line(prefix + shown + QStringLiteral(" now"), Qt::LeftToRight);
    const int ellipsis = prefix.size() + shown.size() - 2;
    EXPECT_LT(line.x(ellipsis), line.x(prefix.size() + 3)) << "the ellipsis stands before the name";
    // "now" stays right of the name.
    EXPECT_GT(line.x(prefix.size() + shown.size() + 2), line.x(prefix.size() + 3));
}

TEST(BidiText, ANumberWithItsUnitKeepsItsOrderInsideArabic) {
    const QString arabic = QStringLiteral("\u0627\u0644\u062D\u062C\u0645 ");
    const QString size = isolated_ltr(QStringLiteral("3.1 MB"));
    const QString name = isolated(QStringLiteral("a.mp4"));
    const LaidOut line(arabic + size + QStringLiteral(" \u00B7 ") + name, Qt::RightToLeft);
    const int point = arabic.size() + 2, unit = arabic.size() + 5; // "." and "M"
    EXPECT_LT(line.x(point), line.x(unit)) << "\"MB\" left of the number";
    // The name follows the size in the reading order: to its left in a right-to-left line.
    const int name_point = arabic.size() + size.size() + 3 + 2;
    EXPECT_LT(line.x(name_point), line.x(point));
    EXPECT_TRUE(elided_name(QFontMetrics(QApplication::font()), QStringLiteral("x"), 0).isEmpty());
}

} // namespace
} // namespace vemo::gui
