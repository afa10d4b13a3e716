// The commands of norvale-machine; each returns the process exit code.
#pragma once

#include "tool_support.h"

namespace Quarvel::MachineTool {

int RunInit(const Args& args);
int RunReg(const Args& args);
int RunRegQuery(const Args& args);
int RunRegAdd(const Args& args);
int RunRegDelete(const Args& args);
int RunRegImport(const Args& args);
int RunRegExport(const Args& args);
int RunPath(const Args& args);
int RunFile(const Args& args);
int RunReboot(const Args& args);
int RunCert(const Args& args);
int RunService(const Args& args);
int RunWsc(const Args& args);
int RunNet(const Args& args);

}  // namespace Quarvel::MachineTool
