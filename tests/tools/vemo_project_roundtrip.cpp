// Loads a montage project file and saves it again, as the editor's Open and Save do: the output
// is the normalised project in the writer's one form. For checking files by hand and in scripts.
// Usage: vemo_project_roundtrip <input.vemo> <output.vemo>
// Exit status 0 on success, 1 when the load or the save fails, 2 for a usage error.
#include "montage/model/project_file.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vemo_project_roundtrip <input.vemo> <output.vemo>\n");
        return 2;
    }
    vemo::MontageProject project;
    std::string error;
    if (!vemo::load_project(argv[1], project, error)) {
        std::fprintf(stderr, "vemo_project_roundtrip: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!vemo::save_project(project, argv[2], error)) {
        std::fprintf(stderr, "vemo_project_roundtrip: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    return 0;
}
