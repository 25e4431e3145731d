// The file a tape copy is written to. Where the path names a regular file,
// or nothing yet, the copy is written into a new file in the same folder and
// renamed over the path only once every byte is written, so that a failure
// or a kill leaves the old file as it was. Anything else (a device, a FIFO, a
// file with several links, a folder we cannot create files in) is written in
// place.
#ifndef DORVEX_COPYFILE_H
#define DORVEX_COPYFILE_H

#include <climits>
#include <csignal>
#include <cstdio>

struct CopyFile {
    FILE *f;               // where the bytes go
    char temp[PATH_MAX];   // the new file until it is renamed; "" when in place
    char target[PATH_MAX]; // the path that the new file replaces
    sigset_t old_mask;     // the signals blocked before the new file was made
};

// Open the copy's file for writing: 1, or 0 when the path cannot be opened
// for writing (nothing is changed then).
int copy_open(CopyFile *c, const char *path);

// Close the file and put it in place: 1, or 0 on a write error, after which
// the old file is as it was (in place: holds what was written).
int copy_close(CopyFile *c);

// Give up after a failure: close, remove the new file, keep the old one.
void copy_abandon(CopyFile *c);

#endif
