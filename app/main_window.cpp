/*
 * Builds the converter's main window, runs it in its own event loop and routes its commands.
 * create() sets everything up, show_window() shows it, and run() blocks until closeEvent() ends
 * the loop. Worker threads reach the window through the mailbox, whose private events are sorted
 * out in event(). The busy_ flag decides which controls and menu entries work. A language change
 * saves the settings and posts a rebuild, which closes this window with restart_ set and leaves an
 * open editor's session for the caller to collect.
 */
#include "app/main_window.h"

#include "app/about_window.h"
#include "app/control_ids.h"
#include "app/job_inputs.h"
#include "app/job_list_view.h"
#include "app/quit_signals.h"
#include "app/setup_wizard.h"
#include "app/shortcuts_window.h"
#include "app/task_sidebar.h"
#include "app/themed_combo.h"
#include "app/ui_fonts.h"
#include "app/update_check.h"
#include "app/user_guide.h"
#include "app/window_placement.h"
#include "engine/runtime/logger.h"
#include "montage/ui/window/montage_window.h"
#include "montage/ui/window/session.h"
#include "platform/user_store.h"
#include "preview/edit_pane_window.h"
#include "preview/preview_window.h"
#include "shell/icons.h"
#include "shell/palette.h"
#include "shell/ui_text.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace vemo::gui {

// The client area: paints the window's own surfaces and lays the children out on resizing.
class ClientArea : public QWidget {
public:
    explicit ClientArea(MainWindow* window) : QWidget(window), window_(window) {
        // Qt does not erase the background of an opaque widget, so paintEvent() has to fill the
        // whole rectangle before the window paints over it.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setObjectName(QStringLiteral("client"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), kWindowBackground);
        window_->paint(p);
    }
    void resizeEvent(QResizeEvent*) override { window_->layout(); }

private:
    MainWindow* window_;
};

namespace {

void plain_box(QWidget* owner, const QString& text, const QString& caption,
               QMessageBox::Icon icon) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
    // Without this Qt may take a message that contains tags for rich text and show it altered.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// A key hook over the whole application, the stand-in for the message loop's pre-translation.
class KeyHook : public QObject {
public:
    explicit KeyHook(std::function<bool(QObject*, QEvent*)> hook) : hook_(std::move(hook)) {}
    // Returning true consumes the key press, so its target never sees it; other event types pass
    // without calling the hook.
    bool eventFilter(QObject* target, QEvent* event) override {
        return event->type() == QEvent::KeyPress && hook_(target, event);
    }

private:
    std::function<bool(QObject*, QEvent*)> hook_;
};

} // namespace

// The window reaches its dialogs through these callables, so a caller can hand the constructor a
// record with replacements.
WindowServices default_window_services() {
    WindowServices s;
    s.ask_yes_no = [](QWidget* owner, const QString& text, const QString& caption) {
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                        owner);
        box.setTextFormat(Qt::PlainText);
        // Only the Yes button counts as consent; No and closing the box both give false.
        return box.exec() == QMessageBox::Yes;
    };
    s.tell = plain_box;
    s.setup_wizard = [](QWidget* owner, Settings* settings) {
        return run_setup_wizard(owner, settings);
    };
    s.shortcuts_window = [](QWidget* owner) { show_help_page(owner); };
    s.about_window = [](QWidget* owner) { return show_about(owner); };
    s.user_guide = [](QWidget* owner, int language) {
        vemo::gui::open_user_guide(owner, language);
    };
    add_desktop_pickers(s);
    return s;
}

// Leaves at least 60 pixels free in each direction and centres the rest. A 1366 x 728 work area
// gives 1306 x 668 at offset 30, 30; one of 1920 x 1040 reaches both caps and gives 1340 x 940 at
// offset 290, 50.
QRect converter_window_geometry(const QRect& work) {
    const int w = std::min(work.width() - 60, 1340);
    const int h = std::min(work.height() - 60, 940);
    return {work.left() + (work.width() - w) / 2, work.top() + (work.height() - h) / 2, w, h};
}

// A first size of 1306 x 668 gives a minimum of 1080 x 668: the height is capped because the first
// size is lower than 740.
QSize converter_minimum_size(const QSize& first) {
    return {std::min(1080, first.width()), std::min(740, first.height())};
}

MainWindow::MainWindow(Settings* settings, WindowServices services, EditClipboard* clipboard)
    : settings_(settings), services_(std::move(services)), clipboard_(clipboard) {
    // A clipboard passed in is only borrowed and must outlive the window; without one the window
    // makes and owns its own.
    if (!clipboard_) {
        own_clipboard_ = std::make_unique<EditClipboard>();
        clipboard_ = own_clipboard_.get();
    }
}

MainWindow::~MainWindow() {
    // Nothing a worker sends may reach the half-destroyed window, and a running batch is told to
    // stop before it is waited for.
    mailbox_.detach();
    trim_focus_watch_.reset();
    // The logger is a single shared object that goes on after this window, so its callback has to
    // be taken out here.
    remove_log_sink();
    stop_batch();
    // The hook exists only once create() has run to its end.
    if (key_hook_)
        qApp->removeEventFilter(key_hook_.get());
    montage_.reset();
    // The panes join their workers before the client area they live in goes.
    pane_serial_ = 0;
    edit_pane_.reset();
    preview_.reset();
}

QString MainWindow::window_title() const {
    return ui_text(TextId::vemo_media_studio);
}

bool MainWindow::create() {
    // Remembers the language the texts are made in; rebuild_in_settings_language() returns to it
    // when the editor refuses the rebuild.
    built_language_ = ui_language();
    // Bound before install_log_sink() below, which hands this mailbox to the log sink.
    mailbox_ = platform::Mailbox(this);
    setObjectName(QStringLiteral("VEMO_MainWindow"));
    setWindowIcon(program_icon());
    setWindowTitle(window_title());
    setLayoutDirection(ui_layout_direction());
    setAcceptDrops(true);

    // Size on the primary screen's work area; Qt would otherwise raise the first size to the
    // minimum as well, so the minimum is capped at the first size.
    QRect work(0, 0, 1366, 728);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        if (!screen->availableGeometry().isEmpty())
            work = screen->availableGeometry();
    const QRect frame = converter_window_geometry(work);
    setMinimumSize(converter_minimum_size(frame.size()));
    setGeometry(frame);
    // As the user left it at the last close or language change.
    if (const auto placement = read_window_placement(platform::UserStore())) {
        // The screen may differ from the one the frame was saved on, so the saved frame is fitted
        // to the present work area and minimum size.
        setGeometry(fit_to_work_area(placement->frame, work, minimumSize()));
        // Only noted here: show_window() maximizes later, and the geometry set above remains the
        // size to restore to.
        show_maximized_ = placement->maximized;
    }

    client_ = new ClientArea(this);
    setCentralWidget(client_);

    create_menu();
    create_controls();
    watch_trim_fields();
    create_fonts();
    apply_texts();
    load_settings_into_controls();
    refresh_job_list();
    // Shows the lines already in the settings' history, such as those of the window before a
    // language change, before new ones are appended.
    reload_log();
    install_log_sink();
    connect_commands();
    progress_timer_ = new QTimer(this);
    connect(progress_timer_, &QTimer::timeout, this, [this] { on_progress_timer(); });
    // Ten ticks a second, running for the life of the window whether or not a batch is active.
    progress_timer_->start(100);
    layout();
    update_menu_state();
    status_->setText(
        ui_text(settings_->job_rows.empty() ? TextId::drop_media_here : TextId::ready));

    key_hook_ = std::make_unique<KeyHook>(
        [this](QObject* target, QEvent* event) { return pretranslate(target, event); });
    // Being on the application, the filter sees key presses for every window of the program before
    // their targets do. It goes in last, when all that pretranslate() touches exists.
    qApp->installEventFilter(key_hook_.get());
    return true;
}

bool MainWindow::pretranslate(QObject* target, QEvent* event) {
    // The cast holds because KeyHook passes on key presses only.
    auto* key = static_cast<QKeyEvent*>(event);
    // Comes first, so during a batch Escape cancels it whichever window has the focus, and the
    // editor does not get the key.
    if (key->key() == Qt::Key_Escape && busy_) {
        on_cancel();
        return true;
    }
    // A key press also passes the filter on its way to a QWindow, where this cast gives null; F1
    // then waits for the delivery to the widget itself.
    auto* widget = qobject_cast<QWidget*>(target);
    // isAncestorOf() is true only within one window, so F1 pressed in the editor or another
    // top-level window is not taken here but falls through to the editor's own key handling.
    if (key->key() == Qt::Key_F1 && widget && isEnabled() && isVisible() &&
        (widget == this || isAncestorOf(widget)) && !QApplication::activeModalWidget()) {
        services_.shortcuts_window(this);
        return true;
    }
    return montage_ && montage_->pretranslate_key(target, event);
}

// The flag belongs to the caller, so a window rebuilt for a new language does not repeat an
// automatic check already started. It is set only when a check is due; the environment variable
// suppresses the check by being set, even to an empty value.
void MainWindow::show_window(bool& automatic_check_started) {
    if (show_maximized_)
        showMaximized();
    else
        show();
    if (!automatic_check_started && !qEnvironmentVariableIsSet("VEMO_SKIP_SETUP_WIZARD")) {
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        if (update_check_due(now)) {
            automatic_check_started = true;
            check_for_updates(false);
        }
    }
}

// A quit request gives 0 whether it came before the loop or during it. loop_ points at a local
// object and is therefore valid only while exec() runs, and null otherwise.
int MainWindow::run() {
    if (quit_requested())
        return 0;
    QEventLoop loop;
    loop_ = &loop;
    const int code = loop.exec();
    loop_ = nullptr;
    return quit_requested() ? 0 : code;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Ending the program first asks the editor what closing it would lose; a rebuild has asked
    // already and carries its document.
    const bool ending = !restart_;
    if (ending && montage_ && !montage_->may_quit()) {
        event->ignore();
        return;
    }
    // Refusing to stop the running work keeps the window open, with nothing yet changed.
    if (busy_) {
        if (!services_.ask_yes_no(this, ui_text(TextId::batch_still_running_exit_question),
                                  ui_text(TextId::vemo_media_studio))) {
            event->ignore();
            return;
        }
        // busy_ can be set without a run_; in that case only the controls are unlocked. With a
        // run_ the end is handled here directly, so a finish event still queued finds nothing to
        // do in event().
        const bool batch = run_ != nullptr;
        stop_batch();
        if (batch)
            on_batch_finished();
        else
            set_running(false);
    }
    // Done only after the last question that can still cancel the close, so a refusal leaves the
    // editor as it was.
    if (ending && montage_)
        montage_->end_for_quit();
    event->accept();
    platform::UserStore store;
    // normalGeometry() is the frame outside the maximized state, so the next start can restore
    // both the frame and the maximized flag.
    remember_window_placement(store, {normalGeometry(), isMaximized()});
    // The window is gone for the user: close what it owns and end its loop.
    montage_.reset();
    close_pane();
    // Null when the window is closed outside run().
    if (loop_)
        loop_->exit(0);
}

// Private events occupy QEvent::User to QEvent::User + 64, both included, and subtracting the base
// gives back the id that was passed to private_event_type(). Everything outside that range belongs
// to Qt's own handling. Ids in the range are consumed, known or not.
bool MainWindow::event(QEvent* event) {
    const int type = event->type();
    if (type < QEvent::User || type > QEvent::User + 64)
        return QMainWindow::event(event);
    switch (type - QEvent::User) {
    case kLogWaiting:
        drain_log();
        return true;
    case kBatchFinished:
        // A batch already ended by closing the window has nothing left to report.
        if (run_ || coordinator_.joinable())
            on_batch_finished();
        return true;
    case kTrimRange: {
        // Only the preview's own message carries a range.
        PaneMessage message;
        // The division is in floating point, so a value of 12500 is passed on as 12.5.
        if (dynamic_cast<platform::PayloadEvent<PaneMessage>*>(event) &&
            pane_message_current(event, &message))
            set_trim_texts(message.a / 1000.0, message.b / 1000.0);
        return true;
    }
    case kClosePane: {
        // A message that pane_message_current() turns down is consumed without effect.
        PaneMessage message;
        if (pane_message_current(event, &message))
            close_pane();
        return true;
    }
    case kCutListChanged: {
        PaneMessage message;
        if (pane_message_current(event, &message))
            on_cut_list_changed();
        return true;
    }
    case kMontageClosed:
        montage_.reset();
        return true;
    case kUpdateResult:
        on_update_result(event);
        return true;
    case kRebuild:
        rebuild_in_settings_language();
        return true;
    default:
        return true; // the batch, log and pane events arrive with their Parts
    }
}

// One check runs at a time: a request made before on_update_result() clears the flag is dropped,
// even a manual one during an automatic check.
void MainWindow::check_for_updates(bool manual) {
    if (update_in_flight_)
        return;
    update_in_flight_ = true;
    start_update_check(mailbox_, manual);
}

void MainWindow::on_update_result(QEvent* event) {
    // Cleared before anything else, so an event without the expected payload cannot block later
    // checks.
    update_in_flight_ = false;
    if (auto* result = dynamic_cast<platform::PayloadEvent<UpdateResult>*>(event))
        show_update_result(this, result->payload);
}

void MainWindow::open_user_guide() {
    services_.user_guide(this, settings_->language);
}

void MainWindow::open_project_file(const std::filesystem::path& path) {
    // open_montage() has already told the user about a failure.
    if (!open_montage())
        return;
    montage_->suppress_recovery_offer = true;
    montage_->open_project(path);
}

bool MainWindow::open_montage() {
    if (!montage_) {
        // Held in a local pointer until create() succeeds. A failure therefore leaves montage_
        // null, and the next call tries again from the start. The shared row state, dialog memory
        // and help page are handed over before create() runs.
        auto montage = std::make_unique<MontageWindow>(this);
        if (timeline_rows_)
            montage->timeline_room.timeline_row_state = timeline_rows_;
        if (dialog_memory_)
            montage->dialog_memory = dialog_memory_;
        montage->help_page = services_.shortcuts_window;
        if (!montage->create()) {
            services_.tell(this, QStringLiteral("Cannot open the montage workspace."),
                           ui_text(TextId::vemo_montage_studio), QMessageBox::Critical);
            return false;
        }
        montage_ = std::move(montage);
    }
    // Also reached when the editor already exists, so a second request shows the same one again.
    montage_->show();
    return true;
}

// Hands over ownership; a second call gives null.
std::unique_ptr<EditorSession> MainWindow::take_carried_editor() {
    return std::move(carried_editor_);
}

// A null session does nothing, so the result of take_carried_editor() can be passed without a
// check.
void MainWindow::bring_back_editor(std::unique_ptr<EditorSession> session) {
    if (!session || !open_montage())
        return;
    montage_->restore_session(std::move(*session));
}

void MainWindow::save_editor_recovery() {
    if (montage_)
        montage_->save_recovery_for_exit();
}

void MainWindow::show_info(TextId text_id) {
    services_.tell(this, ui_text(text_id), ui_text(TextId::vemo_media_studio),
                   QMessageBox::Information);
}

// busy_ is set first because update_menu_state() reads it. Toolbar button 5 works the opposite way
// to the others: it is enabled only while work runs, like the cancel button.
void MainWindow::set_running(bool busy) {
    busy_ = busy;
    for (int i : {0, 1, 2, 3, 4, 6})
        toolbar_[i]->setEnabled(!busy);
    toolbar_[5]->setEnabled(busy);
    language_->setEnabled(!busy);
    output_edit_->setEnabled(!busy);
    output_browse_->setEnabled(!busy);
    start_->setEnabled(!busy);
    open_output_->setEnabled(!busy);
    cancel_->setEnabled(busy);
    if (sidebar_)
        sidebar_->set_enabled(!busy);
    update_option_rows();
    update_menu_state();
}

// update() only schedules a repaint, so several calls before the next pass of the event loop cost
// one paint.
void MainWindow::set_overall_progress(int per_mille) {
    progress_ = per_mille;
    client_->update();
}

// ---- menus and commands ----

void MainWindow::create_menu() {
    menu_ = menuBar();
    menu_->clear();
    // The map holds plain pointers, so it is emptied with the menu bar and no id keeps pointing at
    // an earlier entry.
    actions_.clear();
    // Each entry is filed under its id and reports that id to on_menu(). Ids must be unique, since
    // a second entry with the same id would replace the first in the map.
    auto add = [&](QMenu* menu, int id, const QString& text) {
        QAction* action = menu->addAction(text);
        action->setData(id);
        actions_[id] = action;
        connect(action, &QAction::triggered, this, [this, id] { on_menu(id); });
        return action;
    };
    QMenu* file = menu_->addMenu(ui_text(TextId::file_menu));
    add(file, kMenuAddFiles, ui_text(TextId::add_files));
    add(file, kMenuAddFolder, ui_text(TextId::add_folder));
    file->addSeparator();
    add(file, kMenuMontage, ui_text(TextId::vemo_montage_studio));
    file->addSeparator();
    add(file, kMenuRemove, ui_text(TextId::remove));
    add(file, kMenuClear, ui_text(TextId::clear));
    file->addSeparator();
    add(file, kMenuExit, ui_text(TextId::exit));
    QMenu* batch = menu_->addMenu(ui_text(TextId::batch));
    add(batch, kMenuStart, ui_text(TextId::start));
    add(batch, kMenuCancel, ui_text(TextId::cancel));
    batch->addSeparator();
    add(batch, kMenuOpenOutput, ui_text(TextId::open_output));
    QMenu* language = menu_->addMenu(ui_text(TextId::language_menu));
    // An action group is exclusive by default, so ticking one language clears the tick of the
    // others.
    auto* group = new QActionGroup(language);
    for (int i = 0; i < kUiLanguageCount; ++i) {
        // The language at index 2 gets the id kMenuFirstLanguage + 2, and on_menu() subtracts the
        // base again to recover the index.
        QAction* action = add(language, kMenuFirstLanguage + i, ui_language_name(i));
        action->setCheckable(true);
        action->setChecked(i == settings_->language);
        group->addAction(action);
    }
    QMenu* help = menu_->addMenu(ui_text(TextId::help));
    add(help, kMenuUserGuide, ui_text(TextId::user_guide));
    QAction* shortcuts = add(help, kMenuShortcuts, ui_text(TextId::keyboard_shortcuts_menu));
    shortcuts->setShortcut(QKeySequence(Qt::Key_F1));
    // F1 is handled by the key hook, so the shortcut only shows the key beside the text.
    shortcuts->setShortcutContext(Qt::WidgetShortcut);
    add(help, kMenuSetupWizard, ui_text(TextId::setup_wizard));
    add(help, kMenuCheckUpdates, ui_text(TextId::check_for_updates));
    help->addSeparator();
    add(help, kMenuAbout, ui_text(TextId::about_vemo_media_studio));
}

QAction* MainWindow::menu_action(int id) const {
    // A lookup with find() does not add an empty entry for an unknown id, as the index operator
    // would.
    const auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

void MainWindow::update_menu_state() {
    if (!menu_)
        return;
    // Every id listed in this method must have been added by create_menu(): the index operator
    // would give a null pointer for a missing one.
    for (int id :
         {kMenuAddFiles, kMenuAddFolder, kMenuRemove, kMenuClear, kMenuStart, kMenuOpenOutput})
        actions_[id]->setEnabled(!busy_);
    for (int i = 0; i < kUiLanguageCount; ++i)
        actions_[kMenuFirstLanguage + i]->setEnabled(!busy_);
    actions_[kMenuCancel]->setEnabled(busy_);
    // These stay enabled during a batch; the setup wizard's case in on_menu() checks busy_ itself.
    for (int id : {kMenuExit, kMenuAbout, kMenuMontage, kMenuSetupWizard, kMenuShortcuts,
                   kMenuUserGuide, kMenuCheckUpdates})
        actions_[id]->setEnabled(true);
}

void MainWindow::on_menu(int id) {
    if (id >= kMenuFirstLanguage && id <= kMenuLastLanguage) {
        change_language(id - kMenuFirstLanguage);
        return;
    }
    switch (id) {
    case kMenuExit:
        // Closing waits for the next pass of the event loop, so the menu's own signal handling has
        // returned before the window goes.
        QTimer::singleShot(0, this, [this] { close(); });
        break;
    case kMenuCancel:
        on_cancel();
        break;
    case kMenuAbout:
        // A result of 1 from the about window asks for an update check.
        if (services_.about_window(this) == 1)
            check_for_updates(true);
        break;
    case kMenuSetupWizard: {
        if (busy_)
            break;
        // Puts the fields' present values into the settings before the wizard works on the same
        // record; otherwise edits not yet stored would be missing there.
        store_controls_into_settings();
        const int language = settings_->language;
        services_.setup_wizard(this, settings_);
        // When the program was told to quit while the wizard was open, the settings are not saved
        // here.
        if (quit_requested())
            break;
        // The wizard may have changed the output folder, so the field is brought into line with
        // it.
        output_edit_->setText(QString::fromStdString(settings_->outdir.string()));
        settings_->save();
        // The wizard writes the language straight into the settings, so the comparison with the
        // value from before shows whether a rebuild is needed.
        if (settings_->language != language)
            QCoreApplication::postEvent(this, new QEvent(platform::private_event_type(kRebuild)));
        break;
    }
    case kMenuMontage:
        open_montage();
        break;
    case kMenuShortcuts:
        services_.shortcuts_window(this);
        break;
    case kMenuUserGuide:
        open_user_guide();
        break;
    case kMenuCheckUpdates:
        check_for_updates(true);
        break;
    default:
        run_command(id);
        break;
    }
}

void MainWindow::change_language(int language) {
    if (language == ui_language())
        return;
    settings_->language = language;
    set_ui_language(language);
    settings_->save();
    // Posted rather than called, because the rebuild closes this window while the menu or language
    // box handler that led here is still running.
    QCoreApplication::postEvent(this, new QEvent(platform::private_event_type(kRebuild)));
}

// Replaces the window by closing it with restart_ set. An editor is asked first, and when it
// refuses, the language change is undone and the window stays.
void MainWindow::rebuild_in_settings_language() {
    if (montage_) {
        // The question speaks the language the window was built in.
        const int wanted = settings_->language;
        set_ui_language(built_language_);
        if (!montage_->may_rebuild()) {
            // Undoes what change_language() did: the saved setting, the menu tick and the language
            // box all return to the built language, which was made current above.
            settings_->language = built_language_;
            settings_->save();
            if (QAction* current = menu_action(kMenuFirstLanguage + built_language_))
                current->setChecked(true);
            // Keeps the index reset from being reported as a new choice by the user.
            const QSignalBlocker quiet(language_);
            language_->setCurrentIndex(built_language_);
            return;
        }
        set_ui_language(wanted);
        // The session has to be taken before close(), because closeEvent() destroys the editor.
        if (montage_->is_open())
            carried_editor_ = std::make_unique<EditorSession>(montage_->take_session());
    }
    // Must be set before close(): closeEvent() reads it to skip the editor's quit question and
    // end_for_quit().
    restart_ = true;
    close();
}

void MainWindow::on_language_box(int index) {
    if (busy_)
        return;
    // A box without a selection reports -1, which is treated as language 0.
    const int n = std::max(index, 0);
    // Index 9 is the highest accepted; choosing the current language again does nothing.
    if (n > 9 || n == ui_language())
        return;
    Logger::instance().log(LogLevel::info, "gui",
                           fmt::format("language: {} -> {}", ui_language(), n));
    // The fields go into the settings first, so that the save in change_language() includes them
    // and the next window can load them.
    store_controls_into_settings();
    change_language(n);
}

void MainWindow::on_sidebar_changed() {
    if (busy_) {
        // The choice is refused during a batch, so the sidebar is put back to the task in the
        // settings.
        sidebar_->select(settings_->task);
        return;
    }
    // Stored before the task changes, while the controls still hold the values entered for the old
    // one.
    store_controls_into_settings();
    settings_->task = clamp_task(sidebar_->selection());
    // clamp_task() may have changed the number, so the sidebar is set to the task really in use.
    sidebar_->select(settings_->task);
    update_option_rows();
    settings_->save();
    // Comes last, when the settings already hold the new task.
    sync_pane_to_selection();
}

} // namespace vemo::gui
