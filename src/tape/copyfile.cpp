// The tape copy's file: a new file beside the old one, renamed over it once
// complete; in place where that is not possible or would break something.
#include "tape/copyfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

// The path that a new file may be renamed over, in c->target: the path
// itself, or the file a symbolic link leads to, so that the link stays a
// link. *old is the file found there; *exists 0 when there is none yet.
// Returns 0 where the copy must be written in place.
static int copy_find_target(CopyFile *c, const char *path, struct stat *old, int *exists) {
    size_t len = strlen(path);
    if (len == 0 || len >= sizeof c->target || path[len - 1] == '/') return 0;
    struct stat st;
    if (lstat(path, &st) != 0) {
        if (errno != ENOENT) return 0;
        memcpy(c->target, path, len + 1);
        *exists = 0;
        return 1;
    }
    if (S_ISLNK(st.st_mode)) {
        // A link that leads nowhere, or through /proc to something that has
        // no name (a pipe, a deleted file), is written in place.
        struct stat via;
        if (stat(path, &via) != 0 || !realpath(path, c->target) || lstat(c->target, &st) != 0 ||
            !copy_same_file(&st, &via))
            return 0;
    } else {
        memcpy(c->target, path, len + 1);
    }
    // Other links to the file would keep the old content.
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || copy_is_std(&st)) return 0;
    // A file we may not write is not replaced either: in place, the open
    // fails as it always has.
    int fd = open(c->target, O_WRONLY | O_NOCTTY);
    if (fd < 0) return 0;
    close(fd);
    *old = st;
    *exists = 1;
    return 1;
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

// Make the new file in the target's folder, with the old file's permission
// bits and, where we may, its owner; a file that did not exist gets what
// fopen would have given it.
static int copy_make_temp(CopyFile *c, const struct stat *old, int exists) {
    const char *slash = strrchr(c->target, '/');
    int dir_len = slash ? (int)(slash - c->target + 1) : 0;
    int n = snprintf(c->temp, sizeof c->temp, "%.*s.%s.XXXXXX", dir_len, c->target,
                     c->target + dir_len);
    if (n < 0 || (size_t)n >= sizeof c->temp) return 0;
    copy_block_signals(c);
    int fd = mkstemp(c->temp);
    if (fd < 0) {
        copy_unblock_signals(c);
        return 0;
    }
    mode_t mode;
    if (exists) {
        if (fchown(fd, old->st_uid, old->st_gid) != 0) {} // allowed to fail
        mode = old->st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd, mode) != 0) {} // a file system without modes
    c->f = fdopen(fd, "w+b");
    if (!c->f) {
        close(fd);
        unlink(c->temp);
        copy_unblock_signals(c);
        return 0;
    }
    return 1;
}

int copy_open(CopyFile *c, const char *path) {
    struct stat old;
    int exists = 0;
    c->f = nullptr;
    c->temp[0] = 0;
    if (copy_find_target(c, path, &old, &exists) && copy_make_temp(c, &old, exists)) return 1;
    c->temp[0] = 0; // no new file can be made there: write in place
    c->f = fopen(path, "w+b");
    return c->f != nullptr;
}

int copy_close(CopyFile *c) {
    if (!c->temp[0]) return fclose(c->f) == 0;
    // Every byte on the disk before the new file takes the old one's name.
    int ok = fflush(c->f) == 0 && (fsync(fileno(c->f)) == 0 || errno == EINVAL);
    ok = fclose(c->f) == 0 && ok;
    ok = ok && rename(c->temp, c->target) == 0;
    if (!ok) unlink(c->temp);
    copy_unblock_signals(c);
    return ok;
}

void copy_abandon(CopyFile *c) {
    fclose(c->f);
    if (!c->temp[0]) return;
    unlink(c->temp);
    copy_unblock_signals(c);
}
