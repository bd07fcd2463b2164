// The Titles page's SRT commands on a real editor: the export's guard, default name, dialog and
// errors; the import's append, undo and errors.
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/tests/captions/fixture.h"

#include "montage/model/srt.h"

#include <fstream>
#include <sstream>

namespace vemo::gui {
namespace {

using namespace caption_test;

// Drives subtitle export and import through a created editor whose file dialog is replaced by a
// callback that logs the request and hands back a prepared answer. The tests then look at what the
// dialog was asked, which boxes appeared, and what changed in the project or on disk. A written
// file is read back with import_srt, so the writer is checked through the reader. A test that
// installs its own file_picker later on stops the logging in requests.
class CaptionSrt : public CaptionFixture {
protected:
    // The answer is captured by value because the picker is called long after this function has
    // returned. An empty list stands for a cancelled dialog.
    MontageWindow& open_answering(QStringList answer) {
        MontageWindow& w = open();
        w.file_picker = [this, answer](QWidget*, const FileRequest& r) {
            requests.push_back(r);
            return answer;
        };
        return w;
    }
    static Title subtitle(const std::string& text, double start, double end) {
        Title t;
        t.kind = TitleKind::subtitle;
        t.text = text;
        t.start = start;
        t.end = end;
        return t;
    }
    std::vector<FileRequest> requests;
};

TEST_F(CaptionSrt, ExportWithoutSubtitlesOnlySaysSo) {
    MontageWindow& w = open_answering({});
    Title opening;
    w.project.titles.push_back(opening); // a title, but no subtitle
    // Sent as a button click, so the way from the control id to the export is covered too; the
    // other export test calls captions_room directly.
    w.on_command(kExportSrtButton, MontageWindow::kClicked);
    // The guard comes before the dialog: nobody picks a name for a file that would hold nothing.
    EXPECT_TRUE(requests.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, BoxIcon::information);
    EXPECT_EQ(boxes[0].caption, ui_text(488));
    EXPECT_EQ(boxes[0].text, ui_text(489));
}

TEST_F(CaptionSrt, ExportProposesANameAndWrites) {
    const fs::path out = ::vemo::testing::scratch_folder("caption_srt") / "subs.srt";
    MontageWindow& w = open_answering({QString::fromStdString(out.string())});
    w.project.titles.push_back(subtitle("hello", 1, 2));

    w.captions_room.export_subtitles_srt(); // never saved, no export output: no name
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, FileRequest::Kind::save);
    EXPECT_EQ(requests[0].start, QString());
    EXPECT_EQ(requests[0].title, ui_text(488));
    EXPECT_EQ(requests[0].default_suffix, QStringLiteral("srt"));
    ASSERT_EQ(requests[0].filters.size(), 2u);
    EXPECT_EQ(requests[0].filters[0].text, QStringLiteral("SubRip subtitles"));
    EXPECT_EQ(requests[0].filters[0].patterns, QStringLiteral("*.srt"));
    EXPECT_EQ(requests[0].filters[1].patterns, QStringLiteral("*.*"));
    EXPECT_TRUE(boxes.empty());
    std::vector<Title> back;
    std::string error;
    ASSERT_TRUE(import_srt(out, back, error)) << error;
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].text, "hello");

    // With no document path, the proposal comes from the export output with its extension swapped:
    // /videos/out.mp4 gives /videos/out.srt. The picker still answers the scratch file, so only
    // the proposal varies.
    w.project.export_output = "/videos/out.mp4";
    w.captions_room.export_subtitles_srt();
    EXPECT_EQ(requests[1].start, QStringLiteral("/videos/out.srt"));
    // Both paths are set now, and the document's wins over the export output's.
    w.project.document_path = "/projects/trip.vemo";
    w.captions_room.export_subtitles_srt();
    EXPECT_EQ(requests[2].start, QStringLiteral("/projects/trip.srt"));
    EXPECT_FALSE(w.modified); // exporting changes nothing

    // A file that cannot be written: the writer's sentence in an error box.
    w.file_picker = [](QWidget*, const FileRequest&) {
        return QStringList{QStringLiteral("/no/such/folder/x.srt")};
    };
    w.captions_room.export_subtitles_srt();
    // The three exports before this one raised no box, so the single box belongs to the failed
    // write.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, BoxIcon::error);
    EXPECT_EQ(boxes[0].caption, ui_text(488));
    EXPECT_EQ(boxes[0].text, QStringLiteral("cannot open the SRT file for writing"));
}

TEST_F(CaptionSrt, ImportAppendsEveryTimeAndUndoesInOneStep) {
    const fs::path in = ::vemo::testing::scratch_folder("caption_srt") / "in.srt";
    // The second cue carries two text lines, which must come back as one title with a line break
    // inside.
    std::ofstream(in) << "1\n00:00:01,000 --> 00:00:02,000\nfirst\n\n2\n00:00:03,000 --> "
                         "00:00:04,500\nsecond\nline\n";
    MontageWindow& w = open_answering({QString::fromStdString(in.string())});
    w.project.titles.push_back(subtitle("kept", 10, 11));
    // The title was pushed past the history, so the history restarts here and the project holding
    // only "kept" becomes the state the undos lead back to.
    w.reset_history();

    w.on_command(kImportSrtButton, MontageWindow::kClicked);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, FileRequest::Kind::open_one);
    EXPECT_EQ(requests[0].title, ui_text(241));
    EXPECT_EQ(requests[0].start, QString());
    ASSERT_EQ(w.project.titles.size(), 3u);
    EXPECT_EQ(w.project.titles[0].text, "kept");
    EXPECT_EQ(w.project.titles[2].text, "second\nline");
    // The last imported title is selected: one kept plus two cues makes index 2, and after the
    // second import index 4.
    EXPECT_EQ(w.selection.title, 2);
    EXPECT_TRUE(boxes.empty());

    w.captions_room.import_subtitles_srt(); // the same file again: twice the cues
    ASSERT_EQ(w.project.titles.size(), 5u);
    EXPECT_EQ(w.selection.title, 4);

    // One undo takes back a whole import, not a single cue: 5 titles, then 3, then 1.
    w.undo();
    EXPECT_EQ(w.project.titles.size(), 3u);
    w.undo();
    ASSERT_EQ(w.project.titles.size(), 1u);
    EXPECT_EQ(w.project.titles[0].text, "kept");
}

TEST_F(CaptionSrt, ImportFailuresChangeNothing) {
    const fs::path empty = ::vemo::testing::scratch_folder("caption_srt") / "empty.srt";
    // The file exists and opens, so the failure comes from its lack of cues.
    std::ofstream(empty) << "\n\n";
    MontageWindow& w = open_answering({QString::fromStdString(empty.string())});
    w.captions_room.import_subtitles_srt();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, BoxIcon::error);
    EXPECT_EQ(boxes[0].caption, ui_text(241));
    EXPECT_EQ(boxes[0].text, QStringLiteral("the SRT file contains no subtitle cues"));
    EXPECT_TRUE(w.project.titles.empty());
    EXPECT_FALSE(w.modified);

    w.file_picker = [](QWidget*, const FileRequest&) { return QStringList(); };
    w.captions_room.import_subtitles_srt(); // cancelled: silent
    // Still the one box from the failed import above; cancelling adds none.
    EXPECT_EQ(boxes.size(), 1u);
}

} // namespace
} // namespace vemo::gui
