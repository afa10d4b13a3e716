// bench_rss COMMAND [ARGS...]: runs COMMAND and prints its peak resident memory in KiB as
// "maxrss:N" on standard error. It exists because the kernel carries a parent's memory peak
// into a child it spawns: measured from this small process, the peak is the command's own.
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return 2;
    fprintf(stderr, "maxrss:%ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
