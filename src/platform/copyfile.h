// Safe replacement of a file. Where the path names a regular file, or
// nothing yet, the bytes go into a new file in the same folder, which takes
// the old one's owner, group, permission bits, ACL and other extended
// attributes and is renamed over the path only once every byte is on the
// disk; a failure or a kill leaves the old file as it was. Where that is not
// possible, or would change who may use the file, the path is written in
// place, as a plain open for writing would: devices, FIFOs, our own standard
// output, files with several links, attributes that cannot be kept, folders
// that refuse a new file by permission or are append-only, and renames that
// are refused. Nothing is ever removed but the new file that we made.
#ifndef DORVEX_COPYFILE_H
#define DORVEX_COPYFILE_H

#include <climits>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>

// Why a copy failed, in CopyFile.failed.
enum CopyFailure {
    COPY_OPEN_FAILED = 1, // the path cannot be opened for writing: nothing changed
    COPY_WRITE_FAILED =
        2, // a write failed: the old file is as it was (in place: holds what was written)
};

struct CopyFile {
    FILE *f;                 // where the bytes go
    int failed;              // a CopyFailure after a result of 0
    int in_place;            // f is the path itself
    int dir_fd;              // the folder of the new file (O_PATH), or -1
    int old_fd;              // the file replaced, for its attributes, or -1
    int exists;              // a file stands at the path now
    int named;               // the new file has a name in the folder
    struct stat old;         // the file replaced
    char path[PATH_MAX];     // the path as given
    char base[NAME_MAX + 1]; // the name the new file takes in the folder
    char name[NAME_MAX + 1]; // the new file's own name, once it has one
    sigset_t old_mask;       // the signals blocked before the new file was made
};

// Open the copy's file for writing: 1, or 0 with c->failed set (nothing is
// changed then, and nothing is left to close).
int copy_open(CopyFile *c, const char *path);

// Close the file and put it in place: 1, or 0 with c->failed set.
int copy_close(CopyFile *c);

// Give up after a failure: close, remove the new file, keep the old one.
void copy_abandon(CopyFile *c);

// The whole replacement in one call: writer puts every byte into f and
// returns 1, or 0 when it failed (then the old file is kept). Returns 1, or
// 0 with *failed a CopyFailure.
int copy_write(const char *path, int (*writer)(FILE *f, void *arg), void *arg, int *failed);

#endif
