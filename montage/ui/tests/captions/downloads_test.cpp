// Model downloads from the editor against a loopback HTTPS hub: speech then translation model
// then the job, cancelling each, failures in the picker and the status line, the progress posts.
#include "montage/ui/tests/captions/fixture.h"

#include "testing/caption_models.h"
#include "testing/gui/https_server.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QTest>

#include <fstream>
#include <map>
#include <random>

namespace vemo::gui {
namespace {

using namespace caption_test;
using ::vemo::testing::HttpReply;
using ::vemo::testing::HttpRequestSeen;

// Runs the caption picker's downloads against a local server whose replies each test can swap by
// path. SetUp makes random model bodies, enters their real sizes and digests in the catalogue and
// serves them. open_picker() then points the editor at that catalogue and server before it shows
// the picker. From there run_picker_action(1) starts the work and run_picker_action(2) cancels it,
// while pump_until keeps events flowing until the expected state is reached. The two running flags
// tell which download is under way.
std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& ch : out)
        ch = static_cast<char>(random());
    return out;
}

std::string digest_of(const std::string& bytes) {
    const fs::path file =
        ::vemo::testing::write_file(::vemo::testing::scratch_folder("digest") / "f", bytes);
    return ::vemo::testing::sha256_of_file(file);
}

// Counts the download progress events the frame receives.
class ProgressCounter : public QObject {
public:
    int speech = 0, translation = 0;
    // Returning false passes each event on, so the window still handles the progress it is being
    // counted for.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::User + montage_message::kModelDownloadProgress)
            ++speech;
        if (e->type() == QEvent::User + montage_message::kTranslationDownloadProgress)
            ++translation;
        return false;
    }
};

class CaptionDownloads : public CaptionFixture {
protected:
    void SetUp() override {
        const auto& certs = ::vemo::testing::test_certificates();
        server = std::make_unique<::vemo::testing::HttpsServer>(
            certs.server_cert, certs.server_key, [this](const HttpRequestSeen& r) {
                // The lock lets a test change a reply through serve() or fail() while the server
                // is answering. The reply is returned as a copy, so nothing refers to the map once
                // the lock is gone.
                std::lock_guard lock(replies_mutex);
                auto it = replies.find(r.path);
                if (it == replies.end()) {
                    HttpReply missing;
                    missing.status = 404;
                    return missing;
                }
                return it->second;
            });
        // 3145745 bytes, 17 more than a whole number of MiB, so the last piece is an odd one. The
        // fixed seeds give the same bodies in every run.
        speech_body = random_bytes(3 * 1048576 + 17, 1);
        translation_body = random_bytes(200000, 2);
        catalogue.add_speech({"tiny", "ggml-tiny.bin", speech_body.size(), digest_of(speech_body),
                              "test/whisper.cpp"});
        // No body is served for the shared model, so asking for its file gets the 404 above. A
        // German run therefore succeeds only by way of the dedicated model.
        catalogue.add_translation("shared", "", TranslationModelKind::shared, "test/shared", 3);
        catalogue.add_translation_file("shared", "model.bin", 1, "");
        catalogue.add_translation("opus-mt-en-de", "de", TranslationModelKind::dedicated,
                                  "test/opus-mt-en-de", 3);
        catalogue.add_translation_file("opus-mt-en-de", "model.bin", translation_body.size(),
                                       digest_of(translation_body));
        serve("/test/whisper.cpp/resolve/main/ggml-tiny.bin", speech_body);
        serve("/test/opus-mt-en-de/resolve/main/model.bin", translation_body);
    }
    MontageWindow& open_picker() {
        MontageWindow& w = open();
        w.captions_room.caption_services.catalogue = &catalogue;
        w.captions_room.caption_services.download.hub_url = server->url("");
        w.captions_room.caption_services.download.ca_file = ::vemo::testing::test_certificates().ca;
        // A trickled reply sends a piece every 30 ms, far inside these 2 seconds, so slow replies
        // don't count as stalled.
        w.captions_room.caption_services.download.stall_timeout = std::chrono::seconds(2);
        w.window()->installEventFilter(&counter);
        w.captions_room.show_model_picker();
        return w;
    }
    // A trickle above 0 stretches the reply: 200 pieces at 30 ms take about 6 seconds, long enough
    // to cancel in the middle.
    void serve(const std::string& path, const std::string& body, int trickle = 0) {
        HttpReply reply;
        reply.body = body;
        reply.trickle_count = trickle;
        reply.trickle_interval = std::chrono::milliseconds(30);
        std::lock_guard lock(replies_mutex);
        replies[path] = reply;
    }
    void fail(const std::string& path) {
        HttpReply reply;
        reply.status = 500;
        std::lock_guard lock(replies_mutex);
        replies[path] = reply;
    }
    // Both flags must be down, as a speech download can be followed by a translation download. The
    // result is false when the wait runs out.
    bool downloads_idle() {
        return pump_until([&] {
            return !editor->captions_room.model_download_running &&
                   !editor->captions_room.translation_download_running;
        });
    }
    void choose_language(const QString& name) {
        const int item = editor->captions_room.picker_translate_combo->findText(name);
        // findText gives -1 for a missing name, and the first entry is refused too. A failure here
        // leaves only this helper, not the calling test.
        ASSERT_GT(item, 0);
        editor->captions_room.picker_translate_combo->setCurrentIndex(item);
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the
        // signal is sent by hand.
        emit editor->captions_room.picker_translate_combo->activated(item);
    }

    ModelCatalogue catalogue;
    std::string speech_body, translation_body;
    std::mutex replies_mutex;
    std::map<std::string, HttpReply> replies;
    // Declared after the replies and their mutex, so it is destroyed before them and its handler
    // can't reach members that are already gone.
    std::unique_ptr<::vemo::testing::HttpsServer> server;
    ProgressCounter counter;
};

TEST_F(CaptionDownloads, SpeechThenTranslationThenTheJob) {
    MontageWindow& w = open_picker();
    choose_language(QStringLiteral("Deutsch"));
    EXPECT_EQ(w.captions_room.picker_selected_model, 0);
    w.captions_room.run_picker_action(1);
    EXPECT_TRUE(w.captions_room.model_download_running);
    EXPECT_TRUE(w.captions_room.model_picker_shown);
    ASSERT_TRUE(pump_until([&] { return w.captions_room.translation_download_running; }, 20000));
    EXPECT_TRUE(w.captions_room.model_picker_shown); // still open between the two downloads
    // Waits for either sign that the second download is over, so a job that starts and ends
    // quickly isn't missed.
    ASSERT_TRUE(pump_until(
        [&] {
            return w.captions_room.caption.running || !w.captions_room.translation_download_running;
        },
        20000));
    EXPECT_FALSE(w.captions_room.model_picker_shown);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(recognised_with, models / "ggml-tiny.bin");
    EXPECT_EQ(translations.load(), 1);
    EXPECT_EQ(translated_in, models); // the translator reads the editor's models folder
    EXPECT_FALSE(w.project.titles.empty());
    EXPECT_GT(counter.speech, 0);
    // Percentages from 0 to 100 are 101 values, so this limit allows one post for each and would
    // catch a post for every block received.
    EXPECT_LE(counter.speech, 101);
    EXPECT_GT(counter.translation, 0);
    EXPECT_LE(counter.translation, 101);
}

TEST_F(CaptionDownloads, EnglishNeverFetchesATranslationModel) {
    MontageWindow& w = open_picker();
    choose_language(QStringLiteral("English"));
    EXPECT_EQ(w.captions_room.picker_target_language, "en");
    w.captions_room.run_picker_action(1);
    ASSERT_TRUE(pump_until([&] { return w.captions_room.caption.running; }, 20000));
    ASSERT_TRUE(wait_idle());
    // English is reached by the translate option of the recognition itself, so the speech model is
    // enough and no second model is requested.
    EXPECT_TRUE(options.translate);
    for (const HttpRequestSeen& r : server->requests())
        EXPECT_EQ(r.path.find("opus"), std::string::npos) << r.path;
}

TEST_F(CaptionDownloads, CancellingLeavesThePickerOpenWithoutError) {
    // Only the first 65536 of 3145745 bytes are served, about 2 percent: enough for the percentage
    // to rise above 0, never enough for a complete model.
    serve("/test/whisper.cpp/resolve/main/ggml-tiny.bin", speech_body.substr(0, 65536), 200);
    MontageWindow& w = open_picker();
    w.captions_room.run_picker_action(1);
    // A second start of the same download does nothing.
    w.captions_room.start_model_download(0);
    ASSERT_TRUE(pump_until([&] { return w.captions_room.model_download_percent > 0; }, 10000));
    // During a download Escape cancels it and leaves the picker open.
    QTest::keyClick(w.captions_room.model_picker, Qt::Key_Escape);
    ASSERT_TRUE(downloads_idle());
    EXPECT_TRUE(w.captions_room.model_picker_shown);
    EXPECT_EQ(w.captions_room.model_download_percent, 0);
    EXPECT_EQ(w.captions_room.model_download_error, "");
    EXPECT_FALSE(w.captions_room.caption.running);
    EXPECT_FALSE(fs::exists(models / "ggml-tiny.bin"));
    EXPECT_FALSE(fs::exists(models / "ggml-tiny.bin.part"));
    // One request in all, which shows that the second start above didn't reach the server.
    EXPECT_EQ(server->requests().size(), 1u);

    // A translation download cancelled keeps the same selection.
    std::ofstream(models / "ggml-tiny.bin", std::ios::binary) << speech_body;
    serve("/test/opus-mt-en-de/resolve/main/model.bin", translation_body.substr(0, 4096), 200);
    choose_language(QStringLiteral("Deutsch"));
    w.captions_room.rebuild_model_list();
    w.captions_room.run_picker_action(1);
    ASSERT_TRUE(w.captions_room.translation_download_running);
    w.captions_room.run_picker_action(2);
    ASSERT_TRUE(downloads_idle());
    EXPECT_TRUE(w.captions_room.model_picker_shown);
    EXPECT_EQ(w.captions_room.picker_selected_model, 0);
    EXPECT_EQ(w.captions_room.translation_download_error, "");
    EXPECT_EQ(w.captions_room.translation_download_percent, 0);
}

TEST_F(CaptionDownloads, FailureShowsItsLineAndStatusUntilTheNextStart) {
    fail("/test/whisper.cpp/resolve/main/ggml-tiny.bin");
    MontageWindow& w = open_picker();
    w.captions_room.run_picker_action(1);
    ASSERT_TRUE(downloads_idle());
    EXPECT_TRUE(w.captions_room.model_picker_shown);
    EXPECT_NE(w.captions_room.model_download_error, "");
    EXPECT_EQ(w.status_text_id, TextId::model_download_failed);
    EXPECT_TRUE(w.status_is_warning);
    const QImage shot = w.captions_room.model_picker->grab().toImage();
    // The strip where the error line is drawn. One pixel with strong red and little green is
    // enough, since smoothed letters hold few pixels of the full colour.
    const QRect line(w.captions_room.picker_panel_rect.left() + 24,
                     w.captions_room.picker_panel_rect.bottom() - 87,
                     w.captions_room.picker_panel_rect.width() - 48, 24);
    bool red = false;
    for (int y = line.top(); y < line.bottom() && !red; ++y)
        for (int x = line.left(); x < line.right() && !red; ++x)
            red = shot.pixelColor(x, y).red() > 200 && shot.pixelColor(x, y).green() < 140;
    EXPECT_TRUE(red) << "the error line is drawn in red above the buttons";

    serve("/test/whisper.cpp/resolve/main/ggml-tiny.bin", speech_body.substr(0, 4096), 200);
    w.captions_room.run_picker_action(1);
    // Checked right after the start, while the slow reply is still coming, so it is the start that
    // clears the error and not a finished download.
    EXPECT_EQ(w.captions_room.model_download_error, ""); // cleared by the new start
    w.captions_room.run_picker_action(2);
    ASSERT_TRUE(downloads_idle());

    // A thread that cannot start: the error line and status 462, back to idle.
    w.captions_room.caption_services.start_thread = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "no thread");
    };
    w.captions_room.run_picker_action(1);
    ASSERT_TRUE(downloads_idle());
    // rfind from position 0 tests for a prefix. The text of a std::system_error goes on with the
    // error code's own message, which differs between systems.
    EXPECT_EQ(w.captions_room.model_download_error.rfind("no thread", 0), 0u);
    EXPECT_EQ(w.status_text_id, TextId::model_download_failed);
}

} // namespace
} // namespace vemo::gui
