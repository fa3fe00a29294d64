// Linked into the test programs of the ThreadSanitizer build only.
//
// QProcess starts a program the way vfork() does: glibc's clone() with CLONE_VM | CLONE_VFORK,
// the child running on the parent's memory, with the parent thread's thread-local storage, until
// it calls execve(). ThreadSanitizer does not know about that child: the functions the child
// calls before execve() (close, dup2, sigaction, execve itself) go through its interceptors with
// the parent thread's state, and what they leave there (an interceptor entered that never
// returned) stays when the parent goes on. From then on the parent's locks went unseen, and every
// hand-over between the conversion's threads, lock held or not, was reported as a data race.
//
// This clone() starts such a child with fork() instead, which ThreadSanitizer intercepts: the
// child gets its own copy of the memory and the sanitizer's state, and the sanitizer stops
// checking in a child of several threads until it calls execve(). Like vfork() the caller waits
// until the child has called execve() or ended (a close-on-exec pipe tells), and a pidfd is
// returned where CLONE_PIDFD asks for one. Every other clone() goes to glibc's.

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>

namespace {

using CloneFunction = int (*)(int (*)(void*), void*, int, void*, ...);

CloneFunction glibcClone()
{
    static const auto function = reinterpret_cast<CloneFunction>(dlsym(RTLD_NEXT, "clone"));
    return function;
}

int startWithFork(int (*function)(void*), int flags, void* argument, pid_t* parentTid)
{
    int started[2];
    if (pipe2(started, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(started[0]);
        _exit(function(argument));
    }
    const int forkError = errno;
    close(started[1]);
    if (pid < 0) {
        close(started[0]);
        errno = forkError;
        return -1;
    }
    // The write end closes when the child calls execve() or ends.
    char byte = 0;
    while (read(started[0], &byte, 1) < 0 && errno == EINTR) {
    }
    close(started[0]);
    if ((flags & CLONE_PIDFD) != 0) {
        const auto pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (pidfd < 0) {
            const int pidfdError = errno;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            errno = pidfdError;
            return -1;
        }
        *parentTid = pidfd;
    }
    return pid;
}

} // namespace

extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, ...)
{
    va_list rest;
    va_start(rest, argument);
    auto* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    auto* childTid = va_arg(rest, pid_t*);
    va_end(rest);

    constexpr int vforkLike = CLONE_VM | CLONE_VFORK;
    if ((flags & vforkLike) == vforkLike && (flags & CLONE_THREAD) == 0)
        return startWithFork(function, flags, argument, parentTid);
    return glibcClone()(function, stack, flags, argument, parentTid, tls, childTid);
}
