// Test harness: run the built program as a user would, through pipes or a
// real pseudo-terminal, and capture its output bytes, exit status and files.
#ifndef DORVEX_TEST_HARNESS_H
#define DORVEX_TEST_HARNESS_H

#include <string>
#include <sys/types.h>
#include <termios.h>
#include <utility>
#include <vector>

namespace harness {

extern const char *const program;      // the built dorvex
extern const char *const seam_program; // dorvex with allocation seams
extern const char *const source_dir;   // the project's top folder

struct Result {
    std::string out;        // standard output, byte for byte
    std::string err;        // standard error (the program never writes there)
    int status = -1;        // exit status, or -1 if killed by a signal
    int signal = 0;         // the signal that ended it
    bool timed_out = false; // killed after the timeout
};

enum class Stdin { Pipe, Closed, DevNull, File };

struct Options {
    Stdin stdin_mode = Stdin::Pipe;
    std::string stdin_file;                               // for Stdin::File
    std::vector<std::pair<std::string, std::string>> env; // added to the environment
    double timeout = 120;                                 // seconds
    std::string binary;                                   // default: program
};

// Run the program with args (not counting argv[0]); input is written to its
// standard input, which is then closed.
Result run(const std::vector<std::string> &args, const std::string &input = "",
           const Options &opts = Options());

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
void write_file(const std::string &path, const std::string &content);

// "\n" as a terminal shows it ("\r\n", output processing on).
std::string crlf(const std::string &s);

// The program on a pseudo-terminal that it has as its controlling terminal.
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
    // Wait until the output holds needle (counted from the start), or timeout.
    bool wait_for(const std::string &needle, double timeout = 60);
    // Wait for the program to end; false on timeout. Reads the rest of the output.
    bool wait_exit(double timeout = 60);
    void kill(int sig);
    pid_t pid() const { return pid_; }
    const std::string &output() const { return out_; }
    int status() const { return status_; }
    int signal() const { return signal_; }

  private:
    void drain(int timeout_ms);
    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    std::string out_;
    int status_ = -1, signal_ = 0;
    bool exited_ = false;
};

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
