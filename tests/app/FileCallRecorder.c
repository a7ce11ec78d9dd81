// Test tool, loaded with LD_PRELOAD: records the calls that change files and folders under one
// folder, in the order they return, so a test can replay every state a power loss could leave
// (tests/app/power_loss.py). Where tracing with ptrace is not allowed this still works.
//
//   PURSLET_RECORD_ROOT  the folder whose files are recorded (an absolute, resolved path)
//   PURSLET_RECORD_LOG   the log, appended to (outside the root)
//   PURSLET_RECORD_DROP_SYNC=1  fsync, fdatasync, syncfs and sync do nothing and are not recorded:
//                        a writer that never makes anything durable, which the test must catch
//
// One line per call, fields separated by tabs, file data in hexadecimal:
//   C ino path        a file created            W ino offset hex   bytes written at offset
//   T ino length      truncated or extended     S ino              a file synced
//   D path            a folder synced           M path             a folder made
//   X path            a folder removed          U path             a name removed
//   R from to         a name moved (replaces)   N from to          moved only if `to` is free
//   L from to         a second name             A                  everything synced (sync())
//   O hex             written to standard output (what a tool reports done)
//   ? call path       a call the replay cannot model, touching the root
// A line is written while the calls that change files in this process wait, and a sync's line is
// written while the sync still holds that lock: every write recorded before a sync had returned
// before the sync began, so the replay never counts a write as synced that might not be.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static pthread_mutex_t lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
static int logFd = -1;
static char root[PATH_MAX];
static size_t rootLength;
static int dropSync;
static int ready;

#define REAL(name, type) static __typeof__(type) real_##name;
REAL(open, int (*)(const char*, int, ...))
REAL(open64, int (*)(const char*, int, ...))
REAL(openat, int (*)(int, const char*, int, ...))
REAL(openat64, int (*)(int, const char*, int, ...))
REAL(creat, int (*)(const char*, mode_t))
REAL(mkostemp, int (*)(char*, int))
REAL(mkstemp, int (*)(char*))
REAL(write, ssize_t (*)(int, const void*, size_t))
REAL(pwrite, ssize_t (*)(int, const void*, size_t, off_t))
REAL(pwrite64, ssize_t (*)(int, const void*, size_t, off64_t))
REAL(writev, ssize_t (*)(int, const struct iovec*, int))
REAL(pwritev, ssize_t (*)(int, const struct iovec*, int, off_t))
REAL(ftruncate, int (*)(int, off_t))
REAL(ftruncate64, int (*)(int, off64_t))
REAL(truncate, int (*)(const char*, off_t))
REAL(fsync, int (*)(int))
REAL(fdatasync, int (*)(int))
REAL(syncfs, int (*)(int))
REAL(sync, void (*)(void))
REAL(rename, int (*)(const char*, const char*))
REAL(renameat, int (*)(int, const char*, int, const char*))
REAL(renameat2, int (*)(int, const char*, int, const char*, unsigned))
REAL(link, int (*)(const char*, const char*))
REAL(linkat, int (*)(int, const char*, int, const char*, int))
REAL(unlink, int (*)(const char*))
REAL(unlinkat, int (*)(int, const char*, int))
REAL(mkdir, int (*)(const char*, mode_t))
REAL(mkdirat, int (*)(int, const char*, mode_t))
REAL(rmdir, int (*)(const char*))
REAL(fallocate, int (*)(int, int, off_t, off_t))
REAL(posix_fallocate, int (*)(int, off_t, off_t))
REAL(copy_file_range, ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned))
REAL(sendfile, ssize_t (*)(int, int, off_t*, size_t))

#define LOAD(name) real_##name = (__typeof__(real_##name))dlsym(RTLD_NEXT, #name)

static void loadAll(void) {
    LOAD(open); LOAD(open64); LOAD(openat); LOAD(openat64); LOAD(creat); LOAD(mkostemp); LOAD(mkstemp);
    LOAD(write); LOAD(pwrite); LOAD(pwrite64); LOAD(writev); LOAD(pwritev);
    LOAD(ftruncate); LOAD(ftruncate64); LOAD(truncate); LOAD(fsync); LOAD(fdatasync); LOAD(syncfs);
    LOAD(sync); LOAD(rename); LOAD(renameat); LOAD(renameat2); LOAD(link); LOAD(linkat); LOAD(unlink);
    LOAD(unlinkat); LOAD(mkdir); LOAD(mkdirat); LOAD(rmdir); LOAD(fallocate); LOAD(posix_fallocate);
    LOAD(copy_file_range); LOAD(sendfile);
}

// A library loaded before this one may call in before the constructor has run.
static void ensure(void) {
    if (!real_write)
        loadAll();
}

__attribute__((constructor)) static void setUp(void) {
    ensure();
    const char* r = getenv("PURSLET_RECORD_ROOT");
    const char* l = getenv("PURSLET_RECORD_LOG");
    if (!r || !l || strlen(r) + 2 >= sizeof root)
        return;
    snprintf(root, sizeof root, "%s/", r);
    rootLength = strlen(root);
    const char* d = getenv("PURSLET_RECORD_DROP_SYNC");
    dropSync = d && strcmp(d, "1") == 0;
    logFd = real_open(l, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ready = logFd >= 0;
}

// --- the log ----------------------------------------------------------------------------------

typedef struct {
    char* data;
    size_t size, capacity;
} Line;

static void put(Line* line, const char* bytes, size_t n) {
    if (line->size + n + 1 > line->capacity) {
        size_t capacity = line->capacity ? line->capacity : 256;
        while (line->size + n + 1 > capacity)
            capacity *= 2;
        char* grown = realloc(line->data, capacity);
        if (!grown)
            abort();
        line->data = grown;
        line->capacity = capacity;
    }
    memcpy(line->data + line->size, bytes, n);
    line->size += n;
}

static void putText(Line* line, const char* text) {
    put(line, "\t", 1);
    put(line, text, strlen(text));
}

static void putNumber(Line* line, long long n) {
    char text[32];
    snprintf(text, sizeof text, "%lld", n);
    putText(line, text);
}

static void putHex(Line* line, const void* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    put(line, "\t", 1);
    const unsigned char* b = bytes;
    char chunk[512];
    size_t used = 0;
    for (size_t i = 0; i < n; ++i) {
        chunk[used++] = digits[b[i] >> 4];
        chunk[used++] = digits[b[i] & 15];
        if (used == sizeof chunk) {
            put(line, chunk, used);
            used = 0;
        }
    }
    put(line, chunk, used);
}

static void emit(Line* line) {
    put(line, "\n", 1);
    const char* p = line->data;
    size_t left = line->size;
    while (left > 0) {
        ssize_t n = real_write(logFd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        left -= (size_t)n;
    }
    free(line->data);
}

static Line start(const char* kind) {
    Line line = {0, 0, 0};
    put(&line, kind, strlen(kind));
    return line;
}

// --- names ------------------------------------------------------------------------------------

// The root itself, or a name inside it.
static int underRoot(const char* path) {
    return strncmp(path, root, rootLength) == 0 ||
           (strncmp(path, root, rootLength - 1) == 0 && path[rootLength - 1] == 0);
}

// The resolved absolute name of `path` taken from `dirFd` (its folder resolved, its last part
// kept), or 0.
static int resolve(int dirFd, const char* path, char* out) {
    char joined[PATH_MAX * 2];
    if (path[0] == '/') {
        snprintf(joined, sizeof joined, "%s", path);
    } else {
        char base[PATH_MAX];
        if (dirFd == AT_FDCWD) {
            if (!getcwd(base, sizeof base))
                return 0;
        } else {
            char link[64];
            snprintf(link, sizeof link, "/proc/self/fd/%d", dirFd);
            ssize_t n = readlink(link, base, sizeof base - 1);
            if (n <= 0)
                return 0;
            base[n] = 0;
        }
        snprintf(joined, sizeof joined, "%s/%s", base, path);
    }
    size_t length = strlen(joined);
    while (length > 1 && joined[length - 1] == '/')
        joined[--length] = 0;
    char* slash = strrchr(joined, '/');
    if (!slash)
        return 0;
    char folder[PATH_MAX];
    if (slash == joined) {
        strcpy(folder, "/");
    } else {
        *slash = 0;
        if (!realpath(joined, folder))
            return 0;
    }
    snprintf(out, PATH_MAX, "%s/%s", strcmp(folder, "/") == 0 ? "" : folder, slash + 1);
    return 1;
}

// The file an open descriptor is, when it lies under the root: its inode, and whether a folder.
static int fileOf(int fd, long long* inode, int* folder, char* path) {
    if (!ready || fd < 0)
        return 0;
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char name[PATH_MAX];
    ssize_t n = readlink(link, name, sizeof name - 1);
    if (n <= 0)
        return 0;
    name[n] = 0;
    const char* deleted = " (deleted)";
    size_t d = strlen(deleted);
    if ((size_t)n > d && strcmp(name + n - d, deleted) == 0)
        name[n - d] = 0;
    if (!underRoot(name))
        return 0;
    struct stat info;
    if (fstat(fd, &info) != 0)
        return 0;
    *inode = (long long)info.st_ino;
    *folder = S_ISDIR(info.st_mode);
    if (path)
        strcpy(path, name);
    return 1;
}

// --- opening ----------------------------------------------------------------------------------

// Before an open: whether the name exists, so a creation can be told from an open.
static int existed(int dirFd, const char* path, int flags, char* resolved) {
    if (!ready || !(flags & (O_CREAT | O_TRUNC)) || !resolve(dirFd, path, resolved) || !underRoot(resolved))
        return -1;
    struct stat info;
    return lstat(resolved, &info) == 0 ? (S_ISREG(info.st_mode) && info.st_size > 0 ? 2 : 1) : 0;
}

static void opened(int fd, int before, int flags, const char* resolved) {
    if (fd < 0 || before < 0)
        return;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return;
    if (before == 0) {
        Line line = start("C");
        putNumber(&line, (long long)info.st_ino);
        putText(&line, resolved);
        emit(&line);
    } else if (before == 2 && (flags & O_TRUNC)) {
        Line line = start("T");
        putNumber(&line, (long long)info.st_ino);
        putNumber(&line, 0);
        emit(&line);
    }
}

#define OPEN_BODY(callReal, dirFd)                                                                 \
    mode_t mode = 0;                                                                               \
    if (flags & (O_CREAT | O_TMPFILE)) {                                                           \
        va_list args;                                                                              \
        va_start(args, flags);                                                                     \
        mode = va_arg(args, mode_t);                                                               \
        va_end(args);                                                                              \
    }                                                                                              \
    pthread_mutex_lock(&lock);                                                                     \
    char resolved[PATH_MAX];                                                                       \
    int before = existed(dirFd, path, flags, resolved);                                            \
    int fd = callReal;                                                                             \
    int saved = errno;                                                                             \
    opened(fd, before, flags, resolved);                                                           \
    pthread_mutex_unlock(&lock);                                                                   \
    errno = saved;                                                                                 \
    return fd;

int open(const char* path, int flags, ...) { ensure(); OPEN_BODY(real_open(path, flags, mode), AT_FDCWD) }
int open64(const char* path, int flags, ...) { ensure(); OPEN_BODY(real_open64(path, flags, mode), AT_FDCWD) }
int openat(int dirFd, const char* path, int flags, ...) { ensure(); OPEN_BODY(real_openat(dirFd, path, flags, mode), dirFd) }
int openat64(int dirFd, const char* path, int flags, ...) {
    ensure();
    OPEN_BODY(real_openat64(dirFd, path, flags, mode), dirFd)
}
int creat(const char* path, mode_t mode) { ensure(); return open(path, O_CREAT | O_WRONLY | O_TRUNC, mode); }

static int madeTemporary(int fd, const char* path) {
    int saved = errno;
    char resolved[PATH_MAX];
    if (fd >= 0 && ready && resolve(AT_FDCWD, path, resolved) && underRoot(resolved))
        opened(fd, 0, 0, resolved);
    errno = saved;
    return fd;
}

int mkostemp(char* pattern, int flags) {
    ensure();
    pthread_mutex_lock(&lock);
    int fd = madeTemporary(real_mkostemp(pattern, flags), pattern);
    pthread_mutex_unlock(&lock);
    return fd;
}

int mkstemp(char* pattern) {
    ensure();
    pthread_mutex_lock(&lock);
    int fd = madeTemporary(real_mkstemp(pattern), pattern);
    pthread_mutex_unlock(&lock);
    return fd;
}

// --- writing ----------------------------------------------------------------------------------

// O_SYNC and O_DSYNC descriptors make each write durable as it returns.
static void wrote(int fd, long long inode, long long offset, const void* bytes, size_t n) {
    Line line = start("W");
    putNumber(&line, inode);
    putNumber(&line, offset);
    putHex(&line, bytes, n);
    emit(&line);
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & (O_SYNC | O_DSYNC))) {
        Line synced = start("S");
        putNumber(&synced, inode);
        emit(&synced);
    }
}

static void reported(const void* bytes, size_t n) {
    Line line = start("O");
    putHex(&line, bytes, n);
    emit(&line);
}

ssize_t write(int fd, const void* bytes, size_t n) {
    ensure();
    if (!ready)
        return real_write(fd, bytes, n);
    pthread_mutex_lock(&lock);
    ssize_t done = real_write(fd, bytes, n);
    int saved = errno;
    long long inode;
    int folder;
    if (done > 0) {
        if (fd == 1 && !fileOf(fd, &inode, &folder, NULL)) {
            reported(bytes, (size_t)done);
        } else if (fileOf(fd, &inode, &folder, NULL)) {
            // The position after the write, less what it wrote (O_APPEND included).
            off_t end = lseek(fd, 0, SEEK_CUR);
            wrote(fd, inode, (long long)end - done, bytes, (size_t)done);
        }
    }
    pthread_mutex_unlock(&lock);
    errno = saved;
    return done;
}

#define PWRITE_BODY(callReal)                                                                      \
    pthread_mutex_lock(&lock);                                                                     \
    ssize_t done = callReal;                                                                       \
    int saved = errno;                                                                             \
    long long inode;                                                                               \
    int folder;                                                                                    \
    if (done > 0 && fileOf(fd, &inode, &folder, NULL))                                             \
        wrote(fd, inode, (long long)offset, bytes, (size_t)done);                                  \
    pthread_mutex_unlock(&lock);                                                                   \
    errno = saved;                                                                                 \
    return done;

ssize_t pwrite(int fd, const void* bytes, size_t n, off_t offset) { ensure(); PWRITE_BODY(real_pwrite(fd, bytes, n, offset)) }
ssize_t pwrite64(int fd, const void* bytes, size_t n, off64_t offset) {
    ensure();
    PWRITE_BODY(real_pwrite64(fd, bytes, n, offset))
}

// The bytes of the first `n` of a vector, in one piece.
static void* gather(const struct iovec* parts, int count, size_t n) {
    char* all = malloc(n ? n : 1);
    size_t used = 0;
    for (int i = 0; i < count && used < n; ++i) {
        size_t take = parts[i].iov_len < n - used ? parts[i].iov_len : n - used;
        memcpy(all + used, parts[i].iov_base, take);
        used += take;
    }
    return all;
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
    ensure();
    pthread_mutex_lock(&lock);
    ssize_t done = real_writev(fd, parts, count);
    int saved = errno;
    long long inode;
    int folder;
    if (done > 0 && fileOf(fd, &inode, &folder, NULL)) {
        off_t end = lseek(fd, 0, SEEK_CUR);
        void* all = gather(parts, count, (size_t)done);
        wrote(fd, inode, (long long)end - done, all, (size_t)done);
        free(all);
    } else if (done > 0 && fd == 1) {
        void* all = gather(parts, count, (size_t)done);
        reported(all, (size_t)done);
        free(all);
    }
    pthread_mutex_unlock(&lock);
    errno = saved;
    return done;
}

ssize_t pwritev(int fd, const struct iovec* parts, int count, off_t offset) {
    ensure();
    pthread_mutex_lock(&lock);
    ssize_t done = real_pwritev(fd, parts, count, offset);
    int saved = errno;
    long long inode;
    int folder;
    if (done > 0 && fileOf(fd, &inode, &folder, NULL)) {
        void* all = gather(parts, count, (size_t)done);
        wrote(fd, inode, (long long)offset, all, (size_t)done);
        free(all);
    }
    pthread_mutex_unlock(&lock);
    errno = saved;
    return done;
}

static void sized(int fd) {
    long long inode;
    int folder;
    struct stat info;
    if (fileOf(fd, &inode, &folder, NULL) && fstat(fd, &info) == 0) {
        Line line = start("T");
        putNumber(&line, inode);
        putNumber(&line, (long long)info.st_size);
        emit(&line);
    }
}

#define SIZE_BODY(callReal)                                                                        \
    pthread_mutex_lock(&lock);                                                                     \
    int result = callReal;                                                                         \
    int saved = errno;                                                                             \
    if (result == 0)                                                                               \
        sized(fd);                                                                                 \
    pthread_mutex_unlock(&lock);                                                                   \
    errno = saved;                                                                                 \
    return result;

int ftruncate(int fd, off_t length) { ensure(); SIZE_BODY(real_ftruncate(fd, length)) }
int ftruncate64(int fd, off64_t length) { ensure(); SIZE_BODY(real_ftruncate64(fd, length)) }
int fallocate(int fd, int mode, off_t offset, off_t length) { ensure(); SIZE_BODY(real_fallocate(fd, mode, offset, length)) }
int posix_fallocate(int fd, off_t offset, off_t length) { ensure(); SIZE_BODY(real_posix_fallocate(fd, offset, length)) }

static void unmodelled(const char* call, int dirFd, const char* path) {
    char resolved[PATH_MAX];
    if (ready && path && resolve(dirFd, path, resolved) && underRoot(resolved)) {
        Line line = start("?");
        putText(&line, call);
        putText(&line, resolved);
        emit(&line);
    }
}

int truncate(const char* path, off_t length) {
    ensure();
    unmodelled("truncate", AT_FDCWD, path);
    return real_truncate(path, length);
}

static void unmodelledFd(const char* call, int fd) {
    long long inode;
    int folder;
    char path[PATH_MAX];
    if (fileOf(fd, &inode, &folder, path)) {
        Line line = start("?");
        putText(&line, call);
        putText(&line, path);
        emit(&line);
    }
}

ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset, size_t n, unsigned flags) {
    ensure();
    pthread_mutex_lock(&lock);
    unmodelledFd("copy_file_range", out);
    pthread_mutex_unlock(&lock);
    return real_copy_file_range(in, inOffset, out, outOffset, n, flags);
}

ssize_t sendfile(int out, int in, off_t* offset, size_t n) {
    ensure();
    pthread_mutex_lock(&lock);
    unmodelledFd("sendfile", out);
    pthread_mutex_unlock(&lock);
    return real_sendfile(out, in, offset, n);
}

// --- syncing ----------------------------------------------------------------------------------

static int synced(int fd, int (*call)(int)) {
    long long inode;
    int folder;
    char path[PATH_MAX];
    pthread_mutex_lock(&lock);
    int ours = fileOf(fd, &inode, &folder, path);
    if (ours && dropSync) {
        pthread_mutex_unlock(&lock);
        return 0;
    }
    int result = call(fd);
    int saved = errno;
    if (result == 0 && ours) {
        Line line = start(folder ? "D" : "S");
        if (folder)
            putText(&line, path);
        else
            putNumber(&line, inode);
        emit(&line);
    }
    pthread_mutex_unlock(&lock);
    errno = saved;
    return result;
}

int fsync(int fd) { ensure(); return synced(fd, real_fsync); }
int fdatasync(int fd) { ensure(); return synced(fd, real_fdatasync); }

int syncfs(int fd) {
    ensure();
    if (dropSync && ready)
        return 0;
    pthread_mutex_lock(&lock);
    int result = real_syncfs(fd);
    if (result == 0 && ready) {
        Line line = start("A");
        emit(&line);
    }
    pthread_mutex_unlock(&lock);
    return result;
}

void sync(void) {
    ensure();
    if (dropSync && ready)
        return;
    pthread_mutex_lock(&lock);
    real_sync();
    if (ready) {
        Line line = start("A");
        emit(&line);
    }
    pthread_mutex_unlock(&lock);
}

// --- names in folders -------------------------------------------------------------------------

// One line for a call on one or two names, written when it succeeded and a name is under the root.
static int named(const char* kind, int result, const char* first, const char* second) {
    int saved = errno;
    if (result == 0 && (underRoot(first) || (second && underRoot(second)))) {
        Line line = start(kind);
        putText(&line, first);
        if (second)
            putText(&line, second);
        emit(&line);
    }
    errno = saved;
    return result;
}

#define ONE_NAME(kind, dirFd, path, callReal)                                                     \
    if (!ready)                                                                                    \
        return callReal;                                                                           \
    pthread_mutex_lock(&lock);                                                                     \
    char resolved[PATH_MAX];                                                                       \
    int known = resolve(dirFd, path, resolved);                                                    \
    int result = callReal;                                                                         \
    if (known)                                                                                     \
        result = named(kind, result, resolved, NULL);                                              \
    pthread_mutex_unlock(&lock);                                                                   \
    return result;

#define TWO_NAMES(kind, fromFd, from, toFd, to, callReal)                                         \
    if (!ready)                                                                                    \
        return callReal;                                                                           \
    pthread_mutex_lock(&lock);                                                                     \
    char first[PATH_MAX], second[PATH_MAX];                                                        \
    int known = resolve(fromFd, from, first) && resolve(toFd, to, second);                         \
    int result = callReal;                                                                         \
    if (known)                                                                                     \
        result = named(kind, result, first, second);                                               \
    pthread_mutex_unlock(&lock);                                                                   \
    return result;

int unlink(const char* path) { ensure(); ONE_NAME("U", AT_FDCWD, path, real_unlink(path)) }
int rmdir(const char* path) { ensure(); ONE_NAME("X", AT_FDCWD, path, real_rmdir(path)) }
int mkdir(const char* path, mode_t mode) { ensure(); ONE_NAME("M", AT_FDCWD, path, real_mkdir(path, mode)) }
int mkdirat(int dirFd, const char* path, mode_t mode) { ensure(); ONE_NAME("M", dirFd, path, real_mkdirat(dirFd, path, mode)) }
int unlinkat(int dirFd, const char* path, int flags) {
    ensure();
    ONE_NAME((flags & AT_REMOVEDIR) ? "X" : "U", dirFd, path, real_unlinkat(dirFd, path, flags))
}
int rename(const char* from, const char* to) { ensure(); TWO_NAMES("R", AT_FDCWD, from, AT_FDCWD, to, real_rename(from, to)) }
int renameat(int fromFd, const char* from, int toFd, const char* to) {
    ensure();
    TWO_NAMES("R", fromFd, from, toFd, to, real_renameat(fromFd, from, toFd, to))
}
int renameat2(int fromFd, const char* from, int toFd, const char* to, unsigned flags) {
    ensure();
    if (flags & ~1u) // RENAME_EXCHANGE, RENAME_WHITEOUT
        unmodelled("renameat2", fromFd, from);
    TWO_NAMES((flags & 1u) ? "N" : "R", fromFd, from, toFd, to, real_renameat2(fromFd, from, toFd, to, flags))
}
int link(const char* from, const char* to) { ensure(); TWO_NAMES("L", AT_FDCWD, from, AT_FDCWD, to, real_link(from, to)) }
int linkat(int fromFd, const char* from, int toFd, const char* to, int flags) {
    ensure();
    TWO_NAMES("L", fromFd, from, toFd, to, real_linkat(fromFd, from, toFd, to, flags))
}
