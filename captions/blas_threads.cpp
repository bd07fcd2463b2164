#include "captions/blas_threads.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace vemo {
namespace {

// OpenBLAS's own entry points, looked up among the libraries already loaded.
struct BlasEntries {
    void (*set_num_threads)(int) = nullptr;
    int (*get_num_threads)() = nullptr;
    int (*shutdown)() = nullptr; // joins its workers; the next threaded call starts them again
};

const BlasEntries& blas() {
    static const BlasEntries entries = [] {
        BlasEntries e;
        e.set_num_threads =
            reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
        e.get_num_threads =
            reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
        e.shutdown = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "blas_thread_shutdown_"));
        return e;
    }();
    return entries;
}

std::mutex& blas_mutex() {
    static std::mutex m;
    return m;
}

// OpenBLAS's count as it loaded, before it was held to one thread; 0 until then.
std::atomic<int> default_threads{0};

// Runs after the shared libraries' own start-up (OpenBLAS starts its threads there) and before
// main.
__attribute__((constructor)) void hold_blas_at_start() {
    hold_blas_to_one_thread();
}

} // namespace

void hold_blas_to_one_thread() {
    const BlasEntries& e = blas();
    if (!e.set_num_threads || !e.get_num_threads)
        return;
    std::lock_guard lock(blas_mutex());
    const int now = e.get_num_threads();
    if (default_threads.load() == 0)
        default_threads = now;
    // The count first: with one thread OpenBLAS computes on the caller's, so nothing starts
    // the workers again once they are joined (setting a count after the shutdown would).
    e.set_num_threads(1);
    if (e.shutdown)
        e.shutdown();
}

void let_blas_use_its_threads() {
    const BlasEntries& e = blas();
    if (!e.set_num_threads || !e.get_num_threads)
        return;
    std::lock_guard lock(blas_mutex());
    const int wanted = default_threads.load();
    if (wanted > 1 && e.get_num_threads() != wanted)
        e.set_num_threads(wanted);
}

int blas_thread_count() {
    const BlasEntries& e = blas();
    return e.get_num_threads ? e.get_num_threads() : 0;
}

} // namespace vemo
