// The editor's small dialogs are described as a caption, a size and an item table in dialog
// units (the classic dialog-template layout); build_dialog turns one into a QDialog with one
// widget per item, placed at its converted rectangle and mirrored by hand in right-to-left
// interfaces (Qt mirrors no setGeometry). User-interface thread only.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

class QDialog;
class QWidget;

namespace vemo::gui {

// Predefined control classes, by their classic atoms.
enum DialogClass : std::uint16_t {
    kDialogButton = 0x80,
    kDialogEdit = 0x81,
    kDialogStatic = 0x82,
    kDialogListBox = 0x83,
    kDialogComboBox = 0x85,
};

// Item styles the dialogs use (child and visible are implied).
namespace dialog_style {
constexpr std::uint32_t kLeft = 0x0, kRight = 0x2, kOwnerDraw = 0xD, kOwnerDrawNotify = 0x10D;
constexpr std::uint32_t kEdit = 0x810080, kReadOnlyEdit = 0x810880, kMultiLineEdit = 0xA11044;
constexpr std::uint32_t kDropList = 0x210003, kCheckBox = 0x10003, kDarkButton = 0x1000B;
constexpr std::uint32_t kDefaultButton = 0x10001, kPushButton = 0x10000;
constexpr std::uint32_t kFontList = 0xA10151, kTickList = 0x910359;
} // namespace dialog_style

struct DialogItem {
    std::uint32_t style = 0;
    QRect rect; // dialog units
    int id = 0;
    std::uint16_t atom = 0;
    QString class_name; // when not empty, used in place of the atom ("msctls_trackbar32")
};

struct DialogTemplate {
    QString caption; // empty when the dialog sets its own
    QSize size;      // dialog units
    bool right_to_left = false;
    std::vector<DialogItem> items;
};

// A template of that size; right to left when the interface reads so.
DialogTemplate make_dialog_template(const QString& caption, int cx, int cy);
void add_dialog_item(DialogTemplate& t, std::uint32_t style, int x, int y, int cx, int cy, int id,
                     std::uint16_t atom);
void add_dialog_item_by_class(DialogTemplate& t, const QString& class_name, std::uint32_t style,
                              int x, int y, int cx, int cy, int id, std::uint16_t atom);

// The dialog base units of "Segoe UI" 9 pt as the platform's fonts resolve it: the average width
// of the 52 Latin letters (rounded) and the font's height.
QSize dialog_base_units();
// Dialog units to pixels: x and width by base width / 4, y and height by base height / 8.
QRect dialog_units_to_pixels(const QRect& units, QSize base);
// The rectangle mirrored within a client area of that width.
QRect mirror_in(const QRect& r, int client_width);

// The dialog and its items by id (object name the id too). Dark dialogs get the dark palette
// and style; an owner-drawn button is a DarkDialogButton, an owner-drawn static a DialogPaintArea,
// a multi-column multiple-selection list a tick list. Item 1 accepts, item 2 rejects; Esc and the
// close box reject. Centred on the owner's screen.
struct DialogForm {
    QDialog* dialog = nullptr; // owned by the caller
    std::map<int, QWidget*> items;
    QWidget* item(int id) const {
        const auto it = items.find(id);
        return it == items.end() ? nullptr : it->second;
    }
    // Sets the text of the label with that id; nothing when the item is not a label.
    void set_label(int id, const QString& text) const;
};
DialogForm build_dialog(QWidget* owner, const DialogTemplate& t, bool dark);

} // namespace vemo::gui
