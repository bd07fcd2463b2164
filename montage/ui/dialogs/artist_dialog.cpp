#include "montage/ui/dialogs/artist_dialog.h"

#include "montage/ui/frame_helpers.h"
#include "shell/ui_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <string>

namespace vemo::gui {
namespace {

constexpr double kPresets[4] = {90, 40, 20, 10};

QString number_text(double v) {
    return QString::fromStdString(fmt::format("{:g}", v));
}

void follow_duration(QComboBox* speed, double seconds) {
    const QSignalBlocker quiet(speed);
    speed->setCurrentIndex(speed_row_for_duration(seconds));
}

} // namespace

double read_artist_duration(const QString& text) {
    const std::string bytes = text.left(31).trimmed().toStdString();
    const char* begin = bytes.data();
    if (!bytes.empty() && bytes[0] == '+')
        ++begin;
    double v = 0;
    const auto [end, error] = std::from_chars(begin, bytes.data() + bytes.size(), v);
    if (error != std::errc() || end == begin || !std::isfinite(v))
        return 0;
    return v;
}

int speed_row_for_duration(double seconds) {
    for (int row : {3, 2, 1, 0})
        if (std::abs(seconds - kPresets[row]) < 0.001)
            return row;
    return -1;
}

QDialog* make_artist_drawing_dialog(QWidget* owner, montage::ArtistDrawingSettings& settings) {
    auto* dialog = new QDialog(owner);
    dialog->setWindowTitle(effect_text(49));
    dialog->setLayoutDirection(ui_is_rtl() ? Qt::RightToLeft : Qt::LeftToRight);
    auto* grid = new QGridLayout(dialog);
    const auto label = [&](int id, int text, int row) {
        auto* l = new QLabel(effect_text(text), dialog);
        l->setObjectName(QString::number(id));
        grid->addWidget(l, row, 0);
    };
    label(403, 50, 0);
    auto* style = new QComboBox(dialog);
    style->setObjectName(QStringLiteral("400"));
    style->addItems({effect_text(51), effect_text(52)});
    style->setCurrentIndex(settings.coloured ? 1 : 0);
    grid->addWidget(style, 0, 1);
    label(406, 58, 1);
    auto* speed = new QComboBox(dialog);
    speed->setObjectName(QStringLiteral("405"));
    speed->addItems({effect_text(59), effect_text(60), effect_text(61), effect_text(62)});
    grid->addWidget(speed, 1, 1);
    label(404, 53, 2);
    auto* duration = new QLineEdit(number_text(settings.duration), dialog);
    duration->setObjectName(QStringLiteral("401"));
    grid->addWidget(duration, 2, 1);
    auto* fade = new QCheckBox(effect_text(54), dialog);
    fade->setObjectName(QStringLiteral("402"));
    fade->setChecked(settings.fade_background);
    grid->addWidget(fade, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(ui_text(345), dialog);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(ui_text(6), dialog);
    cancel->setObjectName(QStringLiteral("2"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 4, 0, 1, 2);
    follow_duration(speed, settings.duration);
    apply_dark_dialog_theme(dialog);

    QObject::connect(speed, &QComboBox::currentIndexChanged, dialog, [duration](int row) {
        if (row >= 0 && row <= 3)
            duration->setText(number_text(kPresets[row]));
    });
    QObject::connect(duration, &QLineEdit::textChanged, dialog, [speed](const QString& text) {
        follow_duration(speed, read_artist_duration(text));
    });
    QObject::connect(ok, &QPushButton::clicked, dialog, [=, &settings] {
        const double d = read_artist_duration(duration->text());
        if (d < 1 || d > 600) {
            QApplication::beep();
            duration->setFocus(Qt::OtherFocusReason);
            duration->selectAll();
            return;
        }
        settings.duration = d;
        settings.coloured = style->currentIndex() == 1;
        settings.fade_background = fade->isChecked();
        dialog->accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return dialog;
}

bool show_artist_drawing_dialog(QWidget* owner, montage::ArtistDrawingSettings& settings) {
    QDialog* dialog = make_artist_drawing_dialog(owner, settings);
    const bool ok = dialog->exec() == QDialog::Accepted;
    delete dialog;
    return ok;
}

} // namespace vemo::gui
