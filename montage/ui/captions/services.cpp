// The real services of the speech-to-text commands.
#include "montage/ui/captions/services.h"

#include "captions/translation.h"
#include "montage/render/timeline_audio.h"
#include "shell/ui_text.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace vemo::gui {

// Fills a CaptionServices with callables that forward to the program's real functions and leaves
// the catalogue, folders and download settings at their defaults. Only translate holds state: it
// captures a shared cache of loaded models. Copying the services copies that pointer, so jobs
// working from copies still meet in one cache, which has its own lock because their calls can come
// from several threads.
CaptionServices default_caption_services() {
    CaptionServices s;
    s.list_gpus = [] { return vemo::list_gpus(); };
    s.mix = [](const MontageProject& project, const std::filesystem::path& wav, double& seconds,
               const CancelToken* cancel, std::string& error,
               const std::function<void(double, double)>& progress) {
        return montage::write_timeline_audio_wav(project, wav, seconds, cancel, error, progress);
    };
    s.recognise = [](const std::filesystem::path& wav, const std::filesystem::path& model,
                     const SpeechOptions& options, const std::function<void(int)>& progress,
                     const CancelToken* cancel, SpeechResult& out, std::string& error) {
        return recognize_speech(wav, model, options, progress, cancel, out, error);
    };
    // The loaded translation models stay for the editor's life, one set per catalogue and
    // folder, shared by every job (and every copy of these services).
    struct Loaded {
        std::mutex mutex;
        std::map<std::pair<const ModelCatalogue*, std::filesystem::path>,
                 std::shared_ptr<TranslationModels>>
            models;
    };
    auto loaded = std::make_shared<Loaded>();
    s.translate = [loaded](const ModelCatalogue& catalogue, const std::filesystem::path& folder,
                           const std::string& source, const std::string& target,
                           std::vector<SpeechCue>& cues, const TranslationProgress& progress,
                           std::string& error, const CancelToken* cancel) {
        std::shared_ptr<TranslationModels> held;
        {
            // The lock covers the lookup and the construction, so two jobs asking for the same
            // pair get one set. It is released before the translation itself, which would
            // otherwise hold up other lookups.
            std::lock_guard lock(loaded->mutex);
            // The key is the catalogue's address, not its contents, so an equal catalogue
            // elsewhere gets its own set. A new pair starts as a null pointer, which is filled
            // below.
            auto& slot = loaded->models[{&catalogue, folder}];
            if (!slot)
                slot = std::make_shared<TranslationModels>(catalogue, folder);
            held = slot;
        }
        return translate_cues(*held, source, target, cues, progress, error, cancel);
    };
    s.message_box = [](QWidget* owner, BoxIcon icon, const QString& caption, const QString& text) {
        const auto kind = icon == BoxIcon::error     ? QMessageBox::Critical
                          : icon == BoxIcon::warning ? QMessageBox::Warning
                                                     : QMessageBox::Information;
        QMessageBox box(kind, caption, text, QMessageBox::Ok, owner);
        // Plain text keeps markup in a file name or error message from being rendered as rich
        // text.
        box.setTextFormat(Qt::PlainText);
        box.setLayoutDirection(ui_layout_direction());
        box.exec();
    };
    s.open_folder = [](const std::filesystem::path& folder) {
        return QDesktopServices::openUrl(
            QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    };
    // std::thread throws std::system_error when no thread can be started; the caller must join or
    // detach the one it gets.
    s.start_thread = [](std::function<void()> body) { return std::thread(std::move(body)); };
    return s;
}

} // namespace vemo::gui
