// Safe replacement of a file: a new file beside the old one, with the old
// one's owner and attributes, renamed over it once complete; in place where
// that is not possible or would change who may use the file.
#include "platform/copyfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

static int copy_same_file(const struct stat *a, const struct stat *b) {
    return a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

// Is this file one of our standard descriptors (dorvex ... /dev/stdout >f)?
// Replacing it would cut the descriptor off from its name.
static int copy_is_std(const struct stat *st) {
    for (int fd = 0; fd <= 2; fd++) {
        struct stat s;
        if (fstat(fd, &s) == 0 && copy_same_file(&s, st)) return 1;
    }
    return 0;
}

// A folder refuses a new file by permission: write in place, as a plain
// open would. Any other failure (no space, no inodes, a quota) would fail
// the write in place too, after the old file had been emptied.
static int copy_refused(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// A rename or link that the folder will not make, though the path can be
// written: a file of another user in a sticky folder, a bind mount, ...
static int copy_rename_refused(int err) {
    return copy_refused(err) || err == EBUSY || err == EXDEV || err == ENOENT;
}

// The file the copy replaces, in *target: the path itself, or the file a
// symbolic link leads to, so that the link stays a link. c->old and
// c->old_fd are the file found there; c->exists 0 when there is none yet.
// Returns 0 where the copy must be written in place.
static int copy_find_target(CopyFile *c, const char *path, char *target) {
    size_t len = strlen(path);
    if (len == 0 || len >= PATH_MAX || path[len - 1] == '/') return 0;
    struct stat st;
    if (lstat(path, &st) != 0) {
        if (errno != ENOENT) return 0;
        memcpy(target, path, len + 1);
        return 1;
    }
    if (S_ISLNK(st.st_mode)) {
        // A link that leads nowhere, or through /proc to something that has
        // no name (a pipe, a deleted file), is written in place.
        struct stat via;
        if (stat(path, &via) != 0 || !realpath(path, target) || lstat(target, &st) != 0 ||
            !copy_same_file(&st, &via))
            return 0;
    } else {
        memcpy(target, path, len + 1);
    }
    // Other links to the file would keep the old content.
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || copy_is_std(&st)) return 0;
    // A file we may not write is not replaced either: in place, the open
    // fails as it always has.
    int fd = open(target, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    if (fstat(fd, &c->old) != 0 || !copy_same_file(&c->old, &st)) {
        close(fd);
        return 0;
    }
    c->old_fd = fd;
    c->exists = 1;
    return 1;
}

// The folder of the target and the name in it; 0 where it cannot be had.
static int copy_open_folder(CopyFile *c, char *target) {
    char *slash = strrchr(target, '/');
    const char *base = slash ? slash + 1 : target;
    if (strlen(base) > NAME_MAX || !*base) return 0;
    strcpy(c->base, base);
    const char *dir = ".";
    if (slash == target)
        dir = "/";
    else if (slash) {
        *slash = 0;
        dir = target;
    }
    c->dir_fd = open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return c->dir_fd >= 0;
}

// An append-only folder keeps every name made in it: a new file could be
// neither renamed nor removed. Where the flags cannot be read, we try.
static int copy_folder_append_only(CopyFile *c) {
    int fd = openat(c->dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    int flags = 0;
    int r = ioctl(fd, FS_IOC_GETFLAGS, &flags);
    close(fd);
    return r == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL));
}

// A name for the new file: a dot, as much of the target's name as fits,
// and six random letters; as long as any name the folder takes.
static void copy_temp_name(CopyFile *c) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    long most = fpathconf(c->dir_fd, _PC_NAME_MAX);
    if (most <= 0 || most > NAME_MAX) most = NAME_MAX;
    size_t keep = strlen(c->base);
    if (keep + 8 > (size_t)most) keep = (size_t)most - 8;
    unsigned char r[6];
    if (getrandom(r, sizeof r, GRND_NONBLOCK) != (ssize_t)sizeof r) {
        static unsigned long count = 0;
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        unsigned long x = (unsigned long)ts.tv_nsec ^ ((unsigned long)getpid() << 20) ^ ++count;
        for (unsigned char &b : r) {
            b = (unsigned char)x;
            x = x * 6364136223846793005ul + 1442695040888963407ul;
        }
    }
    char *p = c->name;
    *p++ = '.';
    memcpy(p, c->base, keep);
    p += keep;
    *p++ = '.';
    for (unsigned char b : r) *p++ = letters[b % (sizeof letters - 1)];
    *p = 0;
}

// The signals that would end the program in the middle of the save wait for
// its end, so that the new file is renamed or removed first.
static void copy_block_signals(CopyFile *c) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGQUIT);
    sigprocmask(SIG_BLOCK, &set, &c->old_mask);
}

static void copy_unblock_signals(CopyFile *c) { sigprocmask(SIG_SETMASK, &c->old_mask, nullptr); }

// The new file: unnamed where the file system can (a kill then leaves
// nothing), else under a name of its own. A file that replaces another is
// made for us alone until it has the old one's attributes; a file that did
// not exist gets what a plain open would give it (umask or default ACL).
// -1 with errno set on failure.
static int copy_make_new(CopyFile *c) {
    mode_t mode = c->exists ? 0600 : 0666;
    int fd = openat(c->dir_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return -1;
    for (int tries = 0; tries < 100; tries++) {
        copy_temp_name(c);
        fd = openat(c->dir_fd, c->name, O_CREAT | O_EXCL | O_RDWR | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0) {
            c->named = 1;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// The names of the extended attributes of fd, each ended by a zero byte, in
// a block that the caller frees; *len 0 where there are none.
static char *copy_list_attrs(int fd, ssize_t *len) {
    for (;;) {
        ssize_t n = flistxattr(fd, nullptr, 0);
        if (n <= 0) {
            *len = 0;
            return n == 0 || errno == ENOTSUP ? (char *)malloc(1) : nullptr;
        }
        char *list = (char *)malloc((size_t)n);
        if (!list) return nullptr;
        *len = flistxattr(fd, list, (size_t)n);
        if (*len >= 0) return list;
        free(list);
        if (errno != ERANGE) return nullptr; // grew in between: again
    }
}

// The value of attribute name of fd, in a block that the caller frees.
static char *copy_get_attr(int fd, const char *name, ssize_t *len) {
    for (;;) {
        ssize_t n = fgetxattr(fd, name, nullptr, 0);
        if (n < 0) return nullptr;
        char *value = (char *)malloc(n ? (size_t)n : 1);
        if (!value) return nullptr;
        *len = fgetxattr(fd, name, value, (size_t)n);
        if (*len >= 0) return value;
        free(value);
        if (errno != ERANGE) return nullptr;
    }
}

static int copy_in_list(const char *list, ssize_t len, const char *name) {
    for (const char *p = list; p < list + len; p += strlen(p) + 1)
        if (strcmp(p, name) == 0) return 1;
    return 0;
}

// Make the attributes of the new file those of the old one: remove what the
// new file got that the old one lacks (an ACL from the folder's default),
// then set each of the old one's that differs.
static int copy_attrs(int from, int to) {
    ssize_t from_len, to_len;
    char *from_list = copy_list_attrs(from, &from_len);
    char *to_list = copy_list_attrs(to, &to_len);
    int ok = from_list && to_list;
    for (const char *p = to_list; ok && p < to_list + to_len; p += strlen(p) + 1)
        if (!copy_in_list(from_list, from_len, p)) ok = fremovexattr(to, p) == 0;
    for (const char *p = from_list; ok && p < from_list + from_len; p += strlen(p) + 1) {
        ssize_t n, m = -1;
        char *value = copy_get_attr(from, p, &n);
        char *now = value ? copy_get_attr(to, p, &m) : nullptr;
        ok = value && ((now && m == n && memcmp(now, value, (size_t)n) == 0) ||
                       fsetxattr(to, p, value, (size_t)n, 0) == 0);
        free(value);
        free(now);
    }
    free(from_list);
    free(to_list);
    return ok;
}

// The new file takes the old one's owner, group, attributes and permission
// bits, in this order (a change of owner clears the set-id bits, an ACL sets
// the group bits); 0 when any of them cannot be kept. Done again at the end,
// since writing clears the set-id bits and file capabilities.
static int copy_keep_attrs(CopyFile *c, int fd) {
    if (!c->exists) return 1;
    struct stat now;
    if (fstat(fd, &now) != 0) return 0;
    if ((now.st_uid != c->old.st_uid || now.st_gid != c->old.st_gid) &&
        fchown(fd, c->old.st_uid, c->old.st_gid) != 0)
        return 0;
    if (!copy_attrs(c->old_fd, fd)) return 0;
    if (fchmod(fd, c->old.st_mode & 07777) != 0 || fstat(fd, &now) != 0) return 0;
    return now.st_uid == c->old.st_uid && now.st_gid == c->old.st_gid &&
           (now.st_mode & 07777) == (c->old.st_mode & 07777);
}

static void copy_close_fds(CopyFile *c) {
    if (c->dir_fd >= 0) close(c->dir_fd);
    if (c->old_fd >= 0) close(c->old_fd);
    c->dir_fd = c->old_fd = -1;
}

// Remove the new file, if it has a name, and hand back what we hold.
static void copy_drop_new(CopyFile *c) {
    if (c->named) unlinkat(c->dir_fd, c->name, 0);
    c->named = 0;
    copy_close_fds(c);
    copy_unblock_signals(c);
}

static int copy_open_in_place(CopyFile *c) {
    c->in_place = 1;
    c->f = fopen(c->path, "w+b");
    if (!c->f) c->failed = COPY_OPEN_FAILED;
    return c->f != nullptr;
}

int copy_open(CopyFile *c, const char *path) {
    c->f = nullptr;
    c->failed = 0;
    c->in_place = c->exists = c->named = 0;
    c->dir_fd = c->old_fd = -1;
    c->name[0] = 0;
    size_t len = strlen(path);
    if (len >= sizeof c->path) {
        c->failed = COPY_OPEN_FAILED;
        return 0;
    }
    memcpy(c->path, path, len + 1);
    char target[PATH_MAX];
    if (!copy_find_target(c, path, target) || !copy_open_folder(c, target) ||
        copy_folder_append_only(c)) {
        copy_close_fds(c);
        return copy_open_in_place(c);
    }
    copy_block_signals(c);
    int fd = copy_make_new(c);
    if (fd < 0) {
        int err = errno;
        copy_drop_new(c);
        if (copy_refused(err)) return copy_open_in_place(c);
        c->failed = COPY_WRITE_FAILED;
        return 0;
    }
    if (!copy_keep_attrs(c, fd) || !(c->f = fdopen(fd, "w+b"))) {
        close(fd);
        copy_drop_new(c);
        return copy_open_in_place(c);
    }
    return 1;
}

// The bytes of the new file written to the path itself, where the new file
// cannot take the path's place.
static int copy_into_place(CopyFile *c, int from) {
    char buf[1 << 16];
    FILE *to = fopen(c->path, "w+b");
    int ok = to != nullptr;
    if (!ok) c->failed = COPY_OPEN_FAILED;
    for (off_t at = 0; ok;) {
        ssize_t n = pread(from, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = fwrite(buf, 1, (size_t)n, to) == (size_t)n;
        at += n;
    }
    if (to) ok = fclose(to) == 0 && ok;
    if (!ok && !c->failed) c->failed = COPY_WRITE_FAILED;
    return ok;
}

// Give the unnamed new file a name in the folder: 1, or 0 with errno set.
static int copy_link_new(CopyFile *c, int fd) {
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    for (int tries = 0; tries < 100; tries++) {
        copy_temp_name(c);
        // Without privileges only the way through /proc is open.
        if (linkat(fd, "", c->dir_fd, c->name, AT_EMPTY_PATH) == 0 ||
            linkat(AT_FDCWD, proc, c->dir_fd, c->name, AT_SYMLINK_FOLLOW) == 0) {
            c->named = 1;
            return 1;
        }
        if (errno != EEXIST) return 0;
    }
    return 0;
}

// After the rename the folder itself goes to the disk, so that a power loss
// brings back neither the old file nor an empty name.
static void copy_sync_folder(CopyFile *c) {
    int fd = openat(c->dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (fsync(fd) != 0) {} // a folder that cannot be synced is as safe as it gets
    close(fd);
}

// Where the new file is to go: 1 renamed over the path; 0 with *refused
// set where the folder will not have it there (write in place), else 0 as a
// write error.
static int copy_put_in_place(CopyFile *c, int fd, int *refused) {
    *refused = 0;
    if (!copy_keep_attrs(c, fd)) {
        *refused = 1;
        return 0;
    }
    if ((!c->named && !copy_link_new(c, fd)) ||
        renameat(c->dir_fd, c->name, c->dir_fd, c->base) != 0) {
        *refused = copy_rename_refused(errno);
        return 0;
    }
    c->named = 0; // it is the file at the path now
    copy_sync_folder(c);
    return 1;
}

int copy_close(CopyFile *c) {
    if (c->in_place) {
        int ok = fclose(c->f) == 0;
        if (!ok) c->failed = COPY_WRITE_FAILED;
        return ok;
    }
    int fd = fileno(c->f);
    // Every byte on the disk before the new file takes the old one's name.
    int ok = fflush(c->f) == 0 && (fsync(fd) == 0 || errno == EINVAL);
    int refused = 0;
    if (ok) ok = copy_put_in_place(c, fd, &refused);
    if (refused) {
        // The new file's name goes first: a kill from here on leaves nothing.
        if (c->named) unlinkat(c->dir_fd, c->name, 0);
        c->named = 0;
        ok = copy_into_place(c, fd);
    }
    ok = fclose(c->f) == 0 && ok;
    if (!ok && !c->failed) c->failed = COPY_WRITE_FAILED;
    copy_drop_new(c);
    return ok;
}

void copy_abandon(CopyFile *c) {
    fclose(c->f);
    if (!c->in_place) copy_drop_new(c);
}

int copy_write(const char *path, int (*writer)(FILE *f, void *arg), void *arg, int *failed) {
    CopyFile c;
    if (!copy_open(&c, path)) {
        *failed = c.failed;
        return 0;
    }
    if (!writer(c.f, arg)) {
        copy_abandon(&c);
        *failed = COPY_WRITE_FAILED;
        return 0;
    }
    int ok = copy_close(&c);
    *failed = ok ? 0 : c.failed;
    return ok;
}
