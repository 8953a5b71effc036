// Test-only LD_PRELOAD library: records every file-system call of a process
// that changes or flushes something below one folder, so that a test can
// rebuild each state a power loss could leave (see PowerLossSimulation.hpp).
//
// TESSORY_POWERLOSS_ROOT names the folder (canonical, no trailing slash);
// TESSORY_POWERLOSS_LOG the log file, opened for append. Without both the
// library only passes calls through. Each call is made first and logged only
// when it succeeded, one line per operation, names and written bytes in hex:
//   C <parent> <name> <inode> <mode>     a regular file created by open/creat
//   M <parent> <name> <inode> <mode>     a folder created
//   W <inode> <offset> <bytes>           bytes written
//   T <inode> <length>                   truncated (ftruncate, O_TRUNC)
//   S <inode>                            fsync (of a file or of a folder)
//   D <inode>                            fdatasync
//   R <parent> <name> <parent> <name> <flags>   rename, renameat, renameat2
//   L <inode> <parent> <name>            a new name for an inode (link)
//   U <parent> <name>                    a file's name removed
//   X <parent> <name>                    a folder removed
//   P <inode> <mode>                     mode changed
// Inodes are st_ino on the folder's device; a parent is the inode of the
// folder holding the name. Thread-safe: one mutex orders the lines of a
// process; the log is opened O_APPEND so child processes add whole lines.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

// startRecording fills the root's path, length and device once, before main runs. Nothing here
// changes them afterwards, so they are read without the mutex.
static char g_root[PATH_MAX];
static size_t g_rootLength;
static dev_t g_rootDevice;
// Negative means recording is off and the recorders return early. It is assigned last in
// startRecording, so a value of 0 or more implies that the three root fields above are set.
static int g_log = -1;
static pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;

// Gives the looked-up symbol the exact type its header declares: REAL(fsync) becomes a call
// through int (*)(int), found under the string "fsync". The lookup runs on each use.
#define REAL(name) ((__typeof__(&name))realFunction(#name))

// RTLD_NEXT starts the search after this library. A default search could return the wrapper
// defined here, which would then call itself without end. A missing symbol aborts, because the
// wrapper would have nothing to pass the call to.
static void* realFunction(const char* name) {
    void* function = dlsym(RTLD_NEXT, name);
    if (function == NULL) abort();
    return function;
}

// Kept as pointers because the library itself needs both functions unwrapped. lineEmit writes the
// log through realWrite: going through write() would enter the recorder again from inside the
// mutex.
static ssize_t (*realWrite)(int, const void*, size_t);
static int (*realOpen)(const char*, int, ...);

// Runs when the library is loaded. The two pointers are set ahead of the early returns, since
// write() goes through realWrite even when nothing is recorded.
__attribute__((constructor)) static void startRecording(void) {
    realWrite = realFunction("write");
    realOpen = realFunction("open");
    const char* root = getenv("TESSORY_POWERLOSS_ROOT");
    const char* log = getenv("TESSORY_POWERLOSS_LOG");
    // A root of PATH_MAX characters or more is refused, because strcpy below also needs room for
    // the terminating zero.
    if (root == NULL || log == NULL || strlen(root) >= sizeof g_root) return;
    struct stat status;
    // The folder has to exist when the process starts. Otherwise its device is unknown and
    // recording stays off for the whole process.
    if (stat(root, &status) != 0) return;
    strcpy(g_root, root);
    g_rootLength = strlen(root);
    g_rootDevice = status.st_dev;
    // O_CLOEXEC keeps the descriptor out of programs started by exec; such a program opens the log
    // itself if it inherits the variables and the preload. A failed open leaves -1, the same state
    // as recording switched off.
    g_log = realOpen(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

// --- paths --------------------------------------------------------------

static int underRoot(const char* path) {
    // The character after the prefix must end a path component: with root /tmp/a, the paths /tmp/a
    // and /tmp/a/x match but /tmp/ab does not. It is read only once the whole prefix has matched,
    // so the index stays inside the string. The comparison is purely textual, hence the need for a
    // canonical root.
    return strncmp(path, g_root, g_rootLength) == 0 && (path[g_rootLength] == '/' || path[g_rootLength] == '\0');
}

// Asks the kernel for the path behind an open descriptor; out must hold PATH_MAX bytes. A file
// whose name was removed still yields its old path with a suffix, so the root prefix still matches
// and later writes to it are logged. A pipe or socket yields a text that is no path and fails
// underRoot.
static int descriptorPath(int descriptor, char* out) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    // readlink adds no terminating zero, so one byte is held back for it.
    ssize_t length = readlink(link, out, PATH_MAX - 1);
    if (length < 0) return -1;
    out[length] = '\0';
    return 0;
}

// The absolute path that (directory, path) names, as the kernel would resolve
// its folder part; -1 when it cannot be told.
static int resolvePath(int directory, const char* path, char* out) {
    if (path == NULL) return -1;
    // An absolute path makes the directory argument irrelevant, as in the *at system calls.
    if (path[0] == '/') {
        if (strlen(path) >= PATH_MAX) return -1;
        strcpy(out, path);
        return 0;
    }
    char base[PATH_MAX];
    if (directory == AT_FDCWD) {
        if (getcwd(base, sizeof base) == NULL) return -1;
    } else if (descriptorPath(directory, base) != 0) {
        return -1;
    }
    size_t baseLength = strlen(base);
    size_t pathLength = strlen(path);
    // The sum is the length of the joined text without its zero, so it must stay below PATH_MAX.
    // With a PATH_MAX of 4096, a base of 4000 takes a path of up to 94 characters (4095 in total);
    // 95 is refused.
    if (baseLength + 1 + pathLength >= PATH_MAX) return -1;
    memcpy(out, base, baseLength);
    out[baseLength] = '/';
    // The extra byte copies the terminating zero of path.
    memcpy(out + baseLength + 1, path, pathLength + 1);
    return 0;
}

// Splits a resolved path into its folder's inode and the last name.
static int parentAndName(const char* path, ino_t* parent, const char** name) {
    const char* slash = strrchr(path, '/');
    if (slash == NULL) return -1;
    char folder[PATH_MAX];
    size_t length = (size_t)(slash - path);
    // For a name directly below the file-system root, such as /a, the slash is at index 0. Keeping
    // one character makes the folder "/" instead of an empty string.
    if (length == 0) length = 1;
    memcpy(folder, path, length);
    folder[length] = '\0';
    struct stat status;
    // Only the folder is looked up, so the last name need not exist; names about to be created
    // depend on that. stat follows symbolic links, which gives the inode of the real folder. The
    // returned name points into path and lives no longer than that buffer.
    if (stat(folder, &status) != 0) return -1;
    *parent = status.st_ino;
    *name = slash + 1;
    return 0;
}

// Returns 1 and sets inode for a descriptor of something below the root. On 0 the inode is left
// unset, so callers must test the result first.
static int trackedDescriptor(int descriptor, ino_t* inode) {
    if (g_log < 0) return 0;
    struct stat status;
    // Inode numbers are unique only within one device, so anything on another device, such as a
    // mount below the root, is left out. This test also spares most foreign descriptors the
    // readlink.
    if (fstat(descriptor, &status) != 0 || status.st_dev != g_rootDevice) return 0;
    char path[PATH_MAX];
    if (descriptorPath(descriptor, path) != 0 || !underRoot(path)) return 0;
    *inode = status.st_ino;
    return 1;
}

// --- the log ------------------------------------------------------------

typedef struct {
    // Starts as {0}, which makes the first realloc act as malloc. The text is not zero-terminated;
    // length alone says where it ends. lineEmit frees it, so a Line is used for one log line.
    char* text;
    size_t length;
    size_t capacity;
} Line;

static void lineAppend(Line* line, const char* text, size_t length) {
    if (line->length + length + 1 > line->capacity) {
        // Doubling keeps the cost of a long line proportional to its length, although lineHex
        // appends two characters at a time. A first append of 8 characters gives a capacity of (0
        // + 8 + 1) * 2 = 18.
        size_t capacity = (line->capacity + length + 1) * 2;
        char* grown = realloc(line->text, capacity);
        if (grown == NULL) abort();
        line->text = grown;
        line->capacity = capacity;
    }
    memcpy(line->text + line->length, text, length);
    line->length += length;
}

static void lineFormat(Line* line, const char* format, ...) {
    // Enough for the formats used here, which hold a letter and at most two numbers: the longest,
    // an L line's start, takes 2 + 20 + 1 + 20 = 43 characters. Text of unbounded length, such as
    // names and written bytes, has to go through lineHex instead.
    char buffer[128];
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    lineAppend(line, buffer, (size_t)length);
}

// Adds a separating space and then the bytes in hex, so that spaces or line breaks inside a name
// cannot split a field or a line: "a b" becomes 612062. An empty value becomes "-", which keeps
// the number of fields constant.
static void lineHex(Line* line, const void* bytes, size_t length) {
    static const char digits[] = "0123456789abcdef";
    lineAppend(line, " ", 1);
    if (length == 0) {
        lineAppend(line, "-", 1);
        return;
    }
    // Unsigned, because a byte of 0x80 or more read as a signed char would give a negative index
    // into digits.
    const unsigned char* data = bytes;
    for (size_t index = 0; index < length; ++index) {
        char pair[2] = {digits[data[index] >> 4], digits[data[index] & 15]};
        lineAppend(line, pair, 2);
    }
}

static void lineName(Line* line, const char* name) { lineHex(line, name, strlen(name)); }

// Ends the line, writes it out and frees its text; the Line must not be used again. The caller's
// errno survives, since the log's own write may change it.
static void lineEmit(Line* line) {
    lineAppend(line, "\n", 1);
    int saved = errno;
    pthread_mutex_lock(&g_mutex);
    size_t done = 0;
    // Normally one write carries the whole line, which with O_APPEND keeps it in one piece beside
    // other processes. After a short write the loop sends the rest while the mutex holds back
    // other threads. An interrupted write is repeated; any other failure aborts the process rather
    // than leave a gap in the log.
    while (done < line->length) {
        ssize_t written = realWrite(g_log, line->text + done, line->length - done);
        if (written <= 0) {
            if (written < 0 && errno == EINTR) continue;
            abort();
        }
        done += (size_t)written;
    }
    pthread_mutex_unlock(&g_mutex);
    free(line->text);
    errno = saved;
}

// --- recorders ----------------------------------------------------------

typedef struct {
    // What has to be learned before the open, because afterwards a file just created looks like
    // one that was there already. When relevant is 0 the other fields may be unset, and afterOpen
    // tests it first.
    int relevant;
    int existed;
    char path[PATH_MAX];
} OpenContext;

static void beforeOpen(OpenContext* context, int directory, const char* path, int flags) {
    context->relevant = 0;
    if (g_log < 0 || resolvePath(directory, path, context->path) != 0 || !underRoot(context->path)) return;
    context->relevant = 1;
    struct stat status;
    // Without O_CREAT the call cannot create a name, so the file counts as existing and lstat is
    // skipped.
    context->existed = (flags & O_CREAT) == 0 || lstat(context->path, &status) == 0;
}

static void afterOpen(const OpenContext* context, int descriptor, int flags) {
    if (!context->relevant || descriptor < 0) return;
    int saved = errno;
    struct stat status;
    // Asking the descriptor gives the inode really opened and its mode after the umask was
    // applied. Folders and devices opened below the root produce no line.
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        ino_t parent;
        const char* name;
        Line line = {0};
        // O_TMPFILE contains the O_DIRECTORY bit, so the whole mask must be compared; a plain
        // folder open would otherwise match. This case comes first because the path given names
        // the folder and not the new file.
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            // A file without a name: its mode now, its name when a link gives one.
            lineFormat(&line, "P %llu %o", (unsigned long long)status.st_ino, (unsigned)(status.st_mode & 07777));
            lineEmit(&line);
        } else if (!context->existed && parentAndName(context->path, &parent, &name) == 0) {
            // A file "a" with inode 34 and mode 0644, created in folder 12, gives "C 12 61 34
            // 644". A new file is empty, so O_TRUNC needs no T line of its own here.
            lineFormat(&line, "C %llu", (unsigned long long)parent);
            lineName(&line, name);
            lineFormat(&line, " %llu %o", (unsigned long long)status.st_ino, (unsigned)(status.st_mode & 07777));
            lineEmit(&line);
        } else if ((flags & O_TRUNC) && (flags & O_ACCMODE) != O_RDONLY) {
            lineFormat(&line, "T %llu 0", (unsigned long long)status.st_ino);
            lineEmit(&line);
        }
    }
    errno = saved;
}

// Shared path of the open and creat wrappers. The function name chooses both the real symbol and
// the shape of the call: the openat forms pass the directory on, the others drop it and are given
// AT_FDCWD so that beforeOpen resolves against the working folder.
static int openCommon(const char* function, int directory, const char* path, int flags, mode_t mode) {
    OpenContext context;
    beforeOpen(&context, directory, path, flags);
    int descriptor;
    if (strcmp(function, "openat") == 0 || strcmp(function, "openat64") == 0) {
        descriptor = ((int (*)(int, const char*, int, ...))realFunction(function))(directory, path, flags, mode);
    } else {
        descriptor = ((int (*)(const char*, int, ...))realFunction(function))(path, flags, mode);
    }
    afterOpen(&context, descriptor, flags);
    return descriptor;
}

static mode_t modeArgument(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(arguments, int) : 0;
}

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openCommon("open", AT_FDCWD, path, flags, mode);
}

// Interposition works by symbol name, so a program bound to open64 would bypass the open wrapper.
// The other 64-bit names are wrapped for the same reason.
int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openCommon("open64", AT_FDCWD, path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openCommon("openat", directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openCommon("openat64", directory, path, flags, mode);
}

// Entry points that glibc's fortified headers call in place of open and its variants. They carry
// no mode, so 0 is passed on to the ordinary functions.
int __open_2(const char* path, int flags) { return openCommon("open", AT_FDCWD, path, flags, 0); }
int __open64_2(const char* path, int flags) { return openCommon("open64", AT_FDCWD, path, flags, 0); }
int __openat_2(int directory, const char* path, int flags) { return openCommon("openat", directory, path, flags, 0); }
int __openat64_2(int directory, const char* path, int flags) {
    return openCommon("openat64", directory, path, flags, 0);
}

int creat(const char* path, mode_t mode) { return openCommon("open", AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode); }
int creat64(const char* path, mode_t mode) {
    return openCommon("open64", AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

// Two bytes "hi" written at the start of inode 34 give "W 34 0 6869". Both callers save and
// restore errno around this.
static void recordWrite(int descriptor, const void* bytes, size_t length, off_t offset) {
    ino_t inode;
    if (length == 0 || !trackedDescriptor(descriptor, &inode)) return;
    Line line = {0};
    lineFormat(&line, "W %llu %lld", (unsigned long long)inode, (long long)offset);
    lineHex(&line, bytes, length);
    lineEmit(&line);
}

static void recordWriteAtCurrentOffset(int descriptor, const void* bytes, ssize_t written) {
    if (written <= 0 || g_log < 0) return;
    int saved = errno;
    // The position after the call minus the bytes written gives where they begin: an end of 120
    // after 20 bytes means offset 100. Asking afterwards also suits O_APPEND, where the earlier
    // position need not be where the bytes went. On a pipe lseek returns -1, which fails the next
    // test, and the errno it sets is undone below.
    off_t end = lseek(descriptor, 0, SEEK_CUR);
    if (end >= written) recordWrite(descriptor, bytes, (size_t)written, end - written);
    errno = saved;
}

ssize_t write(int descriptor, const void* bytes, size_t length) {
    ssize_t written = realWrite(descriptor, bytes, length);
    // The result of the call is passed, not the requested length, so a short write logs just the
    // bytes that were accepted.
    recordWriteAtCurrentOffset(descriptor, bytes, written);
    return written;
}

// The caller names the offset and the file position does not move, so no lseek is needed.
static void recordPositionalWrite(int descriptor, const void* bytes, ssize_t written, off_t offset) {
    if (written <= 0 || g_log < 0) return;
    int saved = errno;
    recordWrite(descriptor, bytes, (size_t)written, offset);
    errno = saved;
}

ssize_t pwrite(int descriptor, const void* bytes, size_t length, off_t offset) {
    ssize_t written = REAL(pwrite)(descriptor, bytes, length, offset);
    recordPositionalWrite(descriptor, bytes, written, offset);
    return written;
}

ssize_t pwrite64(int descriptor, const void* bytes, size_t length, off_t offset) {
    ssize_t written = REAL(pwrite64)(descriptor, bytes, length, offset);
    recordPositionalWrite(descriptor, bytes, written, offset);
    return written;
}

// Joins the first length bytes of the vectors into one block, which the caller frees.
static void* gather(const struct iovec* vectors, int count, size_t length) {
    char* all = malloc(length ? length : 1);
    if (all == NULL) abort();
    size_t done = 0;
    for (int index = 0; index < count && done < length; ++index) {
        // The last vector may have been written in part: with vectors of 4 and 6 bytes and 7
        // written, this takes 4 and then 3.
        size_t take = vectors[index].iov_len < length - done ? vectors[index].iov_len : length - done;
        memcpy(all + done, vectors[index].iov_base, take);
        done += take;
    }
    return all;
}

ssize_t writev(int descriptor, const struct iovec* vectors, int count) {
    ssize_t written = REAL(writev)(descriptor, vectors, count);
    // Tested here as well as in the recorder, to spare the copy when nothing is to be recorded.
    if (written > 0 && g_log >= 0) {
        void* all = gather(vectors, count, (size_t)written);
        recordWriteAtCurrentOffset(descriptor, all, written);
        free(all);
    }
    return written;
}

ssize_t pwritev(int descriptor, const struct iovec* vectors, int count, off_t offset) {
    ssize_t written = REAL(pwritev)(descriptor, vectors, count, offset);
    if (written > 0 && g_log >= 0) {
        void* all = gather(vectors, count, (size_t)written);
        recordPositionalWrite(descriptor, all, written, offset);
        free(all);
    }
    return written;
}

// Writes the lines that name an inode and at most one number. A mode is printed in octal and a
// length in decimal: a P line for 0644 on inode 34 reads "P 34 644".
static void recordInodeLine(char kind, int descriptor, long long argument, int withArgument) {
    ino_t inode;
    int saved = errno;
    if (trackedDescriptor(descriptor, &inode)) {
        Line line = {0};
        lineFormat(&line, "%c %llu", kind, (unsigned long long)inode);
        if (withArgument) lineFormat(&line, kind == 'P' ? " %llo" : " %lld", argument);
        lineEmit(&line);
    }
    errno = saved;
}

int ftruncate(int descriptor, off_t length) {
    int result = REAL(ftruncate)(descriptor, length);
    if (result == 0) recordInodeLine('T', descriptor, (long long)length, 1);
    return result;
}

int ftruncate64(int descriptor, off_t length) {
    int result = REAL(ftruncate64)(descriptor, length);
    if (result == 0) recordInodeLine('T', descriptor, (long long)length, 1);
    return result;
}

// The line is written after the real call has succeeded, so it stands for a flush that has
// finished. trackedDescriptor does not ask for a file type, so a folder's descriptor is logged in
// the same way.
int fsync(int descriptor) {
    int result = REAL(fsync)(descriptor);
    if (result == 0) recordInodeLine('S', descriptor, 0, 0);
    return result;
}

int fdatasync(int descriptor) {
    int result = REAL(fdatasync)(descriptor);
    if (result == 0) recordInodeLine('D', descriptor, 0, 0);
    return result;
}

int fchmod(int descriptor, mode_t mode) {
    int result = REAL(fchmod)(descriptor, mode);
    if (result == 0) recordInodeLine('P', descriptor, (long long)(mode & 07777), 1);
    return result;
}

// --- names --------------------------------------------------------------

typedef struct {
    int relevant;
    ino_t parent;
    char path[PATH_MAX];
    // Points into this struct's own path. Pass the context by pointer: a copy's name would still
    // point into the original.
    const char* name;
} NameContext;

// Called ahead of the real operation, so that the path is resolved against the folders as they
// stand when the call is made. The tests run left to right, and parent and name are set only if
// relevant ends up 1. The name itself may be missing, as for a rename target or a new folder.
static void beforeName(NameContext* context, int directory, const char* path) {
    context->relevant = g_log >= 0 && resolvePath(directory, path, context->path) == 0 && underRoot(context->path) &&
                        parentAndName(context->path, &context->parent, &context->name) == 0;
}

static void emitNameLine(char kind, const NameContext* context) {
    Line line = {0};
    lineFormat(&line, "%c %llu", kind, (unsigned long long)context->parent);
    lineName(&line, context->name);
    lineEmit(&line);
}

static void recordRename(const NameContext* from, const NameContext* to, unsigned flags) {
    if (!from->relevant && !to->relevant) return;
    Line line = {0};
    // Within the root, renaming "a" to "b" in folder 12 gives "R 12 61 12 62 0". The final number
    // is the flags argument in decimal, so an exchange shows as 2.
    if (from->relevant && to->relevant) {
        lineFormat(&line, "R %llu", (unsigned long long)from->parent);
        lineName(&line, from->name);
        lineFormat(&line, " %llu", (unsigned long long)to->parent);
        lineName(&line, to->name);
        lineFormat(&line, " %u", flags);
    } else if (to->relevant) {
        // Moved in from outside: seen as a new file whose bytes are all flushed.
        free(line.text);
        return;
    } else {
        // Moved out of the root: from inside, the old name has simply gone, so it is logged as a
        // removal.
        lineFormat(&line, "U %llu", (unsigned long long)from->parent);
        lineName(&line, from->name);
    }
    lineEmit(&line);
}

// Both contexts are filled before the call and used only if it succeeds, so a failed rename leaves
// no line. The other two rename wrappers follow the same order and log flags of 0.
int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags) {
    NameContext source, target;
    beforeName(&source, fromDirectory, from);
    beforeName(&target, toDirectory, to);
    int result = REAL(renameat2)(fromDirectory, from, toDirectory, to, flags);
    if (result == 0) {
        int saved = errno;
        recordRename(&source, &target, flags);
        errno = saved;
    }
    return result;
}

int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
    NameContext source, target;
    beforeName(&source, fromDirectory, from);
    beforeName(&target, toDirectory, to);
    int result = REAL(renameat)(fromDirectory, from, toDirectory, to);
    if (result == 0) {
        int saved = errno;
        recordRename(&source, &target, 0);
        errno = saved;
    }
    return result;
}

int rename(const char* from, const char* to) {
    NameContext source, target;
    beforeName(&source, AT_FDCWD, from);
    beforeName(&target, AT_FDCWD, to);
    int result = REAL(rename)(from, to);
    if (result == 0) {
        int saved = errno;
        recordRename(&source, &target, 0);
        errno = saved;
    }
    return result;
}

// A hard link shares the inode of its source, so the number read before the call is still right
// after it.
static void recordLink(ino_t inode, const NameContext* target) {
    if (!target->relevant) return;
    int saved = errno;
    Line line = {0};
    lineFormat(&line, "L %llu %llu", (unsigned long long)inode, (unsigned long long)target->parent);
    lineName(&line, target->name);
    lineEmit(&line);
    errno = saved;
}

int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
    NameContext target;
    beforeName(&target, toDirectory, to);
    struct stat status;
    // With AT_SYMLINK_FOLLOW (a /proc/self/fd link of an unnamed file) the
    // new name is the file's the link leads to.
    const int follow = (flags & AT_SYMLINK_FOLLOW) ? 0 : AT_SYMLINK_NOFOLLOW;
    // The source is looked up only when the new name lies below the root. AT_EMPTY_PATH is handed
    // on because an empty from then means the file behind fromDirectory itself.
    int known = target.relevant && fstatat(fromDirectory, from, &status, (flags & AT_EMPTY_PATH) | follow) == 0;
    int result = REAL(linkat)(fromDirectory, from, toDirectory, to, flags);
    if (result == 0 && known) recordLink(status.st_ino, &target);
    return result;
}

int link(const char* from, const char* to) {
    NameContext target;
    beforeName(&target, AT_FDCWD, to);
    struct stat status;
    // lstat, because on Linux link() gives the new name to a symbolic link itself and not to its
    // target.
    int known = target.relevant && lstat(from, &status) == 0;
    int result = REAL(link)(from, to);
    if (result == 0 && known) recordLink(status.st_ino, &target);
    return result;
}

int unlinkat(int directory, const char* path, int flags) {
    NameContext context;
    beforeName(&context, directory, path);
    int result = REAL(unlinkat)(directory, path, flags);
    if (result == 0 && context.relevant) {
        int saved = errno;
        // One system call removes both kinds of name; AT_REMOVEDIR tells a folder from a file.
        emitNameLine((flags & AT_REMOVEDIR) ? 'X' : 'U', &context);
        errno = saved;
    }
    return result;
}

int unlink(const char* path) {
    NameContext context;
    beforeName(&context, AT_FDCWD, path);
    int result = REAL(unlink)(path);
    if (result == 0 && context.relevant) {
        int saved = errno;
        emitNameLine('U', &context);
        errno = saved;
    }
    return result;
}

int rmdir(const char* path) {
    NameContext context;
    beforeName(&context, AT_FDCWD, path);
    int result = REAL(rmdir)(path);
    if (result == 0 && context.relevant) {
        int saved = errno;
        emitNameLine('X', &context);
        errno = saved;
    }
    return result;
}

// Unlike a removal, this needs a look after the call, since the folder's inode exists only then.
// The mode is read back too: 0777 requested under a umask of 022 is logged as 755.
static void recordFolder(const NameContext* context) {
    if (!context->relevant) return;
    int saved = errno;
    struct stat status;
    if (lstat(context->path, &status) == 0) {
        Line line = {0};
        lineFormat(&line, "M %llu", (unsigned long long)context->parent);
        lineName(&line, context->name);
        lineFormat(&line, " %llu %o", (unsigned long long)status.st_ino, (unsigned)(status.st_mode & 07777));
        lineEmit(&line);
    }
    errno = saved;
}

int mkdirat(int directory, const char* path, mode_t mode) {
    NameContext context;
    beforeName(&context, directory, path);
    int result = REAL(mkdirat)(directory, path, mode);
    if (result == 0) recordFolder(&context);
    return result;
}

int mkdir(const char* path, mode_t mode) {
    NameContext context;
    beforeName(&context, AT_FDCWD, path);
    int result = REAL(mkdir)(path, mode);
    if (result == 0) recordFolder(&context);
    return result;
}
