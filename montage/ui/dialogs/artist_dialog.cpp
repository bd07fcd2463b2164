/*
 * Builds and runs a modal form that edits ArtistDrawingSettings. A template lays out the controls
 * by numeric id, and the same ids fetch them back for filling and wiring. The speed list and the
 * duration text follow each other, with the text as the value that counts: OK parses it and writes
 * the settings only if it is in range. Until then the settings are only read, so closing the
 * dialog any other way leaves them as they were.
 */
#include "montage/ui/dialogs/artist_dialog.h"

#include "montage/ui/dialogs/dialog_kit.h"
#include "montage/ui/dialogs/dialog_template.h"
#include "shell/ui_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <string>

namespace vemo::gui {
namespace {

using namespace dialog_style;

// Seconds by speed row; the order must match the four names added to combo 405.
constexpr double kPresets[4] = {90, 40, 20, 10};

// Gives up to six significant digits without trailing zeros: 90 becomes "90" and 12.5 stays
// "12.5".
QString number_text(double v) {
    return QString::fromStdString(fmt::format("{:g}", v));
}

// The ids and control classes here must agree with the static_casts in make_artist_drawing_dialog,
// which are not checked at run time.
DialogTemplate artist_template() {
    DialogTemplate t = make_dialog_template(QString(), 220, 104);
    add_dialog_item(t, kLeft, 8, 11, 66, 9, 403, kDialogStatic);
    add_dialog_item(t, kDropList, 78, 9, 134, 80, 400, kDialogComboBox);
    add_dialog_item(t, kLeft, 8, 29, 66, 9, 406, kDialogStatic);
    add_dialog_item(t, kDropList, 78, 27, 134, 80, 405, kDialogComboBox);
    add_dialog_item(t, kLeft, 8, 47, 66, 9, 404, kDialogStatic);
    add_dialog_item(t, kEdit, 78, 45, 50, 13, 401, kDialogEdit);
    add_dialog_item(t, kCheckBox, 78, 64, 134, 12, 402, kDialogButton);
    add_dialog_item(t, kDarkButton, 104, 84, 52, 14, 1, kDialogButton);
    add_dialog_item(t, kDarkButton, 160, 84, 52, 14, 2, kDialogButton);
    return t;
}

} // namespace

double read_artist_duration(const QString& text) {
    // The cut to 31 characters comes before the trim, so leading spaces use up part of that limit.
    const std::string bytes = text.left(31).trimmed().toStdString();
    // std::from_chars rejects a leading plus sign, so one is stepped over: " +2.5e1 s" is trimmed,
    // loses its plus and reads as 25. The decimal point is "." in every locale.
    const char* begin = bytes.data();
    if (!bytes.empty() && bytes[0] == '+')
        ++begin;
    double v = 0;
    const auto [end, error] = std::from_chars(begin, bytes.data() + bytes.size(), v);
    // from_chars also accepts "inf" and "nan", hence the finiteness test; a number too large for a
    // double arrives as an error and gives 0 too.
    if (error != std::errc() || end == begin || !std::isfinite(v))
        return 0;
    return v;
}

int speed_row_for_duration(double seconds) {
    // The presets lie at least 10 apart, so at most one can be within 0.001: 20.0005 gives row 2
    // and 25 gives -1.
    for (int row : {3, 2, 1, 0})
        if (std::abs(seconds - kPresets[row]) < 0.001)
            return row;
    return -1;
}

void select_speed_for_duration(QWidget* dialog, double seconds) {
    if (auto* speed = dialog ? dialog->findChild<QComboBox*>(QStringLiteral("405")) : nullptr)
        speed->setCurrentIndex(speed_row_for_duration(seconds));
}

QDialog* make_artist_drawing_dialog(QWidget* owner, montage::ArtistDrawingSettings& settings,
                                    std::function<void()> beep) {
    const DialogForm form = build_dialog(owner, artist_template(), true);
    QDialog* dialog = form.dialog;
    dialog->setWindowTitle(effect_text(49));
    // This dialog's labels are as light as its other texts.
    dialog->setStyleSheet(dialog->styleSheet() + QStringLiteral(" QLabel { color: #E8EAED; }"));
    for (const auto& [id, text] : {std::pair{403, 50}, {406, 58}, {404, 53}})
        static_cast<QLabel*>(form.item(id))->setText(effect_text(text));
    auto* style = static_cast<QComboBox*>(form.item(400));
    style->addItems({effect_text(51), effect_text(52)});
    style->setCurrentIndex(settings.coloured ? 1 : 0);
    auto* speed = static_cast<QComboBox*>(form.item(405));
    speed->addItems({effect_text(59), effect_text(60), effect_text(61), effect_text(62)});
    auto* duration = static_cast<QLineEdit*>(form.item(401));
    // The first text and row are set before the handlers below are connected, so filling the form
    // triggers neither of them.
    duration->setText(number_text(settings.duration));
    select_speed_for_duration(dialog, settings.duration);
    auto* fade = static_cast<QCheckBox*>(form.item(402));
    fade->setText(effect_text(54));
    fade->setChecked(settings.fade_background);
    auto* ok = static_cast<DarkDialogButton*>(form.item(1));
    auto* cancel = static_cast<DarkDialogButton*>(form.item(2));
    ok->setText(ui_text(TextId::ok));
    cancel->setText(ui_text(TextId::cancel));

    // Only a choice the user makes writes its preset: a selection that follows the typed value
    // must not rewrite the text being typed.
    QObject::connect(speed, &QComboBox::activated, dialog, [duration](int row) {
        if (row >= 0 && row <= 3)
            duration->setText(number_text(kPresets[row]));
    });
    // Picking row 2 writes "20", which comes back here and selects row 2 again. It ends there,
    // because setCurrentIndex does not emit activated. Typing "25" clears the selection.
    QObject::connect(duration, &QLineEdit::textChanged, dialog, [dialog](const QString& text) {
        select_speed_for_duration(dialog, read_artist_duration(text));
    });
    // With a direct connection from clicked to accept left in place, a refused duration would
    // close the dialog as well.
    QObject::disconnect(ok, &QAbstractButton::clicked, dialog, &QDialog::accept);
    QObject::connect(ok, &QAbstractButton::clicked, dialog, [=, &settings, beep = std::move(beep)] {
        const double d = read_artist_duration(duration->text());
        // Unreadable text reads as 0 and is refused by the same test as a duration that is too
        // short.
        if (d < 1 || d > 600) {
            if (beep)
                beep();
            else
                QApplication::beep();
            duration->setFocus(Qt::OtherFocusReason);
            return;
        }
        // The settings are written before accept, so they are already current when exec returns to
        // the caller.
        settings.duration = d;
        settings.coloured = style->currentIndex() == 1;
        settings.fade_background = fade->isChecked();
        dialog->accept();
    });
    style->setFocus(Qt::OtherFocusReason);
    return dialog;
}

bool show_artist_drawing_dialog(QWidget* owner, montage::ArtistDrawingSettings& settings,
                                std::function<void()> beep) {
    QDialog* dialog = make_artist_drawing_dialog(owner, settings, std::move(beep));
    const bool ok = dialog->exec() == QDialog::Accepted;
    // The dialog is deleted on either outcome, after its result has been taken, rather than
    // staying with the owner until that is destroyed.
    delete dialog;
    return ok;
}

} // namespace vemo::gui
