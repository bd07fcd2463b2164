// The converter window's child controls, fonts, texts and option state.
#include "app/control_ids.h"
#include "app/job_list_view.h"
#include "app/main_window.h"
#include "app/task_sidebar.h"
#include "app/themed_combo.h"
#include "app/ui_fonts.h"
#include "engine/runtime/logger.h"
#include "shell/palette.h"
#include "shell/ui_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace vemo::gui {

namespace {

// The three toolbar tables are parallel: entry i of each describes button i, so an insertion or a
// move has to be made in all of them. create_controls also relies on two fixed positions, 5 for
// Cancel and 7 for the montage button.
constexpr int kToolbarIds[8] = {kAddFilesButton,   kAddFolderButton, kRemoveButton,
                                kClearButton,      kStartButton,     kCancelButton,
                                kOpenOutputButton, kMontageButton};
constexpr TextId kToolbarTexts[8] = {
    TextId::add_files, TextId::add_folder, TextId::remove,      TextId::clear,
    TextId::start,     TextId::cancel,     TextId::open_output, TextId::vemo_montage_studio};
// The number a button keeps in its "text_id" property when it shows no text.
constexpr int kNoButtonText = -1;
constexpr char32_t kToolbarIcons[8] = {0xE710, 0xE8B7, 0xE74D, 0xE894,
                                       0xE768, 0xE711, 0xE838, 0xE714};

// A numeric field takes digits only, but the pattern also matches the empty string and sets no
// upper limit. Whoever reads the text has to deal with an empty field and apply the range. The
// validator belongs to the edit and dies with it.
QLineEdit* make_edit(QWidget* parent, int id, bool number) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("edit_%1").arg(id));
    if (number)
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

QLabel* make_label(QWidget* parent) {
    auto* label = new QLabel(parent);
    // AlignLeading follows the layout direction, so the text moves to the right edge in a
    // right-to-left interface.
    label->setAlignment(Qt::AlignVCenter | Qt::AlignLeading);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, kSecondaryText);
    label->setPalette(pal);
    return label;
}

// A combo with nothing selected reports -1; it is read as 0 so that an index stored in the
// settings is never negative. The cast is unchecked, so the widget must really be a combo box.
int combo_index(QWidget* w) {
    const int i = static_cast<QComboBox*>(w)->currentIndex();
    return i < 0 ? 0 : i;
}

// Selects an entry without telling the combo's listeners. Out-of-range values are pulled in: with
// 5 entries, 9 selects entry 4 and -3 selects entry 0. An empty combo stays without a selection,
// so it has to be filled first.
void select_item(QWidget* w, int value) {
    auto* combo = static_cast<QComboBox*>(w);
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(value < 0 ? 0 : std::min(value, combo->count() - 1));
}

// Signals are blocked while the text is set, so code that listens for edits does not take a value
// loaded from the settings for typing.
void set_text(QWidget* w, const QString& text) {
    auto* edit = static_cast<QLineEdit*>(w);
    const QSignalBlocker block(edit);
    edit->setText(text);
}

QString text_of(QWidget* w) {
    return static_cast<QLineEdit*>(w)->text();
}

} // namespace

// Registers each button in buttons_, the list through which create_fonts and apply_texts reach it
// and button() finds it. client_ must exist already, as it becomes the parent.
OwnerButton* MainWindow::make_button(int id, std::optional<TextId> text_id, char32_t icon,
                                     ButtonKind kind, bool icon_only,
                                     std::optional<TextId> tooltip_text) {
    auto* button = new OwnerButton(client_, id, {kind, icon, icon_only});
    // Keeps the text as a number instead of setting it here; apply_texts turns it into words
    // later. The tooltip, in contrast, is set once, in the language current at this moment.
    button->setProperty("text_id", text_id ? text_id_number(*text_id) : kNoButtonText);
    if (tooltip_text)
        button->setToolTip(ui_text(*tooltip_text));
    buttons_.push_back(button);
    return button;
}

// Creates the widgets as children of client_, without fonts, entries or positions. It has to run
// before create_fonts, apply_texts and load_settings_into_controls, which use these pointers
// mostly without a null check.
void MainWindow::create_controls() {
    for (int i = 0; i < 8; ++i) {
        OwnerButton* b = make_button(kToolbarIds[i], kToolbarTexts[i], kToolbarIcons[i],
                                     ButtonKind::Toolbar, false, kToolbarTexts[i]);
        b->setObjectName(QStringLiteral("toolbar_%1").arg(kToolbarIds[i]));
        toolbar_[i] = b;
    }
    connect(toolbar_[7], &QAbstractButton::clicked, this, [this] { open_montage(); });
    language_ = new ThemedCombo(client_, kLanguageCombo);
    language_->setToolTip(ui_text(TextId::language));
    // activated is emitted when the user picks an entry, not when code changes the index, so
    // refilling the box or showing the saved language does not start a language change.
    connect(language_, &QComboBox::activated, this, [this](int i) { on_language_box(i); });

    sidebar_ = new TaskSidebar(client_, kTaskSidebarId);
    // The saved task is selected before the signal is connected, so this first selection cannot
    // reach on_sidebar_changed while later widgets are still missing.
    sidebar_->select(settings_->task);
    connect(sidebar_, &TaskSidebar::selection_changed, this, [this] { on_sidebar_changed(); });

    job_list_ = new JobListView(client_);
    connect(job_list_, &QListWidget::itemSelectionChanged, this,
            [this] { sync_pane_to_selection(); });
    // Double-clicking a row that is already selected changes no selection, so the connection above
    // would stay silent; this one still brings the pane into step.
    connect(job_list_, &QListWidget::itemDoubleClicked, this, [this] { sync_pane_to_selection(); });
    progress_label_ = new QLabel(client_);
    progress_label_->setObjectName(QStringLiteral("label_123"));
    progress_label_->setAlignment(Qt::AlignVCenter | Qt::AlignLeading);

    // Every option row gets its label and control, whatever the task, at the index of its
    // OptionRow value. Changing the task later only shows and hides them.
    for (int i = 0; i < kOptionRowCount; ++i) {
        const OptionRowInfo& info = option_row_info(i);
        row_labels_[i] = make_label(client_);
        // This choice decides which cast is valid later: list rows go through select_item,
        // combo_index and fill_combo, all others through set_text and text_of. A row that changes
        // its control type must change sides there too.
        if (info.control == RowControl::list_combo)
            row_controls_[i] = new ThemedCombo(client_, info.control_id);
        else
            row_controls_[i] =
                make_edit(client_, info.control_id, info.control == RowControl::number_edit);
        // The size row alone has two extra edits, width first and height second. Loading and
        // storing depend on that order.
        if (i == static_cast<int>(OptionRow::Size)) {
            row_extra1_[i] = make_edit(client_, kWidthEdit, true);
            row_extra2_[i] = make_edit(client_, kHeightEdit, true);
            connect(static_cast<QComboBox*>(row_controls_[i]), &QComboBox::activated, this,
                    [this] { on_size_preset_changed(); });
        }
        // Without a text id the button is marked kNoButtonText, so apply_texts passes over it and
        // it keeps just its icon.
        if (i == static_cast<int>(OptionRow::SubtitleFile))
            row_extra1_[i] = make_button(kSubtitleBrowseButton, std::nullopt, 0xE838,
                                         ButtonKind::Normal, true, TextId::subtitle_file);
    }
    // Hides the row widgets until update_option_rows has chosen those of the current task. Most
    // extra slots are null because few rows have extras, hence the check.
    for (auto* list : {&row_labels_, &row_controls_, &row_extra1_, &row_extra2_})
        for (QWidget* w : *list)
            if (w)
                w->hide();

    output_label_ = make_label(client_);
    output_edit_ = make_edit(client_, kOutputFolderEdit, false);
    output_browse_ = make_button(kOutputBrowseButton, TextId::browse, 0xE838, ButtonKind::Normal,
                                 false, TextId::browse);
    // The large Start, Cancel and Open output buttons reuse the ids of their toolbar twins, so an
    // id alone does not identify one widget; button() takes a flag to tell them apart.
    start_ =
        make_button(kStartButton, TextId::start, 0xE768, ButtonKind::Primary, false, std::nullopt);
    cancel_ =
        make_button(kCancelButton, TextId::cancel, 0xE711, ButtonKind::Danger, false, std::nullopt);
    open_output_ = make_button(kOpenOutputButton, TextId::open_output, 0xE838, ButtonKind::Normal,
                               false, TextId::open_output);
    status_ = new QLabel(client_);
    status_->setObjectName(QStringLiteral("label_120"));
    status_->setAlignment(Qt::AlignVCenter | Qt::AlignLeading);
    QPalette status_palette = status_->palette();
    status_palette.setColor(QPalette::WindowText, kSecondaryText);
    status_->setPalette(status_palette);
    log_ = new QPlainTextEdit(client_);
    log_->setObjectName(QStringLiteral("log_121"));
    log_->setReadOnly(true);
    QPalette log_palette = log_->palette();
    log_palette.setColor(QPalette::Base, kLog);
    log_palette.setColor(QPalette::Text, kText);
    log_->setPalette(log_palette);
    // No batch runs yet, so both Cancel buttons start disabled; position 5 is kCancelButton in
    // kToolbarIds.
    toolbar_[5]->setEnabled(false);
    cancel_->setEnabled(false);
}

// Needs the finished controls. Children of client_ inherit its font, so only those that differ, or
// that take fonts through set_fonts, are handled one by one.
void MainWindow::create_fonts() {
    interface_font_ = interface_font(12, 400);
    semibold_font_ = interface_font(12, 600);
    mono_font_ = monospace_font(12);
    client_->setFont(interface_font_);
    progress_label_->setFont(semibold_font_);
    log_->setFont(mono_font_);
    job_list_->set_fonts(interface_font_, semibold_font_);
    for (OwnerButton* b : buttons_)
        b->set_fonts(interface_font_, 15);
}

// Replaces all entries, which also loses the current selection. The caller has to select the saved
// value again afterwards, as load_settings_into_controls does.
void MainWindow::fill_combo(OptionRow row, const QStringList& texts) {
    auto* combo = static_cast<QComboBox*>(row_controls_[static_cast<int>(row)]);
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(texts);
}

// Puts the interface texts into the controls and fills the combos. Since filling resets each
// selection, load_settings_into_controls belongs after it; calling store_controls_into_settings in
// between would save the first entry of each list.
void MainWindow::apply_texts() {
    setWindowTitle(window_title());
    for (OwnerButton* b : buttons_) {
        const int id = b->property("text_id").toInt();
        if (id != kNoButtonText)
            b->setText(ui_text(text_id_from_number(id)));
    }
    progress_label_->setText(ui_text(TextId::overall_progress));
    output_label_->setText(ui_text(TextId::output_folder));
    for (int i = 0; i < kOptionRowCount; ++i)
        static_cast<QLabel*>(row_labels_[i])->setText(ui_text(option_row_info(i).label_text));
    {
        // The entry's position is the language number that select_item later receives from the
        // settings, so the names must be added in that order.
        const QSignalBlocker block(language_);
        language_->clear();
        for (int i = 0; i < kUiLanguageCount; ++i)
            language_->addItem(ui_language_name(i));
    }
    // The position of an entry is the value kept in the settings: AV1 is stored as video_codec 2.
    // New entries therefore go where they do not shift existing ones, and the same holds for the
    // lists below.
    fill_combo(OptionRow::VideoCodec,
               {QStringLiteral("H.264"), QStringLiteral("H.265 / HEVC"), QStringLiteral("AV1"),
                QStringLiteral("VP9"), ui_text(TextId::copy_video_stream)});
    fill_combo(OptionRow::AudioCodec,
               {QStringLiteral("AAC"), QStringLiteral("MP3"), QStringLiteral("Opus"),
                QStringLiteral("FLAC"), QStringLiteral("WAV (PCM)"),
                ui_text(TextId::copy_audio_stream), ui_text(TextId::no_audio)});
    fill_combo(OptionRow::Hardware, {ui_text(TextId::auto_hardware), ui_text(TextId::none_cpu),
                                     ui_text(TextId::nvidia_nvenc), ui_text(TextId::amd_amf),
                                     ui_text(TextId::intel_qsv)});
    fill_combo(OptionRow::Preset,
               {ui_text(TextId::very_fast), ui_text(TextId::fast), ui_text(TextId::medium),
                ui_text(TextId::slow), ui_text(TextId::very_slow)});
    // Entry 0 (original) and entry 6 (custom) are tested by number in update_option_rows and
    // store_controls_into_settings, so adding or moving a size means changing those tests as well.
    fill_combo(OptionRow::Size,
               {ui_text(TextId::original_size), QString::fromUtf8("2160p  (3840 \u00d7 2160)"),
                QString::fromUtf8("1440p  (2560 \u00d7 1440)"),
                QString::fromUtf8("1080p  (1920 \u00d7 1080)"),
                QString::fromUtf8("720p  (1280 \u00d7 720)"),
                QString::fromUtf8("480p  (854 \u00d7 480)"), ui_text(TextId::custom)});
    fill_combo(OptionRow::Rotation,
               {ui_text(TextId::no_rotation), ui_text(TextId::rotate_90_clockwise),
                ui_text(TextId::rotate_180), ui_text(TextId::rotate_270_clockwise)});
    fill_combo(OptionRow::Flip,
               {ui_text(TextId::no_flip), ui_text(TextId::horizontal), ui_text(TextId::vertical)});
    fill_combo(OptionRow::ImageFormat,
               {QStringLiteral("JPG"), QStringLiteral("PNG"), QStringLiteral("WebP"),
                QStringLiteral("AVIF"), QStringLiteral("TIFF")});
    fill_combo(OptionRow::FrameFormat,
               {QStringLiteral("JPG"), QStringLiteral("PNG"), QStringLiteral("WebP")});
    fill_combo(OptionRow::SubtitleFormat,
               {QStringLiteral("SRT"), QStringLiteral("ASS"), QStringLiteral("WebVTT")});
    job_list_->set_column_widths(460, 130, 190);
    if (sidebar_)
        sidebar_->refresh();
}

QWidget* MainWindow::row_label(OptionRow row) const {
    return row_labels_[static_cast<int>(row)];
}
QWidget* MainWindow::row_control(OptionRow row) const {
    return row_controls_[static_cast<int>(row)];
}
// Any value of which other than 0 gives the second extra. The result is null for a row that has no
// such widget.
QWidget* MainWindow::row_extra(OptionRow row, int which) const {
    return (which == 0 ? row_extra1_ : row_extra2_)[static_cast<int>(row)];
}

// Finds a button by id in one of two groups. kStartButton with toolbar set gives toolbar_[4];
// without it, the search skips the toolbar's members in buttons_ and arrives at start_. An unknown
// id gives null.
OwnerButton* MainWindow::button(int control_id, bool toolbar) const {
    if (toolbar) {
        for (int i = 0; i < 8; ++i)
            if (kToolbarIds[i] == control_id)
                return toolbar_[i];
        return nullptr;
    }
    for (OwnerButton* b : buttons_)
        if (b->control_id() == control_id &&
            std::find(toolbar_.begin(), toolbar_.end(), b) == toolbar_.end())
            return b;
    return nullptr;
}

// ---- option state ----

void MainWindow::update_option_rows() {
    // Works from settings_, not from the controls, so a new task or size choice must be stored
    // before this is called. The task is clamped before it picks the row mask.
    const int t = clamp_task(settings_->task);
    const std::uint32_t mask = task_option_rows(t);
    for (int i = 0; i < kOptionRowCount; ++i) {
        // Bit i of the mask stands for row i: a mask of binary 101 shows rows 0 and 2. The result
        // is kept in row_visible_, which store_controls_into_settings consults for the quality
        // field.
        const bool visible = (mask >> i) & 1u;
        row_visible_[i] = visible;
        row_labels_[i]->setVisible(visible);
        row_controls_[i]->setVisible(visible);
        row_controls_[i]->setEnabled(visible && !busy_);
    }
    const int size = static_cast<int>(OptionRow::Size);
    // Width and height appear only for the custom size, and only while the size row itself is
    // shown. A running batch disables them but leaves them visible.
    const bool custom = row_visible_[size] && settings_->size_preset == 6;
    for (QWidget* w : {row_extra1_[size], row_extra2_[size]}) {
        w->setVisible(custom);
        w->setEnabled(custom && !busy_);
    }
    const int subtitle = static_cast<int>(OptionRow::SubtitleFile);
    row_extra1_[subtitle]->setVisible(row_visible_[subtitle]);
    row_extra1_[subtitle]->setEnabled(row_visible_[subtitle] && !busy_);
    // This also rewrites the quality field from the settings when idle, so a typed quality that
    // has not been stored is lost here.
    update_quality_label();
    // The set of visible rows may have changed, so positions are worked out again last.
    layout();
}

// One field serves two settings: image_quality for image tasks, crf for the rest. Label and number
// are switched together; during a batch the number is left as it is.
void MainWindow::update_quality_label() {
    const bool image = is_image_task(static_cast<int>(task_from_index(settings_->task)));
    const int quality = static_cast<int>(OptionRow::Quality);
    static_cast<QLabel*>(row_labels_[quality])
        ->setText(ui_text(image ? TextId::quality_1_100 : TextId::quality_crf));
    if (!busy_)
        set_text(row_controls_[quality],
                 QString::number(image ? settings_->image_quality : settings_->crf));
}

// Copies the settings into the controls with signals blocked in the helpers. The combos must be
// filled by then, because select_item caps the index at the last entry present.
void MainWindow::load_settings_into_controls() {
    auto control = [&](OptionRow row) { return row_controls_[static_cast<int>(row)]; };
    select_item(control(OptionRow::VideoCodec), settings_->video_codec);
    select_item(control(OptionRow::AudioCodec), settings_->audio_codec);
    select_item(control(OptionRow::Hardware), settings_->hw);
    select_item(control(OptionRow::Preset), settings_->preset);
    select_item(control(OptionRow::Rotation), settings_->rotation);
    select_item(control(OptionRow::Flip), settings_->flip);
    select_item(control(OptionRow::ImageFormat), settings_->image_format);
    select_item(control(OptionRow::FrameFormat), settings_->frame_format);
    select_item(control(OptionRow::SubtitleFormat), settings_->subtitle_format);
    select_item(language_, settings_->language);
    select_item(control(OptionRow::Size), std::clamp(settings_->size_preset, 0, 6));

    const int size = static_cast<int>(OptionRow::Size);
    set_text(row_extra1_[size], settings_->width);
    set_text(row_extra2_[size], settings_->height);
    set_text(control(OptionRow::ConcurrentFiles), QString::number(settings_->jobs));
    // The field first receives crf; update_quality_label, called at the end, puts image_quality
    // there instead when an image task is selected and no batch runs.
    set_text(control(OptionRow::Quality), QString::number(settings_->crf));
    set_text(control(OptionRow::TargetSize), settings_->target_size_mb);
    set_text(control(OptionRow::StartTime), settings_->start_time);
    set_text(control(OptionRow::EndTime), settings_->end_time);
    set_text(control(OptionRow::Bitrate), settings_->audio_bitrate);
    set_text(control(OptionRow::SampleRate), settings_->audio_rate);
    set_text(control(OptionRow::Gain), settings_->gain_db);
    set_text(control(OptionRow::Interval), settings_->frame_interval);
    set_text(control(OptionRow::MaxFrames), settings_->max_frames);
    set_text(control(OptionRow::SubtitleOffset), settings_->subtitle_offset);
    set_text(control(OptionRow::SubtitleFile),
             QString::fromStdString(settings_->subtitle_file.string()));
    set_text(output_edit_, QString::fromStdString(settings_->outdir.string()));
    if (sidebar_)
        sidebar_->select(settings_->task);
    update_option_rows();
    update_quality_label();
}

// Reads the controls back, hidden rows included, except that quality is taken only from a visible
// row. The task and the language are not read here; they must already be in the settings.
void MainWindow::store_controls_into_settings() {
    auto control = [&](OptionRow row) { return row_controls_[static_cast<int>(row)]; };
    Settings& s = *settings_;
    s.video_codec = combo_index(control(OptionRow::VideoCodec));
    s.audio_codec = combo_index(control(OptionRow::AudioCodec));
    s.hw = combo_index(control(OptionRow::Hardware));
    s.preset = combo_index(control(OptionRow::Preset));
    s.rotation = combo_index(control(OptionRow::Rotation));
    s.flip = combo_index(control(OptionRow::Flip));
    s.image_format = combo_index(control(OptionRow::ImageFormat));
    s.frame_format = combo_index(control(OptionRow::FrameFormat));
    s.subtitle_format = combo_index(control(OptionRow::SubtitleFormat));
    s.size_preset = combo_index(control(OptionRow::Size));

    const int size = static_cast<int>(OptionRow::Size);
    const int preset = std::min(s.size_preset, 6);
    // Custom keeps what was typed, original empties both numbers, and a fixed size takes them from
    // the preset: entry 3 uses size_preset_dimensions(3). Choosing a fixed size thus replaces
    // earlier custom numbers in the settings.
    if (preset == 6) {
        s.width = text_of(row_extra1_[size]);
        s.height = text_of(row_extra2_[size]);
    } else if (preset == 0) {
        s.width.clear();
        s.height.clear();
    } else {
        const SizePreset d = size_preset_dimensions(preset);
        s.width = QString::number(d.width);
        s.height = QString::number(d.height);
    }
    s.jobs = typed_int_setting(text_of(control(OptionRow::ConcurrentFiles)), s.jobs, 1, 64);
    const QString quality = text_of(control(OptionRow::Quality));
    // The field is read according to s.task, so it must be stored before the task changes: a crf
    // of 23 still on display when s.task already names an image task would land in image_quality.
    // An empty field keeps the old value.
    if (row_visible_[static_cast<int>(OptionRow::Quality)] && !quality.isEmpty()) {
        if (is_image_task(static_cast<int>(task_from_index(s.task))))
            s.image_quality = typed_int_setting(quality, s.image_quality, 1, 100);
        else
            s.crf = typed_int_setting(quality, s.crf, 0, 63);
    }
    // These texts are stored as typed, without a range check, so whoever uses them has to parse
    // them and expect empty strings.
    s.target_size_mb = text_of(control(OptionRow::TargetSize));
    s.start_time = text_of(control(OptionRow::StartTime));
    s.end_time = text_of(control(OptionRow::EndTime));
    s.audio_bitrate = text_of(control(OptionRow::Bitrate));
    s.audio_rate = text_of(control(OptionRow::SampleRate));
    s.gain_db = text_of(control(OptionRow::Gain));
    s.frame_interval = text_of(control(OptionRow::Interval));
    s.max_frames = text_of(control(OptionRow::MaxFrames));
    s.subtitle_offset = text_of(control(OptionRow::SubtitleOffset));
    s.subtitle_file = text_of(control(OptionRow::SubtitleFile)).toStdString();
    s.outdir = output_edit_->text().toStdString();
}

} // namespace vemo::gui
