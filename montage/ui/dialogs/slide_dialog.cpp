/*
 * Builds the new-slide dialog: a clickable gallery of themes, the text, layout, length and picture
 * fields, and a list of motions previewed on the chosen theme. Handlers share one
 * SlideDialogParts, which points at the caller's state. Theme, motions and colour go into that
 * state as soon as they change, because the gallery paints from it; the other fields are copied
 * when confirm accepts the length. Painting and hit testing share the same four-column layout, so
 * a change to the grid or its mirroring must be made in both.
 */
#include "montage/ui/dialogs/slide_dialog.h"

#include "montage/graphics/slide_drawing.h"
#include "montage/ui/controls/frame_helpers.h"
#include "montage/ui/controls/number_parsing.h"
#include "montage/ui/dialogs/dialog_template.h"
#include "montage/ui/dialogs/live_effects_dialog.h"
#include "shell/ui_text.h"
#include "shell/utf8_text.h"

#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <array>
#include <exception>
#include <fmt/format.h>
#include <memory>

namespace vemo::gui {
namespace {

using namespace dialog_style;

// Number of columns in kThemeNames and the bound that slide_theme_name checks a language index
// against, so a new language needs a new entry in every row.
constexpr int kLanguages = 10;

// By theme, in the interface languages' order: English, Arabic, French, German, Spanish,
// Portuguese (Brazil), Turkish, Chinese (Simplified), Japanese, Korean.
constexpr std::array<std::array<const char*, kLanguages>, 16> kThemeNames{{
    {"White", "أبيض", "Blanc", "Weiß", "Blanco", "Branco", "Beyaz", "白色", "ホワイト", "화이트"},
    {"Black", "أسود", "Noir", "Schwarz", "Negro", "Preto", "Siyah", "黑色", "ブラック", "블랙"},
    {"Paper", "ورق", "Papier", "Papier", "Papel", "Papel", "Kâğıt", "纸张", "ペーパー", "페이퍼"},
    {"Graphite", "جرافيت", "Graphite", "Graphit", "Grafito", "Grafite", "Grafit", "石墨",
     "グラファイト", "그래파이트"},
    {"Harbor", "ميناء", "Port", "Hafen", "Puerto", "Porto", "Liman", "海港", "ハーバー", "하버"},
    {"Cedar", "أرز", "Cèdre", "Zeder", "Cedro", "Cedro", "Sedir", "雪松", "シダー", "시더"},
    {"Mint", "نعناع", "Menthe", "Minze", "Menta", "Menta", "Nane", "薄荷", "ミント", "민트"},
    {"Night", "ليل", "Nuit", "Nacht", "Noche", "Noite", "Gece", "夜晚", "ナイト", "나이트"},
    {"Dune", "كثيب", "Dune", "Düne", "Duna", "Duna", "Kumul", "沙丘", "デューン", "듄"},
    {"Atelier", "مرسم", "Atelier", "Atelier", "Taller", "Ateliê", "Atölye", "画室", "アトリエ",
     "아틀리에"},
    {"Ember", "جمر", "Braise", "Glut", "Brasa", "Brasa", "Kor", "余烬", "エンバー", "엠버"},
    {"Skyline", "أفق", "Horizon", "Skyline", "Horizonte", "Horizonte", "Ufuk", "天际",
     "スカイライン", "스카이라인"},
    {"Lime", "ليموني", "Citron vert", "Limette", "Lima", "Lima", "Misket", "青柠", "ライム",
     "라임"},
    {"Plum", "برقوقي", "Prune", "Pflaume", "Ciruela", "Ameixa", "Erik", "梅紫", "プラム", "플럼"},
    {"Studio", "استوديو", "Studio", "Studio", "Estudio", "Estúdio", "Stüdyo", "工作室", "スタジオ",
     "스튜디오"},
    {"Teal", "فيروزي", "Sarcelle", "Petrol", "Verde azulado", "Verde-azulado", "Camgöbeği", "青绿",
     "ティール", "틸"},
}};

// Each item's id is the key used by item<T>() and set_label. Items 315, 317 and 319 are also
// looked up by object name in read_slide_motions, so those ids have to match there as well.
DialogTemplate slide_template() {
    DialogTemplate t = make_dialog_template(QString(), 372, 450);
    add_dialog_item(t, kLeft, 8, 6, 200, 9, 301, kDialogStatic);
    add_dialog_item(t, kOwnerDrawNotify, 8, 17, 356, 208, 300, kDialogStatic);
    add_dialog_item(t, kLeft, 8, 234, 78, 9, 302, kDialogStatic);
    add_dialog_item(t, kDropList, 90, 232, 130, 100, 303, kDialogComboBox);
    add_dialog_item(t, kRight, 224, 234, 82, 9, 304, kDialogStatic);
    add_dialog_item(t, kEdit, 310, 232, 54, 13, 305, kDialogEdit);
    add_dialog_item(t, kLeft, 8, 252, 78, 9, 306, kDialogStatic);
    add_dialog_item(t, kEdit, 90, 250, 274, 13, 307, kDialogEdit);
    add_dialog_item(t, kLeft, 8, 270, 78, 18, 308, kDialogStatic);
    add_dialog_item(t, kMultiLineEdit, 90, 268, 274, 30, 309, kDialogEdit);
    add_dialog_item(t, kLeft, 8, 304, 78, 18, 310, kDialogStatic);
    add_dialog_item(t, kReadOnlyEdit, 90, 304, 162, 13, 311, kDialogEdit);
    add_dialog_item(t, kDarkButton, 256, 303, 52, 14, 312, kDialogButton);
    add_dialog_item(t, kDarkButton, 312, 303, 52, 14, 313, kDialogButton);
    add_dialog_item(t, kLeft, 8, 324, 78, 9, 314, kDialogStatic);
    add_dialog_item(t, kLeft, 8, 336, 78, 40, 321, kDialogStatic);
    add_dialog_item(t, kTickList, 90, 322, 274, 86, 315, kDialogListBox);
    add_dialog_item(t, kLeft, 8, 416, 78, 9, 316, kDialogStatic);
    add_dialog_item(t, kDropList, 90, 414, 62, 80, 317, kDialogComboBox);
    add_dialog_item(t, kRight, 156, 416, 40, 9, 318, kDialogStatic);
    add_dialog_item(t, kDropList, 200, 414, 62, 80, 319, kDialogComboBox);
    add_dialog_item(t, kDarkButton, 272, 413, 92, 14, 320, kDialogButton);
    add_dialog_item(t, kDarkButton, 256, 432, 52, 14, 1, kDialogButton);
    add_dialog_item(t, kDarkButton, 312, 432, 52, 14, 2, kDialogButton);
    return t;
}

// Counts the same theme list that draw_slide_gallery walks, so a clicked index means the tile that
// was painted there.
int theme_count() {
    return static_cast<int>(montage::slide_themes().size());
}

// Goes through UTF-16, as confirm does on the way back, so non-ASCII names do not depend on the
// system's narrow encoding.
QString path_text(const std::filesystem::path& p) {
    return QString::fromStdU16String(p.u16string());
}

// The labels are Arabic for a right-to-left interface and English for all others; the patterns are
// the same in both.
std::vector<FileFilter> picture_filters() {
    const QString patterns = QStringLiteral("*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.webp");
    if (ui_is_rtl())
        return {{QStringLiteral("ملفات الصور"), patterns},
                {QStringLiteral("جميع الملفات (*.*)"), QStringLiteral("*.*")}};
    return {{QStringLiteral("Image files"), patterns},
            {QStringLiteral("All files (*.*)"), QStringLiteral("*.*")}};
}

// Uses the theme's own face if the system has it, else a generic sans serif. The size is cut to
// whole pixels and kept at 6 or more: a tile 36 high asks for 0.13 * 36 = 4.68, which becomes 4
// and then 6.
QFont theme_font(const montage::SlideTheme& theme, double pixels) {
    QFont font;
    const QString family = from_utf8(theme.font_face);
    if (!family.isEmpty() && QFontDatabase::hasFamily(family)) {
        font.setFamily(family);
    } else {
        font.setFamily(QStringLiteral("Sans Serif"));
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPixelSize(std::max(6, static_cast<int>(pixels)));
    return font;
}

// Everything the dialog's handlers share; lives as long as the dialog.
struct SlideDialogParts {
    // Belongs to the caller and has to outlive the dialog, since handlers and the gallery painter
    // go on using it.
    montage::SlideDialogState* state = nullptr;
    SlideDialogServices services;
    DialogForm form;

    // Gives null if the item is missing or is not a T, so callers must name the widget type that
    // the template creates for that id.
    template <typename T> T* item(int id) const { return qobject_cast<T*>(form.item(id)); }
    void repaint_gallery() const {
        if (QWidget* gallery = form.item(300))
            gallery->update();
    }
    // The state is updated before the repaint is requested, because the gallery takes its motions
    // from there.
    void motions_changed() const {
        read_slide_motions(form.dialog, state->motions);
        repaint_gallery();
    }
    // Checks the length before writing anything, so a refused OK leaves the length, layout, texts
    // and picture in the state as they were. Theme and motions are already there by then.
    void confirm() const {
        auto* duration = item<QLineEdit>(305);
        double value = 0;
        bool valid = false;
        try {
            value = parse_finite_double(duration->text());
            // Both ends are allowed: 0.5 and 600 pass, 0.4 and 601 do not. Text on which the
            // parser throws leaves valid at false and is refused in the same way.
            valid = value >= 0.5 && value <= 600;
        } catch (const std::exception&) {
        }
        if (!valid) {
            // Selects the whole entry and moves the focus there, so that typing replaces the
            // refused value.
            duration->selectAll();
            duration->setFocus(Qt::OtherFocusReason);
            if (services.beep)
                services.beep();
            return;
        }
        state->duration = value;
        // A combo box without a selection reports -1, which becomes layout 0.
        state->layout = std::clamp(item<QComboBox>(303)->currentIndex(), 0, 3);
        state->title = item<QLineEdit>(307)->text();
        state->body = item<QPlainTextEdit>(309)->toPlainText();
        // An empty field gives an empty path.
        state->picture = std::filesystem::path(item<QLineEdit>(311)->text().toStdU16String());
        read_slide_motions(form.dialog, state->motions);
        form.dialog->accept();
    }
    // Puts the chosen path in the read-only field and nowhere else; confirm carries it into the
    // state. Without a picker, or with an empty answer, the field keeps its text.
    void browse() const {
        if (!services.pick_file)
            return;
        FileRequest request;
        request.kind = FileRequest::Kind::open_one;
        request.title = ui_text(TextId::background_picture_optional);
        request.filters = picture_filters();
        const QStringList chosen = services.pick_file(form.dialog, request);
        if (!chosen.isEmpty() && !chosen.front().isEmpty())
            item<QLineEdit>(311)->setText(chosen.front());
    }
};

} // namespace

// Theme 4 in language 3 gives "Hafen". A theme beyond the table, or a language outside it, falls
// back to the name stored with the theme, and an index outside the theme list gives an empty
// string.
QString slide_theme_name(int theme, int language) {
    const auto themes = montage::slide_themes();
    if (theme < 0 || theme >= static_cast<int>(themes.size()))
        return {};
    if (theme < static_cast<int>(kThemeNames.size()) && language >= 0 && language < kLanguages)
        return QString::fromUtf8(
            kThemeNames[static_cast<std::size_t>(theme)][static_cast<std::size_t>(language)]);
    return from_utf8(themes[static_cast<std::size_t>(theme)].name);
}

// Four columns, with the count rounded up to whole rows and at least one, which also avoids a
// division by zero. Each cell loses 6 pixels on every side. For 16 themes in 400 x 240, a cell is
// 100 x 60 and index 5 gets the box at (106, 66), 88 x 48; right to left, its column 1 becomes 2
// and x becomes 206.
QRect slide_gallery_box(QSize client, int index, int count, bool right_to_left) {
    const int rows = std::max((count + 3) / 4, 1);
    const int width = client.width(), g = client.height() / rows;
    const int column = right_to_left ? 3 - index % 4 : index % 4;
    return {column * width / 4 + 6, (index / 4) * g + 6, width / 4 - 12, g - 12};
}

// Fits the largest 16:9 rectangle into the box and centres it. A box of 88 x 60 is too tall (960 >
// 792), so the tile is 88 x 49, moved down by 5. A box of 88 x 48 is limited by its height (768 <
// 792), so the tile is 85 x 48, moved right by 1.
QRect slide_gallery_tile(QRect box) {
    const int m = box.width(), h = box.height();
    if (static_cast<long long>(h) * 16 > static_cast<long long>(m) * 9) {
        const int th = m * 9 / 16;
        return {box.x(), box.y() + (h - th) / 2, m, th};
    }
    const int tw = h * 16 / 9;
    return {box.x() + (m - tw) / 2, box.y(), tw, h};
}

// Finds the cell, not the tile, so a click in the margin around a tile counts too, and a position
// outside the client area goes to the nearest cell. In 400 x 240 with 16 themes, (150, 70) is
// column 1, row 1 and so index 5; right to left it is index 6.
int slide_gallery_hit(QSize client, QPoint pos, int count, bool right_to_left) {
    if (count <= 0)
        return -1;
    const int rows = (count + 3) / 4;
    int column = std::clamp(pos.x() * 4 / std::max(client.width(), 1), 0, 3);
    const int row = std::clamp(rows * pos.y() / std::max(client.height(), 1), 0, rows - 1);
    // The gallery is painted with its first column at the right; Qt hands unmirrored positions.
    if (right_to_left)
        column = 3 - column;
    const int index = column + row * 4;
    // The last row may be partly empty: with 14 themes, the cells for 14 and 15 give -1.
    return index < count ? index : -1;
}

// Paints all tiles into an image and copies it to the target in one step. The layout comes from
// the size of rect, so slide_gallery_hit needs that same size to agree with it. A theme index
// outside the list just leaves every tile unmarked.
void draw_slide_gallery(QPainter& painter, const QRect& rect, int theme,
                        const LiveEffectsChoice* motions, double t) {
    const QSize size(std::max(1, rect.width()), std::max(1, rect.height()));
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(QColor(0x1B, 0x1D, 0x21));
    const auto themes = montage::slide_themes();
    const int count = static_cast<int>(themes.size());
    const bool rtl = ui_is_rtl();
    const int language = ui_language();
    {
        QPainter g(&canvas);
        g.setRenderHint(QPainter::TextAntialiasing, true);
        for (int i = 0; i < count; ++i) {
            const montage::SlideTheme& th = themes[static_cast<std::size_t>(i)];
            const QRect tile = slide_gallery_tile(slide_gallery_box(size, i, count, rtl));
            // In a very small gallery the margins use up the cell: a width of 40 gives 40 / 4 - 12
            // = -2. Such tiles are skipped.
            if (tile.width() < 1 || tile.height() < 1)
                continue;
            g.save();
            g.setClipRect(tile);
            // Just the selected tile is drawn with motions, and only if at least one is ticked;
            // the others get the still layout.
            if (i == theme && motions && !motions->ids.empty())
                montage::draw_slide_frame(g, th, QRectF(tile), nullptr, *motions, t, 6.0);
            else
                montage::draw_slide_layout(g, th, QRectF(tile), nullptr);
            // Removes the clip, which would otherwise cut off the selection ring outside the tile,
            // and undoes whatever painter settings the slide drawing changed.
            g.restore();
            g.setRenderHint(QPainter::Antialiasing, true);

            const double h = tile.height();
            // The sample is centred in the upper 62 % of the tile and the name in the band from 55
            // % to 80 %, both in the theme's own font and colours.
            g.setFont(theme_font(th, 0.3 * h));
            g.setPen(QColor::fromRgb(th.title_color & 0xFFFFFF));
            g.drawText(QRectF(tile.x(), tile.y(), tile.width(), 0.62 * h), Qt::AlignCenter,
                       QStringLiteral("Aa"));
            g.setFont(theme_font(th, 0.13 * h));
            g.setPen(QColor::fromRgb(th.text_color & 0xFFFFFF));
            g.drawText(QRectF(tile.x(), tile.y() + 0.55 * h, tile.width(), 0.25 * h),
                       Qt::AlignCenter | Qt::TextSingleLine, slide_theme_name(i, language));

            // Smoothing would blur the one-pixel border across neighbouring pixels.
            g.setRenderHint(QPainter::Antialiasing, false);
            g.setBrush(Qt::NoBrush);
            g.setPen(QColor(0x80, 0x80, 0x80, 0x46));
            // An outline drawn with a one-pixel pen reaches one pixel further right and down than
            // its rectangle, so it is shrunk by one to stay within the tile.
            g.drawRect(tile.adjusted(0, 0, -1, -1));
            if (i == theme) {
                // Two nested rectangles under the path's default odd-even rule fill just the band
                // between them. It is 3 pixels wide and fits in the 6-pixel margin, so it does not
                // touch the next tile.
                QPainterPath ring;
                ring.addRect(QRectF(tile.adjusted(-3, -3, 3, 3)));
                ring.addRect(QRectF(tile));
                g.fillPath(ring, QColor(0x2F, 0x81, 0xF7));
            }
        }
    }
    painter.drawImage(rect.topLeft(), canvas);
}

// Rows can be used directly as effect ids, because make_slide_dialog lists every id from 0 to 30
// in order; filtering or sorting that list would need a mapping like row_effects. A null dialog
// leaves the motions unchanged, and a missing list leaves the ids unchanged.
void read_slide_motions(const QWidget* dialog, LiveEffectsChoice& motions) {
    if (!dialog)
        return;
    if (auto* list = dialog->findChild<QListWidget*>(QStringLiteral("315")))
        motions.ids = ticked_rows(list);
    motions.strength = effect_level_of(dialog->findChild<QComboBox*>(QStringLiteral("317")));
    motions.speed = effect_level_of(dialog->findChild<QComboBox*>(QStringLiteral("319")));
}

QDialog* make_slide_dialog(QWidget* owner, montage::SlideDialogState& state,
                           SlideDialogServices services) {
    // The handlers below each hold a share of the parts, so these last after this function
    // returns. The parts refer to the dialog by plain pointer, which avoids a cycle that would
    // keep both alive.
    auto parts = std::make_shared<SlideDialogParts>();
    parts->state = &state;
    parts->services = std::move(services);
    parts->form = build_dialog(owner, slide_template(), true);
    const DialogForm& form = parts->form;
    QDialog* dialog = form.dialog;
    dialog->setWindowTitle(ui_text(TextId::new_slide));
    form.set_label(301, ui_text(TextId::theme));
    form.set_label(302, ui_text(TextId::layout));
    form.set_label(304, ui_text(TextId::duration_seconds));
    form.set_label(306, ui_text(TextId::title));
    form.set_label(308, ui_text(TextId::subtitle_or_text));
    form.set_label(310, ui_text(TextId::background_picture_optional));
    form.set_label(314, effect_text(31));
    form.set_label(321, effect_text(42));
    form.set_label(316, effect_text(32));
    form.set_label(318, effect_text(33));
    auto* browse = static_cast<DarkDialogButton*>(form.item(312));
    auto* clear = static_cast<DarkDialogButton*>(form.item(313));
    auto* colour = static_cast<DarkDialogButton*>(form.item(320));
    auto* ok = static_cast<DarkDialogButton*>(form.item(1));
    auto* cancel = static_cast<DarkDialogButton*>(form.item(2));
    browse->setText(ui_text(TextId::browse_picture));
    clear->setText(ui_text(TextId::clear_picture));
    ok->setText(ui_text(TextId::ok));
    cancel->setText(ui_text(TextId::cancel));

    // The order of the entries is the meaning of the stored layout number, from 0 for blank to 3
    // for title and text, and confirm clamps to that range.
    auto* layout = parts->item<QComboBox>(303);
    for (const TextId text :
         {TextId::blank, TextId::title_only, TextId::title_and_subtitle, TextId::title_and_text})
        layout->addItem(ui_text(text));
    layout->setCurrentIndex(state.layout);
    auto* title = parts->item<QLineEdit>(307);
    title->setText(state.title);
    // The edit's own line breaks are line feeds; carriage returns would show as characters.
    QString body = state.body;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    parts->item<QPlainTextEdit>(309)->setPlainText(body);
    parts->item<QLineEdit>(311)->setText(path_text(state.picture));
    // Drops needless zeros, so 5.0 shows as "5" and 2.5 as "2.5".
    parts->item<QLineEdit>(305)->setText(
        QString::fromStdString(fmt::format("{:g}", state.duration)));

    auto* list = parts->item<QListWidget>(315);
    for (int id = 0; id <= 30; ++id)
        list->addItem(effect_text(id));
    // Ids without a row are passed over here. They stay in the state until the motions are next
    // read back from the list.
    for (int id : state.motions.ids)
        if (id >= 0 && id < list->count())
            list->item(id)->setSelected(true);
    fill_effect_level_combo(parts->item<QComboBox>(317), 34, state.motions.strength);
    fill_effect_level_combo(parts->item<QComboBox>(319), 37, state.motions.speed);

    auto* gallery = static_cast<DialogPaintArea*>(form.item(300));
    // Looks at the state at every paint, so handlers change it and then simply ask for an update.
    gallery->painter = [&state](QPainter& p, const QRect& r) {
        draw_slide_gallery(p, r, state.theme, &state.motions, live_effects_preview_time());
    };
    // A click on an empty cell keeps the current theme. A double click selects first and then
    // confirms through the event queue, so the dialog is not closed while the gallery is still
    // handling the mouse event; the length check applies there as well.
    gallery->clicked = [parts, gallery](QPoint pos, bool double_click) {
        const int index = slide_gallery_hit(gallery->size(), pos, theme_count(), ui_is_rtl());
        if (index < 0)
            return;
        parts->state->theme = index;
        gallery->update();
        if (double_click)
            QMetaObject::invokeMethod(
                parts->form.dialog, [parts] { parts->confirm(); }, Qt::QueuedConnection);
    };
    // The button edits the colour in state.motions directly, so the gallery just needs repainting
    // afterwards.
    make_effect_colour_button(colour, state.motions, parts->services.pick_colour,
                              colour_button_text, [parts] { parts->repaint_gallery(); });

    QObject::connect(browse, &QAbstractButton::clicked, dialog, [parts] { parts->browse(); });
    // Empties the field alone; the picture in the state stays until OK.
    QObject::connect(clear, &QAbstractButton::clicked, dialog,
                     [parts] { parts->item<QLineEdit>(311)->clear(); });
    // Connected after the ticks and levels were set above, so that filling the controls does not
    // write a partial selection back to the state.
    QObject::connect(list, &QListWidget::itemSelectionChanged, dialog,
                     [parts] { parts->motions_changed(); });
    for (int id : {317, 319})
        QObject::connect(parts->item<QComboBox>(id), &QComboBox::currentIndexChanged, dialog,
                         [parts] { parts->motions_changed(); });
    // OK checks the length first; the kit's plain accept would skip that.
    QObject::disconnect(ok, &QAbstractButton::clicked, dialog, &QDialog::accept);
    QObject::connect(ok, &QAbstractButton::clicked, dialog, [parts] { parts->confirm(); });

    auto* timer = new QTimer(dialog);
    timer->setInterval(40);
    // Without a ticked motion the gallery is a still picture, so the 40 ms ticks then cause no
    // repainting.
    QObject::connect(timer, &QTimer::timeout, dialog, [parts] {
        if (!parts->state->motions.ids.empty() && parts->form.dialog->isVisible())
            parts->repaint_gallery();
    });
    timer->start();
    title->setFocus(Qt::OtherFocusReason);
    return dialog;
}

bool show_slide_dialog(QWidget* owner, montage::SlideDialogState& state,
                       SlideDialogServices services) {
    // The dialog is destroyed on return, also if exec throws, and its handlers with it. After
    // Cancel the state can still hold a new theme, motions or colour, so a caller that wants the
    // old values must keep a copy.
    std::unique_ptr<QDialog> dialog(make_slide_dialog(owner, state, std::move(services)));
    return dialog->exec() == QDialog::Accepted;
}

} // namespace vemo::gui
