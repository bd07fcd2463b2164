// Runs the editor's subtitle file commands on a project, answering the file dialog with a path.
//   vemo_caption_srt <project.vemo> (import <in.srt> [--undo] | export <out.srt>) [<out.vemo>]
// Prints "box: <caption>: <text>" for every box and "titles: <n>" at the end; saves the project
// to <out.vemo> after an import when given. Exit 0 when the command ran without an error box,
// 1 when it showed one or the project could not be saved, 2 usage or an unreadable project.
#include "shell/number_format.h"
#include "tests/tools/caption_tool_support.h"

#include <QStringList>

int main(int argc, char** argv) {
    if (argc < 4)
        return std::fprintf(stderr, "usage: vemo_caption_srt <project.vemo> (import <in.srt> "
                                    "[--undo] | export <out.srt>) [<out.vemo>]\n"),
               2;
    const std::string project_path = argv[1], verb = argv[2], file = argv[3];
    bool undo = false;
    std::string out_path;
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--undo" && verb == "import")
            undo = true;
        else if (out_path.empty() && a.rfind("--", 0) != 0)
            out_path = a;
        else
            return std::fprintf(stderr, "vemo_caption_srt: unexpected %s\n", a.c_str()), 2;
    }
    if (verb != "import" && verb != "export")
        return std::fprintf(stderr, "vemo_caption_srt: import or export\n"), 2;

    vemo::MontageProject project;
    std::string error;
    if (!vemo::load_project(project_path, project, error)) {
        std::printf("error: %s\n", error.c_str());
        return 2;
    }
    vemo::normalise_project(project);
    project.document_path = project_path;

    QApplication app(argc, argv);
    vemo::gui::use_c_number_format();
    QApplication::setQuitOnLastWindowClosed(false);
    vemo::tools::StandInOwner owner;
    vemo::gui::MontageWindow* w = vemo::tools::open_editor(owner, std::move(project));
    if (!w)
        return 1;
    bool error_box = false;
    auto print_box = w->captions_room.caption_services.message_box;
    w->captions_room.caption_services.message_box =
        [&](QWidget* o, vemo::gui::BoxIcon icon, const QString& caption, const QString& text) {
            error_box = error_box || icon == vemo::gui::BoxIcon::error;
            print_box(o, icon, caption, text);
        };
    w->file_picker = [&file](QWidget*, const vemo::gui::FileRequest& r) {
        std::printf("dialog: %s: %s\n", r.title.toUtf8().constData(), r.start.toUtf8().constData());
        return QStringList{QString::fromStdString(file)};
    };
    if (verb == "import") {
        w->captions_room.import_subtitles_srt();
        if (undo)
            w->undo();
    } else {
        w->captions_room.export_subtitles_srt();
    }
    vemo::tools::pump(0);
    std::printf("titles: %zu\n", w->project.titles.size());
    if (verb == "import" && !out_path.empty() && !error_box) {
        if (!vemo::save_project(w->project, out_path, error)) {
            std::printf("error: %s\n", error.c_str());
            return 1;
        }
    }
    return error_box ? 1 : 0;
}
