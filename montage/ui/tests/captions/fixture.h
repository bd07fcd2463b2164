// What the editor's speech-to-text tests share: an editor over a real frame whose caption
// services are fakes (a mix-down writing a short tone, a recogniser and a translator the test
// steers, recorded boxes) and a scratch models folder.
#pragma once

#include "engine/ops/wav_pcm16.h"
#include "engine/runtime/cancel.h"
#include "montage/ui/tests/support/timeline_projects.h"
#include "montage/ui/tests/support/workers_fakes.h"
#include "montage/ui/window/montage_window.h"
#include "shell/ui_text.h"
#include "testing/fixtures.h"
#include "testing/gui/scratch_data.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vemo::gui::caption_test {

namespace fs = std::filesystem;
using testing_workers::pump_for;
using testing_workers::pump_until;

// Builds the editor that the caption tests drive and replaces the caption services with lambdas
// that read and record fixture members. A test sets the steering members, calls open(), starts a
// job or the picker, pumps events with wait_idle, then checks what was recorded. The lambdas
// capture the fixture, so the editor has to go before the members they touch, which TearDown sees
// to. The flags a waiting fake polls are atomic, because a test changes them while a job runs.
struct Box {
    BoxIcon icon;
    QString caption, text;
};

// Two seconds of tone after one of silence, 48 kHz stereo, as the timeline mix writes it.
inline bool write_tone(const fs::path& wav, double& seconds, std::string& error) {
    // 48000 x 4 seconds x 2 channels makes 384000 samples, zero at first. The loop fills frames
    // 48000 to 143999, so the fourth second stays silent too.
    const int rate = 48000;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(rate) * 4 * 2, 0);
    for (int i = rate; i < rate * 3; ++i)
        samples[2 * i] = samples[2 * i + 1] =
            static_cast<std::int16_t>(12000 * std::sin(i * 2 * M_PI * 220.0 / rate));
    seconds = 4;
    // The length is passed in frames, not samples: 384000 / 2 = 192000.
    return write_wav_pcm16(wav, rate, 2, samples.data(), samples.size() / 2, error);
}

class CaptionFixture : public ::testing::Test {
protected:
    void TearDown() override {
        // Ends the hold loops first, so a fake still waiting can return while the editor is being
        // destroyed. The reset cannot be left to the destructor: editor is declared above the
        // mutex, the cues and the vectors, which would then be destroyed before it.
        release = true;
        editor.reset();
        set_ui_language(0);
    }

    MontageWindow& open(QSize size = {1100, 800}) {
        // The new window is built before the assignment deletes an old one, so a test that opens
        // twice resets editor itself in between.
        editor = std::make_unique<MontageWindow>(nullptr);
        MontageWindow& w = *editor;
        w.suppress_recovery_offer = true;
        w.work_area_override = QRect(QPoint(0, 0), size);
        EXPECT_TRUE(w.create());
        w.window()->setMinimumSize(1, 1);
        w.window()->setGeometry(QRect(QPoint(0, 0), size));
        w.show();
        w.project = timeline_test::project_of({4.0});
        w.reset_history();
        work = ::vemo::testing::scratch_folder("caption_work");
        models = ::vemo::testing::scratch_folder("caption_models");
        CaptionServices& s = w.captions_room.caption_services;
        s.folder = models;
        s.work_root = work;
        s.list_gpus = [this] { return gpus; };
        s.mix = [this](const MontageProject&, const fs::path& wav, double& seconds,
                       const CancelToken* cancel, std::string& error,
                       const std::function<void(double, double)>& progress) {
            progress(0, 4);
            // This fake notices a cancel in this loop alone; a mix that is not held runs through
            // to its end.
            while (hold_mix && !release) {
                if (is_cancelled(cancel)) {
                    error = "cancelled";
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (!mix_error.empty()) {
                error = mix_error;
                return false;
            }
            progress(4, 4);
            return write_tone(wav, seconds, error);
        };
        s.recognise = [this](const fs::path&, const fs::path& model, const SpeechOptions& o,
                             const std::function<void(int)>& progress, const CancelToken* cancel,
                             SpeechResult& out, std::string& error) {
            {
                // Recognition may run on the job's thread, so what it records is written under the
                // mutex.
                std::lock_guard lock(mutex);
                recognised_with = model;
                options = o;
            }
            progress(20);
            // Sent once before the hold, so live text is reported even when recognition is not
            // held.
            if (o.on_segment)
                o.on_segment(2.0, segment_text);
            while (hold_recognition && !release) {
                if (o.on_segment) // whisper reports segment after segment
                    o.on_segment(2.0, segment_text);
                if (is_cancelled(cancel)) {
                    error = "speech recognition was cancelled";
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            // cues is read here without a lock, so a test changes it before starting a job or
            // after wait_idle.
            out.cues = cues;
            out.language = "fr";
            out.device = "CPU";
            return true;
        };
        s.translate = [this](const ModelCatalogue&, const fs::path& folder, const std::string&,
                             const std::string&, std::vector<SpeechCue>& c,
                             const TranslationProgress& p, std::string&, const CancelToken*) {
            p(50);
            ++translations;
            {
                std::lock_guard lock(mutex);
                translated_in = folder;
            }
            // The prefix lets a test tell translated titles from recognised ones.
            for (auto& cue : c)
                cue.text = "T " + cue.text;
            return true;
        };
        s.message_box = [this](QWidget*, BoxIcon icon, const QString& caption,
                               const QString& text) {
            // Recording the box and returning at once keeps a modal dialog from blocking the test.
            boxes.push_back({icon, caption, text});
        };
        s.open_folder = [this](const fs::path& f) {
            opened_folders.push_back(f);
            return folder_opens;
        };
        w.asker = [this](QWidget*, const Question& q) {
            questions.push_back(q.text);
            // True means stop the job, false means carry on.
            return answer_stop;
        };
        return w;
    }

    // Waits for the running job to end.
    bool wait_idle(int ms = 10000) {
        return pump_until([&] { return !editor->captions_room.caption.running; }, ms);
    }
    QString label() const { return editor->busy.label ? editor->busy.label->text() : QString(); }

    // Declared before editor, so it is constructed earlier and destroyed later.
    testing::ScratchData data;
    std::unique_ptr<MontageWindow> editor;
    fs::path work, models;
    std::vector<GpuDevice> gpus;
    std::atomic<bool> hold_mix{false}, hold_recognition{false}, release{false};
    std::string mix_error;
    std::string segment_text = "hello";
    // Both cues lie inside the tone of write_tone, which spans seconds 1 to 3.
    std::vector<SpeechCue> cues{{1.1, 1.9, "first words", {}}, {2.2, 2.9, "second words", {}}};
    std::mutex mutex;
    fs::path recognised_with;
    SpeechOptions options;
    std::atomic<int> translations{0};
    fs::path translated_in;
    std::vector<Box> boxes;
    std::vector<QString> questions;
    std::vector<fs::path> opened_folders;
    bool folder_opens = true;
    bool answer_stop = true;
};

} // namespace vemo::gui::caption_test
