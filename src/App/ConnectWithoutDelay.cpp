// Every TCP connection the program opens sends without Nagle's delay.
//
// Qt's HTTP client writes a request body of more than 16 KiB in pieces and gives no
// way to set TCP_NODELAY on its sockets. With Nagle's algorithm on, the last piece of
// an upload waits until the backend acknowledges the ones before it, and a backend
// that delays its acknowledgements holds it for 40 ms: on a kept-alive connection to
// the local backend that was 40 ms of every dictation's release to text. Our traffic
// is requests and their answers and live audio in whole frames, where Nagle's delay
// buys nothing.
//
// So the program's own `connect` sets the option on every TCP socket before it
// connects, and then calls the C library's. It is defined in the executable, which the
// dynamic linker searches before any library, so Qt's sockets reach it too.
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>

namespace {

using Connect = int (*)(int, const sockaddr*, socklen_t);

Connect libraryConnect()
{
    static const Connect next = reinterpret_cast<Connect>(::dlsym(RTLD_NEXT, "connect"));
    return next;
}

bool isTcp(int fd, const sockaddr* address)
{
    if (!address || (address->sa_family != AF_INET && address->sa_family != AF_INET6))
        return false;
    int type = 0;
    socklen_t size = sizeof type;
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int connect(int fd, const sockaddr* address, socklen_t length)
{
    const Connect next = libraryConnect();
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    const int callersErrno = errno;
    if (isTcp(fd, address)) {
        const int on = 1;
        (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    errno = callersErrno;
    return next(fd, address, length);
}
