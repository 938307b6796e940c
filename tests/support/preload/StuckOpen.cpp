// A port whose open does not come back, as a stuck driver's: the system's open of the
// path named in TORVANE_TEST_STUCK_PORT ("/./" in it taken as "/") waits until the
// named pipe TORVANE_TEST_OPEN_GATE is opened for writing, then opens as usual; without
// a gate it waits for good. Every other open goes straight through.
//
// Built twice: into a test program, whose open64 then stands in for the C library's
// for the whole process, and as a library a test preloads into the tool it starts.

// The C library's inline checks would define open64 here themselves.
#undef _FORTIFY_SOURCE

#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

using OpenCall = int (*)(const char *, int, ...);

OpenCall realOpen64()
{
    static const auto real = reinterpret_cast<OpenCall>(::dlsym(RTLD_NEXT, "open64"));
    return real;
}

bool isStuckPort(const char *path)
{
    const char *stuck = std::getenv("TORVANE_TEST_STUCK_PORT");
    if (stuck == nullptr || *stuck == '\0' || path == nullptr)
        return false;
    std::string plain(path);
    for (std::string::size_type at; (at = plain.find("/./")) != std::string::npos;)
        plain.erase(at, 2);
    return plain == stuck;
}

void waitAtGate()
{
    const char *gate = std::getenv("TORVANE_TEST_OPEN_GATE");
    if (gate == nullptr) {
        for (;;)
            ::pause();
    }
    // A named pipe's open for reading waits for a writer.
    const int fd = realOpen64()(gate, O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

extern "C" int open64(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    if (isStuckPort(path))
        waitAtGate();
    return realOpen64()(path, flags, mode);
}
