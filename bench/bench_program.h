// The main program as the benchmarks run it: a fresh machine image whose installation settings
// point at nothing that answers, then `norvale --headless` serving its page on the loopback
// transport. Ended (SIGTERM) and its folders removed when the object goes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace Quarvel::Bench {

class BenchProgram {
  public:
    // Throws std::runtime_error when the image cannot be made or the program does not start.
    BenchProgram(const std::string& program, const std::string& machineTool);

    const std::string& LaunchUrl() const { return launchUrl_; }

  private:
    // A folder removed with everything in it.
    struct Folder {
        std::filesystem::path path;
        Folder() = default;
        Folder(const Folder&) = delete;
        Folder& operator=(const Folder&) = delete;
        ~Folder();
    };
    // A child process ended with SIGTERM and waited for.
    struct Child {
        pid_t pid = -1;
        Child() = default;
        Child(const Child&) = delete;
        Child& operator=(const Child&) = delete;
        ~Child();
    };

    Folder folder_;
    Child child_;
    std::string launchUrl_;
};

}  // namespace Quarvel::Bench
