/*
 * Takes each thread count of an export from the default worker count, capped for graphs and whole
 * for the encoder.
 */
#include "montage/render/export_threads.h"

#include "engine/runtime/worker_count.h"

#include <algorithm>

namespace vemo::montage {

int export_processors() {
    return static_cast<int>(default_worker_count());
}

int export_graph_threads() {
    return std::min(kExportGraphThreads, export_processors());
}

int export_encoder_threads() {
    return export_processors();
}

} // namespace vemo::montage
