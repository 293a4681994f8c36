// run_program.cpp - fork, exec, and pump three pipes with poll until the
// child has closed its output streams; tables of runs checked with gtest.
#include "run_program.h"

#include "toml.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {
namespace {

// Both ends of a pipe, closed on destruction; close-on-exec so that only the
// ends that the child duplicates survive into it.
struct pipe_pair {
  int fd[2] = {-1, -1};
  pipe_pair() {
    if (pipe2(fd, O_CLOEXEC) != 0) fd[0] = fd[1] = -1;
  }
  ~pipe_pair() {
    close_end(0);
    close_end(1);
  }
  // Setting -1 makes a second call do nothing: the number may by then belong to another
  // descriptor, which the destructor would otherwise close.
  void close_end(int i) {
    if (fd[i] >= 0) close(fd[i]);
    fd[i] = -1;
  }
  bool ok() const { return fd[0] >= 0; }
};

// Runs in the child between fork and exec, so it writes straight to descriptor 2 without stdio.
// errno is read first, before a write can change it.
void child_fail(const char* what) {
  const char* why = strerror(errno);
  (void)!write(2, what, strlen(what));
  (void)!write(2, ": ", 2);
  (void)!write(2, why, strlen(why));
  (void)!write(2, "\n", 1);
  // _exit skips the exit handlers and stdio buffers that the child copied from the test process;
  // exit would run and flush them a second time.
  _exit(127);
}

// The command line before a program of the target: TOML_TEST_EMULATOR, the
// words of CMAKE_CROSSCOMPILING_EMULATOR as string literals each followed by
// a comma; none in a native build.
#ifndef TOML_TEST_EMULATOR
#define TOML_TEST_EMULATOR
#endif
// A trailing comma is allowed in a braced list; with no words the list is empty and argv starts
// with the program itself.
const std::vector<const char*> emulator = {TOML_TEST_EMULATOR};

} // namespace

// Sets up descriptors and argv, forks, pumps the pipes until both output streams have ended, then
// reaps the child. A failure before there is a child returns early with status -1 and its message
// in err, where a caller also finds what the program itself complains about.
program_result run_program(const program_call& call) {
  program_result result;
  // A child that stops reading early must not kill us with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);

  pipe_pair in, out, err;
  if (!in.ok() || !out.ok() || !err.ok()) {
    result.err = "run_program: pipe failed";
    return result;
  }
  // If this open fails, the -1 goes to dup2 in the child, which then exits with 127.
  int null_fd = call.input ? -1 : open("/dev/null", O_RDONLY | O_CLOEXEC);
  int out_fd = -1;
  // There is no O_CREAT or O_TRUNC: the file must exist, and its old contents are not cut. It is
  // opened before the child's chdir, so a relative name counts from our own directory.
  if (!call.out_file.empty() &&
      (out_fd = open(call.out_file.c_str(), O_WRONLY | O_CLOEXEC)) < 0) {
    result.err = "run_program: cannot open " + call.out_file;
    if (null_fd >= 0) close(null_fd);
    return result;
  }

  // Everything the child needs is built before the fork. A cross build runs
  // the program through the emulator (or loader) that runs the tests.
  std::vector<char*> argv;
  for (const char* word : emulator)
    argv.push_back(const_cast<char*>(word));
  argv.push_back(const_cast<char*>(call.path.c_str()));
  for (const auto& a : call.args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) {
    result.err = "run_program: fork failed";
    if (null_fd >= 0) close(null_fd);
    if (out_fd >= 0) close(out_fd);
    return result;
  }
  if (pid == 0) {
    // The copies that dup2 makes do not carry close-on-exec, so 0, 1 and 2 survive exec while the
    // pipe ends they came from close. With merge_stderr both streams share one pipe, which keeps
    // their writes in order.
    if (dup2(call.input ? in.fd[0] : null_fd, 0) < 0 ||
        dup2(out_fd >= 0 ? out_fd : out.fd[1], 1) < 0 ||
        dup2(call.merge_stderr ? out.fd[1] : err.fd[1], 2) < 0)
      child_fail("dup2");
    // A relative program path is looked up after this, from call.cwd.
    if (!call.cwd.empty() && chdir(call.cwd.c_str()) != 0) child_fail("chdir");
    execv(argv[0], argv.data());
    child_fail(call.path.c_str());
  }

  if (null_fd >= 0) close(null_fd);
  if (out_fd >= 0) close(out_fd);
  // Our copies of the child's ends have to go: a write end left open here would keep read from
  // ever reporting end of file, and an open read end of in would hide that the child stopped
  // reading.
  in.close_end(0);
  out.close_end(1);
  err.close_end(1);
  if (!call.input) in.close_end(1);

  size_t written = 0;
  const std::string empty;
  const std::string& input = call.input ? *call.input : empty;
  if (call.input && input.empty()) in.close_end(1);
  char buf[65536];
  // The end of both output streams ends the loop, not the child's exit: a process it leaves behind
  // with a copy of a pipe keeps us reading. Input not yet written by then is dropped.
  while (out.fd[0] >= 0 || err.fd[0] >= 0) {
    pollfd fds[3];
    int n = 0;
    int idx_in = -1, idx_out = -1, idx_err = -1;
    if (in.fd[1] >= 0) {
      idx_in = n;
      fds[n++] = {in.fd[1], POLLOUT, 0};
    }
    if (out.fd[0] >= 0) {
      idx_out = n;
      fds[n++] = {out.fd[0], POLLIN, 0};
    }
    if (err.fd[0] >= 0) {
      idx_err = n;
      fds[n++] = {err.fd[0], POLLIN, 0};
    }
    if (poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (idx_in >= 0 && fds[idx_in].revents) {
      ssize_t w = write(in.fd[1], input.data() + written, input.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      if (w < 0 || written == input.size())
        in.close_end(1); // done, or the child closed its end
    }
    // One read a round, of at most 64 KiB. A hang-up alone also leads to read, so bytes still in
    // the pipe are taken before read gives 0 and the end is closed. Closing it leaves the stream
    // out of the next poll; an interrupted read is tried again.
    auto drain = [&](int idx, pipe_pair& p, std::string& sink) {
      if (idx < 0 || !fds[idx].revents) return;
      ssize_t r = read(p.fd[0], buf, sizeof buf);
      if (r > 0)
        sink.append(buf, static_cast<size_t>(r));
      else if (r == 0 || errno != EINTR)
        p.close_end(0);
    };
    drain(idx_out, out, result.out);
    drain(idx_err, err, result.err);
  }
  // Must come before waitpid: a child that closed its outputs but still reads its input would
  // otherwise wait for us while we wait for it.
  in.close_end(1);

  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus))
    result.status = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus))
    result.signal = WTERMSIG(wstatus);
  return result;
}

program_result run_case(const std::string& path, const std::string& cwd,
                        const process_case& c) {
  program_call call;
  call.path = path;
  call.args = c.args;
  call.input = c.input;
  call.cwd = cwd;
  return run_program(call);
}

void expect_cases(const std::string& path, const std::string& cwd,
                  const std::vector<process_case>& cases,
                  void (*on_success)(const program_result&)) {
  // EXPECT, not ASSERT, lets the other cases run after a mismatch; the trace names the case in
  // each message.
  for (const process_case& c : cases) {
    SCOPED_TRACE(c.name);
    program_result r = run_case(path, cwd, c);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    if (on_success && c.status == 0) on_success(r);
  }
}

// A refused option expects its message and the usage on standard error with status 2, a file that
// cannot be opened status 1. Cases without input read /dev/null.
std::vector<process_case> option_cases(const std::string& program,
                                       const std::string& usage,
                                       const std::string& second_out,
                                       const std::string& x_out) {
  const std::string version = program + " " + toml_version() + "\n";
  // Holds only while the working directory has no file named -h or --.
  const std::string no_h = "ERROR: cannot open -h: No such file or directory\n";
  const std::string no_dashes = "ERROR: cannot open --: No such file or directory\n";
  auto unknown = [&usage](const std::string& arg) {
    return "ERROR: unknown option '" + arg + "'\n" + usage;
  };
  // Fields are name, arguments, input, output, messages, status. In the case with second.toml, -
  // and --, the output of the first two is still expected although the third cannot be opened.
  return {
      {"-h", {"-h"}, std::nullopt, usage, "", 0},
      {"--help", {"--help"}, std::nullopt, usage, "", 0},
      {"--version", {"--version"}, std::nullopt, version, "", 0},
      {"options before any file is read",
       {"second.toml", "missing.toml", "--version"},
       std::nullopt,
       version,
       "",
       0},
      {"the first option decides", {"--version", "-h"}, std::nullopt, version, "", 0},
      {"the first option decides over an unknown one",
       {"--help", "-x"},
       std::nullopt,
       usage,
       "",
       0},
      {"unknown short option", {"-x"}, std::nullopt, "", unknown("-x"), 2},
      {"unknown long option", {"--versions"}, std::nullopt, "", unknown("--versions"), 2},
      {"unknown long option that starts like one",
       {"--helpx"},
       std::nullopt,
       "",
       unknown("--helpx"),
       2},
      {"an unknown option stops before the files",
       {"second.toml", "-v", "--help"},
       std::nullopt,
       "",
       unknown("-v"),
       2},
      {"the first unknown option is named",
       {"-x", "-y"},
       std::nullopt,
       "",
       unknown("-x"),
       2},
      {"an unknown option with a value joined by '='",
       {"--color=never"},
       std::nullopt,
       "",
       unknown("--color=never"),
       2},
      {"after --, -h is a file name", {"--", "-h"}, std::nullopt, "", no_h, 1},
      {"after --, files and a dash",
       {"second.toml", "--", "-", "--"},
       "x = 1\n",
       second_out + x_out,
       no_dashes,
       1},
      {"-- alone reads standard input", {"--"}, "x = 1\n", x_out, "", 0},
  };
}

std::vector<process_case> strict_option_cases(const std::string& usage,
                                              const std::string& second_out,
                                              const std::string& x_out) {
  const std::string leading_zero = "<stdin>:2:5: leading zero in integer\n"
                                   "y = 01\n"
                                   "    ^\n";
  // The caret line copies a tab and otherwise uses spaces: in the port line the tab is column 1
  // and the first 0 column 9, so a tab and seven spaces come before the caret.
  return {
      {"--strict reads a valid document", {"--strict"}, "x = 1\n", x_out, "", 0},
      {"--strict=1.1 and --strict=1.0 read it too",
       {"--strict=1.1", "--strict=1.0", "-"},
       "x = 1\n",
       x_out,
       "",
       0},
      {"--strict anywhere before the files",
       {"second.toml", "--strict", "-"},
       "x = 1\n",
       second_out + x_out,
       "",
       0},
      {"a value that TOML does not allow",
       {"--strict"},
       "x = 1\ny = 01\n",
       "",
       leading_zero,
       1},
      {"--strict=1.0 refuses it too",
       {"--strict=1.0"},
       "x = 1\ny = 01\n",
       "",
       leading_zero,
       1},
      {"a named file is named, a tab before the column copied",
       {"--strict", "not-toml.toml"},
       std::nullopt,
       "",
       "not-toml.toml:2:9: leading zero in integer\n"
       "\tport = 08080\n"
       "\t       ^\n",
       1},
      {"a multi-byte character before the column counts as one",
       {"--strict"},
       "k = '\xC3\xA9' x\n",
       "",
       "<stdin>:1:9: extra chars after value\n"
       "k = '\xC3\xA9' x\n"
       "        ^\n",
       1},
      {"a fault that the default refuses too is shown the same way",
       {"--strict"},
       "a = [1 2]\n",
       "",
       "<stdin>:1:8: expected ',' or ']' after an array element, found '2'\n"
       "a = [1 2]\n"
       "       ^\n",
       1},
      {"--strict=1.0 refuses a 1.1 form",
       {"--strict=1.0"},
       "t = {a = 1,}\n",
       "",
       "<stdin>:1:11: trailing comma not allowed in inline table\n"
       "t = {a = 1,}\n"
       "          ^\n",
       1},
      {"a redefined table",
       {"--strict"},
       "[a]\nb.c = 1\n[a.b]\n",
       "",
       "<stdin>:3:4: key exists: 'b'\n[a.b]\n   ^\n"
       "<stdin>:2:1: note: first defined here\nb.c = 1\n^\n",
       1},
      {"bytes that are not UTF-8, shown as ?",
       {"--strict"},
       "s = 'a\xFF'\n",
       "",
       "<stdin>:1:7: invalid UTF-8\ns = 'a?'\n      ^\n",
       1},
      {"an unknown TOML version",
       {"--strict=2.0"},
       std::nullopt,
       "",
       "ERROR: --strict=2.0: unknown TOML version\n" + usage,
       2},
      {"a version without its minor number",
       {"--strict=1"},
       std::nullopt,
       "",
       "ERROR: --strict=1: unknown TOML version\n" + usage,
       2},
      {"no version after '='",
       {"--strict="},
       std::nullopt,
       "",
       "ERROR: --strict=: unknown TOML version\n" + usage,
       2},
      {"an unknown version stops before the files",
       {"second.toml", "--strict=2.0", "--help"},
       std::nullopt,
       "",
       "ERROR: --strict=2.0: unknown TOML version\n" + usage,
       2},
      {"--help before an unknown version",
       {"--help", "--strict=2.0"},
       std::nullopt,
       usage,
       "",
       0},
      {"an option that starts like --strict",
       {"--strictly"},
       std::nullopt,
       "",
       "ERROR: unknown option '--strictly'\n" + usage,
       2},
      {"--strict before --help", {"--strict", "--help"}, std::nullopt, usage, "", 0},
      {"after --, --strict is a file name",
       {"--", "--strict"},
       std::nullopt,
       "",
       "ERROR: cannot open --strict: No such file or directory\n",
       1},
  };
}

} // namespace test_support
