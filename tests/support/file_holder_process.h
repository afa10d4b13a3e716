// A child process that holds a file the way a running program or a loaded module does: it
// locks the whole file, so the machine refuses to delete it while renaming still works. The
// hold ends with the object (or when the child dies).
#pragma once

#include <sys/types.h>

#include <string>

namespace Quarvel::TestSupport {

class FileHolderProcess {
  public:
    // Starts the holder on a Linux path and waits until it holds the file; throws
    // std::runtime_error when it cannot.
    explicit FileHolderProcess(const std::string& linuxPath);
    // Lets the child go and waits for it.
    ~FileHolderProcess();
    FileHolderProcess(const FileHolderProcess&) = delete;
    FileHolderProcess& operator=(const FileHolderProcess&) = delete;

  private:
    void Release();

    pid_t pid_ = -1;
    int toChild_ = -1;
};

}  // namespace Quarvel::TestSupport
