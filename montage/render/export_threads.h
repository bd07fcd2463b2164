// How many threads one montage export starts, so that its count follows the machine's processors
// and not the size of the project: every filter that slices its work (a scaler per format change
// and per framing, a blend) starts a pool as large as its graph allows, and every graph of the
// export would otherwise allow one thread per processor. Pure functions, safe from any thread.
#pragma once

namespace vemo::montage {

// Slice threads a picture graph of the export allows each of its filters: four keep the graph
// ahead of the encoder, and more only multiply the pools that sit waiting.
inline constexpr int kExportGraphThreads = 4;

// Sound filters do not slice their work; a sound graph runs on the thread that pulls it.
inline constexpr int kSoundGraphThreads = 1;

// The processors the export counts with (the worker pool's rule: 1..64, 4 when unknown).
int export_processors();

// min(kExportGraphThreads, processors).
int export_graph_threads();

// The video encoder's threads: one per processor, where an automatic count starts half as many
// again.
int export_encoder_threads();

} // namespace vemo::montage
