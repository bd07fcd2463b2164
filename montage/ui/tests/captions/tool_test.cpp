// The two speech-to-text tools run from outside on the real editor: the caption tool against a
// loopback hub serving the random-weight test model, and the SRT tool.
#include "captions/speech_backend.h"
#include "montage/model/project_file.h"
#include "montage/model/srt.h"
#include "montage/ui/tests/support/tool_run.h"
#include "montage/ui/tests/support/workers_fakes.h"
#include "shell/ui_text.h"
#include "testing/caption_models.h"
#include "testing/fixtures.h"
#include "testing/gui/https_server.h"
#include "testing/gui/scratch_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vemo::gui {
namespace {

namespace fs = std::filesystem;

using tool_test::has_line;
using tool_test::ToolRun;

// Runs the two command-line tools and judges them by exit code, printed lines and the files they
// leave behind. SetUp makes the test models, points XDG_DATA_HOME at a scratch folder, starts a
// local HTTPS server for the model download and saves a small project for the tools to load. The
// expected exit codes are 0 for a finished run, 1 for a failed or cancelled one and 2 for wrong
// usage or an unreadable project. Parts that need recognition depend on whisper_backend() and are
// skipped without it.
const char* const speech_engine_missing = "the speech engine is not available in this build";

// Both outputs in one, as the caption tools' boxes and errors are read together.
ToolRun run_tool(const char* tool, std::vector<std::string> args) {
    ToolRun run = tool_test::run(tool, std::move(args));
    // The error text follows the whole of the normal output, so the position of a line says
    // something about order only within one of the two streams.
    run.out += run.err;
    return run;
}

std::string read_all(const fs::path& file) {
    // Binary mode keeps the bytes as they are, which the before-and-after comparisons of project
    // and clip rely on. A file that cannot be opened reads as an empty string.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class CaptionTool : public ::testing::Test {
protected:
    // The models come first because the server hands out files from the hub folder made with them,
    // and the data folder is redirected before a test starts a tool.
    void SetUp() override {
        std::string error;
        models_dir = vemo::testing::scratch_folder("caption_tool_models");
        ASSERT_TRUE(vemo::testing::make_caption_models(models_dir, error)) << error;
        // The editor's models folder is $XDG_DATA_HOME/vemo/models.
        data_home = vemo::testing::scratch_folder("caption_tool_data");
        const char* old = std::getenv("XDG_DATA_HOME");
        // The value is copied at once, since the pointer from getenv may not survive the setenv
        // below. The flag beside it tells an unset variable from one set to an empty string.
        saved_data_home = old ? old : "";
        had_data_home = old != nullptr;
        ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
        const auto& certs = vemo::testing::test_certificates();
        const fs::path hub = models_dir / "hub";
        // The handler takes the hub path by value, as it answers requests after SetUp has
        // returned.
        server = std::make_unique<vemo::testing::HttpsServer>(
            certs.server_cert, certs.server_key, [hub](const vemo::testing::HttpRequestSeen& r) {
                vemo::testing::HttpReply reply;
                // The leading slash has to go: joining a path with an absolute one drops the left
                // side, so "/test/a" would leave the hub, while "test/a" stays below it.
                const fs::path file = hub / r.path.substr(1);
                // Paths with ".." and names that are no regular file, folders included, get a 404
                // instead of a body.
                if (r.path.find("..") != std::string::npos || !fs::is_regular_file(file)) {
                    reply.status = 404;
                    return reply;
                }
                reply.body = read_all(file);
                return reply;
            });
        MontageProject project = testing_workers::project_of({vemo::testing::clip_mp4()}, 2.0);
        project_file = data.path() / "speech.vemo";
        ASSERT_TRUE(save_project(project, project_file, error)) << error;
    }
    // A variable that was unset before is removed again rather than left empty, so later tests in
    // this process find the environment they had.
    void TearDown() override {
        server.reset();
        if (had_data_home)
            ::setenv("XDG_DATA_HOME", saved_data_home.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    // The tool gets the test's own catalogue, server address and certificate authority, so the
    // download runs over HTTPS without leaving the machine.
    std::vector<std::string> hub_args() const {
        return {"--catalogue", (models_dir / "catalogue.tsv").string(),
                "--hub",       server->url(""),
                "--ca",        vemo::testing::test_certificates().ca.string(),
                "--model",     "tiny"};
    }

    testing::ScratchData data;
    fs::path models_dir, data_home, project_file;
    std::string saved_data_home;
    bool had_data_home = false;
    std::unique_ptr<vemo::testing::HttpsServer> server;
};

TEST_F(CaptionTool, SlowDownloadsThenRunsTheJobOnTheRealEditor) {
    if (!whisper_backend())
        GTEST_SKIP() << speech_engine_missing;
    const fs::path out = data.path() / "out.vemo";
    std::vector<std::string> args = {project_file.string(), out.string()};
    // Kept in a named vector because begin and end must come from the same object; two calls to
    // hub_args would give iterators into two different ones.
    const auto hub = hub_args();
    args.insert(args.end(), hub.begin(), hub.end());
    const ToolRun run = run_tool(VEMO_CAPTION_UI_TOOL, args);
    EXPECT_TRUE(has_line(run, "picker: open")) << run.out;
    EXPECT_TRUE(has_line(run, "download: speech 100%")) << run.out;
    EXPECT_TRUE(has_line(run, "picker: closed")) << run.out;
    EXPECT_TRUE(has_line(run, "stage: Step 1 of 2 \u2014 Mixing the timeline audio\u2026"))
        << run.out;
    // Every stage is printed as the window enters it, the short ones too, in order.
    std::size_t at = 0;
    for (const int text_id : {481, 476, 482, 483}) {
        const std::string line = std::string(" \u2014 ") + ui_text_utf8(text_id);
        // Each search starts at the previous hit, so a stage printed too early is not found and
        // the test fails. The dash in front ties the match to the part after the step count.
        at = run.out.find(line, at);
        ASSERT_NE(at, std::string::npos) << text_id << "\n" << run.out;
        // Proves the hit lies on a stage line: the nearest "stage: Step " before it must start
        // right after the nearest line break. On the very first line no break is found, and npos +
        // 1 wraps to 0, the start of the text.
        EXPECT_EQ(run.out.rfind("stage: Step ", at), run.out.rfind('\n', at) + 1) << text_id;
    }
    EXPECT_TRUE(fs::exists(data_home / "vemo" / "models" / "ggml-tiny.bin"));
    // The random-weight model hears anything or nothing: either titles (0) or a box (1).
    if (run.code == 0) {
        EXPECT_TRUE(has_line(run, "status: " + std::string(ui_text_utf8(475)))) << run.out;
        EXPECT_TRUE(fs::exists(out));
    } else {
        EXPECT_EQ(run.code, 1) << run.out;
        // A run that ends with 1 must explain itself in a box; a bare exit code is not enough.
        EXPECT_NE(run.out.find("box: Speech to text: "), std::string::npos) << run.out;
    }
}

TEST_F(CaptionTool, SlowCancelsADownloadTheMixAndThePlacing) {
    const fs::path out = data.path() / "out.vemo";
    std::vector<std::string> args = {project_file.string(), out.string()};
    const auto hub = hub_args();
    args.insert(args.end(), hub.begin(), hub.end());
    args.insert(args.end(), {"--cancel-at", "download"});
    const ToolRun download = run_tool(VEMO_CAPTION_UI_TOOL, args);
    EXPECT_EQ(download.code, 1) << download.out;
    EXPECT_EQ(download.out.find("picker: closed"), std::string::npos) << download.out;
    // A cancelled download leaves no partial file behind.
    EXPECT_FALSE(fs::exists(data_home / "vemo" / "models" / "ggml-tiny.bin.part"));

    // With the model in place: a cancel in the mix, and one while the subtitles are placed
    // (that stage runs to its end, and its titles are dropped).
    fs::create_directories(data_home / "vemo" / "models");
    // Copied to the name a finished download would have, so the runs below find the model on disk
    // and are given no server address.
    fs::copy_file(models_dir / "hub/test/whisper.cpp/resolve/main/ggml-tiny.bin",
                  data_home / "vemo" / "models" / "ggml-tiny.bin");
    // Placing the subtitles comes after a recognition, which needs the speech engine.
    const std::vector<std::string> stages =
        whisper_backend() ? std::vector<std::string>{"1", "6"} : std::vector<std::string>{"1"};
    for (const std::string& stage : stages) {
        args = {project_file.string(), out.string(),
                "--catalogue",         (models_dir / "catalogue.tsv").string(),
                "--cancel-at",         stage};
        const ToolRun run = run_tool(VEMO_CAPTION_UI_TOOL, args);
        EXPECT_EQ(run.code, 1) << run.out;
        EXPECT_NE(run.out.find("question: Speech to text | Do you want to cancel the operation?"),
                  std::string::npos)
            << run.out;
        EXPECT_TRUE(has_line(run, "status: Export cancelled")) << run.out;
        // A cancel the user asked for shows up in the status line alone, without a box.
        EXPECT_EQ(run.out.find("box: "), std::string::npos) << run.out;
        // Holds for the late stage as well: recognition has finished by then, yet no project is
        // written.
        EXPECT_FALSE(fs::exists(out));
    }
    // The skip stands at the end so that the download and mix checks above still count on a build
    // without the engine.
    if (!whisper_backend())
        GTEST_SKIP() << "cancelling the placing: " << speech_engine_missing;
}

TEST_F(CaptionTool, UsageAndUnreadableProjects) {
    // A missing output path, a --cancel-at value the tool does not take, a missing project and an
    // unknown SRT verb all end with 2, before any job could end with 1.
    EXPECT_EQ(run_tool(VEMO_CAPTION_UI_TOOL, {project_file.string()}).code, 2);
    EXPECT_EQ(
        run_tool(VEMO_CAPTION_UI_TOOL, {project_file.string(), "o.vemo", "--cancel-at", "9"}).code,
        2);
    EXPECT_EQ(run_tool(VEMO_CAPTION_UI_TOOL, {"/no/such.vemo", "o.vemo"}).code, 2);
    EXPECT_EQ(run_tool(VEMO_CAPTION_SRT_TOOL, {"/no/such.vemo", "export", "x.srt"}).code, 2);
    EXPECT_EQ(run_tool(VEMO_CAPTION_SRT_TOOL, {project_file.string(), "merge", "x.srt"}).code, 2);
}

TEST_F(CaptionTool, SrtImportExportAndUndo) {
    const fs::path in = data.path() / "in.srt";
    // The temporary stream closes at the end of the statement, so the tool reads a complete file.
    std::ofstream(in) << "1\n00:00:00,500 --> 00:00:01,500\nhello there\n";
    const fs::path saved = data.path() / "with_subs.vemo";
    const ToolRun import = run_tool(VEMO_CAPTION_SRT_TOOL,
                                    {project_file.string(), "import", in.string(), saved.string()});
    ASSERT_EQ(import.code, 0) << import.out;
    EXPECT_TRUE(has_line(import, "titles: 1")) << import.out;

    // The import counts as one step, so a single undo brings the count back to 0. No output path
    // is given, and project_file stays without subtitles.
    const ToolRun undone =
        run_tool(VEMO_CAPTION_SRT_TOOL, {project_file.string(), "import", in.string(), "--undo"});
    EXPECT_TRUE(has_line(undone, "titles: 0")) << undone.out;

    const fs::path out = data.path() / "out.srt";
    const ToolRun exported =
        run_tool(VEMO_CAPTION_SRT_TOOL, {saved.string(), "export", out.string()});
    ASSERT_EQ(exported.code, 0) << exported.out;
    // The proposed name follows the project, with_subs.vemo to with_subs.srt, although the file is
    // written to the out.srt given on the command line.
    EXPECT_NE(exported.out.find("dialog: Export SRT: " + (data.path() / "with_subs.srt").string()),
              std::string::npos)
        << exported.out;
    std::vector<Title> back;
    std::string error;
    ASSERT_TRUE(import_srt(out, back, error)) << error;
    EXPECT_EQ(back.at(0).text, "hello there");

    const ToolRun none =
        run_tool(VEMO_CAPTION_SRT_TOOL, {project_file.string(), "export", out.string()});
    // Having nothing to export is a message, not a failure, hence 0 together with a box.
    EXPECT_EQ(none.code, 0) << none.out;
    EXPECT_TRUE(has_line(none, "box: Export SRT: " + std::string(ui_text_utf8(489)))) << none.out;

    // Neither the project file itself nor one of its clips is written over.
    const std::string before = read_all(saved);
    // The saved project has a subtitle, so the export gets past the check for an empty list and
    // reaches the one on the target path.
    const ToolRun onto_project =
        run_tool(VEMO_CAPTION_SRT_TOOL, {saved.string(), "export", saved.string()});
    EXPECT_EQ(onto_project.code, 1) << onto_project.out;
    EXPECT_NE(onto_project.out.find("the output file is the project file itself"),
              std::string::npos)
        << onto_project.out;
    EXPECT_EQ(read_all(saved), before);
    const std::string clip_before = read_all(vemo::testing::clip_mp4());
    const ToolRun onto_clip = run_tool(
        VEMO_CAPTION_SRT_TOOL, {saved.string(), "export", vemo::testing::clip_mp4().string()});
    EXPECT_EQ(onto_clip.code, 1) << onto_clip.out;
    EXPECT_NE(onto_clip.out.find("one of the project's source files"), std::string::npos)
        << onto_clip.out;
    // The clip is a fixture other tests use too, so its bytes are compared as well as the refusal.
    EXPECT_EQ(read_all(vemo::testing::clip_mp4()), clip_before);

    std::ofstream(in, std::ios::trunc) << "nothing useful\n";
    const ToolRun bad =
        run_tool(VEMO_CAPTION_SRT_TOOL, {project_file.string(), "import", in.string()});
    EXPECT_EQ(bad.code, 1) << bad.out;
    EXPECT_NE(bad.out.find("box: Import SRT: "), std::string::npos) << bad.out;
}

} // namespace
} // namespace vemo::gui
