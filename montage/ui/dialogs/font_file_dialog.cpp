/*
 * Lets the user choose a font file, either from a searchable list of installed fonts or through a
 * file picker. show_font_dialog scans the fonts and runs the dialog; typing rebuilds the rows from
 * the full font list, and each row carries its index into that list for both the delegate and
 * confirm. OK, a double-click and a browsed file all store a path in selected_ before accepting,
 * and the caller reads it once the dialog has closed.
 */
#include "montage/ui/dialogs/font_file_dialog.h"

#include "montage/ui/controls/frame_helpers.h"
#include "montage/ui/dialogs/file_dialogs.h"
#include "platform/fonts.h"
#include "shell/ui_text.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <algorithm>
#include <memory>
#include <set>

namespace vemo::gui {
namespace {

// Filtering makes row numbers differ from positions in the font list, so each row stores its
// position under this role.
constexpr int kRoleIndex = Qt::UserRole + 1;

class FontRowDelegate : public QStyledItemDelegate {
public:
    // Keeps a reference, not a copy, so the vector must outlive any painting and keep the order
    // the stored indexes were made from.
    FontRowDelegate(const std::vector<FontEntry>& fonts, QObject* parent)
        : QStyledItemDelegate(parent), fonts_(fonts) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int i = index.data(kRoleIndex).toInt();
        if (i < 0 || static_cast<std::size_t>(i) >= fonts_.size())
            return;
        const FontEntry& font = fonts_[static_cast<std::size_t>(i)];
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->fillRect(option.rect, selected ? QColor(47, 129, 247) : QColor(43, 47, 53));
        painter->setPen(selected ? QColor(Qt::white) : QColor(232, 234, 237));
        const QRect r = option.rect.adjusted(8, 0, -8, 0);
        // Names take 55 percent of the inner width. A 416-pixel row at 0 has 400 inside its
        // margins, so the split is at 8 + 220 = 228 and the sample starts at 236.
        const int split = r.left() + r.width() * 55 / 100;
        const QRect name_box(r.left(), r.top(), split - r.left(), r.height());
        painter->setFont(option.font);
        painter->drawText(
            name_box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
            option.fontMetrics.elidedText(font.name, Qt::ElideRight, name_box.width()));
        QFont sample(font.family);
        sample.setStyleName(font.style);
        // The sample is 60 percent of the row height, 18 pixels in a row of 30; the floor is there
        // because Qt rejects a pixel size of zero.
        sample.setPixelSize(std::max(1, option.rect.height() * 6 / 10));
        painter->setFont(sample);
        const QRect sample_box(split + 8, r.top(), std::max(0, r.right() - split - 8), r.height());
        // Measured with the sample's own metrics, as those of the option belong to the list's font
        // and would cut the text in the wrong place.
        painter->drawText(sample_box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          QFontMetrics(sample).elidedText(font_sample_text(), Qt::ElideRight,
                                                          sample_box.width()));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // 15 dialog units: about twice the text height.
        return {option.rect.width(), option.fontMetrics.height() * 2};
    }

private:
    const std::vector<FontEntry>& fonts_;
};

QPushButton* make_button(QWidget* parent, int id, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::number(id));
    // Keeps Enter in the search box from pressing one of the buttons, which a dialog's push
    // buttons would otherwise allow.
    button->setAutoDefault(false);
    return button;
}

} // namespace

QString font_sample_text() {
    // Mixes Latin letters, digits and Arabic letters, so one sample shows how a font handles both
    // scripts.
    return QStringLiteral("Aa 123 \u0623\u0628\u062C\u062F");
}

std::vector<FontEntry> list_installed_fonts() {
    std::vector<FontEntry> fonts;
    std::set<QString> seen;
    for (const platform::FontFileFace& face : platform::scan_font_files()) {
        FontEntry entry;
        entry.path = QString::fromStdString(face.file.string());
        const QString suffix = QFileInfo(entry.path).suffix().toLower();
        // The cheap suffix test runs first, so the file system is asked only about names that pass
        // it.
        if ((suffix != u"ttf" && suffix != u"otf") || !QFileInfo(entry.path).isFile())
            continue;
        // One file can hold several faces, but the dialog's result is a path, so only the first
        // face met for each file is listed.
        if (!seen.insert(QFileInfo(entry.path).absoluteFilePath()).second)
            continue;
        entry.family = QString::fromStdString(face.family);
        entry.style = QString::fromStdString(face.style);
        entry.name = QString::fromStdString(face.full_name);
        // Without a full name, "Foo" with "Bold" becomes "Foo Bold", while "Foo" with "Regular" or
        // no style stays "Foo". If that is empty too, the file's base name is used.
        if (entry.name.isEmpty())
            entry.name = entry.style.isEmpty() || entry.style == u"Regular"
                             ? entry.family
                             : entry.family + u' ' + entry.style;
        if (entry.name.isEmpty())
            entry.name = QFileInfo(entry.path).completeBaseName();
        fonts.push_back(std::move(entry));
    }
    // The stable sort keeps fonts whose names differ only in case in the order they were scanned.
    std::stable_sort(fonts.begin(), fonts.end(), [](const FontEntry& a, const FontEntry& b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    return fonts;
}

FontFileDialog::FontFileDialog(QWidget* owner, std::vector<FontEntry> fonts, QString current,
                               FilePicker picker, std::function<void()> beep)
    : QDialog(owner), fonts_(std::move(fonts)), selected_(std::move(current)),
      picker_(std::move(picker)), beep_(std::move(beep)) {
    setWindowTitle(ui_text(TextId::font_file));
    const QFontMetrics metrics(font());
    // These units come from the dialog's own font, not from dialog_base_units, and are at least 1
    // so that no size collapses to zero.
    const int du_x = std::max(1, metrics.averageCharWidth()), du_y = std::max(1, metrics.height());
    auto dx = [&](int n) { return n * du_x / 4; };
    auto dy = [&](int n) { return n * du_y / 8; };
    resize(dx(300), dy(220));
    // Qt mirrors no setGeometry: in a right-to-left interface x is mirrored here.
    const bool rtl = ui_is_rtl();
    const auto place = [&](QWidget* w, int x, int y, int cx, int cy) {
        // Each term is converted on its own, so the mirrored margins match the rounded sizes. With
        // du_x = 7, x = 184 and width 52 become 525 - 322 - 91 = 112.
        w->setGeometry(rtl ? dx(300) - dx(x) - dx(cx) : dx(x), dy(y), dx(cx), dy(cy));
    };
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("420"));
    search_->setMaxLength(127);
    place(search_, 8, 8, 284, 13);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("421"));
    list_->setUniformItemSizes(true);
    // Takes the member, not the constructor argument, whose contents have already been moved away.
    list_->setItemDelegate(new FontRowDelegate(fonts_, list_));
    place(list_, 8, 26, 284, 166);
    QPushButton* browse_button = make_button(this, 422, ui_text(TextId::browse));
    place(browse_button, 8, 199, 72, 14);
    QPushButton* ok = make_button(this, 1, ui_text(TextId::ok));
    place(ok, 184, 199, 52, 14);
    QPushButton* cancel = make_button(this, 2, ui_text(TextId::cancel));
    place(cancel, 240, 199, 52, 14);
    apply_dark_dialog_theme(this);
    connect(search_, &QLineEdit::textChanged, this, [this] { fill_font_list(); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { confirm(); });
    connect(browse_button, &QPushButton::clicked, this, [this] { browse(); });
    connect(ok, &QPushButton::clicked, this, [this] { confirm(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The search box has not changed yet, so no signal has filled the list; this first fill also
    // selects the current font.
    fill_font_list();
    search_->setFocus(Qt::OtherFocusReason);
}

void FontFileDialog::fill_font_list() {
    // Both sides are lowercased, so the search ignores case and matches anywhere in the name; an
    // empty search keeps every font.
    const QString search = search_->text().left(127).toLower();
    // Stops the list from repainting for each row while it is rebuilt, which happens on every
    // change of the search text.
    list_->setUpdatesEnabled(false);
    list_->clear();
    int chosen_row = -1;
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
        const FontEntry& font = fonts_[i];
        if (!search.isEmpty() && !font.name.toLower().contains(search))
            continue;
        // Creating the item with the list as parent appends it, so its row is count() - 1 just
        // below.
        auto* item = new QListWidgetItem(font.name, list_);
        item->setData(kRoleIndex, static_cast<int>(i));
        if (QString::compare(font.path, selected_, Qt::CaseInsensitive) == 0)
            chosen_row = list_->count() - 1;
    }
    // Returns to the font in selected_ if it passed the filter, else to the first match, so OK
    // works straight after typing. Moving through the rows does not change selected_, so the next
    // search forgets that move.
    if (list_->count() > 0)
        list_->setCurrentRow(chosen_row >= 0 ? chosen_row : 0);
    list_->setUpdatesEnabled(true);
    list_->viewport()->update();
}

void FontFileDialog::confirm() {
    QListWidgetItem* item = list_->currentItem();
    const int i = item ? item->data(kRoleIndex).toInt() : -1;
    // A search without matches leaves no current row; the dialog then beeps, if it can, and stays
    // open.
    if (!item || i < 0 || static_cast<std::size_t>(i) >= fonts_.size()) {
        if (beep_)
            beep_();
        return;
    }
    selected_ = fonts_[static_cast<std::size_t>(i)].path;
    accept();
}

void FontFileDialog::browse() {
    if (!picker_)
        return;
    FileRequest request;
    request.kind = FileRequest::Kind::open_one;
    request.title = ui_text(TextId::font_file);
    // The bracketed tails are dropped while parsing and written again when the filter is built for
    // Qt.
    request.filters = parse_filter_text(
        QStringLiteral("Font files (*.ttf;*.otf)|*.ttf;*.otf|All files (*.*)|*.*"));
    const QStringList picked = picker_(this, request);
    // A cancelled picker leads back to the open dialog with its selection unchanged.
    if (picked.isEmpty() || picked.front().isEmpty())
        return;
    // The path is taken as picked and need not belong to the listed fonts; its type is not checked
    // here.
    selected_ = picked.front();
    accept();
}

bool show_font_dialog(QWidget* owner, const QString& current, QString& chosen,
                      const FilePicker& picker, std::function<void()> beep) {
    FontFileDialog dialog(owner, list_installed_fonts(), current, picker, std::move(beep));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Written only after acceptance, so a cancel leaves the caller's value alone. The dialog took
    // its own copy of current, so both arguments may be the same variable.
    chosen = dialog.selected();
    return true;
}

} // namespace vemo::gui
