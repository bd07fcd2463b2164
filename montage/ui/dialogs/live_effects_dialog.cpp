/*
 * Builds a modal dialog for picking overlay effects and paints the animated tile at its top.
 * Ticks, levels and colour all end up in the caller's LiveEffectsDialogState, which the widgets'
 * handlers and the preview painter share by reference. A change is first read back into that state
 * and then triggers a repaint, and a timer asks for further repaints so that the effects move. The
 * list is filled with its id table and preselected before its handlers are connected, so building
 * the dialog does not run them.
 */
#include "montage/ui/dialogs/live_effects_dialog.h"

#include "montage/graphics/live_effects.h"
#include "montage/ui/dialogs/dialog_kit.h"
#include "montage/ui/dialogs/dialog_template.h"
#include "shell/ui_text.h"

#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace vemo::gui {
namespace {

using namespace dialog_style;

// The number before each item's kind is its id. The code below finds widgets by that id through
// form.item, so renumbering one here means changing the lookups too.
DialogTemplate live_effects_template() {
    DialogTemplate t = make_dialog_template(QString(), 372, 290);
    add_dialog_item(t, kOwnerDraw, 8, 6, 356, 120, 300, kDialogStatic);
    add_dialog_item(t, kLeft, 8, 136, 78, 9, 314, kDialogStatic);
    add_dialog_item(t, kLeft, 8, 148, 78, 40, 321, kDialogStatic);
    add_dialog_item(t, kTickList, 90, 134, 274, 114, 315, kDialogListBox);
    add_dialog_item(t, kLeft, 8, 256, 78, 9, 316, kDialogStatic);
    add_dialog_item(t, kDropList, 90, 254, 62, 80, 317, kDialogComboBox);
    add_dialog_item(t, kRight, 156, 256, 40, 9, 318, kDialogStatic);
    add_dialog_item(t, kDropList, 200, 254, 62, 80, 319, kDialogComboBox);
    add_dialog_item(t, kDarkButton, 272, 253, 92, 14, 320, kDialogButton);
    add_dialog_item(t, kDarkButton, 256, 272, 52, 14, 1, kDialogButton);
    add_dialog_item(t, kDarkButton, 312, 272, 52, 14, 2, kDialogButton);
    return t;
}

// Rebuilds the id list from the ticked rows instead of patching it, so unticked effects drop out.
// A row is only a position in a filtered list and has to go through row_effects to become an
// effect id; rows beyond that table are skipped. Strength and speed are read even when the list is
// not found.
void read_choice(const DialogForm& form, LiveEffectsDialogState& state) {
    auto* list = qobject_cast<QListWidget*>(form.item(315));
    if (list) {
        state.choice.ids.clear();
        for (int row : ticked_rows(list))
            if (static_cast<std::size_t>(row) < state.row_effects.size())
                state.choice.ids.push_back(state.row_effects[static_cast<std::size_t>(row)]);
    }
    state.choice.strength = effect_level_of(qobject_cast<QComboBox*>(form.item(317)));
    state.choice.speed = effect_level_of(qobject_cast<QComboBox*>(form.item(319)));
}

} // namespace

double live_effects_preview_time() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    // Taking the remainder before dividing keeps the result from 0 to 599.999, however long the
    // clock has been running: 1234567 ms leaves 34567 and gives 34.567. The value jumps back to 0
    // every ten minutes.
    return static_cast<double>(ms % 600000) / 1000.0;
}

void draw_live_effects_preview(QPainter& painter, const QRect& rect,
                               const LiveEffectsChoice& choice, double t) {
    // At least one pixel each way, so that an empty rect still gives an image that can be painted
    // on.
    const int w = std::max(1, rect.width()), h = std::max(1, rect.height());
    QImage tile(w, h, QImage::Format_ARGB32_Premultiplied);
    {
        // The inner block ends this painter before the tile is drawn onto the target.
        QPainter g(&tile);
        g.setRenderHint(QPainter::Antialiasing, true);
        QLinearGradient sky(0, 0, 0, h);
        sky.setColorAt(0, QColor(0x1B, 0x2A, 0x4A));
        sky.setColorAt(1, QColor(0xC9, 0x7B, 0x5A));
        // A new QImage has undefined pixels, so this fill must cover the whole tile before
        // anything is blended over it.
        g.fillRect(QRect(0, 0, w, h), sky);
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(0x14, 0x18, 0x22));
        // Both ellipses run past the bottom edge and the image cuts them off, leaving just the
        // tops as hills. With a height of 100, this one spans 72 to 132 and the next 66 to 136.
        g.drawEllipse(QRectF(-0.2 * w, 0.72 * h, 0.8 * w, 0.6 * h));
        g.drawEllipse(QRectF(0.35 * w, 0.66 * h, 0.9 * w, 0.7 * h));
        montage::draw_live_effects(g, QRectF(0, 0, w, h), choice, t, 10.0);
    }
    painter.drawImage(rect.topLeft(), tile);
}

QDialog* make_live_effects_dialog(QWidget* owner, LiveEffectsDialogState& state,
                                  LiveEffectsColourPicker pick_colour) {
    DialogForm form = build_dialog(owner, live_effects_template(), true);
    QDialog* dialog = form.dialog;
    dialog->setWindowTitle(effect_text(31));
    form.set_label(314, effect_text(31));
    form.set_label(321, effect_text(42));
    form.set_label(316, effect_text(32));
    form.set_label(318, effect_text(33));
    auto* ok = static_cast<DarkDialogButton*>(form.item(1));
    auto* cancel = static_cast<DarkDialogButton*>(form.item(2));
    auto* colour = static_cast<DarkDialogButton*>(form.item(320));
    ok->setText(ui_text(TextId::ok));
    cancel->setText(ui_text(TextId::cancel));

    auto* list = qobject_cast<QListWidget*>(form.item(315));
    // The state may come from an earlier run, so the table is emptied first. Row n of the list and
    // entry n of row_effects must always be added together.
    state.row_effects.clear();
    for (int id = 0; id <= 30; ++id)
        if (montage::is_overlay_live_effect(id)) {
            state.row_effects.push_back(id);
            list->addItem(effect_text(id));
        }
    // Works from rows to ids, so an id in the choice without a row here ticks nothing and is
    // dropped by the read further down.
    for (int row = 0; row < list->count(); ++row) {
        const int id = state.row_effects[static_cast<std::size_t>(row)];
        const auto& ids = state.choice.ids;
        list->item(row)->setSelected(std::find(ids.begin(), ids.end(), id) != ids.end());
    }
    fill_effect_level_combo(qobject_cast<QComboBox*>(form.item(317)), 34, state.choice.strength);
    fill_effect_level_combo(qobject_cast<QComboBox*>(form.item(319)), 37, state.choice.speed);
    // What the dialog shows is what the state holds from the start (out-of-range values and
    // camera motions included).
    read_choice(form, state);

    auto* preview = static_cast<DialogPaintArea*>(form.item(300));
    // Reads the choice through the reference at each paint, so an update() is enough to show a
    // change.
    preview->painter = [&state](QPainter& p, const QRect& r) {
        draw_live_effects_preview(p, r, state.choice, live_effects_preview_time());
    };

    // The form is captured by value because the local one is gone once this function returns.
    const auto changed = [form, &state, preview] {
        read_choice(form, state);
        preview->update();
    };
    // Connected after the preselection above; earlier, the first tick would have read a
    // half-filled list back into the choice and lost the other ids.
    QObject::connect(list, &QListWidget::itemSelectionChanged, dialog, changed);
    for (int id : {317, 319})
        QObject::connect(qobject_cast<QComboBox*>(form.item(id)), &QComboBox::currentIndexChanged,
                         dialog, changed);
    // This dialog's colour button always reads "Custom colour"; its swatch tells the state.
    make_effect_colour_button(
        colour, state.choice, std::move(pick_colour), [](bool) { return effect_text(41); },
        [preview] { preview->update(); });
    QObject::connect(ok, &QAbstractButton::clicked, dialog,
                     [form, &state] { read_choice(form, state); });

    // 40 ms gives about 25 repaints a second. The dialog is the timer's parent, so both go
    // together.
    auto* timer = new QTimer(dialog);
    timer->setInterval(40);
    QObject::connect(timer, &QTimer::timeout, dialog, [dialog, preview] {
        if (dialog->isVisible())
            preview->update();
    });
    timer->start();
    return dialog;
}

bool show_live_effects_dialog(QWidget* owner, LiveEffectsDialogState& state,
                              LiveEffectsColourPicker pick_colour) {
    QDialog* dialog = make_live_effects_dialog(owner, state, std::move(pick_colour));
    // The result is taken before the dialog is deleted; deleting it also ends the handlers that
    // refer to the caller's state.
    const bool ok = dialog->exec() == QDialog::Accepted;
    delete dialog;
    return ok;
}

} // namespace vemo::gui
