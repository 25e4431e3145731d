// dorvex-check's input: the file read in pieces, as the loader reads it, so
// that memory does not grow with the file's length. The scanner reads what
// is served to it from a window of the file's bytes; the window keeps
// the last CHK_KEEP bytes before what was served, and the lines are counted
// as the window moves on. An offset of the item being read whose bytes are
// about to leave the window is resolved first (pinned).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "check/check_internal.h"

// The window keeps CHK_KEEP bytes before served and moves once it spans CHK_SPAN.
enum { CHK_KEEP = 1 << 20, CHK_SPAN = 4 << 20, CHK_PIN_AHEAD = 512 };

// The window's bytes, kept from file to file: a check of many small files
// allocates it once.
static std::vector<unsigned char> chk_window;
static int chk_compacting; // the window is moving: nothing more is read

static unsigned char *chk_in_ptr(int64_t at) { return chk_window.data() + (at - chk.in.start); }

static int64_t chk_count_lines(int64_t from, int64_t to, int64_t *last_at) {
    int64_t n = 0;
    const unsigned char *p = chk_in_ptr(from), *end = chk_in_ptr(to);
    while (p < end && (p = (const unsigned char *)memchr(p, '\n', (size_t)(end - p)))) {
        n++;
        *last_at = chk.in.start + (p - chk_window.data()) + 1;
        p++;
    }
    return n;
}

// Move the cursor on to offset to (all bytes before it in the window).
static void chk_cursor_to(int64_t to) {
    ChkInput *in = &chk.in;
    in->cur_line += chk_count_lines(in->cur, to, &in->cur_line_at);
    in->cur = to;
}

static void chk_pin(int64_t drop_to) {
    const Scanner *s = chk.scanner;
    std::vector<int64_t> keep;
    if (s) {
        keep.assign(s->at, s->at + SCAN_AT_PIECES);
        keep.push_back(s->item_at);
        keep.push_back(s->inner_at);
        keep.push_back(s->close_at);
        // Offsets left from an item before are not the scanner's any more.
        keep.erase(std::remove_if(keep.begin(), keep.end(),
                                  [&](int64_t v) { return v < 0 || v < s->item_at; }),
                   keep.end());
        std::sort(keep.begin(), keep.end());
        keep.erase(std::unique(keep.begin(), keep.end()), keep.end());
    }
    std::vector<ChkPos> &pinned = chk.in.pinned;
    pinned.erase(std::remove_if(pinned.begin(), pinned.end(),
                                [&](const ChkPos &p) {
                                    return !std::binary_search(keep.begin(), keep.end(), p.at);
                                }),
                 pinned.end());
    for (int64_t v : keep) {
        if (v < chk.in.start || v >= drop_to + CHK_PIN_AHEAD) continue;
        int known = 0;
        for (const ChkPos &p : pinned) known |= p.at == v;
        if (!known) pinned.push_back(chk_in_where(v, 1));
    }
}

// Give the window room for one more read: grow it up to CHK_SPAN bytes,
// then drop what lies more than CHK_KEEP before served, counting its lines.
static void chk_make_room(void) {
    ChkInput *in = &chk.in;
    size_t used = (size_t)(in->filled - in->start);
    if (chk_window.size() - used >= SCAN_CHUNK) return;
    int64_t drop_to = in->served - CHK_KEEP;
    if (used + SCAN_CHUNK > CHK_SPAN && drop_to > in->start) {
        chk_compacting = 1;
        chk_pin(drop_to);
        chk_compacting = 0;
        if (in->cur < drop_to) chk_cursor_to(drop_to);
        in->start_line += chk_count_lines(in->start, drop_to, &in->start_line_at);
        memmove(chk_window.data(), chk_in_ptr(drop_to), (size_t)(in->filled - drop_to));
        in->start = drop_to;
        used = (size_t)(in->filled - in->start);
    }
    if (chk_window.size() - used < SCAN_CHUNK)
        chk_window.resize(
            std::max(used + SCAN_CHUNK, std::min(2 * (used + SCAN_CHUNK), (size_t)CHK_SPAN)));
}

// Read more of the file into the window; 0 at its end, on a read error, or
// where the check reads no further.
static int chk_fill(void) {
    ChkInput *in = &chk.in;
    if (in->at_end || in->read_error || chk_compacting) return 0;
    if (in->limit >= 0 && in->filled >= in->limit) {
        in->cut = 1;
        return 0;
    }
    if (in->no_wait && !in->regular) {
        struct pollfd p = {in->fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) {
            in->cut = 2;
            return 0;
        }
    }
    chk_make_room();
    size_t want = chk_window.size() - (size_t)(in->filled - in->start);
    if (want > SCAN_CHUNK) want = SCAN_CHUNK;
    if (in->limit >= 0 && (int64_t)want > in->limit - in->filled)
        want = (size_t)(in->limit - in->filled);
    ssize_t n;
    do n = read(in->fd, chk_in_ptr(in->filled), want);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        in->read_error = 1;
        in->read_errno = errno;
        return 0;
    }
    if (n == 0) {
        in->at_end = 1;
        return 0;
    }
    in->filled += n;
    return 1;
}

int chk_in_byte(int64_t at) {
    if (at < chk.in.start) return chk_in_known(at);
    while (at >= chk.in.filled)
        if (!chk_fill()) return EOF;
    return *chk_in_ptr(at);
}

int chk_in_known(int64_t at) {
    if (at >= chk.in.start && at < chk.in.filled) return *chk_in_ptr(at);
    for (const ChkPos &p : chk.in.pinned) {
        if (at >= p.at && at < p.at + (int64_t)p.here.size())
            return (unsigned char)p.here[(size_t)(at - p.at)];
        if (at >= p.text_at && at < p.text_at + (int64_t)p.text.size())
            return (unsigned char)p.text[(size_t)(at - p.text_at)];
    }
    return EOF;
}

// The excerpt of pos, whose line begins at line_at, from the bytes that
// get() gives (EOF past the end).
template <class Get> static void chk_take_text(ChkPos *pos, int64_t line_at, Get get) {
    int64_t at = pos->at, from = line_at;
    if (at - from > EXCERPT_MAX - EXCERPT_BEFORE) { // a long line: a window around at
        from = at - EXCERPT_BEFORE;
        while (from < at && (get(from) & 0xC0) == 0x80) from++;
        pos->cut_left = 1;
    }
    int64_t to = from;
    int c;
    while (to < from + EXCERPT_MAX && (c = get(to)) != EOF && c != '\n') to++;
    if (to == from + EXCERPT_MAX && (c = get(to)) != EOF && c != '\n') {
        if (to < at + 1) to = at + 1;
        pos->cut_right = 1;
    }
    pos->text_at = from;
    for (int64_t i = from; i < to && (c = get(i)) != EOF; i++) pos->text += (char)c;
    for (int64_t i = at; i < at + HERE_BYTES && (c = get(i)) != EOF; i++) pos->here += (char)c;
    pos->has_text = 1;
}

ChkPos chk_in_where(int64_t at, int text) {
    ChkInput *in = &chk.in;
    ChkPos pos;
    pos.at = at;
    if (at < in->start) {
        for (const ChkPos &p : in->pinned)
            if (p.at == at) return p;
        return pos; // cannot happen: the scanner's offsets are pinned
    }
    if (at > in->filled) chk_in_byte(at - 1);
    if (at > in->filled) at = pos.at = in->filled;
    int64_t line, line_at;
    if (at >= in->cur) {
        chk_cursor_to(at);
        line = in->cur_line;
        line_at = in->cur_line_at;
    } else { // behind the cursor: its line counted back from there
        int64_t unused = 0;
        int64_t back = chk_count_lines(at, in->cur, &unused);
        line = in->cur_line - back;
        line_at = in->cur_line_at;
        if (back) {
            line_at = at;
            while (line_at > in->start && *chk_in_ptr(line_at - 1) != '\n') line_at--;
            if (line_at == in->start && line == in->start_line) line_at = in->start_line_at;
        }
    }
    pos.line = line + 1;
    pos.column = at - line_at + 1;
    if (text) {
        if (line_at < in->start) line_at = std::max(in->start, at - EXCERPT_MAX);
        chk_take_text(&pos, line_at, [](int64_t i) { return chk_in_byte(i); });
    }
    return pos;
}

ChkPos chk_in_spot(const ChkSpot *spot) {
    ChkInput *in = &chk.in;
    ChkPos pos;
    pos.at = spot->at;
    pos.line = spot->line;
    pos.column = spot->column;
    int64_t line_at = spot->at - spot->column + 1;
    int64_t from = std::max(line_at, spot->at - EXCERPT_MAX);
    if (from >= in->start) { // still in the window
        chk_take_text(&pos, line_at, [](int64_t i) { return chk_in_known(i); });
        return pos;
    }
    if (!in->regular) return pos; // a pipe cannot be read again: no excerpt
    unsigned char block[3 * EXCERPT_MAX];
    ssize_t n = pread(in->fd, block, sizeof block, from);
    if (n <= 0) return pos;
    chk_take_text(&pos, line_at, [&](int64_t i) {
        return i >= from && i < from + n ? (int)block[i - from] : EOF;
    });
    return pos;
}

// The scanner's source: the next bytes of the window, copied into its chunk.
static int chk_more(Scanner *s) {
    ChkInput *in = &chk.in;
    while (in->served >= in->filled)
        if (!chk_fill()) {
            if (in->read_error)
                s->read_error = 1;
            else
                s->at_end = 1;
            return 0;
        }
    size_t n = std::min((size_t)SCAN_CHUNK, (size_t)(in->filled - in->served));
    memcpy(s->chunk, chk_in_ptr(in->served), n);
    s->base = in->served;
    s->p = s->buf = s->chunk;
    s->end = s->chunk + n;
    in->served += (int64_t)n;
    return 1;
}

void chk_in_scan_from(Scanner *s, int64_t from, unsigned char *chunk, Transition *t) {
    scan_open_source(s, chk_more, chunk, t);
    s->base = from;
    chk.in.served = from;
}

void chk_in_first_error(int64_t at) {
    chk.in.limit = at + CHK_READ_ON;
    chk.in.no_wait = 1;
}

int chk_in_open(const char *path) {
    ChkInput *in = &chk.in;
    *in = ChkInput();
    int fd = open(path, O_RDONLY);
    if (fd < 0) {
        fprintf(stderr,
                chk_tr("dorvex-check: kann %s nicht oeffnen\n", "dorvex-check: cannot open %s\n"),
                chk.shown.c_str());
        return 0;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        fprintf(stderr,
                chk_tr("dorvex-check: %s ist ein Verzeichnis, keine Funktionsdatei\n",
                       "dorvex-check: %s is a directory, not a function file\n"),
                chk.shown.c_str());
        close(fd);
        return 0;
    }
    in->fd = fd;
    in->regular = S_ISREG(st.st_mode);
    if (chk_window.size() < 2 * SCAN_CHUNK) chk_window.resize(2 * SCAN_CHUNK);
    return 1;
}

void chk_in_open_text(const std::string &text) {
    ChkInput *in = &chk.in;
    *in = ChkInput();
    if (chk_window.size() < text.size()) chk_window.resize(text.size());
    memcpy(chk_window.data(), text.data(), text.size());
    in->filled = (int64_t)text.size();
    in->at_end = 1;
}

void chk_in_close(void) {
    if (chk.in.fd >= 0) close(chk.in.fd);
    chk.in.fd = -1;
    chk.in.pinned.clear();
    if (chk_window.size() > 4 * SCAN_CHUNK) std::vector<unsigned char>().swap(chk_window);
}
