/*
 * Turns a table of items in dialog units into a live QDialog. Callers start with
 * make_dialog_template, append items, then pass the template to build_dialog, which lets make_item
 * choose a widget from the class name, atom and style bits. Each rectangle is then converted to
 * pixels and, if needed, mirrored before the widget gets its geometry, and only after that is list
 * and button behaviour attached. The returned form finds widgets by item id.
 */
#include "montage/ui/dialogs/dialog_template.h"

#include "montage/ui/controls/frame_helpers.h"
#include "montage/ui/dialogs/dialog_kit.h"
#include "shell/ui_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>

#include <algorithm>

namespace vemo::gui {
namespace {

// The low four bits pick the variety within one atom, so they mean nothing until the atom is
// known: 0x3 is a check box among buttons.
constexpr std::uint32_t kTypeMask = 0xF;
// The multi-line and multiple-selection bits lie inside the type mask, so each is tested only
// under its own atom.
constexpr std::uint32_t kMultiColumn = 0x200, kMultipleSelection = 0x8, kMultiLine = 0x4,
                        kReadOnly = 0x800;

QWidget* make_item(const DialogItem& item, QDialog* dialog) {
    const std::uint32_t type = item.style & kTypeMask;
    // The class name is checked before the atom; a name other than this one falls through to the
    // atom.
    if (!item.class_name.isEmpty() && item.class_name == QLatin1String("msctls_trackbar32"))
        return new QSlider(Qt::Horizontal, dialog);
    switch (item.atom) {
    case kDialogButton:
        if (type == 0xB)
            return new DarkDialogButton(item.id, dialog);
        if (type == 0x3)
            return new QCheckBox(dialog);
        {
            auto* button = new QPushButton(dialog);
            button->setDefault(type == 0x1);
            // A push button in a dialog is otherwise auto-default and would take over Enter when
            // focused.
            button->setAutoDefault(false);
            return button;
        }
    case kDialogEdit:
        if (item.style & kMultiLine)
            return new QPlainTextEdit(dialog);
        {
            auto* edit = new QLineEdit(dialog);
            edit->setReadOnly(item.style & kReadOnly);
            return edit;
        }
    case kDialogStatic:
        // Matches both owner-drawn static styles, as 0xD and 0x10D share the same low four bits.
        if (type == 0xD)
            return new DialogPaintArea(dialog);
        {
            auto* label = new QLabel(dialog);
            // Right-aligned labels follow the reading direction, as the mirrored layout does.
            label->setAlignment((type == 0x2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
            // A text line is 8 dialog units high, so labels of up to 12 units stay on one line and
            // taller ones wrap.
            label->setWordWrap(item.rect.height() > 12);
            return label;
        }
    case kDialogListBox: {
        auto* list = new QListWidget(dialog);
        // Only marks the list here, since make_tick_list needs a width and the geometry is not set
        // yet; build_dialog acts on the mark.
        if ((item.style & kMultiColumn) && (item.style & kMultipleSelection))
            list->setProperty("vemo-tick-list", true);
        return list;
    }
    case kDialogComboBox:
        return new QComboBox(dialog);
    default:
        return new QWidget(dialog);
    }
}

} // namespace

DialogTemplate make_dialog_template(const QString& caption, int cx, int cy) {
    DialogTemplate t;
    t.caption = caption;
    t.size = QSize(cx, cy);
    t.right_to_left = ui_is_rtl();
    return t;
}

void add_dialog_item(DialogTemplate& t, std::uint32_t style, int x, int y, int cx, int cy, int id,
                     std::uint16_t atom) {
    add_dialog_item_by_class(t, QString(), style, x, y, cx, cy, id, atom);
}

void add_dialog_item_by_class(DialogTemplate& t, const QString& class_name, std::uint32_t style,
                              int x, int y, int cx, int cy, int id, std::uint16_t atom) {
    // Items are created in this order, which also gives the default tab order.
    t.items.push_back({style, QRect(x, y, cx, cy), id, atom, class_name});
}

QSize dialog_base_units() {
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSize(9);
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Dividing by 26, adding one and halving rounds the average of 52 letters: a total of 364
    // gives 7, and 390 (7.5 each) gives 8.
    return {(letters / 26 + 1) / 2, metrics.height()};
}

QRect dialog_units_to_pixels(const QRect& units, QSize base) {
    // Multiplying first loses less to integer division: with a base width of 7, x = 7 gives 49 / 4
    // = 12, while dividing first would give 7.
    return {units.x() * base.width() / 4, units.y() * base.height() / 8,
            units.width() * base.width() / 4, units.height() * base.height() / 8};
}

QRect mirror_in(const QRect& r, int client_width) {
    // Both values must be in the same unit. In a width of 350, x = 12 and width 87 move to x =
    // 251, leaving the same 12 on the right.
    return {client_width - r.x() - r.width(), r.y(), r.width(), r.height()};
}

void DialogForm::set_label(int id, const QString& text) const {
    if (auto* label = qobject_cast<QLabel*>(item(id)))
        label->setText(text);
}

DialogForm build_dialog(QWidget* owner, const DialogTemplate& t, bool dark) {
    DialogForm form;
    auto* dialog = new QDialog(owner);
    form.dialog = dialog;
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint);
    dialog->setWindowTitle(t.caption);
    dialog->setLayoutDirection(t.right_to_left ? Qt::RightToLeft : Qt::LeftToRight);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSize(9);
    // Set before the items are made, because the combo height below comes from a size hint that
    // depends on the font.
    dialog->setFont(font);
    const QSize base = dialog_base_units();
    const QSize client = dialog_units_to_pixels(QRect(QPoint(), t.size), base).size();
    dialog->setFixedSize(client);
    for (const DialogItem& item : t.items) {
        QWidget* widget = make_item(item, dialog);
        widget->setObjectName(QString::number(item.id));
        // Converted before mirroring, so the subtraction uses the same rounded pixel sizes as the
        // client width.
        QRect r = dialog_units_to_pixels(item.rect, base);
        if (t.right_to_left)
            r = mirror_in(r, client.width());
        // A drop list's height in a template counts its open list; the closed box is one row.
        if (qobject_cast<QComboBox*>(widget))
            r.setHeight(std::min(r.height(), widget->sizeHint().height()));
        // Must come before make_tick_list, which derives its column width from the list's width.
        widget->setGeometry(r);
        if (widget->property("vemo-tick-list").toBool())
            make_tick_list(static_cast<QListWidget*>(widget));
        // Covers check boxes and dark buttons as well as push buttons, so ids 1 and 2 close the
        // dialog on whichever of these carries them.
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (item.id == 1)
                QObject::connect(button, &QAbstractButton::clicked, dialog, &QDialog::accept);
            else if (item.id == 2)
                QObject::connect(button, &QAbstractButton::clicked, dialog, &QDialog::reject);
        }
        // With a repeated id the last item wins the lookup; the earlier widget still exists in the
        // dialog.
        form.items[item.id] = widget;
    }
    if (dark) {
        apply_dark_dialog_theme(dialog);
        dialog->setStyleSheet(QStringLiteral(
            "QDialog { background: #1B1D21; } QLabel { color: #9BA3AD; background: #1B1D21; }"
            " QListWidget { background: #2B2F35; color: #E8EAED; border: 1px solid #464B53; }"));
    }
    // Without an owner the primary screen is used, and with no screen at all the dialog is not
    // moved.
    QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        dialog->move(area.center() - QPoint(client.width() / 2, client.height() / 2));
    }
    return form;
}

} // namespace vemo::gui
