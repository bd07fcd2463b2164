// Selection rules of the side-panel lists.
#include "montage/ui/panels/page_lists.h"

#include <QItemSelectionModel>
#include <QListWidget>
#include <QSignalBlocker>

#include <algorithm>

namespace vemo::gui {

std::vector<int> read_list_selection(QWidget* widget) {
    std::vector<int> rows;
    auto* list = qobject_cast<QListWidget*>(widget);
    if (!list || !list->selectionModel())
        return rows;
    for (const QModelIndex& index : list->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// The set is corrected before the widget is looked at, so the caller's selection is put right even
// when there is no list to show it in.
void sync_list_selection(QWidget* widget, std::set<int>& selection, int primary,
                         std::size_t count) {
    const auto inside = [count](int row) {
        return row >= 0 && static_cast<std::size_t>(row) < count;
    };
    std::erase_if(selection, [&](int row) { return !inside(row); });
    // With six rows, a set of 1 and 2 and primary 4 becomes just 4.
    if (!inside(primary))
        selection.clear();
    else if (!selection.contains(primary))
        selection = {primary};

    auto* list = qobject_cast<QListWidget*>(widget);
    QItemSelectionModel* model = list ? list->selectionModel() : nullptr;
    if (!model)
        return;
    // The list and its selection model emit signals separately, so both are silenced; otherwise
    // this write would look like a user's selection.
    const QSignalBlocker quiet_list(list);
    const QSignalBlocker quiet_model(model);
    QItemSelection rows;
    for (const int row : selection) {
        // The count comes from the caller, so the widget may hold fewer rows than the set names.
        if (row >= list->count())
            continue;
        const QModelIndex index = list->model()->index(row, 0);
        rows.select(index, index);
    }
    model->select(rows, QItemSelectionModel::ClearAndSelect);
    int focus = -1;
    if (selection.contains(primary))
        focus = primary;
    else if (!selection.empty())
        focus = *selection.rbegin();
    // NoUpdate moves the caret without disturbing the selection made just above.
    if (focus >= 0 && focus < list->count())
        // The current index is also where a later Shift-click extends from.
        model->setCurrentIndex(list->model()->index(focus, 0), QItemSelectionModel::NoUpdate);
    // With the model's signals blocked the view is not told of the change, so the repaint is
    // requested by hand.
    list->viewport()->update();
}

std::set<int> effective_selection(const std::set<int>& selection, int primary) {
    if (primary < 0)
        return {};
    if (selection.contains(primary))
        return selection;
    return {primary};
}

QString sanitize_list_text(QString text, std::size_t max) {
    for (QChar& c : text)
        if (c == QChar(0x0D) || c == QChar(0x0A))
            c = QChar(0x20);
    if (static_cast<std::size_t>(text.size()) <= max)
        return text;
    // With max 5 and a high surrogate at unit 4, only 4 units are kept. The ellipsis comes on top,
    // so the result can be max + 1 units long.
    qsizetype keep = static_cast<qsizetype>(max);
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

// A missing separator gives -1, so max picks the later of the two kinds. A path ending in a
// separator gives an empty name.
QString path_file_name(const QString& path) {
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return cut < 0 ? path : path.mid(cut + 1);
}

} // namespace vemo::gui
