// OpenBLAS's thread count for the process. Its pthread build starts one thread per processor
// when it loads, and they spin for a while before they sleep: processor time on every start of a
// program that may never translate. FFmpeg's Debian dependencies load it as well as the
// translator, so it is found among the loaded libraries by name rather than linked. The process
// starts with OpenBLAS held to one thread (none of its own) and a translation hands it back its
// default. Every function does nothing when OpenBLAS is not loaded; safe from any thread.
#pragma once

namespace vemo {

// One thread, the caller's: OpenBLAS's own workers are joined. Done once before main.
void hold_blas_to_one_thread();

// OpenBLAS's own default count (one per processor), started again on the first BLAS call.
void let_blas_use_its_threads();

// The count OpenBLAS now works with; 0 when it is not loaded.
int blas_thread_count();

} // namespace vemo
