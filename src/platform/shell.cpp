/*
 * Runs other programs on the user's terminal and reads or changes the process environment. The
 * shell and editor entry points build an argument list and hand it to RunChild, which suspends the
 * front end, spawns the child, waits, records how it ended and resumes the front end. EditorRun
 * only turns a DOS-style name into a path before EditorRunPath picks the editor. RunChild passes
 * on the same environ that EnvSet changes, so children started later see those changes.
 */
#include "platform/shell.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "platform/signals.h"

extern char** environ;

namespace {

std::string CutAtZero(std::string_view s) {
  size_t z = s.find('\0');
  return std::string(z == std::string_view::npos ? s : s.substr(0, z));
}

// "=" ends the name inside an environment entry, and c_str() would end it at a zero byte, so
// "PATH\0X" would otherwise reach PATH.
bool ValidName(std::string_view name) {
  return !name.empty() && name.find('=') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool HasControllingTerminal() {
  int fd = open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Runs argv[0] (searched on the PATH) and waits for it, with the terminal
// handed over. Ctrl-C meanwhile belongs to the child.
int RunChild(const std::vector<std::string>& args, bool pressKey = false) {
  FrontEndSuspend();
  std::vector<char*> argv;
  // The pointers borrow from args, which must stay unchanged until the spawn is done.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  struct sigaction ignore = {}, oldInt, oldQuit;
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t def, empty;
  sigemptyset(&def);
  // Ignored signals stay ignored across exec, so the child would otherwise start deaf to SIGINT,
  // SIGQUIT and SIGPIPE.
  for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGTSTP, SIGCHLD}) sigaddset(&def, s);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attr, &def);
  posix_spawnattr_setsigmask(&attr, &empty);
  // Without a controlling terminal to share, the child gets a process group
  // of its own, so an end signal reaches everything it started. (With one,
  // it stays in the foreground group, where it may read the terminal.)
  const bool ownGroup = !HasControllingTerminal();
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (ownGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 makes the child's pid its group id, which is why kill can address the group as -pid
    // below.
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);

  int result;
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ) != 0) {
    result = 127;
    DosSetExitStatus(127, 0);
  } else {
    int status = 0;
    int passedOn = 0;
    // The end handlers are installed without SA_RESTART, so a signal breaks the wait with EINTR.
    // passedOn keeps a later, unrelated interruption from sending the same signal again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      // An end signal for the program is passed on, and the program ends
      // when the child has (FrontEndResume).
      const int end = gEndSignal;
      if (end && end != passedOn) {
        passedOn = end;
        kill(ownGroup ? -pid : pid, end);
      }
    }
    if (WIFEXITED(status)) {
      DosSetExitStatus(WEXITSTATUS(status), 0);
    } else if (WIFSIGNALED(status)) {
      // A child ended by SIGKILL (9) gives code 137 and high byte 2; one ended by SIGINT (2) gives
      // 130 and 1.
      DosSetExitStatus(128 + WTERMSIG(status), WTERMSIG(status) == SIGINT ? 1 : 2);
    }
    result = DosExitStatus();
  }
  posix_spawnattr_destroy(&attr);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  FrontEndResume(pressKey);
  return result;
}

bool OnPath(const std::string& program) {
  const char* path = getenv("PATH");
  if (!path) return false;
  std::string p = path;
  size_t start = 0;
  // The "<=" lets a trailing colon count as an empty entry, meaning the current directory: "/bin:"
  // yields "/bin" and then ".".
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string dir = p.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string full = dir + "/" + program;
    struct stat st;
    if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

// Quotes have no meaning here: vim -c "set nu" becomes four words, with the quote marks kept.
std::vector<std::string> SplitWords(const std::string& s) {
  std::vector<std::string> words;
  std::string cur;
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      if (!cur.empty()) words.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) words.push_back(cur);
  return words;
}

}  // namespace

int ShellRun(std::string_view rawCommand, bool pressKey) {
  std::string command = CutAtZero(rawCommand);
  if (command.find_first_not_of(" \t") == std::string::npos) {
    const char* shell = getenv("SHELL");
    return RunChild({shell && *shell ? shell : "/bin/sh"});  // its user has seen its end
  }
  return RunChild({"/bin/sh", "-c", command}, pressKey);
}

int EditorRun(std::string_view fileName) {
  std::string path;
  int err = ResolveDosName(fileName, path);
  // A name that cannot be resolved goes to the editor as given, up to a zero byte.
  if (err) path = CutAtZero(fileName);
  return EditorRunPath(path);
}

int EditorRunPath(std::string path) {
  std::vector<std::string> args;
  for (const char* var : {"VISUAL", "EDITOR"}) {
    const char* v = getenv(var);
    if (v && *v) {
      // A variable of blanks only gives no words, so the search goes on to the next one.
      args = SplitWords(v);
      if (!args.empty()) break;
    }
  }
  if (args.empty()) args.push_back(OnPath("edit") ? "edit" : "vi");
  // A name that starts with "-" must not be read as an option.
  if (!path.empty() && path[0] == '-') path = "./" + path;
  args.push_back(path);
  return RunChild(args);
}

bool EnvGet(std::string_view name, std::string& value) {
  value.clear();
  if (!ValidName(name)) return false;
  const char* v = getenv(std::string(name).c_str());
  if (!v) return false;
  // A variable that is set but empty returns true with an empty value, unlike a missing one.
  value = v;
  return true;
}

bool EnvSet(std::string_view name, std::string_view value) {
  if (!ValidName(name)) return false;
  std::string n(name);
  std::string v = CutAtZero(value);
  // The test comes after the cut, so a value that starts with a zero byte removes the variable
  // too.
  if (v.empty()) return unsetenv(n.c_str()) == 0;
  return setenv(n.c_str(), v.c_str(), 1) == 0;
}

bool EnvEntry(int n, std::string& entry) {
  entry.clear();
  if (n < 1) return false;
  for (int i = 1; environ[i - 1]; i++) {
    if (i == n) {
      entry = environ[i - 1];
      return true;
    }
  }
  return false;
}
