// A program that speaks the script protocol (JSON lines), started on a pair of pipes: the
// test is its page. Include as "support/script_client.h".
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Quarvel::TestSupport {

class ScriptClient {
  public:
    // Starts `program` with `arguments`; standard error stays the test's.
    ScriptClient(const std::string& program, const std::vector<std::string>& arguments);
    ~ScriptClient();
    ScriptClient(const ScriptClient&) = delete;
    ScriptClient& operator=(const ScriptClient&) = delete;

    void Send(const std::string& line);
    void Send(const nlohmann::json& line) { Send(line.dump()); }
    // The next line the program writes, or null when it closed its output. A test that waits
    // for a line that never comes is ended by CTest's time limit.
    nlohmann::json Next();
    // Closes the program's input: it ends as a closed window would.
    void CloseInput();
    // Waits for the program to end; its exit status (-1 when it did not exit normally).
    int Wait();

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    std::FILE* output_ = nullptr;
};

inline nlohmann::json Bstr(const std::string& text) {
    return {{"t", "bstr"}, {"v", text}};
}
inline nlohmann::json I4(int value) {
    return {{"t", "i4"}, {"v", value}};
}

}  // namespace Quarvel::TestSupport
