// The montage editor tools' commands inside a modal dialog. A window command that opens one runs
// the dialog's own loop; the d: commands after it then act in the dialog from a timer inside that
// loop, and the script goes on with the first other command once the dialog has closed:
//   d:click <id>            clicks button <id>
//   d:type <id> <text>      replaces the text of edit <id>
//   d:keys <id> <text>      tabs to <id> (an edit's text selected) and types <text> key by key
//   d:choose <id> <i>       picks row <i> of combo <id> (a list: clicks the row)
//   d:tick <id> <row>       clicks row <row> of list <id>
//   d:at <id> <x> <y>       clicks item <id> there; d:dat double-clicks
//   d:slide <id> <pos>      drags the thumb of slider <id> to <pos> and lets it go
//   d:key <sequence> [<id>] presses the key (QKeySequence text) on <id>, else on the focus
//   d:panel                 "dialog: <caption>", then per named item
//                           "ctl\t<id>\t<shown>\t<enabled>\t<x y w h>\t<value>" and per list row
//                           "row\t<list>\t<i>\t<selected>\t<text>"
// Items are found by object name. Values: an edit's text; a check box "0|1 <text>"; a combo
// "<index> <text>"; a slider its position; anything else its text. A d: command with no dialog
// open, or a dialog left without an answer for 10 s (it is then cancelled), fails the script.
// User-interface thread only.
#pragma once

#include "montage/ui/controls/frame_helpers.h"
#include "testing/gui/montage_script.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vemo::tools {

inline bool is_dialog_verb(const std::string& verb) {
    return verb.size() > 2 && verb.compare(0, 2, "d:") == 0;
}

inline QWidget* dialog_item(QWidget& dialog, const std::string& id) {
    return dialog.findChild<QWidget*>(QString::fromStdString(id));
}

inline void print_dialog_panel(QWidget& dialog) {
    std::printf("dialog: %s\n", dialog.windowTitle().toUtf8().constData());
    const QList<QWidget*> items = dialog.findChildren<QWidget*>();
    for (QWidget* item : items) {
        const QString id = item->objectName();
        if (id.isEmpty() || id.startsWith(QLatin1String("qt_")))
            continue;
        QString value;
        if (auto* check = qobject_cast<QCheckBox*>(item))
            value = QStringLiteral("%1 %2").arg(check->isChecked() ? 1 : 0).arg(check->text());
        else if (auto* combo = qobject_cast<QComboBox*>(item))
            value = QStringLiteral("%1 %2").arg(combo->currentIndex()).arg(combo->currentText());
        else if (auto* slider = qobject_cast<QSlider*>(item))
            value = QString::number(slider->sliderPosition());
        else
            value = vemo::gui::get_window_text(item);
        value.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), ' ');
        const QRect g = item->geometry();
        std::printf("ctl\t%s\t%d\t%d\t%d %d %d %d\t%s\n", id.toUtf8().constData(),
                    item->isVisible() ? 1 : 0, item->isEnabled() ? 1 : 0, g.x(), g.y(), g.width(),
                    g.height(), value.toUtf8().constData());
    }
    for (QWidget* item : items)
        if (auto* list = qobject_cast<QListWidget*>(item); list && !list->objectName().isEmpty())
            for (int i = 0; i < list->count(); ++i)
                std::printf("row\t%s\t%d\t%d\t%s\n", list->objectName().toUtf8().constData(), i,
                            list->item(i)->isSelected() ? 1 : 0,
                            list->item(i)->text().toUtf8().constData());
    std::fflush(stdout);
}

// A real click on a list row, scrolled into view first.
inline void click_list_row(QListWidget& list, int row, bool twice = false) {
    QListWidgetItem* item = list.item(row);
    if (!item) {
        std::fprintf(stderr, "no row %d in list %s\n", row, list.objectName().toUtf8().constData());
        return;
    }
    list.scrollToItem(item);
    const QPoint at = list.visualItemRect(item).center();
    if (twice)
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
    else
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
}

// Runs one d: command in `dialog`; failures to find an item are told on standard error.
inline void run_dialog_command(QWidget& dialog, const std::string& verb, const std::string& arg) {
    const auto [first, rest] = split_verb(arg);
    if (verb == "d:panel") {
        print_dialog_panel(dialog);
        return;
    }
    if (verb == "d:key") {
        const QKeySequence sequence = QKeySequence::fromString(QString::fromStdString(first));
        QWidget* target = rest.empty() ? QApplication::focusWidget() : dialog_item(dialog, rest);
        if (!target || (rest.empty() && !dialog.isAncestorOf(target)))
            target = &dialog;
        if (sequence.isEmpty()) {
            std::fprintf(stderr, "d:key: cannot read %s\n", first.c_str());
            return;
        }
        const QKeyCombination key = sequence[0];
        QTest::keyClick(target, key.key(), key.keyboardModifiers());
        return;
    }
    QWidget* item = dialog_item(dialog, first);
    if (!item) {
        std::fprintf(stderr, "%s: no item %s in the dialog\n", verb.c_str(), first.c_str());
        return;
    }
    auto* list = qobject_cast<QListWidget*>(item);
    auto* combo = qobject_cast<QComboBox*>(item);
    if (verb == "d:click") {
        if (!qobject_cast<QAbstractButton*>(item))
            std::fprintf(stderr, "d:click: %s is no button\n", first.c_str());
        else
            QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
    } else if (verb == "d:at" || verb == "d:dat") {
        int x = 0, y = 0;
        if (std::sscanf(rest.c_str(), "%d %d", &x, &y) != 2) {
            std::fprintf(stderr, "%s: no position\n", verb.c_str());
            return;
        }
        // A scrolled view takes its clicks on the viewport, as the screen would deliver them.
        QWidget* target = item;
        if (auto* view = qobject_cast<QAbstractScrollArea*>(item))
            target = view->viewport();
        const QPoint at = target->mapFrom(item, QPoint(x, y));
        if (verb == "d:at")
            QTest::mouseClick(target, Qt::LeftButton, {}, at);
        else
            QTest::mouseDClick(target, Qt::LeftButton, {}, at);
    } else if (verb == "d:tick") {
        if (!list)
            std::fprintf(stderr, "d:tick: %s is no list\n", first.c_str());
        else
            click_list_row(*list, std::atoi(rest.c_str()));
    } else if (verb == "d:choose") {
        const int index = std::atoi(rest.c_str());
        if (list) {
            click_list_row(*list, index);
        } else if (combo) {
            combo->setFocus(Qt::MouseFocusReason);
            combo->showPopup();
            pump(0);
            // As a click in the drop list: the list closes, then the choice is reported.
            combo->setCurrentIndex(index);
            combo->hidePopup();
            emit combo->activated(index);
        } else {
            std::fprintf(stderr, "d:choose: %s is no combo or list\n", first.c_str());
        }
    } else if (verb == "d:type" || verb == "d:keys") {
        auto* line = qobject_cast<QLineEdit*>(item);
        auto* plain = qobject_cast<QPlainTextEdit*>(item);
        if (!line && !plain && !(combo && combo->isEditable())) {
            std::fprintf(stderr, "%s: %s is no edit\n", verb.c_str(), first.c_str());
            return;
        }
        const QString text = QString::fromStdString(rest);
        if (verb == "d:keys") {
            // As Tab reaches it: an edit's text is selected, so the keys replace it.
            item->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : item,
                             text);
        } else {
            item->setFocus(Qt::MouseFocusReason);
            if (line)
                line->setText(text);
            else if (plain)
                plain->setPlainText(text);
            else
                combo->setEditText(text);
        }
    } else if (verb == "d:slide") {
        auto* slider = qobject_cast<QSlider*>(item);
        if (!slider) {
            std::fprintf(stderr, "d:slide: %s is no slider\n", first.c_str());
            return;
        }
        // What a thumb drag reports: pressed, moved while tracking, released.
        slider->setSliderDown(true);
        slider->setSliderPosition(std::atoi(rest.c_str()));
        slider->setSliderDown(false);
    } else {
        std::fprintf(stderr, "unknown dialog command %s\n", verb.c_str());
    }
}

enum class DialogStep { run, skip, stop };

// Feeds a script's d: commands to the modal dialogs its other commands open. The script runner
// asks take() before each step, in order; the d: steps are run here, from a timer that keeps
// ticking inside every modal loop (nested ones too: each tick arms the next before it acts).
class DialogCommands : public QObject {
public:
    static constexpr int kTickMs = 25;
    // A new dialog gets this long to show and paint before the first command reaches it.
    static constexpr int kSettleMs = 100;
    static constexpr int kAnswerMs = 10000;

    DialogCommands(std::vector<std::string> steps, bool& failed)
        : steps_(std::move(steps)), failed_(failed) {
        QTimer::singleShot(kTickMs, this, [this] { tick(); });
    }

    // Called when a dialog is open and no d: step is left for it, with how long it has waited;
    // by default a dialog is cancelled after 10 s and the script fails.
    std::function<void(QWidget& dialog, qint64 waited_ms)> on_waiting;

    // For the script's next step: run it (a window command), skip it (it ran in a dialog) or stop
    // (the script has failed).
    DialogStep take(const std::string& step) {
        const std::size_t index = seen_++;
        if (failed_)
            return DialogStep::stop;
        if (index < next_)
            return DialogStep::skip;
        next_ = index + 1;
        const auto [verb, arg] = split_verb(step);
        if (!is_dialog_verb(verb))
            return DialogStep::run;
        // A dialog that does not block (shown, not run) still takes its commands.
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            run_dialog_command(*dialog, verb, arg);
            pump(0);
            return DialogStep::skip;
        }
        std::printf("error: %s: no dialog is open\n", verb.c_str());
        failed_ = true;
        return DialogStep::stop;
    }

private:
    void tick() {
        QTimer::singleShot(kTickMs, this, [this] { tick(); });
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible()) {
            current_ = nullptr;
            return;
        }
        if (dialog != current_) {
            current_ = dialog;
            shown_.start();
            waiting_.invalidate();
        }
        if (failed_) {
            cancel(*dialog);
            return;
        }
        if (shown_.elapsed() < kSettleMs)
            return;
        if (next_ < steps_.size()) {
            const auto [verb, arg] = split_verb(steps_[next_]);
            if (is_dialog_verb(verb)) {
                ++next_;
                waiting_.invalidate();
                run_dialog_command(*dialog, verb, arg);
                std::fflush(stdout);
                return;
            }
        }
        if (!waiting_.isValid())
            waiting_.start();
        if (on_waiting) {
            on_waiting(*dialog, waiting_.elapsed());
        } else if (waiting_.elapsed() >= kAnswerMs && qobject_cast<QDialog*>(dialog)) {
            // Render progress popups are modal too; they end by themselves.
            std::printf("error: no answer to the dialog \"%s\" within 10 s\n",
                        dialog->windowTitle().toUtf8().constData());
            failed_ = true;
            cancel(*dialog);
        }
    }

    static void cancel(QWidget& dialog) {
        if (auto* d = qobject_cast<QDialog*>(&dialog))
            d->reject();
    }

    std::vector<std::string> steps_;
    bool& failed_;
    std::size_t seen_ = 0; // steps the runner asked about
    std::size_t next_ = 0; // the first step not run yet
    QPointer<QWidget> current_;
    QElapsedTimer shown_, waiting_;
};

} // namespace vemo::tools
