// Loaded into a program with LD_PRELOAD, stands in for glXSwapBuffers: every frame a
// window of the program presents is counted in the file QUORVIK_FRAME_COUNT names (a
// 64-bit count, mapped shared, so the benchmark reads it as it grows), then presented.
// Counting costs the program an atomic increment a frame, and no log line.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

std::atomic<std::int64_t>* counter()
{
    static std::atomic<std::int64_t>* const mapped = []() -> std::atomic<std::int64_t>* {
        const char* path = std::getenv("QUORVIK_FRAME_COUNT");
        const int fd = path ? ::open(path, O_RDWR | O_CLOEXEC) : -1;
        if (fd < 0)
            return nullptr;
        void* at = ::mmap(nullptr, sizeof(std::int64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        return at == MAP_FAILED ? nullptr : static_cast<std::atomic<std::int64_t>*>(at);
    }();
    return mapped;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void glXSwapBuffers(void* display, unsigned long drawable)
{
    using Swap = void (*)(void*, unsigned long);
    static const auto next = reinterpret_cast<Swap>(::dlsym(RTLD_NEXT, "glXSwapBuffers"));
    if (std::atomic<std::int64_t>* count = counter())
        count->fetch_add(1, std::memory_order_relaxed);
    if (next)
        next(display, drawable);
}
