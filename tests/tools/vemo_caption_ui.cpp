// Drives speech to text on the real editor as a user does: presses "Speech to text" (616),
// picks the model row and the translation language, presses the start button, and waits.
//   vemo_caption_ui <project.vemo> <out.vemo> [--model <name>] [--target <code>]
//                   [--catalogue <file>] [--hub <url> --ca <pem>] [--lang <0-9>]
//                   [--cancel-at <1-6|download>] [--shots <dir>]
// Prints "picker: open|closed", "download: speech|translation <p>%", "stage: <label's first
// line>" (each stage as the window enters it), "box: <caption>: <text>", "question: ..." and at
// the end "status: <text>". The cancel question is answered "Stop" once the chosen stage (or a
// download) is reached; every other question is answered by default (No). Saves the project to
// <out.vemo> when titles were added.
// --shots writes a PNG of the picker or the overlay for each new state it sees.
// Exit 0 when titles were added; 1 failed, cancelled or no speech; 2 usage or unreadable project.
#include "montage/ui/controls/control_ids.h"
#include "shell/number_format.h"
#include "tests/tools/caption_tool_support.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <filesystem>
#include <functional>
#include <set>

namespace {

// Prints each download progress message the editor receives, as it arrives.
// Also presses Cancel at the first message of the job after the chosen stage was announced, so
// even a short stage is caught before the job's end is handled; and hands each of the job's
// messages to the window at once, so that `after_job_message` sees the stage it entered before
// any later message can move it on.
class DownloadWatch : public QObject {
public:
    std::function<void()> on_download;
    int cancel_stage = 0;
    std::function<void()> cancel;
    std::function<void()> after_job_message;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        namespace m = vemo::gui::montage_message;
        const int n = e->type() - QEvent::User;
        if (n == m::kCaptionStage || n == m::kCaptionProgress || n == m::kCaptionDone) {
            if (armed_ && cancel) {
                armed_ = false;
                cancel();
            }
            auto* p = dynamic_cast<vemo::platform::PayloadEvent<vemo::gui::MessageArgs>*>(e);
            if (n == m::kCaptionStage && p && p->payload.first == cancel_stage && cancel_stage > 0)
                armed_ = true;
            if (n != m::kCaptionDone && after_job_message) {
                watched->event(e);
                after_job_message();
                return true;
            }
        }
        const bool speech = e->type() == QEvent::User + m::kModelDownloadProgress;
        const bool translation = e->type() == QEvent::User + m::kTranslationDownloadProgress;
        if (speech || translation) {
            if (auto* p = dynamic_cast<vemo::platform::PayloadEvent<vemo::gui::MessageArgs>*>(e))
                std::printf("download: %s %lld%%\n", speech ? "speech" : "translation",
                            static_cast<long long>(p->payload.first));
            std::fflush(stdout);
            if (on_download)
                on_download();
        }
        return false;
    }

private:
    bool armed_ = false;
};

int usage() {
    std::fprintf(stderr, "usage: vemo_caption_ui <project.vemo> <out.vemo> [--model <name>] "
                         "[--target <code>] [--catalogue <file>] [--hub <url> --ca <pem>] "
                         "[--lang <0-9>] [--cancel-at <1-6|download>] [--shots <dir>]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    std::string model, target, catalogue_file, hub, ca, cancel_at, shots;
    int lang = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--model" && has_value)
            model = argv[++i];
        else if (a == "--target" && has_value)
            target = argv[++i];
        else if (a == "--catalogue" && has_value)
            catalogue_file = argv[++i];
        else if (a == "--hub" && has_value)
            hub = argv[++i];
        else if (a == "--ca" && has_value)
            ca = argv[++i];
        else if (a == "--lang" && has_value)
            lang = std::atoi(argv[++i]);
        else if (a == "--cancel-at" && has_value)
            cancel_at = argv[++i];
        else if (a == "--shots" && has_value)
            shots = argv[++i];
        else if (a.rfind("--", 0) == 0)
            return usage();
        else
            positional.push_back(a);
    }
    if (positional.size() != 2 || (!ca.empty() && hub.empty()))
        return usage();
    int cancel_stage = 0;
    const bool cancel_download = cancel_at == "download";
    if (!cancel_at.empty() && !cancel_download) {
        cancel_stage = std::atoi(cancel_at.c_str());
        if (cancel_stage < 1 || cancel_stage > 6)
            return usage();
    }

    vemo::MontageProject project;
    std::string error;
    if (!vemo::load_project(positional[0], project, error)) {
        std::printf("error: %s\n", error.c_str());
        return 2;
    }
    vemo::normalise_project(project);

    vemo::ModelCatalogue catalogue;
    bool own_catalogue = false;
    if (!catalogue_file.empty()) {
        vemo::testing::TestCatalogue rows;
        if (!vemo::testing::read_test_catalogue(catalogue_file, rows, error)) {
            std::printf("error: %s\n", error.c_str());
            return 2;
        }
        catalogue = vemo::tools::to_catalogue(rows);
        own_catalogue = true;
    }

    QApplication app(argc, argv);
    vemo::gui::use_c_number_format();
    QApplication::setQuitOnLastWindowClosed(false);
    vemo::gui::set_ui_language(lang);
    QApplication::setLayoutDirection(vemo::gui::ui_layout_direction());
    vemo::tools::StandInOwner owner;
    vemo::gui::MontageWindow* w = vemo::tools::open_editor(owner, std::move(project));
    if (!w)
        return 1;
    if (own_catalogue)
        w->captions_room.caption_services.catalogue = &catalogue;
    if (!hub.empty())
        w->captions_room.caption_services.download.hub_url = hub;
    if (!ca.empty())
        w->captions_room.caption_services.download.ca_file = ca;
    bool stop_now = false;
    w->asker = [&stop_now](QWidget*, const vemo::gui::Question& q) {
        std::printf("question: %s | %s\n", q.caption.toUtf8().constData(),
                    q.text.toUtf8().constData());
        std::fflush(stdout);
        return stop_now;
    };

    DownloadWatch watch;
    watch.cancel_stage = cancel_stage;
    watch.cancel = [&stop_now, w] {
        stop_now = true;
        if (w->busy.cancel)
            w->busy.cancel->click();
    };
    w->window()->installEventFilter(&watch);
    int shot_number = 0;
    std::set<std::string> seen_states;
    auto shoot = [&](QWidget* widget, const std::string& state) {
        if (shots.empty() || !widget || !widget->isVisible() || !seen_states.insert(state).second)
            return;
        std::filesystem::create_directories(shots);
        char name[64];
        std::snprintf(name, sizeof name, "%02d-%s.png", ++shot_number, state.c_str());
        widget->grab().save(QString::fromStdString((std::filesystem::path(shots) / name).string()));
    };

    const std::size_t titles_before = w->project.titles.size();
    w->on_command(vemo::gui::kSpeechToTextButton, vemo::gui::MontageWindow::kClicked);
    vemo::tools::pump(0);
    bool picker_open = w->captions_room.model_picker_shown;
    vemo::tools::print_text("picker",
                            picker_open ? QStringLiteral("open") : QStringLiteral("closed"));
    if (!picker_open) {
        vemo::tools::print_text("status", vemo::gui::ui_text(w->status_text_id));
        return 1;
    }
    shoot(w->captions_room.model_picker, "picker-open");

    // Pick as a user does: the model's row, then the language in the combo.
    const auto& speech = w->captions_room.caption_services.catalogue_ref().speech;
    if (!model.empty()) {
        std::size_t row = 0;
        while (row < speech.size() && speech[row].name != model)
            ++row;
        if (row == speech.size()) {
            std::printf("error: no model %s in the catalogue\n", model.c_str());
            return 2;
        }
        vemo::tools::click_at(w->captions_room.model_picker,
                              w->captions_room.picker_row_rects[row].center());
    }
    if (!target.empty()) {
        const auto [languages, count] = vemo::translation_languages();
        QComboBox* combo = w->captions_room.picker_translate_combo;
        int item = -1;
        for (int i = 1; combo && i < combo->count(); ++i) {
            const int index = combo->itemData(i).toInt();
            if (index >= 0 && static_cast<std::size_t>(index) < count &&
                target == languages[index].code)
                item = i;
        }
        if (item < 0) {
            std::printf("error: no translation language %s\n", target.c_str());
            return 2;
        }
        combo->setCurrentIndex(item);
        emit combo->activated(item);
    }
    vemo::tools::pump(0);
    shoot(w->captions_room.model_picker, "picker-chosen");
    vemo::tools::click_at(w->captions_room.model_picker,
                          w->captions_room.picker_start_rect.center());

    // Prints the busy label's first line when it changed: after each of the job's messages (see
    // DownloadWatch) and on each turn of the loop below.
    int last_stage = -1;
    QString last_stage_line;
    const auto report_stage = [&] {
        if (!w->captions_room.caption.running)
            return;
        const QString first =
            w->busy.label ? w->busy.label->text().section(QLatin1Char('\n'), 0, 0) : QString();
        if (w->captions_room.caption.stage != last_stage || first != last_stage_line) {
            if (first != last_stage_line)
                vemo::tools::print_text("stage", first);
            last_stage = w->captions_room.caption.stage;
            last_stage_line = first;
            shoot(w->busy.overlay,
                  "overlay-stage" + std::to_string(w->captions_room.caption.stage));
        }
    };
    watch.after_job_message = report_stage;

    // Watch until the job has ended, or until the picker is left waiting with nothing running.
    bool job_seen = false, download_seen = false, cancelled_download = false;
    int last_speech = -1, last_translation = -1;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30 * 60 * 1000) {
        vemo::tools::pump(20);
        if (w->captions_room.model_picker_shown != picker_open) {
            picker_open = w->captions_room.model_picker_shown;
            vemo::tools::print_text("picker", picker_open ? QStringLiteral("open")
                                                          : QStringLiteral("closed"));
        }
        int speech_percent, translation_percent;
        std::string download_error;
        {
            std::lock_guard lock(w->captions_room.download_mutex);
            speech_percent = w->captions_room.model_download_percent;
            translation_percent = w->captions_room.translation_download_percent;
            download_error = w->captions_room.model_download_error.empty()
                                 ? w->captions_room.translation_download_error
                                 : w->captions_room.model_download_error;
        }
        if (w->captions_room.model_download_running && speech_percent / 25 != last_speech) {
            last_speech = speech_percent / 25;
            shoot(w->captions_room.model_picker,
                  "picker-speech-download-" + std::to_string(last_speech));
        }
        if (w->captions_room.translation_download_running &&
            translation_percent / 25 != last_translation) {
            last_translation = translation_percent / 25;
            shoot(w->captions_room.model_picker,
                  "picker-translation-download-" + std::to_string(last_translation));
        }
        const bool downloading = w->captions_room.model_download_running ||
                                 w->captions_room.translation_download_running;
        download_seen = download_seen || downloading;
        if (downloading && cancel_download && !cancelled_download) {
            cancelled_download = true;
            vemo::tools::click_at(w->captions_room.model_picker,
                                  w->captions_room.picker_cancel_rect.center());
        }
        if (!download_error.empty())
            shoot(w->captions_room.model_picker, "picker-download-error");
        if (w->captions_room.caption.running) {
            job_seen = true;
            report_stage();
            if (stop_now)
                shoot(w->busy.overlay, "overlay-cancelling");
        } else if (job_seen) {
            break; // the job has ended
        } else if (picker_open && !downloading && (download_seen || !download_error.empty())) {
            break; // a download ended without starting the job
        } else if (!picker_open && !downloading && !w->captions_room.caption.running &&
                   clock.elapsed() > 2000) {
            break;
        }
    }
    vemo::tools::pump(0);
    vemo::tools::print_text("status", vemo::gui::ui_text(w->status_text_id));
    const bool added = w->project.titles.size() > titles_before;
    if (added && !vemo::save_project(w->project, positional[1], error)) {
        std::printf("error: %s\n", error.c_str());
        return 1;
    }
    return added ? 0 : 1;
}
