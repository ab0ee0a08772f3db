/* Preloaded into a built program by a test: every change the program makes
 * to its environment (setenv, unsetenv, putenv, clearenv) is appended to the
 * file ENV_WATCH_LOG names, one line each with the count of the threads the
 * process had at that moment, then carried out as usual. A change made
 * while a second thread exists is a race with any thread that reads the
 * environment. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int thread_count(void) {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  int count = 0;
  struct dirent* entry;
  while ((entry = readdir(tasks)) != NULL) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}

static void note_change(const char* call, const char* name) {
  const char* log = getenv("ENV_WATCH_LOG");
  if (!log) return;
  char line[512];
  const int length = snprintf(line, sizeof line, "%s %.400s threads=%d\n", call, name ? name : "", thread_count());
  if (length <= 0) return;
  const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const size_t size = (size_t)length < sizeof line ? (size_t)length : sizeof line - 1;
  if (write(fd, line, size) < 0) {
    /* Nothing to do: the test finds the line missing. */
  }
  close(fd);
}

int setenv(const char* name, const char* value, int overwrite) {
  note_change("setenv", name);
  int (*real)(const char*, const char*, int) = (int (*)(const char*, const char*, int))dlsym(RTLD_NEXT, "setenv");
  return real(name, value, overwrite);
}

int unsetenv(const char* name) {
  note_change("unsetenv", name);
  int (*real)(const char*) = (int (*)(const char*))dlsym(RTLD_NEXT, "unsetenv");
  return real(name);
}

int putenv(char* text) {
  note_change("putenv", text);
  int (*real)(char*) = (int (*)(char*))dlsym(RTLD_NEXT, "putenv");
  return real(text);
}

int clearenv(void) {
  note_change("clearenv", "");
  int (*real)(void) = (int (*)(void))dlsym(RTLD_NEXT, "clearenv");
  return real();
}
