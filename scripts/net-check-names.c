/* Loaded into every traced test process by net-check.sh: writes each name the
 * process asks the resolver library for ("<pid> <call> <name> <program>") to the file
 * named by QV_NETCHECK_NAMES, then answers as the library would. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Returns nothing and reports nothing, so a line that can't be written never stops a lookup: the
   wrappers go on to the library function whatever happens here. A null name, which getaddrinfo
   accepts when only a service is given, leaves no line. */
static void note(const char *call, const char *name)
{
    const char *file = getenv("QV_NETCHECK_NAMES");
    if (!file || !name)
        return;
    char program[256];
    /* readlink adds no terminator, so one byte is kept back for it. On failure the length is -1
       and the program field becomes an empty string. */
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    program[length > 0 ? length : 0] = '\0';
    char line[768];
    const int n = snprintf(line, sizeof line, "%d %s %s %s\n", (int)getpid(), call, name, program);
    if (n <= 0)
        return;
    /* O_APPEND places each write at the current end of the file, so several processes can share
       one log. */
    const int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    /* snprintf returns the length the full text needs, not what fitted: for n = 900 only the 767
       characters before the terminator are written. */
    if (write(fd, line, (size_t)(n < (int)sizeof line ? n : (int)sizeof line - 1)) < 0) {
    }
    close(fd);
}

int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints, struct addrinfo **res)
{
    static int (*real)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    /* RTLD_NEXT finds the definition that follows this library in the search order; a plain call
       by name would come back into this wrapper. */
    if (!real)
        real = (int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **))dlsym(
            RTLD_NEXT, "getaddrinfo");
    note("getaddrinfo", node);
    return real(node, service, hints, res);
}

struct hostent *gethostbyname(const char *name)
{
    static struct hostent *(*real)(const char *);
    if (!real)
        real = (struct hostent * (*)(const char *)) dlsym(RTLD_NEXT, "gethostbyname");
    note("gethostbyname", name);
    return real(name);
}

struct hostent *gethostbyname2(const char *name, int af)
{
    static struct hostent *(*real)(const char *, int);
    if (!real)
        real = (struct hostent * (*)(const char *, int)) dlsym(RTLD_NEXT, "gethostbyname2");
    note("gethostbyname2", name);
    return real(name, af);
}

int gethostbyname_r(const char *name, struct hostent *ret, char *buf, size_t buflen, struct hostent **result,
    int *h_errnop)
{
    static int (*real)(const char *, struct hostent *, char *, size_t, struct hostent **, int *);
    if (!real)
        real = (int (*)(const char *, struct hostent *, char *, size_t, struct hostent **, int *))dlsym(
            RTLD_NEXT, "gethostbyname_r");
    note("gethostbyname_r", name);
    return real(name, ret, buf, buflen, result, h_errnop);
}

int gethostbyname2_r(const char *name, int af, struct hostent *ret, char *buf, size_t buflen,
    struct hostent **result, int *h_errnop)
{
    static int (*real)(const char *, int, struct hostent *, char *, size_t, struct hostent **, int *);
    if (!real)
        real = (int (*)(const char *, int, struct hostent *, char *, size_t, struct hostent **, int *))dlsym(
            RTLD_NEXT, "gethostbyname2_r");
    note("gethostbyname2_r", name);
    return real(name, af, ret, buf, buflen, result, h_errnop);
}
