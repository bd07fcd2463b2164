/*
 * Provides a dialog with two uses: a three-page setup wizard that edits the settings, and, when
 * there are no settings, the shortcut list alone, which is the wizard's page 2. The controls are
 * made once; layout() places and shows those of the current page, and paintEvent() draws the rest
 * from the positions layout() stored. Changing page, browsing and closing first write the typed
 * folder to the settings. A new language closes the dialog with restart_ set, and
 * run_help_window() opens a fresh one on the same page. The button class and the folder and
 * centring helpers stand apart from the dialog.
 */
#include "app/help_window.h"

#include "app/ui_fonts.h"
#include "shell/draw.h"
#include "shell/icons.h"
#include "shell/palette.h"
#include "shell/ui_text.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>
#include <array>

namespace vemo::gui {

namespace {

struct ShortcutRow {
    const char* key; // nullptr: the localised "Space"
    TextId text_id;
};

// Two spaces on each side of "/" and "·"; the minus sign is U+2212.
constexpr std::array<ShortcutRow, 11> kShortcutRows{{
    {nullptr, TextId::play_pause},
    {"←  /  →", TextId::step_one_frame},
    {"Home  /  End", TextId::go_to_start_end},
    {"[  /  ]", TextId::set_clip_start_end},
    {"S  ·  Ctrl+B", TextId::split_clip_at_playhead},
    {"+  /  −", TextId::zoom_timeline_in_out},
    {"Ctrl+S  /  Ctrl+Shift+S", TextId::save_save_as},
    {"Ctrl+Z  /  Ctrl+Y", TextId::undo_redo},
    {"Ctrl+X  /  C  /  V", TextId::cut_copy_paste_range},
    {"Shift+Delete", TextId::delete_range_close_gap},
    {"F1", TextId::show_this_list},
}};

constexpr QColor kDotIdle = kButtonBorder;
constexpr int kRowHeight = 30;
constexpr int kKeyColumn = 200;
constexpr int kItemHeight = 32;

// Uses the file system's name encoding, as text_path() does on the way back, so a path can go
// through the edit field and return.
QString path_text(const std::filesystem::path& path) {
    return QFile::decodeName(path.c_str());
}

std::filesystem::path text_path(const QString& text) {
    return std::filesystem::path(QFile::encodeName(text).toStdString());
}

// Leading-edge alignment that QPainter does not flip again.
Qt::Alignment leading(Qt::LayoutDirection direction) {
    return Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
}

// corner is a diameter: 8 gives a radius of 4. The half-pixel inset puts the one-pixel outline on
// pixel centres, so it stays sharp and inside rect. The painter's state is restored, so callers
// keep their own pen and brush.
void round_rect(QPainter& painter, const QRect& rect, int corner, const QColor& fill,
                const QColor& line) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(line, 1));
    painter.setBrush(fill);
    const qreal radius = corner / 2.0;
    painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

// The language list's rows: the selection in the accent colour, each name in its own reading
// order.
class LanguageDelegate : public QStyledItemDelegate {
public:
    LanguageDelegate(QObject* parent, QFont font) : QStyledItemDelegate(parent), font_(font) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (!index.isValid())
            return;
        const bool selected = option.state & QStyle::State_Selected;
        // The base class's paint() is not called, so the background of both states is filled here.
        fill_rect(*painter, option.rect, selected ? kAccent : kInput);
        const int row = index.row();
        // The row number is the language number, as create_controls() adds the names in that
        // order. True when the language reads against the interface's direction.
        const bool rtl_reading = is_rtl_language(row) != ui_is_rtl();
        const Qt::LayoutDirection interface_direction = ui_layout_direction();
        // Alignment follows the interface, so the names line up on one side whatever their own
        // direction.
        QTextOption text_option(leading(interface_direction) | Qt::AlignVCenter);
        text_option.setWrapMode(QTextOption::NoWrap);
        // Turns the interface's direction over when the name reads against it. In a right-to-left
        // interface a left-to-right name has rtl_reading true, and true != true gives left to
        // right; a right-to-left name has it false and stays right to left.
        const bool item_rtl = (interface_direction == Qt::RightToLeft) != rtl_reading;
        text_option.setTextDirection(item_rtl ? Qt::RightToLeft : Qt::LeftToRight);
        painter->save();
        painter->setFont(font_);
        painter->setPen(selected ? kWhite : kText);
        painter->drawText(QRectF(option.rect.adjusted(12, 0, -12, 0)),
                          index.data(Qt::DisplayRole).toString(), text_option);
        painter->restore();
    }

    // One height for each row, as setUniformItemSizes() expects; layout() sizes the list by the
    // same constant.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), kItemHeight};
    }

private:
    QFont font_;
};

} // namespace

// path is the folder the dialog starts in and receives the choice. Cancelling gives an empty
// string, which leaves path untouched and returns false.
bool pick_folder(QWidget* owner, std::filesystem::path& path) {
    const QString chosen = QFileDialog::getExistingDirectory(
        owner, ui_text(TextId::default_output_folder), path_text(path), QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return false;
    path = text_path(chosen);
    return true;
}

DialogButton::DialogButton(QWidget* parent, int control_id, bool primary, const QFont& font)
    : QAbstractButton(parent), control_id_(control_id), primary_(primary) {
    setFont(font);
    // Takes the focus by Tab as well as by click; paintEvent() shows it by the outline's colour.
    setFocusPolicy(Qt::StrongFocus);
}

void DialogButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setLayoutDirection(layoutDirection());
    const QRect box = rect();
    // The rounded box leaves its corners uncovered, so the window's colour goes underneath first.
    fill_rect(painter, box, kWindowBackground);
    const bool pressed = isDown();
    const QColor fill =
        primary_ ? (pressed ? kAccentLight : kAccent) : (pressed ? kButtonPressed : kButtonFill);
    const QColor line = hasFocus() ? kAccentLight : (primary_ ? kAccent : kButtonBorder);
    round_rect(painter, box, 8, fill, line);
    painter.setPen(kWhite);
    painter.setFont(font());
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text().left(127));
}

// Without settings the page is fixed at 2, whatever was asked for; with them it is clamped to 0 to
// 2. The parameter is tested rather than the member, so this does not depend on the order in which
// the members are set up.
HelpWindow::HelpWindow(QWidget* owner, Settings* settings, int page, FolderPicker pick)
    : QDialog(owner), owner_(owner), settings_(settings), pick_(std::move(pick)),
      title_font_(interface_font(22, 600)), body_font_(interface_font(14, 400)),
      semibold_font_(interface_font(14, 600)), chip_font_(interface_font(13, 600)),
      page_(settings ? std::clamp(page, 0, 2) : 2) {
    setObjectName(QStringLiteral("VEMO_HelpWindow"));
    setLayoutDirection(ui_layout_direction());
    setWindowTitle(ui_text(wizard() ? TextId::welcome : TextId::keyboard_shortcuts));
    setWindowIcon(program_icon());
    setFixedSize(kWidth, kHeight);
    // paintEvent() fills the whole window, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, kWindowBackground);
    setPalette(colours);
    // The order matters: layout() places what create_controls() made, and focus_page() then picks
    // a control of the page just shown.
    create_controls();
    layout();
    focus_page();
}

QRect HelpWindow::mirrored(const QRect& rect) const {
    if (layoutDirection() != Qt::RightToLeft)
        return rect;
    return {width() - rect.x() - rect.width(), rect.y(), rect.width(), rect.height()};
}

// The shortcut list needs just next_, which carries the Close text there. The wizard's other
// controls are made together, whichever page comes first, and layout() hides those of other pages.
void HelpWindow::create_controls() {
    next_ = new DialogButton(this, kNext, true, semibold_font_);
    next_->setText(ui_text(wizard() ? TextId::next : TextId::close_help));
    connect(next_, &QAbstractButton::clicked, this, [this] { next(); });
    if (!wizard())
        return;
    back_ = new DialogButton(this, kBack, false, semibold_font_);
    back_->setText(ui_text(TextId::back));
    connect(back_, &QAbstractButton::clicked, this, [this] { go_to_page(page_ - 1); });

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("language_list"));
    list_->setFont(body_font_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformItemSizes(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setItemDelegate(new LanguageDelegate(list_, body_font_));
    list_->setStyleSheet(QStringLiteral("QListWidget { background: #2B2F35; color: #E8EAED; "
                                        "border: none; outline: none; }"));
    for (int i = 0; i < kUiLanguageCount; ++i)
        list_->addItem(ui_language_name(i));
    {
        // Selecting the current language is not a user's choice, so the list is silent here, and
        // the handler is connected afterwards.
        const QSignalBlocker quiet(list_);
        list_->setCurrentRow(ui_language());
    }
    connect(list_, &QListWidget::currentRowChanged, this,
            [this](int row) { language_chosen(row); });

    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("folder_edit"));
    edit_->setFont(body_font_);
    edit_->setFrame(false);
    edit_->setTextMargins(8, 0, 8, 0);
    edit_->setStyleSheet(QStringLiteral("QLineEdit { background: #2B2F35; color: #E8EAED; "
                                        "border: none; selection-background-color: #2F81F7; }"));
    edit_->setText(path_text(settings_->outdir));

    browse_ = new DialogButton(this, kBrowse, false, semibold_font_);
    browse_->setText(ui_text(TextId::browse));
    connect(browse_, &QAbstractButton::clicked, this, [this] { browse(); });
}

DialogButton* HelpWindow::button(int control_id) const {
    switch (control_id) {
    case kBack:
        return back_;
    case kNext:
        return next_;
    case kBrowse:
        return browse_;
    default:
        return nullptr;
    }
}

namespace {

// page counts only in the wizard; the plain shortcut list has one text of its own.
TextId intro_id(bool wizard, int page) {
    if (!wizard)
        return TextId::shortcuts_intro;
    return page == 0   ? TextId::wizard_intro
           : page == 1 ? TextId::output_folder_hint
                       : TextId::montage_keyboard_hint;
}

} // namespace

// Has to run after each page change, as the intro's wrapped height moves what lies below it: an
// intro of 38 pixels puts section_top_ at 72 + 20 + 38 = 130. The width measured here is the one
// paintEvent() draws with. The height of 10000 merely leaves room to wrap.
void HelpWindow::layout() {
    const int w = width(), h = height(), m = kMargin;
    const QString intro = ui_text(intro_id(wizard(), page_));
    const int intro_height =
        QFontMetrics(body_font_)
            .boundingRect(QRect(0, 0, w - 2 * m, 10000), Qt::TextWordWrap, intro)
            .height();
    intro_top_ = 72;
    section_top_ = 72 + 20 + intro_height;

    const int button_y = h - 34 - m + 6;
    next_->setGeometry(mirrored({w - 120 - m, button_y, 120, 34}));
    if (wizard()) {
        back_->setGeometry(mirrored({w - 2 * 120 - 10 - m, button_y, 120, 34}));
        // Leaves room for the caption that paintEvent() draws in the 22 pixels from section_top_.
        const int control_top = section_top_ + 26;
        // At most ten rows high, 10 * 32 + 4 = 324. The other limit keeps the list's end 20 pixels
        // above the buttons, as it starts 26 below section_top_ and 46 are taken off.
        list_->setGeometry(
            mirrored({m, control_top, std::min(320, w - 2 * m),
                      std::min(button_y - section_top_ - 46, 10 * kItemHeight + 4)}));
        edit_->setGeometry(mirrored({m, control_top, w - 2 * m - 110 - 10, 30}));
        // The button is 4 pixels taller than the edit, so it starts 2 higher to share its centre
        // line.
        browse_->setGeometry(mirrored({w - m - 110, control_top - 2, 110, 34}));

        list_->setVisible(page_ == 0);
        edit_->setVisible(page_ == 1);
        browse_->setVisible(page_ == 1);
        back_->setVisible(page_ > 0);
        next_->setText(ui_text(page_ == 2 ? TextId::get_started : TextId::next));
    }
    // The heading, intro and page dots are painted, so they change with the page only through a
    // repaint.
    update();
}

void HelpWindow::focus_page() {
    if (wizard() && page_ == 0)
        list_->setFocus();
    else if (wizard() && page_ == 1)
        edit_->setFocus();
    else
        next_->setFocus();
}

// Stores the folder before moving, so typed text is kept by Back as well as by Next.
void HelpWindow::go_to_page(int page) {
    store_output_folder();
    page_ = std::clamp(page, 0, 2);
    layout();
    focus_page();
}

// Steps through pages 0 and 1, then closes the dialog. finished_ becomes true just for a wizard
// that was followed to its end, and is set before accept() because that ends exec().
void HelpWindow::next() {
    if (wizard() && page_ < 2) {
        go_to_page(page_ + 1);
        return;
    }
    finished_ = wizard();
    accept();
}

void HelpWindow::browse() {
    // Lets the picker start from what was typed rather than from the last stored folder.
    store_output_folder();
    std::filesystem::path path = settings_->outdir;
    // An empty pick_ means the standard dialog; a caller can pass its own picker instead.
    const bool chosen = pick_ ? pick_(this, path) : pick_folder(this, path);
    if (!chosen)
        return;
    settings_->outdir = path;
    // The edit must follow the setting, or the next store_output_folder() would write the old text
    // back over the choice.
    edit_->setText(path_text(path));
}

// Ignores a row of -1, which the list reports when nothing is current, and the language already in
// use. Otherwise setting and interface language change at once, but this window keeps its old
// texts until it is rebuilt.
void HelpWindow::language_chosen(int row) {
    if (row < 0 || row >= kUiLanguageCount || row == ui_language())
        return;
    settings_->language = row;
    set_ui_language(row);
    // Rebuilt after this signal has returned, as the list that sent it goes with the window.
    QMetaObject::invokeMethod(
        this,
        [this] {
            restart_ = true;
            // Calls the base class directly, so the folder is not stored again; the list is shown
            // on page 0, and go_to_page() stored the text on the way there.
            QDialog::done(QDialog::Rejected);
        },
        Qt::QueuedConnection);
}

void HelpWindow::store_output_folder() {
    if (!wizard() || !edit_)
        return;
    const QString text = edit_->text();
    // An emptied edit keeps the previous folder instead of clearing the setting.
    if (!text.isEmpty())
        settings_->outdir = text_path(text);
}

// QDialog's accept() and reject() both end in this virtual method, which makes it the one place
// that sees each of these ways to close.
void HelpWindow::done(int result) {
    // Esc, the close box and Get started all keep what was typed.
    store_output_folder();
    QDialog::done(result);
}

void HelpWindow::keyPressEvent(QKeyEvent* event) {
    // The keypad's Enter arrives with KeypadModifier set, so it is let through as well; with Ctrl,
    // Shift or Alt the key goes on to QDialog.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            next();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void HelpWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // QPainter starts in the application's direction, not the window's.
    painter.setLayoutDirection(layoutDirection());
    const int w = width(), h = height(), m = kMargin;
    const Qt::Alignment lead = leading(layoutDirection());
    fill_rect(painter, rect(), kWindowBackground);

    // The wizard's last page takes the shortcut heading, so it looks like the list shown on its
    // own.
    const QString heading =
        ui_text(wizard() && page_ < 2 ? TextId::welcome : TextId::keyboard_shortcuts);
    painter.setFont(title_font_);
    painter.setPen(kText);
    const QRect heading_box = rect_ltrb(m, 22, w - m, 62);
    painter.drawText(
        heading_box, lead | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetrics(title_font_).elidedText(heading, Qt::ElideRight, heading_box.width()));

    painter.setFont(body_font_);
    painter.setPen(kSecondaryText);
    // Spans both margins evenly and so needs no mirroring; the box ends at section_top_, 20 pixels
    // below the measured text.
    painter.drawText(rect_ltrb(m, intro_top_, w - m, section_top_), lead | Qt::TextWordWrap,
                     ui_text(intro_id(wizard(), page_)));

    if (wizard() && page_ < 2) {
        painter.setFont(semibold_font_);
        painter.setPen(kText);
        painter.drawText(
            rect_ltrb(m, section_top_, w - m, section_top_ + 22), lead | Qt::TextSingleLine,
            ui_text(page_ == 0 ? TextId::interface_language : TextId::default_output_folder));
    } else {
        paint_shortcuts(painter);
    }
    if (wizard())
        paint_page_dots(painter);
    (void)h;
}

// Draws a key chip and a description per row. Second lines are given out from the top while spare
// height lasts: with 365 pixels for 11 rows, 365 - 330 = 35 are spare, so at a line spacing of 19
// the first wide text wraps, leaving 16, and the next one is elided.
void HelpWindow::paint_shortcuts(QPainter& painter) {
    const int w = width(), m = kMargin;
    const Qt::Alignment lead = leading(layoutDirection());
    const QFontMetrics chip_metrics(chip_font_);
    const QFontMetrics body_metrics(body_font_);
    // Fractional widths, so that rounding does not decide whether a text that nearly fills its
    // column has to wrap.
    const QFontMetricsF body_exact(body_font_);
    // A description wider than its column takes a second line while the rows still end above
    // the Close button; past that it is elided.
    const int rows_bottom = height() - 34 - m + 6 - 8;
    int spare = rows_bottom - section_top_ - static_cast<int>(kShortcutRows.size()) * kRowHeight;
    const int second_line = body_metrics.lineSpacing();
    int top = section_top_;
    for (const ShortcutRow& row : kShortcutRows) {
        const QString text = ui_text(row.text_id);
        const int description_width = w - m - (m + kKeyColumn);
        const bool wraps =
            body_exact.horizontalAdvance(text) > description_width && spare >= second_line;
        const int row_height = kRowHeight + (wraps ? second_line : 0);
        if (wraps)
            spare -= second_line;
        // Centres the chip in a taller row: with 19 extra pixels it moves down by 9.
        const int chip_top = top + (row_height - kRowHeight) / 2;
        const QString key = row.key ? QString::fromUtf8(row.key) : ui_text(TextId::space);
        // Eight pixels of padding on each side of the key, and at most 200 - 8 = 192, so the chip
        // stays clear of the description's column.
        const int chip_width = std::min(16 + chip_metrics.horizontalAdvance(key), kKeyColumn - 8);
        const QRect chip =
            mirrored(rect_ltrb(m, chip_top + 4, m + chip_width, chip_top + kRowHeight - 4));
        round_rect(painter, chip, 8, kButtonFill, kButtonBorder);
        // Embedded left-to-right, so "←  /  →" keeps its order in a right-to-left interface.
        const QString label = QChar(0x202A) + key + QChar(0x202C);
        painter.setFont(chip_font_);
        painter.setPen(kText);
        painter.drawText(chip, Qt::AlignCenter | Qt::TextSingleLine,
                         chip_metrics.elidedText(label, Qt::ElideRight, chip.width()));

        const QRect description = mirrored(rect_ltrb(m + kKeyColumn, top, w - m, top + row_height));
        painter.setFont(body_font_);
        if (wraps)
            painter.drawText(description, lead | Qt::AlignVCenter | Qt::TextWordWrap, text);
        else
            painter.drawText(description, lead | Qt::AlignVCenter | Qt::TextSingleLine,
                             body_metrics.elidedText(text, Qt::ElideRight, description.width()));
        draw_line(painter, m, top + row_height, w - m, top + row_height, kBorder);
        top += row_height;
    }
}

void HelpWindow::paint_page_dots(QPainter& painter) {
    const int m = kMargin;
    // The middle of the button row less half a dot, so the dots line up with the buttons' centre.
    const int top = height() - m + 6 - 34 / 2 - 8 / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(i == page_ ? kAccent : kDotIdle);
        // The dots start at m, m + 16 and m + 32; mirrored, page 0 is the rightmost one.
        painter.drawEllipse(mirrored({m + 16 * i, top, 9, 9}));
    }
    painter.restore();
}

// A hidden or minimised owner has no useful place on screen, so the primary screen's free area
// serves instead; with no screen either, the window is not moved. An owner at x = 100, 1000 wide,
// puts a window 560 wide at 100 + 440 / 2 = 320.
void centre_on_owner(QWidget* window, QWidget* owner) {
    QRect reference;
    if (owner && owner->isVisible() && !owner->isMinimized())
        reference = owner->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        reference = screen->availableGeometry();
    else
        return;
    // Takes the larger of the two sizes, so the window's own size is the least that counts.
    const QSize size = window->frameSize().expandedTo(window->size());
    window->move(reference.left() + (reference.width() - size.width()) / 2,
                 reference.top() + (reference.height() - size.height()) / 2);
}

// Returns true just when the wizard was followed to its end. The texts are set in the window's
// constructor, so a language change needs a new window: the loop destroys the old one and opens
// another on the same page.
bool run_help_window(QWidget* owner, Settings* settings, const FolderPicker& pick) {
    int page = settings ? 0 : 2;
    for (;;) {
        HelpWindow window(owner, settings, page, pick);
        centre_on_owner(&window, owner);
        window.exec();
        // A quit ends every running event loop and leaves the window shown: stop at once and let
        // the quit carry on to the application's loop.
        const bool quit = window.isVisible();
        if (owner && !quit) {
            owner->raise();
            owner->activateWindow();
        }
        if (quit)
            return false;
        // Tested after the quit, so a restart that was asked for does not reopen the window while
        // the application is ending.
        if (!window.restart())
            return window.finished();
        page = window.page();
    }
}

} // namespace vemo::gui
