// The list rules on their own: one-line row texts, the selection put back after a refill (with
// a real list box: rows, caret and the Shift-click anchor), and the rows a command acts on.
#include "montage/ui/panels/page_lists.h"

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vemo::gui {
namespace {

QString repeat(const char* piece, int n) {
    QString out;
    for (int i = 0; i < n; ++i)
        out += QString::fromUtf8(piece);
    return out;
}

TEST(PanelsLists, SanitizeListText) {
    const QString ellipsis(QChar(0x2026));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    struct Case {
        QString text;
        std::size_t max;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("a\r\nb\nc\rd"), 28, QStringLiteral("a  b c d")},
        {repeat("x", 40), 26, repeat("x", 26) + ellipsis},
        {repeat("x", 26), 26, repeat("x", 26)},
        {repeat("x", 27), 26, repeat("x", 26) + ellipsis},
        {QString(), 26, QString()},
        // An emoji counts two: thirteen fill 26 exactly, a fourteenth is cut.
        {repeat("\xF0\x9F\x98\x80", 13), 26, repeat("\xF0\x9F\x98\x80", 13)},
        {repeat("\xF0\x9F\x98\x80", 14), 26, repeat("\xF0\x9F\x98\x80", 13) + ellipsis},
        {repeat("x", 24) + emoji + emoji, 26, repeat("x", 24) + emoji + ellipsis},
        // A cut through the middle of a pair drops the whole pair, never half of it.
        {repeat("x", 25) + emoji + QStringLiteral("y"), 26, repeat("x", 25) + ellipsis},
        {QStringLiteral("line one\nline two is long"), 8, QStringLiteral("line one") + ellipsis},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sanitize_list_text(c.text, c.max), c.expected)
            << c.text.toStdString() << " max " << c.max;
}

TEST(PanelsLists, EffectiveSelection) {
    struct Case {
        std::set<int> selection;
        int primary;
        std::set<int> expected;
    };
    const Case cases[] = {
        {{1, 2, 3}, 2, {1, 2, 3}},
        {{1, 3}, 2, {2}}, // the primary outside the set: only the primary
        {{}, 0, {0}},
        {{1, 2}, -1, {}},
        {{}, -1, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(effective_selection(c.selection, c.primary), c.expected) << c.primary;
}

TEST(PanelsLists, SyncListSelectionPutsBackRowsCaretAndAnchor) {
    struct Case {
        std::set<int> selection;
        int primary;
        std::size_t count;
        std::set<int> expected;
        int caret;
    };
    const Case cases[] = {
        {{0, 2, 4}, 2, 5, {0, 2, 4}, 2},
        {{0, 2, 4}, 3, 5, {3}, 3},       // the primary left the set: it alone
        {{0, 2, 7, 9}, 2, 5, {0, 2}, 2}, // rows past the end go
        {{1, 2}, 6, 5, {}, -1},          // the primary is gone: nothing
        {{1, 2}, -1, 5, {}, -1},
        {{}, 0, 0, {}, -1},
    };
    for (const Case& c : cases) {
        QListWidget list;
        list.setSelectionMode(QAbstractItemView::ExtendedSelection);
        for (std::size_t i = 0; i < c.count; ++i)
            list.addItem(QString::number(i));
        // Something else selected before, as a previous fill leaves it.
        if (c.count > 1)
            list.item(1)->setSelected(true);
        int signals_seen = 0;
        QObject::connect(&list, &QListWidget::itemSelectionChanged, [&] { ++signals_seen; });
        std::set<int> selection = c.selection;
        sync_list_selection(&list, selection, c.primary, c.count);
        EXPECT_EQ(selection, c.expected) << c.primary;
        const std::vector<int> rows = read_list_selection(&list);
        EXPECT_EQ(std::set<int>(rows.begin(), rows.end()), c.expected) << c.primary;
        EXPECT_EQ(signals_seen, 0) << "a refill is not a user selection";
        if (c.caret >= 0)
            EXPECT_EQ(list.currentRow(), c.caret) << c.primary;
    }

    // Without a list only the set is brought in line.
    std::set<int> alone{0, 5};
    sync_list_selection(nullptr, alone, 0, 3);
    EXPECT_EQ(alone, (std::set<int>{0}));
    EXPECT_TRUE(read_list_selection(nullptr).empty());
}

TEST(PanelsLists, AShiftClickExtendsFromThePutBackPrimary) {
    QListWidget list;
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (int i = 0; i < 8; ++i)
        list.addItem(QString::number(i));
    list.resize(200, 400);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    std::set<int> selection{2};
    sync_list_selection(&list, selection, 2, 8);
    const QRect row5 = list.visualItemRect(list.item(5));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ShiftModifier, row5.center());
    EXPECT_EQ(read_list_selection(&list), (std::vector<int>{2, 3, 4, 5}));
}

TEST(PanelsLists, PathFileName) {
    EXPECT_EQ(path_file_name(QStringLiteral("C:\\media\\a.mp4")), QStringLiteral("a.mp4"));
    EXPECT_EQ(path_file_name(QStringLiteral("/media/b c.wav")), QStringLiteral("b c.wav"));
    EXPECT_EQ(path_file_name(QStringLiteral("plain")), QStringLiteral("plain"));
}

} // namespace
} // namespace vemo::gui
