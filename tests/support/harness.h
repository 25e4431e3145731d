// Test harness: run the built program as a user would, through pipes or as
// a job on a real pseudo-terminal, and capture its output bytes, exit status
// and files; the transport is a value (Via), so that one table of cases can
// run through both.
#ifndef DORVEX_TEST_HARNESS_H
#define DORVEX_TEST_HARNESS_H

#include <optional>
#include <chrono>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <utility>
#include <vector>

namespace harness {

// Seconds since t0, for the waits of the tests.
double seconds_since(std::chrono::steady_clock::time_point t0);

extern const char *const program;      // the built dorvex
extern const char *const seam_program; // dorvex with allocation seams
extern const char *const source_dir;   // the project's top folder

struct Result {
    std::string out;        // standard output, byte for byte (on a terminal: all it shows)
    std::string err;        // standard error (the program never writes there)
    int status = -1;        // exit status, or -1 if killed by a signal
    int signal = 0;         // the signal that ended it
    bool timed_out = false; // killed after the timeout
    // On a terminal only:
    std::string not_shown; // the text of a typed step that never showed
    bool raw = true;       // the terminal was raw whenever a key was typed
    bool restored = true;  // its settings afterwards were those before the start
};

enum class Stdin { Pipe, Closed, DevNull, File };

struct Options {
    Stdin stdin_mode = Stdin::Pipe;
    std::string stdin_file;                               // for Stdin::File
    std::vector<std::pair<std::string, std::string>> env; // added to the environment
    double timeout = 120;                                 // seconds
    std::string binary;                                   // default: program
    int pty_stdout = -1; // Pty: the program's standard output instead of the terminal
    // Pty: how the shell runs the program.
    enum Job {
        Foreground, // the job has the terminal from its start to its end
        Background, // as with &: the shell keeps the terminal
        Shell,      // foreground; the shell takes the terminal back when the
                    // job stops, and Pty::fg() and Pty::bg() continue it
    } job = Foreground;
};

// Run the program with args (not counting argv[0]); input is written to its
// standard input, which is then closed.
Result run(const std::vector<std::string> &args, const std::string &input = "",
           const Options &opts = Options());

// The processes of a process group (Group) or a session (Session) that are
// alive, zombies not counted.
enum class Members { Group, Session };
std::vector<pid_t> members(Members of, pid_t id);

// Kill every process of the group or session with SIGKILL and wait until
// none is left (the test's own children reaped by their parents, orphans by
// init); false when some are still there after timeout seconds. What a test
// starts ends with it: a program killed halfway, and whatever it started (a
// sanitizer's checker of its exit), never keeps running after the test.
bool end_members(Members of, pid_t id, double timeout = 30);

// A temporary folder, removed with everything in it on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    // Write a file in the folder and return its path.
    std::string write(const std::string &name, const std::string &content) const;

  private:
    std::string path_;
};

// A machine in a temporary folder: its tape file, its function file and the
// path of its tape copy; args() is the command line with options added.
struct Files {
    TempDir dir;
    std::string tape, rules, copy;
    Files(const std::string &tape_bytes, const std::string &rule_text)
        : tape(dir.write("t.tape", tape_bytes)), rules(dir.write("r.tm", rule_text)),
          copy(dir.file("copy")) {}
    std::vector<std::string> args(const std::vector<std::string> &options = {}) const {
        std::vector<std::string> a = {tape, rules, copy};
        a.insert(a.end(), options.begin(), options.end());
        return a;
    }
};

std::string read_file(const std::string &path, bool *exists = nullptr);
// The names in a folder, "." and ".." left out, sorted.
std::vector<std::string> names_in(const std::string &dir);
void write_file(const std::string &path, const std::string &content);

// "\n" as a terminal shows it ("\r\n", output processing on).
std::string crlf(const std::string &s);

// The program as a job of a small shell on a pseudo-terminal of its own: the
// shell leads the session and the program runs in the foreground in a
// process group of its own, as from an interactive shell. (A session leader
// itself would be in an orphaned process group, where the kernel drops
// SIGTSTP instead of stopping the process.)
class Pty {
  public:
    Pty();
    ~Pty();
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    // The terminal settings before start (and, for the test, after it ends).
    struct termios settings() const;

    bool start(const std::vector<std::string> &args, const Options &opts = Options());
    void send(const std::string &keys);
    // Wait until the output holds needle at from or later, or timeout.
    bool wait_for(const std::string &needle, double timeout = 60, size_t from = 0);
    // Answer a question of the program (as printed): once the terminal shows
    // it, type keys. A program asks only with the terminal raw, which is
    // checked. False when the question never showed.
    bool answer(const std::string &question, const std::string &keys, double timeout = 60);
    // Wait until the terminal's settings satisfy pred.
    bool wait_settings(bool (*pred)(const struct termios &), double timeout = 60);
    // The program's state letter in /proc ('R', 'S', 'T', ...), 0 once gone.
    char state() const;
    // read_output false: leave the output unread, so that a writer stays blocked.
    bool wait_state(bool (*pred)(char), bool read_output = true, double timeout = 60);
    int unread_input() const;  // bytes typed that the program has not read
    int unread_output() const; // bytes the program wrote that the test has not read
    // Whether the program has ended; reads the rest of its output when it has.
    bool exited();
    // Wait for the program to end; false on timeout.
    bool wait_exit(double timeout = 60);
    // Read what the terminal has within timeout_ms.
    void drain(int timeout_ms);
    void kill(int sig);
    // Options::Shell: give the job the terminal and continue it, or continue
    // it without the terminal.
    void fg();
    void bg();
    pid_t pid() const { return pid_; }
    pid_t shell() const { return shell_; }
    pid_t foreground() const; // the terminal's foreground process group
    const std::string &output() const { return out_; }
    int status() const { return status_; }
    int signal() const { return signal_; }

  private:
    int master_ = -1, slave_ = -1;
    pid_t shell_ = -1, pid_ = -1;
    std::string out_;
    int status_ = -1, signal_ = 0;
    bool exited_ = false;
};

// Non-canonical and without echo, as the program keeps the terminal.
bool is_raw(const struct termios &t);

// --- one run by either transport ---

enum class Via { Pipe, Pty };
const char *via_name(Via via);

// What the program prints as the reader gets it: a terminal shows "\n" as
// "\r\n".
std::string as_seen(Via via, const std::string &printed);

// On a terminal: once the output shows after (from the end of the previous
// step's text on), type keys.
struct Typed {
    std::string after, keys;
};

// The keys of a run for each transport it can take: on a pipe every byte is
// one key press and all are there from the start; on a terminal each is
// typed once the program shows that it waits for it.
struct Keys {
    std::optional<std::string> pipe;
    std::optional<std::vector<Typed>> pty;
    Keys() : pipe(std::string()) {}
    Keys(const char *piped) : pipe(std::string(piped)) {}
    Keys(const std::string &piped) : pipe(piped) {}
};
Keys typed(const std::vector<Typed> &steps);                          // on a terminal only
Keys both(const std::string &piped, const std::vector<Typed> &steps); // either way

// Run the program by via with its keys for that transport.
Result play(Via via, const std::vector<std::string> &args, const Keys &keys,
            const Options &opts = Options());

// Standard output (fd 1) of the test process itself goes to a temporary file
// while this lives; take() returns what was written since the last take().
class StdoutCapture {
  public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;
    std::string take();

  private:
    int fd_ = -1, saved_ = -1;
    off_t pos_ = 0;
};

// What f writes to standard output.
template <class F> std::string capture_stdout(F f) {
    StdoutCapture cap;
    f();
    return cap.take();
}

// Two terminal settings equal in every field that tcsetattr sets.
bool same_settings(const struct termios &a, const struct termios &b);

} // namespace harness

#endif
