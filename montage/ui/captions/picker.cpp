// The speech-to-text model picker: a page over the whole editor with the speech models as rows,
// the translation and device choices, the download bar or start button, Cancel, the models
// folder link and a close box. It paints itself and takes the mouse and keys; its two combos are
// the editor's dark combos.
#include "montage/ui/captions/picker.h"
#include "montage/ui/captions/room.h"
#include "montage/ui/controls/control_ids.h"

#include "engine/runtime/logger.h"
#include "montage/ui/controls/dark_combo.h"
#include "shell/draw.h"
#include "shell/open_failure.h"
#include "shell/ui_text.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vemo::gui {
namespace {

const QColor kPage(0x1B, 0x1D, 0x21), kPanel(0x24, 0x27, 0x2B), kPanelLine(0x39, 0x3D, 0x44);
const QColor kText(0xE8, 0xEA, 0xED), kSecondary(0x9B, 0xA3, 0xAD), kDimmed(0x6B, 0x72, 0x7A);
// The start button takes the pressed shade over the hover shade, and the hover shade over the
// plain one; the Cancel colours below work the same way.
const QColor kAccent(0x2F, 0x81, 0xF7), kAccentHover(0x4C, 0x96, 0xFF),
    kAccentPressed(0x27, 0x6B, 0xD0);
const QColor kRow(0x2B, 0x2F, 0x35), kRowHover(0x3B, 0x40, 0x48), kRowSelected(0x2C, 0x33, 0x3D);
const QColor kRowLine(0x33, 0x38, 0x3F);
const QColor kDot(0x18, 0x1B, 0x20);
const QColor kBadge(0x1A, 0x1D, 0x22), kReady(0x2E, 0xA0, 0x43);
const QColor kError(0xF0, 0x6A, 0x6A);
const QColor kCancel(0x30, 0x34, 0x3A), kCancelHover(0x3B, 0x40, 0x48),
    kCancelPressed(0x27, 0x2A, 0x2F), kCancelLine(0x46, 0x4B, 0x53);

// A thin shell: state, layout, painting and input handling live in CaptionsRoom, and this widget
// passes its events there.
class ModelPickerWidget final : public QWidget {
public:
    ModelPickerWidget(CaptionsRoom& window, QWidget* parent) : QWidget(parent), window_(window) {
        setObjectName(QStringLiteral("VEMO_MontageModelPicker"));
        // Without tracking, moves arrive only while a button is held, and the hover highlight
        // depends on plain moves.
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        // Promises Qt that each paint covers the widget, which paint_model_picker keeps by filling
        // the whole area with kPage first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_Hover, false);
    }

protected:
    // The room sees each event first. True means it was dealt with; anything else goes on to Qt's
    // own handling, which is how a lost focus can be noted by the room and still reach QWidget.
    bool event(QEvent* event) override {
        if (window_.model_picker_event(event))
            return true;
        return QWidget::event(event);
    }

private:
    CaptionsRoom& window_;
};

QString description_of(const std::string& name) {
    if (name == "tiny")
        return ui_text(TextId::model_fastest_hint);
    if (name == "base")
        return ui_text(TextId::model_fast_light_hint);
    if (name == "small")
        return ui_text(TextId::model_balanced_hint);
    if (name == "medium")
        return ui_text(TextId::model_noisy_speech_hint);
    // A name not listed above also gets this text.
    return ui_text(TextId::model_most_accurate_hint);
}

// Start-edge and end-edge helpers: `r` mirrored inside `outer` for right to left.
QRect mirrored(const QRect& r, const QRect& outer, bool rtl) {
    if (!rtl)
        return r;
    // Swaps the gaps at the two sides. With an outer of left 0 and width 100, a rectangle at 10
    // with width 20 has right() 29, so it moves to 0 + (99 - 29) = 70 and ends 10 pixels from the
    // right edge.
    const int left = outer.left() + (outer.right() - r.right());
    return QRect(left, r.top(), r.width(), r.height());
}

// A text's whole width in pixels, rounded up from its fractional advance.
int text_width(const QFontMetrics& metrics, const QString& text) {
    // Rounding up matters where the result bounds an elided text: an advance of 41.2 needs 42
    // pixels, and 41 would cut a text that fits.
    return static_cast<int>(std::ceil(QFontMetricsF(metrics).horizontalAdvance(text)));
}

// The label column of the translation and device rows: 150 DIP, wider when either label needs
// it in the interface's font, but at most half the row.
int picker_label_width(const CaptionsRoom& w, int row_width) {
    // Used by both layout_model_picker and paint_model_picker with the device row's width, so that
    // labels and combos agree on the column. At 100% scale with a 632 pixel row, a label need of
    // 100 gives 150, 180 stays 180, and 400 is held to 316.
    const QFontMetrics metrics(w.editor.font_normal);
    const int widest = std::max(text_width(metrics, ui_text(TextId::translate_into)),
                                text_width(metrics, ui_text(TextId::hardware_acceleration))) +
                       w.host.dip(6);
    return std::max(w.host.dip(150), std::min(widest, row_width / 2));
}

} // namespace

QString model_size_text(std::uint64_t bytes) {
    // Sizes use decimal units. Megabytes are rounded to the nearest, so 466,500,000 bytes reads
    // "467 MB"; from 1,000,000,000 bytes on the text has one decimal, so 1,624,000,000 reads "1.6
    // GB".
    if (bytes < 1000000000ull)
        return QString::asprintf("%llu MB",
                                 static_cast<unsigned long long>((bytes + 500000) / 1000000));
    return QString::asprintf("%.1f GB", static_cast<double>(bytes) / 1e9);
}

QString model_display_name(const SpeechModelInfo& model) {
    if (model.name == "tiny")
        return QStringLiteral("Tiny");
    if (model.name == "base")
        return QStringLiteral("Base");
    if (model.name == "small")
        return QStringLiteral("Small");
    if (model.name == "medium")
        return QStringLiteral("Medium");
    if (model.name == "large-v3-turbo")
        return QStringLiteral("Large v3 Turbo");
    // A model without a display name of its own appears under its catalogue name.
    return QString::fromLatin1(model.name.data(), static_cast<int>(model.name.size()));
}

QString gpu_item_text(const GpuDevice& gpu) {
    QString text = QStringLiteral("GPU: ") + QString::fromStdString(gpu.name);
    // Memory is counted in binary gigabytes, and adding half a unit rounds to the nearest: 7.6
    // reads as 8. A device with less than one shows its name alone.
    constexpr std::uint64_t gib = 1ull << 30;
    if (gpu.total_memory >= gib)
        text += QStringLiteral(" (") + QString::number((gpu.total_memory + (gib >> 1)) / gib) +
                QStringLiteral(" GB)");
    return text;
}

// Builds the widget and its combos on the first call and keeps them, so language and device
// choices survive closing. Each call then refreshes the rows and the note, lays the page out and
// hides the editor's other children. Without a window it does nothing.
void CaptionsRoom::show_model_picker() {
    QWidget* frame = host.window();
    if (!frame)
        return;
    if (!model_picker) {
        auto* picker = new ModelPickerWidget(*this, frame);
        picker->hide();
        model_picker = picker;

        auto* translate = new DarkCombo(picker);
        translate->setObjectName(QString::number(kTranslateCombo));
        translate->setFont(editor.font_normal);
        translate->setLayoutDirection(ui_layout_direction());
        {
            QSignalBlocker block(translate);
            // Each item carries its index in the language table as data, and -1 stands for no
            // translation. The item position is therefore one more than the table index: item 3
            // carries 2.
            translate->addItem(ui_text(TextId::no_translation), -1);
            const auto [languages, count] = translation_languages();
            for (std::size_t i = 0; i < count; ++i)
                translate->addItem(QString::fromUtf8(languages[i].native_name),
                                   static_cast<int>(i));
            translate->setCurrentIndex(0);
        }
        // The popup's height divided by the height of one item: 260 / 22 gives 11 rows at 100%
        // scale. The inner guard avoids dividing by zero and the outer one keeps at least one row.
        translate->setMaxVisibleItems(std::max(1, host.dip(260) / std::max(1, host.dip(22))));
        // Naming the picker as context ends the connection when the picker is destroyed.
        QObject::connect(translate, &QComboBox::activated, picker,
                         [this](int item) { on_picker_translate_chosen(item); });
        picker_translate_combo = translate;

        auto* device = new DarkCombo(picker);
        device->setObjectName(QString::number(kDeviceCombo));
        device->setFont(editor.font_normal);
        device->setLayoutDirection(ui_layout_direction());
        // Listing devices is an optional service; without it the combo offers the processor alone.
        const std::vector<GpuDevice> gpus =
            caption_services.list_gpus ? caption_services.list_gpus() : std::vector<GpuDevice>{};
        // -2 means that no device has been chosen yet. Only then is the default taken, so an
        // earlier choice is kept if the picker has to be built again.
        if (picker_device_choice == -2)
            picker_device_choice = default_gpu_index(gpus);
        {
            QSignalBlocker block(device);
            for (const GpuDevice& gpu : gpus)
                device->addItem(gpu_item_text(gpu), gpu.index);
            device->addItem(ui_text(TextId::processor_cpu), -1);
            int chosen = device->findData(picker_device_choice);
            // A remembered device that is not in this list falls back to the processor, which was
            // added last and carries -1.
            if (chosen < 0) {
                picker_device_choice = -1;
                chosen = device->count() - 1;
            }
            device->setCurrentIndex(chosen);
        }
        device->setMaxVisibleItems(std::max(1, host.dip(200) / std::max(1, host.dip(22))));
        QObject::connect(device, &QComboBox::activated, picker,
                         [this](int item) { on_picker_device_chosen(item); });
        picker_device_combo = device;
        log_info("montage", "speech to text: {} GPU(s) found, default={}", gpus.size(),
                 picker_device_choice);
    }
    model_picker_shown = true;
    picker_hover_part = 0;
    picker_pressed_part = 0;
    picker_hover_row = -1;
    // Has to run before layout_model_picker, which takes its row count from the list sized here
    // and its introduction height from the text cleared here.
    rebuild_model_list();
    update_translation_model_note();
    layout_model_picker();

    // The editor's direct children are hidden so that nothing shows or takes clicks beside the
    // page. Each one's visibility is noted, so close_model_picker brings back only those that were
    // showing. Children that are windows of their own are left alone.
    picker_hidden_windows.clear();
    for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child == model_picker.data() || child->isWindow())
            continue;
        const bool visible = child->isVisible();
        picker_hidden_windows.emplace_back(child, visible);
        if (visible)
            child->hide();
    }
    model_picker->show();
    model_picker->raise();
    // The arrow keys, Enter and Escape reach model_picker_event only while the picker has the
    // focus.
    model_picker->setFocus(Qt::OtherFocusReason);
    model_picker->repaint();
}

// Hides the page without destroying it, then restores the editor's children. Callers that go on to
// a caption job close the picker first, so that the job's blocking and overlay act on the restored
// editor.
void CaptionsRoom::close_model_picker() {
    model_picker_shown = false;
    model_picker_tracking = false;
    picker_hover_part = 0;
    picker_pressed_part = 0;
    picker_hover_row = -1;
    if (model_picker)
        model_picker->hide();
    QWidget* frame = host.window();
    // A child may have been destroyed or moved to another parent while the picker was open; such
    // entries are skipped.
    for (const auto& [child, visible] : picker_hidden_windows)
        if (child && child->parentWidget() == frame)
            child->setVisible(visible);
    picker_hidden_windows.clear();
    // The layout runs once the children are back in place, and the focus then returns to the
    // frame.
    host.relayout();
    if (frame)
        frame->setFocus(Qt::OtherFocusReason);
}

// Refreshes the per-row lists, which share their index with the catalogue's speech models, and
// chooses the selected row afresh. It runs on each opening and after a cancelled download.
void CaptionsRoom::rebuild_model_list() {
    const auto& speech = caption_services.catalogue_ref().speech;
    const std::size_t n = speech.size();
    picker_row_rects.resize(n);
    picker_installed.assign(n, false);
    picker_descriptions.assign(n, QString());
    const std::filesystem::path folder = caption_services.models_dir();
    int first_installed = -1, small = -1;
    for (std::size_t i = 0; i < n; ++i) {
        picker_installed[i] = speech_model_installed(speech[i], folder);
        picker_descriptions[i] = description_of(speech[i].name);
        if (picker_installed[i] && first_installed < 0)
            first_installed = static_cast<int>(i);
        if (speech[i].name == "small" && small < 0)
            small = static_cast<int>(i);
    }
    // The first installed model wins, then "small", then the first row. With tiny, base, small and
    // medium in that order, nothing installed selects row 2, and medium alone installed selects
    // row 3.
    int selected = first_installed >= 0 ? first_installed : small >= 0 ? small : 0;
    // The inner maximum keeps the upper bound at 0 for an empty catalogue, since std::clamp needs
    // a range that is not reversed. The selection is then 0 with no row behind it, so code that
    // uses it checks the range again.
    picker_selected_model = std::clamp(selected, 0, std::max(0, static_cast<int>(n) - 1));
    // The picker's introduction has no wording in any language: its band stays empty.
    picker_intro_text.clear();
}

// Computes each rectangle that painting and hit testing use. They are stored already mirrored for
// right to left, so the other methods must not mirror them again. Needs the row list from
// rebuild_model_list; without a picker or a window it does nothing.
void CaptionsRoom::layout_model_picker() {
    QWidget* frame = host.window();
    if (!model_picker || !frame)
        return;
    const bool rtl = ui_is_rtl();
    const QSize client(std::max(1, frame->width()), std::max(1, frame->height()));
    model_picker->setGeometry(0, 0, client.width(), client.height());

    // The panel leaves 24 on either side within limits. At 100% scale a frame 1280 wide gives 680,
    // and one 600 wide gives 552. Below 468 the minimum of 420 applies.
    const int width =
        std::min(std::max(host.dip(420), client.width() - host.dip(48)), host.dip(680));
    const int height =
        std::min(std::max(host.dip(400), client.height() - host.dip(48)), host.dip(624));
    const int left = (client.width() - width) / 2, top = (client.height() - height) / 2;
    picker_panel_rect = QRect(left, top, width, height);
    const int right = left + width, bottom = top + height;
    const QRect& panel = picker_panel_rect;

    picker_close_rect = mirrored(rect_ltrb(right - host.dip(48), top + host.dip(16),
                                           right - host.dip(24), top + host.dip(40)),
                                 panel, rtl);
    {
        const QFontMetrics metrics(editor.font_normal);
        const QRect measured = metrics.boundingRect(QRect(0, 0, width - host.dip(48), 10000),
                                                    Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                                                    picker_intro_text);
        // Without a wording for the introduction the rows move up rather than leave a band.
        picker_intro_height =
            picker_intro_text.isEmpty()
                ? 0
                : std::clamp(measured.height() + host.dip(6), host.dip(40), host.dip(96));
    }
    // The rows start 76 below the panel's top, and lower only when there is an introduction to
    // make room for.
    const int translate_top =
        top + host.dip(76) + (picker_intro_height > 0 ? picker_intro_height + host.dip(6) : 0);
    picker_translate_rect = rect_ltrb(left + host.dip(24), translate_top, right - host.dip(24),
                                      translate_top + host.dip(30));
    // The gap of 24 between the two rows holds the note on the translation model, which is painted
    // 2 below the first row and is 18 high.
    const int device_top = translate_top + host.dip(30) + host.dip(24);
    picker_device_rect =
        rect_ltrb(left + host.dip(24), device_top, right - host.dip(24), device_top + host.dip(30));

    const int label_width = picker_label_width(*this, picker_device_rect.width());
    auto place_combo = [&](QComboBox* combo, const QRect& row) {
        if (!combo)
            return;
        // The combo takes what the label column and a gap of 8 leave: 632 - 150 - 8 = 474 at 100%
        // scale, but never less than 120.
        const int combo_width = std::max(host.dip(120), row.width() - label_width - host.dip(8));
        QRect r(row.left() + label_width + host.dip(8), row.top(), combo_width, row.height());
        combo->setGeometry(mirrored(r, row, rtl)); // placed once, already mirrored
    };
    place_combo(picker_translate_combo, picker_translate_rect);
    place_combo(picker_device_combo, picker_device_rect);

    const int n = static_cast<int>(picker_row_rects.size());
    const int first_top = picker_device_rect.top() + host.dip(30) + host.dip(10);
    // Stands when there are no rows, where the division below must not run.
    int row_height = host.dip(44);
    // Shares the height between the device row and the foot of the panel. The 90 kept free there
    // holds the error line and the buttons. For a panel 624 high without introduction the rows
    // begin at 170: six rows get (624 - 90 - 170 - 30) / 6 = 55 each, while five would get 68 and
    // are held to 62.
    if (n > 0)
        row_height = std::clamp((bottom - host.dip(90) - first_top - (n - 1) * host.dip(6)) / n,
                                host.dip(44), host.dip(62));
    for (int i = 0; i < n; ++i) {
        const int row_top = first_top + i * (row_height + host.dip(6));
        picker_row_rects[static_cast<std::size_t>(i)] =
            rect_ltrb(left + host.dip(24), row_top, right - host.dip(24), row_top + row_height);
    }

    // The buttons stand on one line, 34 high and 24 above the panel's bottom. The start button
    // sits at the end edge, Cancel is 10 inwards from it, and the folder link is at the start
    // edge; mirroring swaps the sides.
    const int button_top = bottom - host.dip(24) - host.dip(34),
              button_bottom = bottom - host.dip(24);
    picker_start_rect = mirrored(rect_ltrb(right - host.dip(24) - host.dip(212), button_top,
                                           right - host.dip(24), button_bottom),
                                 panel, rtl);
    picker_cancel_rect = mirrored(
        rect_ltrb(right - host.dip(24) - host.dip(212) - host.dip(10) - host.dip(98), button_top,
                  right - host.dip(24) - host.dip(212) - host.dip(10), button_bottom),
        panel, rtl);
    picker_folder_rect = mirrored(rect_ltrb(left + host.dip(24), button_top,
                                            left + host.dip(24) + host.dip(150), button_bottom),
                                  panel, rtl);
    model_picker->update();
}

// Returns 1 for the start button, 2 for Cancel, 3 for the folder link and 4 for the close box, the
// same numbers run_picker_action takes. 0 means none of these, and `row` then tells whether a
// model row was hit; it is -1 otherwise.
int CaptionsRoom::hit_test_model_picker(const QPoint& at, int& row) const {
    row = -1;
    // The page around the panel counts as nothing, so a click there neither closes the picker nor
    // changes the selection.
    if (!picker_panel_rect.contains(at))
        return 0;
    if (picker_close_rect.contains(at))
        return 4;
    if (picker_start_rect.contains(at))
        return 1;
    if (picker_cancel_rect.contains(at))
        return 2;
    if (picker_folder_rect.contains(at))
        return 3;
    for (std::size_t i = 0; i < picker_row_rects.size(); ++i)
        if (picker_row_rects[i].contains(at)) {
            row = static_cast<int>(i);
            break;
        }
    return 0;
}

// Draws from the rectangles of layout_model_picker and changes no picker state, so whoever alters
// the state must ask for the repaint. Layout has to have run since the row list last changed its
// length.
void CaptionsRoom::paint_model_picker(QPainter& painter) {
    if (!model_picker)
        return;
    const bool rtl = ui_is_rtl();
    // The two flags dim different things: a speech model download dims the model names and
    // descriptions, while either download dims the labels, drops the row highlight and turns the
    // start button into a progress bar.
    const bool speech_running = model_download_running;
    const bool any_running = model_download_running || translation_download_running;
    const QRect& panel = picker_panel_rect;
    // Absolute: the rectangles are mirrored already, and a right-to-left painter would swap
    // left and right once more.
    const int align_start =
        (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
    auto elided = [&painter](const QString& text, int width) {
        return painter.fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, width));
    };
    painter.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);

    painter.fillRect(model_picker->rect(), kPage);
    fill_round_rect(painter, panel, kPanel, editor.dpi);
    frame_round_rect(painter, panel, kPanelLine, editor.dpi);

    painter.setFont(editor.font_semibold);
    painter.setPen(kText);
    painter.drawText(
        mirrored(rect_ltrb(panel.left() + host.dip(24), panel.top() + host.dip(16),
                           panel.left() + panel.width() - host.dip(54), panel.top() + host.dip(48)),
                 panel, rtl),
        align_start | Qt::TextSingleLine, ui_text(TextId::speech_to_text));
    painter.setFont(editor.font_normal);
    painter.setPen(picker_hover_part == 4 ? kText : kSecondary);
    painter.drawText(picker_close_rect, Qt::AlignCenter, QString(QChar(0x2715)));

    painter.setPen(kSecondary);
    painter.drawText(rect_ltrb(panel.left() + host.dip(24), panel.top() + host.dip(76),
                               panel.left() + panel.width() - host.dip(24),
                               panel.top() + host.dip(76) + picker_intro_height),
                     (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignTop |
                         Qt::TextWordWrap,
                     picker_intro_text);

    const QColor label_colour = any_running ? kDimmed : kSecondary;
    painter.setPen(label_colour);
    const int label_width = picker_label_width(*this, picker_device_rect.width());
    for (auto [row, id] : {std::pair{picker_translate_rect, TextId::translate_into},
                           {picker_device_rect, TextId::hardware_acceleration}}) {
        // The same label width as in the layout, so an elided label ends before its combo begins.
        QRect label = mirrored(QRect(row.left(), row.top(), label_width, row.height()), row, rtl);
        painter.drawText(label, align_start, elided(ui_text(id), label.width()));
    }
    if (!picker_note_text.isEmpty()) {
        QRect note(picker_translate_rect.left(), picker_translate_rect.bottom() + 1 + host.dip(2),
                   picker_translate_rect.width(), host.dip(18));
        painter.drawText(note, align_start, elided(picker_note_text, note.width()));
    }

    const auto& speech = caption_services.catalogue_ref().speech;
    // The smaller of the two counts keeps the loop inside both the catalogue and the laid out
    // rows.
    const std::size_t rows = std::min(speech.size(), picker_row_rects.size());
    for (std::size_t i = 0; i < rows; ++i) {
        const QRect& r = picker_row_rects[i];
        const bool selected = static_cast<int>(i) == picker_selected_model;
        const bool hovered = static_cast<int>(i) == picker_hover_row && !any_running;
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(selected ? kAccent : kRowLine, 1));
        painter.setBrush(selected ? kRowSelected : hovered ? kRowHover : kRow);
        // The half pixel inset centres the one pixel outline on whole pixels, so that it stays
        // sharp with antialiasing on.
        painter.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), host.dip(5), host.dip(5));
        // Radio dot.
        const int cx = rtl ? r.left() + r.width() - host.dip(22) : r.left() + host.dip(22);
        const int cy = r.top() + host.dip(21);
        painter.setPen(QPen(selected ? kAccentHover : kSecondary, 1));
        painter.setBrush(selected ? kAccent : kDot);
        painter.drawEllipse(QPoint(cx, cy), host.dip(7), host.dip(7));
        painter.setRenderHint(QPainter::Antialiasing, false);

        // Keeps 40 free on the side of the dot and 12 on the other.
        QRect text_area =
            rtl ? rect_ltrb(r.left() + host.dip(12), r.top(), r.left() + r.width() - host.dip(40),
                            r.top() + r.height())
                : rect_ltrb(r.left() + host.dip(40), r.top(), r.left() + r.width() - host.dip(12),
                            r.top() + r.height());
        // Badges from the end edge inwards.
        int edge = rtl ? text_area.left() : text_area.left() + text_area.width();
        std::vector<std::pair<QString, QColor>> badges;
        if (picker_installed[i])
            badges.emplace_back(ui_text(TextId::model_ready), kReady);
        if (speech[i].name == "small")
            badges.emplace_back(ui_text(TextId::recommended), kAccent);
        painter.setFont(editor.font_normal);
        for (const auto& [text, colour] : badges) {
            const int w = painter.fontMetrics().horizontalAdvance(text) + host.dip(16);
            QRect badge = rtl ? QRect(edge, r.top() + host.dip(8), w, host.dip(20))
                              : QRect(edge - w, r.top() + host.dip(8), w, host.dip(20));
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(QPen(colour, 1));
            painter.setBrush(kBadge);
            painter.drawRoundedRect(QRectF(badge).adjusted(0.5, 0.5, -0.5, -0.5), host.dip(4),
                                    host.dip(4));
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.drawText(badge, Qt::AlignCenter, text);
            edge = rtl ? edge + w + host.dip(6) : edge - w - host.dip(6);
        }
        // Name and size, never into the badges.
        const int name_room =
            rtl ? text_area.left() + text_area.width() - edge : edge - text_area.left();
        painter.setFont(editor.font_semibold);
        const QString name = model_display_name(speech[i]);
        // The whole name's fractional width, rounded up: eliding compares that, not the
        // rounded advance, and would otherwise cut a name that fits ("Mediu…").
        const int name_width =
            std::min(text_width(painter.fontMetrics(), name), std::max(0, name_room));
        // Name and size are placed as for left to right and then mirrored within the text area,
        // which puts the size after the name in both directions.
        QRect name_rect =
            mirrored(QRect(text_area.left(), r.top() + host.dip(8), name_width, host.dip(20)),
                     text_area, rtl);
        painter.setPen(speech_running ? kDimmed : kText);
        painter.drawText(name_rect, align_start, elided(name, name_width));
        painter.setFont(editor.font_normal);
        painter.setPen(kSecondary);
        const int after = name_width;
        QRect size_rect = mirrored(QRect(text_area.left() + after, r.top() + host.dip(8),
                                         std::max(0, name_room - after), host.dip(20)),
                                   text_area, rtl);
        // The size reads left to right inside right-to-left text ("8 MB", not "MB 8").
        const QString size =
            QStringLiteral("  \u00B7  \u202A") + model_size_text(speech[i].size) + QChar(0x202C);
        painter.drawText(size_rect, align_start, elided(size, size_rect.width()));
        painter.setPen(speech_running ? kDimmed : kSecondary);
        QRect description =
            rect_ltrb(text_area.left(), r.top() + host.dip(30),
                      text_area.left() + text_area.width(), r.top() + r.height() - host.dip(4));
        painter.drawText(description, align_start,
                         elided(picker_descriptions[i], description.width()));
    }

    std::string error;
    int percent = 0;
    {
        // The downloading thread writes these fields, so they are copied under the lock and drawn
        // after it is released. A speech model error is shown ahead of a translation model error.
        std::lock_guard lock(download_mutex);
        error = !model_download_error.empty() ? model_download_error : translation_download_error;
        percent = model_download_running ? model_download_percent : translation_download_percent;
    }
    painter.setFont(editor.font_normal);
    if (!error.empty()) {
        painter.setPen(kError);
        QRect line =
            rect_ltrb(panel.left() + host.dip(24), panel.top() + panel.height() - host.dip(88),
                      panel.left() + panel.width() - host.dip(24),
                      panel.top() + panel.height() - host.dip(64));
        painter.drawText(line, align_start, elided(QString::fromStdString(error), line.width()));
    }
    painter.setPen(picker_hover_part == 3 ? kAccentHover : kAccent);
    painter.drawText(picker_folder_rect, align_start, ui_text(TextId::model_folder));

    // While a download runs the start button's place shows the progress bar, and run_picker_action
    // ignores the start action for as long.
    if (any_running) {
        painter.fillRect(picker_start_rect, kRow);
        const int p = std::clamp(percent, 0, 100);
        if (p > 0) {
            // The filled part is rounded down: a bar 212 wide at 45 percent is filled for 95
            // pixels. Right to left it grows from the right edge.
            const int w = picker_start_rect.width() * p / 100;
            painter.fillRect(mirrored(QRect(picker_start_rect.left(), picker_start_rect.top(), w,
                                            picker_start_rect.height()),
                                      picker_start_rect, rtl),
                             kAccent);
        }
        painter.setPen(kText);
        painter.drawText(picker_start_rect, Qt::AlignCenter,
                         ui_text(TextId::downloading_model) + QStringLiteral("  ") +
                             QString::number(p) + QLatin1Char('%'));
    } else {
        const QColor fill = picker_pressed_part == 1 ? kAccentPressed
                            : picker_hover_part == 1 ? kAccentHover
                                                     : kAccent;
        fill_round_rect(painter, picker_start_rect, fill, editor.dpi);
        painter.setPen(Qt::white);
        // The range is checked because an empty catalogue leaves the selection at 0. The wording
        // follows the same choice run_picker_action makes: transcribe at once, or download first.
        const bool installed = picker_selected_model >= 0 &&
                               picker_selected_model < static_cast<int>(picker_installed.size()) &&
                               picker_installed[static_cast<std::size_t>(picker_selected_model)];
        const QString label =
            ui_text(installed ? TextId::transcribe : TextId::download_and_transcribe);
        painter.drawText(picker_start_rect, Qt::AlignCenter,
                         elided(label, picker_start_rect.width() - host.dip(8)));
    }
    const QColor cancel = picker_pressed_part == 2 ? kCancelPressed
                          : picker_hover_part == 2 ? kCancelHover
                                                   : kCancel;
    fill_round_rect(painter, picker_cancel_rect, cancel, editor.dpi);
    frame_round_rect(painter, picker_cancel_rect, kCancelLine, editor.dpi);
    painter.setPen(kText);
    painter.drawText(picker_cancel_rect, Qt::AlignCenter, ui_text(TextId::cancel));
}

// Carries out a part number from hit_test_model_picker; the keyboard uses the same numbers, Enter
// for 1 and Escape for 2. An unknown number does nothing.
void CaptionsRoom::run_picker_action(int part) {
    const bool any_running = model_download_running || translation_download_running;
    switch (part) {
    case 1: {
        if (any_running)
            return;
        const auto& speech = caption_services.catalogue_ref().speech;
        if (picker_selected_model < 0 || picker_selected_model >= static_cast<int>(speech.size()))
            return;
        const SpeechModelInfo& entry = speech[static_cast<std::size_t>(picker_selected_model)];
        // The choices are copied out of the picker at this moment. The downloads and the job read
        // these copies, so changing the language or device while a download runs does not alter
        // the job that was asked for.
        pending_speech_model = entry.name;
        caption_target_language = picker_target_language;
        // Any negative choice becomes -1, the value the processor's item carries.
        caption_gpu_index = picker_device_choice < 0 ? -1 : picker_device_choice;
        const std::filesystem::path folder = caption_services.models_dir();
        if (speech_model_installed(entry, folder))
            request_caption_job(speech_model_path(entry, folder));
        else
            start_model_download(picker_selected_model);
        return;
    }
    case 2:
    case 4:
        // With a download running, Cancel, Escape and the close box stop the download and leave
        // the picker open; the done handler then resets it. With none running they close the page.
        if (model_download_running)
            model_download_cancel.cancel();
        else if (translation_download_running)
            translation_download_cancel.cancel();
        else
            close_model_picker();
        return;
    case 3: {
        const std::filesystem::path folder = caption_services.models_dir();
        std::error_code ec;
        // The folder may not exist before the first download, so it is created for the opener. A
        // failure lands in `ec` instead of being thrown, and the opener is tried all the same.
        std::filesystem::create_directories(folder, ec);
        // Ends quietly when there is no opener or no folder, or when the opener reports success;
        // what is left is a failed opening, which gets the message below.
        if (!caption_services.open_folder || folder.empty() || caption_services.open_folder(folder))
            return;
        // Without a desktop opener the click would otherwise do nothing.
        if (caption_services.message_box)
            caption_services.message_box(
                host.window(), BoxIcon::warning, ui_text(TextId::vemo_media_studio),
                open_failure_text(QUrl::fromLocalFile(QString::fromStdString(folder.string()))));
        return;
    }
    default:
        return;
    }
}

// The first item, no translation, leaves the target empty. Other items are resolved through the
// table index they carry; with no combo at hand it is worked out from the position, so item 3
// gives row 2 either way.
void CaptionsRoom::on_picker_translate_chosen(int item) {
    picker_target_language.clear();
    if (item > 0) {
        const auto [languages, count] = translation_languages();
        const int row =
            picker_translate_combo ? picker_translate_combo->itemData(item).toInt() : item - 1;
        if (row >= 0 && static_cast<std::size_t>(row) < count)
            picker_target_language = languages[row].code;
    }
    {
        // An error from an earlier attempt concerned the previous language and would otherwise
        // stay on show. The lock is needed because the painter and the download thread use the
        // same field.
        std::lock_guard lock(download_mutex);
        translation_download_error.clear();
    }
    update_translation_model_note();
    if (model_picker)
        model_picker->update();
}

void CaptionsRoom::on_picker_device_chosen(int item) {
    // The item data is the device's own index, which need not match its position in the list, or
    // -1 for the processor.
    if (picker_device_combo && item >= 0)
        picker_device_choice = picker_device_combo->itemData(item).toInt();
}

// Gives the selected model's name, followed by a bar and the target language when there is one:
// "small" or "small|de". An empty catalogue leaves the model part empty.
QString CaptionsRoom::model_picker_text() const {
    const auto& speech = caption_services.catalogue_ref().speech;
    QString text;
    if (picker_selected_model >= 0 && picker_selected_model < static_cast<int>(speech.size())) {
        const std::string& name = speech[static_cast<std::size_t>(picker_selected_model)].name;
        text = QString::fromLatin1(name.data(), static_cast<int>(name.size()));
    }
    if (!picker_target_language.empty())
        text += QLatin1Char('|') + QString::fromStdString(picker_target_language);
    return text;
}

// Returns true for the events it deals with, which keeps them from QWidget's handlers, and false
// for the rest. Mouse actions run on release, keys on press.
bool CaptionsRoom::model_picker_event(QEvent* event) {
    const bool speech_running = model_download_running;
    const bool any_running = model_download_running || translation_download_running;
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter painter(model_picker);
        paint_model_picker(painter);
        return true;
    }
    case QEvent::MouseMove: {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        model_picker_tracking = true;
        int row = -1;
        const int part = hit_test_model_picker(at, row);
        if (part != 0)
            row = -1;
        // Rows cannot be selected while a speech model downloads, so the pointing hand is not
        // shown over them then.
        const bool on_something = part != 0 || (row >= 0 && !speech_running);
        model_picker->setCursor(on_something ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Moves that stay on the same part or row cause no repaint.
        if (part != picker_hover_part || row != picker_hover_row) {
            picker_hover_part = part;
            picker_hover_row = row;
            model_picker->update();
        }
        return true;
    }
    case QEvent::Leave:
        model_picker_tracking = false;
        picker_hover_row = -1;
        picker_hover_part = 0;
        model_picker->update();
        return true;
    case QEvent::MouseButtonPress:
    // Qt sends a double click in place of the second press. Handling it as a press gives the
    // release that follows a part to match, so quick repeated clicks all count.
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return true;
        int row = -1;
        // A press on a button is only remembered; the action waits for the release. A press on a
        // row selects it at once.
        picker_pressed_part = hit_test_model_picker(mouse->position().toPoint(), row);
        if (row >= 0 && !speech_running)
            picker_selected_model = row;
        model_picker->setFocus(Qt::MouseFocusReason);
        model_picker->update();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return true;
        // The press is taken and cleared before any action runs, since an action can close the
        // picker or open a message box.
        const int pressed = picker_pressed_part;
        picker_pressed_part = 0;
        int row = -1;
        const int part = hit_test_model_picker(mouse->position().toPoint(), row);
        if (row >= 0 && !speech_running)
            picker_selected_model = row;
        // The action runs only when press and release hit the same part, so dragging off a button
        // before letting go abandons it.
        if (part != 0 && part == pressed)
            run_picker_action(part);
        if (model_picker)
            model_picker->update();
        return true;
    }
    case QEvent::FocusOut:
        // A press whose focus was lost must not turn into an action at a later release. Returning
        // false lets Qt finish its own focus handling.
        picker_pressed_part = 0;
        return false;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Tested before the check for running downloads, because Escape is the key that cancels
        // one.
        if (key->key() == Qt::Key_Escape) {
            run_picker_action(2);
            return true;
        }
        // With a download running the other keys are swallowed, which holds both the selection and
        // the start action.
        if (any_running)
            return true;
        const int n = static_cast<int>(picker_row_rects.size());
        switch (key->key()) {
        case Qt::Key_Right:
        case Qt::Key_Down:
            // The selection wraps around: with 5 rows, 4 goes on to 0. The guard keeps an empty
            // list from dividing by zero.
            if (n > 0)
                picker_selected_model = (picker_selected_model + 1) % n;
            model_picker->update();
            return true;
        case Qt::Key_Left:
        case Qt::Key_Up:
            // Adding n before the remainder keeps the value from going negative: with 5 rows, 0
            // goes back to (0 - 1 + 5) % 5 = 4.
            if (n > 0)
                picker_selected_model = (picker_selected_model - 1 + n) % n;
            model_picker->update();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            run_picker_action(1);
            return true;
        default:
            // Unused keys also count as handled, so they do not travel on to the frame behind the
            // picker.
            return true;
        }
    }
    case QEvent::ShortcutOverride:
        // Every key is the picker's while it has the focus, as the editor's shortcuts are not.
        event->accept();
        return true;
    default:
        return false;
    }
}

// The note tells what the chosen language needs: a model of its own, with its size, or the shared
// one. No translation and English need neither, so the note is emptied and paint_model_picker
// leaves its line out.
void CaptionsRoom::update_translation_model_note() {
    const std::string& code = picker_target_language;
    if (code.empty() || code == "en") {
        picker_note_text.clear();
        return;
    }
    const TranslationModelInfo& entry =
        find_translation_model(code, caption_services.catalogue_ref());
    if (entry.kind == TranslationModelKind::dedicated) {
        picker_note_text = ui_text(TextId::dedicated_model_size);
        // Rounded to the nearest decimal megabyte as in model_size_text, so 312,600,000 bytes
        // reads 313.
        picker_note_text.replace(QStringLiteral("{size}"),
                                 QString::number((entry.total_bytes + 500000) / 1000000));
    } else {
        picker_note_text = ui_text(TextId::shared_model_used);
    }
}

} // namespace vemo::gui
