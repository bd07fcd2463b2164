// The model downloads the speech-to-text start path needs: the speech model when it is missing,
// then the translation model of the chosen language when that is missing, each on its own thread
// with its percent shown in the picker; then the caption job.
#include "montage/ui/captions/room.h"

#include "shell/ui_text.h"

#include <QWidget>

namespace vemo::gui {
namespace {

namespace m = montage_message;

// The progress callback of one download: posts only when the whole percent changes, so a
// download posts at most 101 progress messages.
ModelDownloadProgress percent_poster(platform::Mailbox box, int message, std::mutex& mutex,
                                     int& field) {
    // The callback is copied along with the thread body that captures it, so `last` sits behind a
    // shared pointer and the copies compare against one value. Starting at -1 lets the first call
    // post even when it is at 0 percent.
    auto last = std::make_shared<int>(-1);
    return [box, message, &mutex, &field, last](std::uint64_t done, std::uint64_t total) {
        // A total of 0 reads as 0 percent instead of dividing by zero. Integer division rounds
        // down, so 50 of 80 bytes gives 62, and the cap on the next step holds a count that runs
        // past the total at 100.
        const std::uint64_t value = total == 0 ? 0 : done * 100 / total;
        const int percent = static_cast<int>(std::min<std::uint64_t>(value, 100));
        if (percent == *last)
            return;
        *last = percent;
        {
            // The downloading thread writes the field here while paint_model_picker reads it on
            // the user-interface thread, so both take this mutex.
            std::lock_guard lock(mutex);
            field = percent;
        }
        box.post<MessageArgs>(message, {percent});
    };
}

} // namespace

// Reached from run_picker_action when the speech model is already there and from
// on_model_download_done when it has just arrived. An empty target or "en" needs no translation
// model and goes straight to the job; with another target the job starts only once that language's
// model is installed.
void CaptionsRoom::request_caption_job(std::filesystem::path model_path) {
    const std::string& target = caption_target_language;
    if (!target.empty() && target != "en") {
        const ModelCatalogue& catalogue = caption_services.catalogue_ref();
        const TranslationModelInfo& entry = find_translation_model(target, catalogue);
        if (!translation_model_installed(&entry, caption_services.models_dir(), catalogue)) {
            if (translation_download_running || model_download_running)
                return;
            // The model path is dropped here. When the download ends, on_translation_download_done
            // builds it again from pending_speech_model, so that member must be set before this
            // point.
            start_translation_download(entry);
            return;
        }
    }
    // Copied rather than moved out of the member, which keeps the chosen language after the job
    // has taken its own.
    std::string language = caption_target_language;
    close_model_picker();
    start_caption_job(std::move(model_path), std::move(language));
}

// Has no guard against a second start: the caller must first check that no download is running, as
// request_caption_job does. The outcome comes back through the done message, which the thread
// posts last.
void CaptionsRoom::start_translation_download(const TranslationModelInfo& entry) {
    translation_download_running = true;
    translation_download_ok = false;
    translation_download_percent = 0;
    translation_download_cancel.reset();
    {
        std::lock_guard lock(download_mutex);
        translation_download_error.clear();
    }
    // A finished thread stays joinable until it is joined, and assigning a new one over a joinable
    // std::thread ends the program.
    if (translation_download_thread.joinable())
        translation_download_thread.join();
    ModelDownloadSettings settings = caption_services.download;
    settings.folder = caption_services.models_dir();
    settings.catalogue = &caption_services.catalogue_ref();
    const TranslationModelInfo* model = &entry; // rows live as long as their catalogue
    auto progress = percent_poster(editor.mailbox, m::kTranslationDownloadProgress, download_mutex,
                                   translation_download_percent);
    platform::Mailbox box = editor.mailbox;
    auto body = [this, box, model, settings, progress] {
        std::string error;
        const bool ok = download_translation_model(model, progress, &translation_download_cancel,
                                                   error, settings);
        {
            // The outcome is stored before the done message is posted, so
            // on_translation_download_done finds it complete.
            std::lock_guard lock(download_mutex);
            translation_download_ok = ok;
            translation_download_error = error;
        }
        box.post<MessageArgs>(m::kTranslationDownloadDone, {});
    };
    // Starting a thread can throw. The failure is then stored and posted like the end of a normal
    // download, so the running flag is cleared in one place, on_translation_download_done.
    try {
        translation_download_thread = caption_services.start_thread
                                          ? caption_services.start_thread(std::move(body))
                                          : std::thread(std::move(body));
    } catch (const std::exception& e) {
        std::lock_guard lock(download_mutex);
        translation_download_ok = false;
        translation_download_error = e.what();
        editor.mailbox.post<MessageArgs>(m::kTranslationDownloadDone, {});
    }
    if (model_picker)
        model_picker->update();
}

void CaptionsRoom::start_model_download(int index) {
    const auto& speech = caption_services.catalogue_ref().speech;
    // A second start while one runs is ignored, and the index is checked because it comes from the
    // picker's selection, which is 0 even for an empty catalogue.
    if (model_download_running || index < 0 || index >= static_cast<int>(speech.size()))
        return;
    // The row is copied so that the thread body owns its entry and needs no reference into the
    // catalogue's list.
    const SpeechModelInfo entry = speech[static_cast<std::size_t>(index)];
    model_download_running = true;
    model_download_ok = false;
    model_download_percent = 0;
    model_download_name = entry.name;
    model_download_cancel.reset();
    {
        std::lock_guard lock(download_mutex);
        model_download_error.clear();
    }
    if (model_download_thread.joinable())
        model_download_thread.join();
    ModelDownloadSettings settings = caption_services.download;
    settings.folder = caption_services.models_dir();
    settings.catalogue = &caption_services.catalogue_ref();
    auto progress = percent_poster(editor.mailbox, m::kModelDownloadProgress, download_mutex,
                                   model_download_percent);
    platform::Mailbox box = editor.mailbox;
    auto body = [this, box, entry, settings, progress] {
        std::string error;
        const bool ok =
            download_speech_model(entry, progress, &model_download_cancel, error, settings);
        {
            std::lock_guard lock(download_mutex);
            model_download_ok = ok;
            model_download_error = error;
        }
        box.post<MessageArgs>(m::kModelDownloadDone, {});
    };
    try {
        model_download_thread = caption_services.start_thread
                                    ? caption_services.start_thread(std::move(body))
                                    : std::thread(std::move(body));
    } catch (const std::exception& e) {
        // No thread: the end message carries the failure, so the picker shows it as one.
        std::lock_guard lock(download_mutex);
        model_download_ok = false;
        model_download_error = e.what();
        editor.mailbox.post<MessageArgs>(m::kModelDownloadDone, {});
    }
    if (model_picker)
        model_picker->update();
}

// Joins the thread, takes the outcome and then goes one of three ways: on to the caption job,
// quietly back to the picker after a cancel, or to an error line. Success is tested first, so a
// cancel that comes too late to stop the download does not hold back the job.
void CaptionsRoom::on_model_download_done() {
    if (model_download_thread.joinable())
        model_download_thread.join();
    bool ok;
    std::string error, name;
    {
        std::lock_guard lock(download_mutex);
        ok = model_download_ok;
        error = model_download_error;
        name = model_download_name;
        model_download_error.clear();
    }
    // Must be cleared before request_caption_job is called: that method returns without starting
    // the translation download while this flag is set.
    model_download_running = false;
    const bool cancelled = model_download_cancel.take_cancelled();
    const ModelCatalogue& catalogue = caption_services.catalogue_ref();
    // The row is looked up again by the name stored at the start. A name the catalogue does not
    // know gives no entry and is handled as a failure, or as a cancel if one was asked for.
    const SpeechModelInfo* entry = ok ? find_speech_model(name, catalogue) : nullptr;
    if (entry) {
        request_caption_job(speech_model_path(*entry, caption_services.models_dir()));
    } else if (cancelled) {
        model_download_percent = 0;
        rebuild_model_list();
        if (model_picker)
            model_picker->update();
    } else {
        {
            std::lock_guard lock(download_mutex);
            // The member was emptied when the outcome was taken, so the text is put back for
            // paint_model_picker. An empty string means no error there, hence the stand-by
            // wording.
            model_download_error = error.empty() ? "the download failed" : error;
        }
        host.set_status(TextId::model_download_failed, true);
        if (model_picker)
            model_picker->repaint();
    }
}

// The last step before the job: the speech model was already installed when this download began,
// so success leads straight to start_caption_job.
void CaptionsRoom::on_translation_download_done() {
    if (translation_download_thread.joinable())
        translation_download_thread.join();
    bool ok;
    std::string error;
    {
        std::lock_guard lock(download_mutex);
        ok = translation_download_ok;
        error = translation_download_error;
        translation_download_error.clear();
    }
    translation_download_running = false;
    const bool cancelled = translation_download_cancel.take_cancelled();
    const ModelCatalogue& catalogue = caption_services.catalogue_ref();
    // Uses the speech model noted when the start button was pressed, not the row selected now,
    // which can still be changed during a translation download.
    const SpeechModelInfo* entry =
        ok ? find_speech_model(pending_speech_model, catalogue) : nullptr;
    if (entry) {
        std::string language = caption_target_language;
        close_model_picker();
        start_caption_job(speech_model_path(*entry, caption_services.models_dir()),
                          std::move(language));
    } else if (cancelled) {
        translation_download_percent = 0;
        if (model_picker)
            model_picker->update();
    } else {
        {
            std::lock_guard lock(download_mutex);
            translation_download_error =
                error.empty() ? "the translation model could not be downloaded" : error;
        }
        host.set_status(TextId::model_download_failed, true);
        if (model_picker)
            model_picker->repaint();
    }
}

} // namespace vemo::gui
